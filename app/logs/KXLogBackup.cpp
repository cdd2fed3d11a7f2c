// The log page's backup of the last result to a workbook and its import of XML log files.
#include "KXLogPage.h"

#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <xlsxwriter.h>

#include "CXmlLanguage.h"
#include "KXLocalLogsModel.h"
#include "KXLogRecords.h"
#include "KxItemDelegate.h"
#include "Model_MsgHelper.h"

namespace {

// Excel's limit for the text of one cell, in characters.
constexpr int kMaxCellChars = 32767;

// Every cell is a literal string: a text that starts with "=" or looks like a link stays text.
bool writeCell(lxw_worksheet *sheet, int row, int column, const QString &text)
{
    if (text.isEmpty())
        return true; // an empty cell is simply not written
    const QByteArray utf8 = text.left(kMaxCellChars).toUtf8();
    const lxw_error error =
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr);
    return error == LXW_NO_ERROR;
}

} // namespace

QString KXLogPage::workbookPath(const QString &chosen)
{
    const QFileInfo info(chosen);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? chosen : chosen.left(chosen.size() - (name.size() - dot));
    return base + QStringLiteral(".xlsx");
}

bool KXLogPage::backupTo(const QString &path)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    bool ok = sheet != nullptr;
    const char *const kHeader[] = {"Group Name", "Channel Name", "Type", "Time", "Details"};
    for (int column = 0; ok && column < 5; ++column)
        ok = writeCell(sheet, 0, column, QString::fromLatin1(kHeader[column]));
    const bool local = m_ui.m_pTabWidget->currentIndex() == 0;
    for (int i = 0; ok && i < m_pModel->itemCount(); ++i) {
        const KXLogBaseClass *log = m_pModel->getLogForIndex(i);
        const QString cells[] = {local ? log->groupName : log->deviceName, log->channelName, log->typeName,
                                 log->happenTime, log->details};
        for (int column = 0; ok && column < 5; ++column)
            ok = writeCell(sheet, i + 1, column, cells[column]);
    }
    // The workbook is written and freed by the close in every case.
    const lxw_error closed = workbook_close(book);
    return ok && closed == LXW_NO_ERROR;
}

void KXLogPage::backupBtnOnClicked()
{
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral(".xlsx"));
    auto *delegate = new KxItemDelegate;
    delegate->setParent(&dialog);
    dialog.setItemDelegate(delegate);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = workbookPath(dialog.selectedFiles().first());
    Model_MsgHelper *msg = Msg();
    if (backupTo(path)) {
        if (msg)
            msg->Popup(path, 3, true, false, 3000, true);
    } else if (msg) {
        msg->setMsg(LoadStringFromID(481), 0, true);
    }
}

bool KXLogPage::importFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    file.close();
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("Logs")) {
        // Another document empties the table; the page number and the backup button stay.
        m_pModel->resetLogModel({});
        m_pModel->onePageLogs(1);
        m_ui.m_pLabItems->setText(LoadStringFromID(483).arg(0));
        m_nPageCount = 1;
        pageChange();
        return true;
    }
    const bool local = m_ui.m_pTabWidget->currentIndex() == 0;
    QList<KXLogBaseClass *> logs;
    for (QDomElement entry = root.firstChildElement(QStringLiteral("Log")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("Log"))) {
        auto *log = new KXLogBaseClass;
        for (QDomElement field = entry.firstChildElement(); !field.isNull();
             field = field.nextSiblingElement()) {
            const QString tag = field.tagName(), value = field.text();
            if (tag == QLatin1String("HappenTime"))
                log->happenTime = value;
            else if (tag == QLatin1String("Content"))
                log->details = value;
            else if (tag == QLatin1String("UserName"))
                log->userName = value;
            else if (tag == QLatin1String("GroupName"))
                (local ? log->groupName : log->deviceName) = value;
            else if (tag == QLatin1String("GroupChannelName"))
                log->channelName = value;
            else if (tag == QLatin1String("Type"))
                log->typeName = value;
        }
        logs << log;
    }
    showResult(logs, true);
    return true;
}

void KXLogPage::importBtnOnClicked()
{
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("*.xml *.XML"));
    auto *delegate = new KxItemDelegate;
    delegate->setParent(&dialog);
    dialog.setItemDelegate(delegate);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    importFrom(dialog.selectedFiles().first());
}
