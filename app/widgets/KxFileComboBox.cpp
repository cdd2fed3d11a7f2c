#include "KxFileComboBox.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QStorageInfo>

#include "CXmlLanguage.h"
#include "KXFileDialog.h"
#include "Model_MsgHelper.h"

namespace {

// The mount point holding path, or of its nearest existing parent (a name to be created does not exist yet).
QString mountPointOf(const QString &path)
{
    QFileInfo info(path);
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return QStorageInfo(info.absoluteFilePath()).rootPath();
}

} // namespace

KxFileComboBox::KxFileComboBox(QWidget *parent) : KXXPComboBox(parent) {}

void KxFileComboBox::setCurrentDir(const QString &dir)
{
    if (dir != m_currentDir)
        m_currentDir = dir;
}

void KxFileComboBox::setFileOption(QFileDialog::Option option)
{
    m_option = option;
    m_optionSet = true;
}

void KxFileComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QString oldDir = m_currentDir;
    KXFileDialog chooser;
    chooser.fileMode = m_fileMode;
    chooser.directory = m_currentDir;
    chooser.optionEnabled = m_optionSet;
    chooser.option = m_option;
    if (!m_nameFilter.isEmpty())
        chooser.nameFilter = m_nameFilter;
    chooser.showDialog();
    const QString chosen = chooser.selectedFile;
    if (chosen.isEmpty())
        return;
    // "Local" means on the same disk as the current directory; on Linux that is the same mount point.
    if (m_local && mountPointOf(chosen) != mountPointOf(oldDir)) {
        Msg() << LoadStringFromID(194);
        return;
    }
    insertItem(0, chosen);
    setCurrentIndex(0);
    const QFileInfo info(chosen);
    m_currentDir = info.isDir() ? chosen : info.absolutePath();
    emit currentTextChanged();
}
