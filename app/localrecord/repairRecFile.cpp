/*
 * Reads the begin and end times of record files on a worker thread and brings the completion back
 * through queued signals. The start-up run goes from the index search through customEvent to a job
 * that also stores the times; repairFile posts a job on rows the caller owns. Both share post and
 * jobEnded, which count the jobs and end the thread after the last one, and both finish with
 * sendRepairFishToUI unless stopRepairFile cuts them off.
 */
#include "repairRecFile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "KXLocalRecordFileInfoTable.h"
#include "KXLocalRecordSearchEvent.h"
#include "RecFileInfo.h"
#include "devices/devBase.h"
#include "kxDiskWorkThreadWrap.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "shell/Model_ServiceLocator.h"

namespace {

constexpr int kAnswerBytes = 512;
constexpr unsigned kOwnVendor = 0;
const QString kPlayerTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The player gives UTC; the index keeps local times.
QDateTime localFromPlayerText(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, kPlayerTimeFormat);
    if (!time.isValid())
        return QDateTime();
    // fromString yields a local time; setTimeSpec relabels it without moving the clock, and
    // toLocalTime then shifts it. At UTC+2, 22:30 becomes 00:30 of the next day.
    time.setTimeSpec(Qt::UTC);
    return time.toLocalTime();
}

} // namespace

repairRecFile::repairRecFile(QObject *parent) : QObject(parent)
{
    // The worker emits these signals, and the queued connection runs the slots on this object's
    // thread. stopRepairFile also relies on them being posted events that it can remove.
    connect(this, &repairRecFile::repairFishSig, this, &repairRecFile::repairFishSlot, Qt::QueuedConnection);
    connect(this, &repairRecFile::repairNullFsFishSig, this, &repairRecFile::repairNullFsFishSlot,
            Qt::QueuedConnection);
}

repairRecFile::~repairRecFile()
{
    stopRepairFile();
}

bool repairRecFile::readFileTimes(const QString &path, QDateTime *begin, QDateTime *end)
{
    char answer[kAnswerBytes] = {};
    if (devBase::getLocalPlayTime(kOwnVendor, path.toUtf8().constData(), answer, kAnswerBytes) != 0)
        return false;
    answer[kAnswerBytes - 1] = '\0';
    const QJsonObject times = QJsonDocument::fromJson(QByteArray(answer)).object();
    if (times.isEmpty())
        return false;
    // Both times are checked before either output is written, so a failed read leaves the caller's
    // values untouched.
    const QDateTime first = localFromPlayerText(times.value(QLatin1String("begin time")).toString());
    const QDateTime last = localFromPlayerText(times.value(QLatin1String("end time")).toString());
    if (!first.isValid() || !last.isValid())
        return false;
    *begin = first;
    *end = last;
    return true;
}

bool repairRecFile::repairLocalRecFiles()
{
    if (m_startupRunning)
        return false;
    m_rows.clear();
    m_tableName.clear();
    if (!DataBaseWrap::getDbWrap()) { // the program is on its way out: nothing will answer
        emit sendRepairFishToUI();
        return true;
    }
    m_startupRunning = true;
    KXLocalRecordFileInfoTable().searchAllNullRecFile(this);
    return true;
}

void repairRecFile::customEvent(QEvent *event)
{
    // An answer that arrives after stopRepairFile has cleared the flag is dropped.
    if (event->type() != kxEventType(KXEvLocalPbDaySearch) || !m_startupRunning)
        return;
    auto *answer = dynamic_cast<KXLocalRecordSearchEvent *>(event);
    if (!answer)
        return;
    m_tableName = answer->tableName;
    m_rows = answer->records;
    m_rows.detach(); // the worker writes the rows; they share nothing with the event
    repairLocalRecFileInfo();
}

void repairRecFile::repairLocalRecFileInfo()
{
    if (m_rows.isEmpty()) {
        m_startupRunning = false;
        emit sendRepairFishToUI();
        return;
    }
    emit repairNullFsCount(m_rows.size());
    post([this] {
        int repaired = 0;
        QList<RecFileInfo> times;
        for (KXLocalRecordFileInfo &row : m_rows) {
            if (m_stopping)
                break;
            // The count covers rows whose times could be read: of 5 rows with 2 unreadable files,
            // repairNullFsCount tells 5 and the progress ends at 3.
            if (row.complete || !readFileTimes(row.filePath, &row.StartTime, &row.EndTime))
                continue;
            row.complete = true;
            times.append({m_tableName, row.ID, row.StartTime, row.EndTime});
            emit repairCurNullFsNumber(++repaired);
        }
        // Written here, not on the GUI thread: the database thread may be busy with the start-up.
        if (!times.isEmpty() && !KXLocalRecordFileInfoTable().updateRecordFile(times))
            KXDebugLine() << "record index repair: the times of" << times.size() << "files were not stored";
        emit repairNullFsFishSig();
    });
}

void repairRecFile::repairNullFsFishSlot()
{
    m_rows.clear();
    m_startupRunning = false;
    jobEnded();
    emit sendRepairFishToUI();
}

void repairRecFile::repairFile(QList<KXLocalRecordFileInfo *> &rows, QDateTime &first, QDateTime &second)
{
    post([this, &rows, &first, &second] {
        for (KXLocalRecordFileInfo *row : rows) {
            if (m_stopping)
                break;
            if (!row || row->complete || Model_ServiceLocator::getFileFactoryType(row->filePath) != 0)
                continue;
            // The times are kept even when the row stays incomplete. For a window of 08:00 to
            // 12:00, a file from 08:00 to 09:00 becomes complete, while one from 07:50 to 08:20
            // does not.
            if (readFileTimes(row->filePath, &row->StartTime, &row->EndTime))
                row->complete = row->StartTime >= first && row->EndTime <= second;
        }
        emit repairFishSig();
    });
}

void repairRecFile::repairFishSlot()
{
    KXDebugLine() << "repair file end";
    jobEnded();
    emit sendRepairFishToUI();
}

void repairRecFile::post(std::function<void()> job)
{
    ++m_runningJobs;
    if (!m_worker)
        m_worker = new kxDiskWorkThreadWrap(this);
    if (!m_worker->isThreadRun())
        m_worker->startWork(0, threadCallback(), false);
    m_worker->postWork(std::move(job));
}

void repairRecFile::jobEnded()
{
    // With two jobs posted, the first end leaves the count at 1 and the thread running; the second
    // ends the thread, and the next post starts it again.
    if (m_runningJobs > 0 && --m_runningJobs == 0 && m_worker)
        m_worker->exitThread();
}

void repairRecFile::stopRepairFile()
{
    if (!m_worker)
        return;
    // The flag must stay set until the worker is deleted, and be reset afterwards, or the next run
    // would break off at its first file.
    m_stopping = true;
    // The wrapper waits for the running job; the jobs still queued go with its worker object.
    delete m_worker;
    m_worker = nullptr;
    m_stopping = false;
    // Completions the ended jobs queued here would otherwise finish runs that no longer exist.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_runningJobs = 0;
    m_startupRunning = false;
    m_rows.clear();
}
