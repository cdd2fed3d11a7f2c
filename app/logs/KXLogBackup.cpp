// The log page's backup of the last result to a workbook and its import of XML log files.
#include "KXLogPage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVector>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include "widgets/CXmlLanguage.h"
#include "KXLocalLogsModel.h"
#include "KXLogRecords.h"
#include "widgets/KxItemDelegate.h"
#include "widgets/Model_MsgHelper.h"

namespace {

// Excel's limit for the text of one cell, in characters.
constexpr int kMaxCellChars = 32767;

// A log file: "Logs" > "Log" > one element per field, whose text may come in a child or two.
constexpr int kMaxLogDepth = 5;
// Checked against the file's size before parsing and against the read position during it; the
// message shows it as 16, in megabytes.
constexpr qint64 kMaxLogFileBytes = 16 * 1024 * 1024;
constexpr int kPopupMs = 3000;

// Texts for a failed import. Each takes the file's path as its first argument; the too-large text
// also takes the limit, and the malformed text the line and column.
enum TextId : int
{
    kTextCannotOpen = 1475,
    kTextTooLarge = 1476,
    kTextTooDeep = 1477,
    kTextMalformed = 1478,
};

// One "Log" element: its field elements' names and texts in file order.
using LogFields = QVector<QPair<QString, QString>>;

// Returns false in every case, so a reader can store the text and leave in one statement; error
// may be null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Streams the file: a nesting bomb ends at the depth bound instead of in a recursive parser.
bool readLogFile(const QString &path, bool *isLogs, QVector<LogFields> *records, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, LoadStringFromID(kTextCannotOpen).arg(shown));
    const auto tooLarge = [&] {
        return LoadStringFromID(kTextTooLarge).arg(shown, QString::number(kMaxLogFileBytes / (1024 * 1024)));
    };
    if (file.size() > kMaxLogFileBytes)
        return fail(error, tooLarge());
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool inLog = false;
    QString fieldName, fieldText;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Repeats the limit while reading, for a file whose size was not known at the start or
        // that grows meanwhile.
        if (file.pos() > kMaxLogFileBytes)
            return fail(error, tooLarge());
        switch (token) {
        // A document type is refused, so no entity declarations are processed. The raised error
        // makes atEnd() true, which ends the loop and leads to the malformed-file message below.
        case QXmlStreamReader::DTD:
            xml.raiseError(QStringLiteral("document type"));
            break;
        case QXmlStreamReader::StartElement:
            // Depth counts the open elements, the root being 1. Records gathered before this
            // return stay in the list, so a caller must not use them after false.
            if (++depth > kMaxLogDepth)
                return fail(error, LoadStringFromID(kTextTooDeep).arg(shown));
            // Under another root the file is still read to its end, but no record is made: the
            // result is true with isLogs false.
            if (depth == 1)
                *isLogs = xml.name() == QLatin1String("Logs");
            else if (depth == 2 && *isLogs && xml.name() == QLatin1String("Log")) {
                inLog = true;
                records->append(LogFields());
            } else if (depth == 3 && inLog) {
                // Only depth 3 starts a field. Elements at depths 4 and 5 leave the name alone,
                // and their text is added to the field around them.
                fieldName = xml.name().toString();
                fieldText.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // Text directly inside "Logs" or "Log", such as the indentation between fields, is
            // dropped.
            if (inLog && depth >= 3)
                fieldText += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            // Depth is still that of the element being closed, hence the decrement comes last: a
            // field closes at 3 and stores its pair, its "Log" closes at 2 and ends the record.
            if (depth == 3 && inLog)
                records->last().append(qMakePair(fieldName, fieldText));
            else if (depth == 2)
                inLog = false;
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        // A file that breaks off or is malformed halfway yields no records at all, not the part
        // before the error.
        records->clear();
        return fail(error,
                    LoadStringFromID(kTextMalformed)
                        .arg(shown, QString::number(xml.lineNumber()), QString::number(xml.columnNumber())));
    }
    return true;
}

// Every cell is a literal string: a text that starts with "=" or looks like a link stays text.
bool writeCell(lxw_worksheet *sheet, int row, int column, const QString &text)
{
    if (text.isEmpty())
        return true; // an empty cell is simply not written
    // The library refuses a longer string, which would fail the whole backup, so the text is cut
    // instead.
    const QByteArray utf8 = text.left(kMaxCellChars).toUtf8();
    const lxw_error error =
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr);
    return error == LXW_NO_ERROR;
}

} // namespace

// Replaces the last extension of the file name, or adds one. The dot is sought in the name only,
// so folders may contain dots: "d.1/logs.xml" has 12 characters, its name 8 with the dot at 4, so
// 12 - (8 - 4) = 8 are kept, giving "d.1/logs.xlsx".
QString KXLogPage::workbookPath(const QString &chosen)
{
    const QFileInfo info(chosen);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? chosen : chosen.left(chosen.size() - (name.size() - dot));
    return base + QStringLiteral(".xlsx");
}

// Writes the whole result, not just the page shown. The first cell that fails clears ok, which
// stops both loops but still leads to the close.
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
        // Row 0 holds the headings, so record i goes to row i + 1.
        for (int column = 0; ok && column < 5; ++column)
            ok = writeCell(sheet, i + 1, column, cells[column]);
    }
    // The workbook is written and freed by the close in every case.
    const lxw_error closed = workbook_close(book);
    // The close can fail even when each cell was accepted, because the file itself is produced
    // there.
    return ok && closed == LXW_NO_ERROR;
}

void KXLogPage::backupBtnOnClicked()
{
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The delegate set below can draw only in Qt's own dialog, not in the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral(".xlsx"));
    auto *delegate = new KxItemDelegate;
    // A view does not own its delegate; as a child of the dialog it is deleted when the dialog
    // leaves scope.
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

// Returns false only when the file could not be read; error is then set and the table keeps its
// former result. A readable document with another root counts as success.
bool KXLogPage::importFrom(const QString &path, QString *error)
{
    bool isLogs = false;
    QVector<LogFields> records;
    if (!readLogFile(path, &isLogs, &records, error))
        return false;
    if (!isLogs) {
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
    // Unknown fields are ignored, and of a repeated field the last value stays. Each "Log" gives
    // one record, even one without fields, so the item count matches the file.
    for (const LogFields &fields : qAsConst(records)) {
        auto *log = new KXLogBaseClass;
        for (const QPair<QString, QString> &field : fields) {
            const QString &tag = field.first, &value = field.second;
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
    // The model takes the records over here, so they must not be deleted or used afterwards by
    // this method.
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
    QString error;
    // Each way readLogFile can fail fills error, so the popup has a text.
    if (!importFrom(dialog.selectedFiles().first(), &error)) {
        if (Model_MsgHelper *msg = Msg())
            msg->Popup(error, 0, false, false, kPopupMs, true);
    }
}
