/*
 * Answers a save question with a modal KXFileDialog: a folder picker when several files are saved,
 * a save dialog with name filters for one.
 */
#include "KXSaveChooser.h"

#include "widgets/KXFileDialog.h"

namespace {

class FileDialogChooser : public KXSaveChooser
{
public:
    QString choose(const KXSaveQuestion &question) override
    {
        KXFileDialog dialog;
        dialog.directory = question.directory;
        if (question.folder) {
            dialog.fileMode = QFileDialog::Directory;
        } else {
            dialog.acceptMode = QFileDialog::AcceptSave;
            dialog.nameFilters = question.nameFilters;
        }
        dialog.showDialog();
        return dialog.selectedFile;
    }
};

} // namespace

KXSaveChooser &KXSaveChooser::fileDialog()
{
    // Built on first use and then shared; it keeps nothing between questions.
    static FileDialogChooser chooser;
    return chooser;
}
