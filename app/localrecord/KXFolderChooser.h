#pragma once

#include <QString>

class QWidget;

/** Asks the operator for a folder. The record folder dialogs take one so that tests can answer for the
 *  operator; fileDialog() is the program's own. GUI thread only. */
class KXFolderChooser
{
public:
    virtual ~KXFolderChooser() = default;
    /** Shows a folder chooser opened at start. Returns the chosen folder, empty when cancelled.
     *  Blocks: until the operator answers. */
    virtual QString chooseFolder(const QString &start, QWidget *parent) = 0;

    /** The modal file dialog in folder mode, folders only. */
    static KXFolderChooser &fileDialog();
    /** The chooser the program's record folder dialogs use: the file dialog unless one was set. */
    static KXFolderChooser &program();
    /** Makes chooser (not owned, null for the file dialog) the program's, for the dialogs made after. */
    static void setProgram(KXFolderChooser *chooser);

    /** path itself when it is an existing folder, else its nearest existing ancestor ("/" at worst). */
    static QString nearestExistingFolder(const QString &path);
    /** Whether both paths exist and lie on one volume (same st_dev). */
    static bool sameVolume(const QString &a, const QString &b);
};
