#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>

/** A file chooser the page fills (mode, start directory, filters), shows once with showDialog() and then
 *  reads (selectedFile, selectedFiles, selectedNameFilter). One object per question. GUI thread only. */
class KXFileDialog : public QObject
{
    Q_OBJECT
public:
    explicit KXFileDialog(QObject *parent = nullptr);
    ~KXFileDialog() override;

    /** Shows the chooser modally and, when it is accepted, fills the results. Runs once per object: a later
     *  call returns at once. Blocks: until the operator answers. */
    void showDialog();
    /** Clears the results, with a pop-up, when the chosen file's suffix is not in nameFilter. */
    void verifySuffix();

    bool optionEnabled = false;
    QFileDialog::Option option = QFileDialog::ShowDirsOnly;
    QString nameFilter;
    QString directory;
    QString selectedFile;
    QString selectedNameFilter;
    QStringList nameFilters;
    QStringList selectedFiles;
    QPointer<QFileDialog> dialog; ///< owned; null until showDialog()
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
};
