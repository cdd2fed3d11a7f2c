/*
 * Copies its public fields into a QFileDialog, runs it and copies the answer back, so the fields
 * must be filled before showDialog() and verifySuffix() belongs after it.
 */
#include "KXFileDialog.h"

#include <QDir>

#include "CXmlLanguage.h"
#include "KxItemDelegate.h"
#include "Model_MsgHelper.h"

KXFileDialog::KXFileDialog(QObject *parent) : QObject(parent), directory(QDir::homePath()) {}

KXFileDialog::~KXFileDialog()
{
    delete dialog;
}

void KXFileDialog::showDialog()
{
    if (dialog)
        return;
    dialog = new QFileDialog;
    dialog->setFileMode(fileMode);
    dialog->setDirectory(directory);
    dialog->setAcceptMode(acceptMode);
    auto *delegate = new KxItemDelegate;
    // setItemDelegate() does not take ownership; the parent deletes the delegate with the dialog.
    delegate->setParent(dialog);
    dialog->setItemDelegate(delegate);
    if (optionEnabled)
        dialog->setOption(option, true);
    if (fileMode == QFileDialog::AnyFile || fileMode == QFileDialog::ExistingFile ||
        fileMode == QFileDialog::ExistingFiles) {
        // A filled nameFilters list wins over nameFilter.
        if (nameFilters.isEmpty())
            dialog->setNameFilter(nameFilter);
        else
            dialog->setNameFilters(nameFilters);
    }
    // exec() runs its own event loop, in which the dialog can be deleted; the QPointer is then
    // null.
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return;
    selectedFiles = dialog->selectedFiles();
    selectedFile = selectedFiles.value(0);
    selectedNameFilter = dialog->selectedNameFilter();
}

void KXFileDialog::verifySuffix()
{
    // For /d/a.tar.gz the suffix is .gz, looked up as plain text in nameFilter. After a cancelled
    // dialog it is empty, which any filter contains, so no pop-up appears.
    const int dot = selectedFile.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? selectedFile : selectedFile.mid(dot);
    if (nameFilter.isEmpty() || nameFilter.contains(suffix))
        return;
    Msg() << LoadStringFromID(112);
    selectedFile.clear();
    selectedFiles.clear();
}
