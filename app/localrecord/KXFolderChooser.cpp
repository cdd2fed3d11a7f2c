/*
 * Hands out the program's folder chooser, a replaceable pointer with the modal file dialog as its
 * fallback, and answers questions about folders and volumes from the file system.
 */
#include "KXFolderChooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "widgets/KXFileDialog.h"

namespace {

class FileDialogChooser : public KXFolderChooser
{
public:
    QString chooseFolder(const QString &start, QWidget *parent) override
    {
        KXFileDialog chooser(parent);
        chooser.fileMode = QFileDialog::Directory;
        chooser.directory = start;
        chooser.optionEnabled = true;
        chooser.option = QFileDialog::ShowDirsOnly;
        chooser.showDialog();
        return chooser.selectedFile;
    }
};

bool deviceOf(const QString &path, dev_t *device)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *device = info.st_dev;
    return true;
}

KXFolderChooser *g_program = nullptr;

} // namespace

KXFolderChooser &KXFolderChooser::fileDialog()
{
    static FileDialogChooser chooser;
    return chooser;
}

KXFolderChooser &KXFolderChooser::program()
{
    return g_program ? *g_program : fileDialog();
}

void KXFolderChooser::setProgram(KXFolderChooser *chooser)
{
    g_program = chooser;
}

QString KXFolderChooser::nearestExistingFolder(const QString &path)
{
    // A relative path is taken from the root, not from the working directory: "rec/a" becomes
    // "/rec/a".
    QString candidate = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::rootPath() + path);
    // Testing for a folder rather than for existence makes the path of a file climb to the folder
    // that holds it.
    while (!QFileInfo(candidate).isDir()) {
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate)
            return QDir::rootPath();
        candidate = parent;
    }
    return candidate;
}

bool KXFolderChooser::sameVolume(const QString &a, const QString &b)
{
    dev_t first = 0, second = 0;
    // A path that cannot be asked makes the answer false, even when a and b are equal.
    return deviceOf(a, &first) && deviceOf(b, &second) && first == second;
}
