#pragma once

#include <QString>
#include <QStringList>

/** What a save-as asks the operator: a file name (with name filters) for one file, a folder for several. */
struct KXSaveQuestion
{
    QString directory;       ///< where the chooser opens
    QStringList nameFilters; ///< offered when asking for a file name; a folder question has none
    bool folder = false;     ///< true: ask for a folder, else for a file name to save under
};

/** Asks the operator where selected files go. The program asks through the widget kit's file dialog;
 *  a headless run answers through one of its own. GUI thread only. */
class KXSaveChooser
{
public:
    virtual ~KXSaveChooser() = default;
    /** The chosen path, empty when the operator cancelled. Blocks: until answered. */
    virtual QString choose(const KXSaveQuestion &question) = 0;
    /** The widget kit's modal file dialog. */
    static KXSaveChooser &fileDialog();
};
