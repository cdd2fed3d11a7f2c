#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Dialog_Base;

/** What makes the settings file or the database unusable at start-up: a text of the string table and the
 *  values for its place markers. Empty when nothing does. */
struct KXStoreProblem
{
    int textId = 0;
    QStringList args;

    explicit operator bool() const { return textId != 0; }
    /** The operator's text: the string table's text with the values in place. */
    QString text() const;
};

/** The settings file and the database beside the program, and their pristine copies ("Ex"): made whole or
 *  not at all, the user's own, and checked before the client relies on them. GUI thread. */
class KXStartupStore
{
public:
    /** folder: the program folder; name: the executable's base name, which names the four files. */
    KXStartupStore(const QString &folder, const QString &name);

    /** Before the settings are read: the folder must take new files; a missing settings file or database
     *  is made from its pristine copy and a missing pristine copy from its file, each through a temporary
     *  file; an empty database (left by an earlier failed make) is made anew from the pristine copy; with
     *  neither database nor pristine copy nothing is made. The four files and the window status file lose
     *  group and other access. Stops at the first problem. */
    KXStoreProblem prepare() const;
    /** After start-up has written the settings: writes them out and reports when the file refused them. */
    KXStoreProblem checkSettingsSaved() const;
    /** Opens the database on the database thread (the connection the client then keeps) and checks its
     *  pages, the client's tables and every table's columns against the shipped schema; a missing column
     *  that SQLite can add is added with the schema's default (all in one transaction). A refused database
     *  is left unchanged and its thread stopped; a missing or empty file is refused before the thread
     *  starts, so that none is made. Blocks: until the check has run. */
    static KXStoreProblem checkDatabase(const QString &databaseFile, const QString &pristine);

    QString settingsFile() const;
    QString databaseFile() const;
    QString pristineDatabase() const;

    /** The dialog that says a problem's text: a Widget_StartProblem in a Dialog_Base titled text 1250. */
    static std::unique_ptr<Dialog_Base> problemDialog(const QString &text);
    /** Shows the problem's text in a modal dialog and waits until the operator closes it. */
    static void showProblem(const QString &text);

private:
    QString m_folder;
    QString m_name;
};
