#pragma once

#include <QString>
#include <QUrl>

#include <functional>

/** Shows a saved file to the operator: reveal() selects it in the desktop's file browser, open() opens it
 *  with the desktop's default application. No shell is involved: reveal asks the file manager over D-Bus
 *  (org.freedesktop.FileManager1.ShowItems) and, when no file manager answers, opens the file's folder
 *  through QDesktopServices. Tests replace both actions to record the calls. GUI thread only. */
class KXFileRevealer
{
public:
    using Action = std::function<void(const QString &path)>;

    /** Reveals the file at path (a local path, any characters). Returns at once. */
    static void reveal(const QString &path);
    /** Opens the file at path. Returns at once. */
    static void open(const QString &path);

    /** Replaces the reveal action; an empty one restores the desktop's. */
    static void setRevealer(Action action);
    /** Replaces the open action; an empty one restores the desktop's. */
    static void setOpener(Action action);
};
