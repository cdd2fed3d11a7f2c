/*
 * Records channels to disk by their weekly plans. A repeated pass walks the model's rows, opens a
 * preview stream where the plan asks for one, starts a file on it, cuts the file at midnight or
 * after the strategy's interval, and closes it outside the plan. m_sessions holds the open
 * streams, m_files the open files and m_results the last start result, all by channel; the pass, a
 * channel's removal and a change of disk use them under the model's mutex. Each started file is
 * registered with the index service, which gets its times when it closes. Status reports go to the
 * model as queued calls.
 */
#include "KXLocalRecordOperator.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>

#include "KXLocalRecordFileInfosMng.h"
#include "KXLocalRecordStrategy.h"
#include "LocalRecShowModel.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "kxDiskWorkThreadWrap.h"
#include "kxLocalDiskMng.h"
#include "kxLocalRecDiskModel.h"
#include "kxcommon/TimeScale.h"
#include "localrecordscheduleModelMng.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLine.h"
#include "shell/FileSearch.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kConnected = 2;
constexpr int kRelayMode = 1;
// Used only when there is no settings object; 2 selects ".mp4".
constexpr int kDefaultRecordType = 2;
constexpr int kTextDiskFull = 1125;
constexpr int kPlayTimeBufferBytes = 512;

QPointer<KXLocalRecordOperator> s_recorder;
// Set once the recorder has been destroyed at application exit, so that a late getLocalRecOperator
// returns null instead of making a second one.
bool s_recorderGone = false;

void destroyRecorder()
{
    delete s_recorder.data();
    s_recorderGone = true;
}

// Looked up on each use and possibly null; callers then go on recording without the index.
KXLocalRecordFileInfosMng *recordFiles()
{
    return Model_ServiceLocator::service<KXLocalRecordFileInfosMng>();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An unlisted type gives an empty text. getFileName then returns no name, and record reports
// NoFileName instead of starting a file.
QString recordExtension()
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    const int type = settings ? settings->m_fileRecordType.intValue() : kDefaultRecordType;
    switch (type) {
    case 0:
        return settings && settings->flag(KXAppSettings::customerPemra) ? QStringLiteral(".lf")
                                                                        : QStringLiteral(".rf");
    case 1:
        return QStringLiteral(".avi");
    case 2:
        return QStringLiteral(".mp4");
    default:
        return QString();
    }
}

QString vendorTag(int vendorType)
{
    switch (vendorType) {
    case 1:
        return QStringLiteral("_hik");
    case 2:
        return QStringLiteral("_dh");
    default:
        return QString();
    }
}

// For these two vendor types the end of a file is read from the closed file by getFileTime; for
// the others the values returned by stopRecordEx are used.
bool timedByPlayer(int vendorType)
{
    return vendorType == 1 || vendorType == 2;
}

} // namespace

// Schedule checks, file names and start times read the time through m_clock, so replacing it moves
// them all together.
KXLocalRecordOperator::KXLocalRecordOperator(LocalRecOperatModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_clock([] { return QDateTime::currentDateTime(); })
{
    if (m_model)
        m_model->setRecorder(this);
    connect(this, &KXLocalRecordOperator::SigMsgDiskFull, this,
            [] { Msg() << LoadStringFromID(kTextDiskFull); });
}

KXLocalRecordOperator::~KXLocalRecordOperator()
{
    if (m_pRecordThreadWrap)
        m_pRecordThreadWrap->exitThread(); // no pass may run on a recorder that is going away
    // Detaches only when the model still points here; another recorder may have taken the place
    // since.
    if (m_model && m_model->recorder() == this)
        m_model->setRecorder(nullptr);
}

KXLocalRecordOperator *KXLocalRecordOperator::getLocalRecOperator()
{
    static QMutex making;
    if (!s_recorder && !s_recorderGone) {
        QMutexLocker lock(&making);
        // Checked again under the lock, because another thread may have made the recorder between
        // the first test and the lock.
        if (!s_recorder && !s_recorderGone) {
            s_recorder = new KXLocalRecordOperator(LocalRecOperatModel::getLocalReModel());
            qAddPostRoutine(destroyRecorder);
            // The strategy editor's list of recording channels follows the recorder's channels.
            if (LocalRecShowModel *list = LocalRecShowModel::getRecShowModel()) {
                connect(s_recorder, &KXLocalRecordOperator::InsertChannelInfo, list,
                        &LocalRecShowModel::InsertRecChnInfo);
                connect(s_recorder, &KXLocalRecordOperator::channelRemoved, list,
                        &LocalRecShowModel::removeitem);
            }
        }
    }
    return s_recorder;
}

// Never makes a recorder: null before the first getLocalRecOperator and after the recorder is
// destroyed.
KXLocalRecordOperator *KXLocalRecordOperator::existingInstance()
{
    return s_recorder;
}

void KXLocalRecordOperator::RecordScheRun()
{
    if (!m_model)
        return;
    if (!m_pRecordThreadWrap) {
        // Made once, so repeated calls do not connect the disk signal twice. The disk manager has
        // to exist by the first call, since a later one does not try the connection again.
        m_pRecordThreadWrap = new kxDiskWorkThreadWrap(this);
        // Context: the wrapper, so the handler runs on the GUI thread.
        if (kxLocalDiskMng *disks = kxLocalDiskMng::existingInstance())
            connect(disks, &kxLocalDiskMng::diskPathChange, m_pRecordThreadWrap,
                    [this](const QString &path) { onDiskPathChange(path); });
    }
    LocalRecOperatModel *model = m_model;
    m_pRecordThreadWrap->startWork(
        int(kxcommon::scaledMs(kPassIntervalMs)),
        [this, model] {
            // Held for the whole pass, so a channel cannot be removed and the disk cannot change
            // halfway through it.
            QMutexLocker lock(model->mutex());
            RecordScheManger();
        },
        true);
}

// Takes no lock itself: both callers, the worker's job and onDiskPathChange, hold the model's
// mutex already.
void KXLocalRecordOperator::RecordScheManger()
{
    // A copy of the map, so the loop does not depend on the model's own container.
    const QMap<quint64, kxChannelData *> rows = m_model->rows();
    for (kxChannelData *channel : rows) {
        DeviceIteminfo *device = channel ? channel->getDevice() : nullptr;
        if (!device)
            continue;
        // Relay and wireless channels are only reported; for them the pass neither starts, cuts
        // nor stops a file.
        if (device->m_nRelayMode == kRelayMode) {
            reportStatus(channel, LocalRecOperatModel::Relay);
            continue;
        }
        if (device->m_pParamWrap && device->m_pParamWrap->isWirelessDev()) {
            reportStatus(channel, LocalRecOperatModel::Wireless);
            continue;
        }
        if (channel->isRecordStarted()) {
            const int strategy = channel->getLocalRecordPlanID();
            if (strategy < 0 || checkChannelNeedStartOrStopRecord(quint64(strategy)) != 0) {
                // The stream stays open, so when the plan allows recording again startRecord finds
                // the session and goes straight to a new file. The times are written at once,
                // since nothing on this path calls saveStopFiles.
                stopRecord(channel, LocalRecOperatModel::OutsidePlan, false, false);
                // stopRecord reports only when it had a running file to close; this covers the
                // channels that were idle already.
                reportStatus(channel, LocalRecOperatModel::OutsidePlan);
            } else {
                startRecord(channel);
            }
        }
        // Also reached by channels just stopped or not marked as started; without an open file it
        // returns at once.
        switchRecordFileForChannel(channel);
    }
}

// Returns 0 when the strategy's plan covers the current half hour, and -1 otherwise, also when the
// strategy is missing or its RecordType is not 0.
int KXLocalRecordOperator::checkChannelNeedStartOrStopRecord(quint64 strategyId)
{
    auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
    KXLocalRecordStrategy strategy;
    if (!store || !store->SearchLocalRecordStrategyById(strategyId, &strategy) || strategy.RecordType != 0)
        return -1;
    const QDateTime now = m_clock();
    // Qt counts Monday as 1 and Sunday as 7, so the remainder puts Sunday first, at 0. Each day
    // has two cells an hour: Wednesday 14:45 is three days of cells plus 14 * 2 + 1 = 29.
    const int cell = (now.date().dayOfWeek() % 7) * KXLocalRecordStrategy::kCellsPerDay +
                     now.time().hour() * 2 + (now.time().minute() > 29 ? 1 : 0);
    // A plan too short to hold the cell means no recording, not a read past its end.
    if (cell < 0 || cell >= strategy.plan.size())
        return -1;
    // Only the lowest bit of the cell decides: 1 and 3 record, 0 and 2 do not.
    return (quint8(strategy.plan.at(cell)) & 1) ? 0 : -1;
}

void KXLocalRecordOperator::startRecord(kxChannelData *channel)
{
    DeviceIteminfo *entry = channel->getDevice();
    devBase *device = entry ? entry->m_pDev : nullptr;
    if (!device)
        return;
    // A recorder's channel keeps its last state while the recorder itself is gone.
    if (!entry->m_bOnline || entry->getChState(int(channel->getChNo())) != kConnected) {
        // Only reports: an existing session and open file stay in the maps, so the channel carries
        // on from them in a later pass.
        reportStatus(channel, LocalRecOperatModel::NotConnected);
        return;
    }
    // Runs in each pass while the plan is on. record returns at once when a file is open, so this
    // starts a file only after a stop or a failed start.
    if (m_sessions.contains(channel))
        record(device, channel);
    else
        getPreviewStream(device, channel);
}

void KXLocalRecordOperator::getPreviewStream(devBase *device, kxChannelData *channel)
{
    DeviceIteminfo *entry = channel->getDevice();
    KXLocalRecordStrategy strategy;
    auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
    // Without a strategy the request falls back to the sub stream; the main stream needs a
    // strategy that was found and has LocalRecordStreamType 0.
    const bool found =
        store && channel->getLocalRecordPlanID() >= 0 &&
        store->SearchLocalRecordStrategyById(quint64(channel->getLocalRecordPlanID()), &strategy);
    QJsonObject request;
    request.insert(QStringLiteral("channel"), qint64(channel->getChNo()));
    request.insert(QStringLiteral("stream type"), found && strategy.LocalRecordStreamType == 0
                                                      ? QStringLiteral("main stream")
                                                      : QStringLiteral("sub stream"));
    request.insert(QStringLiteral("auto connect"),
                   entry && entry->m_pParamWrap &&
                       entry->m_pParamWrap->isSupportAutoConnect(channel->getChNo()));
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = compact(request);
    const kx_session_handle session = device->startPreview(params);
    if (!session) {
        // Nothing is stored on failure, so the next pass asks for the stream again.
        reportStatus(channel, LocalRecOperatModel::NoStream);
        return;
    }
    // Must come before record, which takes the handle from m_sessions and does nothing without
    // one.
    m_sessions.insert(channel, session);
    record(device, channel);
}

void KXLocalRecordOperator::record(devBase *device, kxChannelData *channel)
{
    // One reading serves the day folder, the file name and the stored begin, so they agree even
    // when the call runs across midnight.
    const QDateTime start = m_clock();
    const kx_session_handle session = m_sessions.value(channel);
    // Keeps a channel to one open file at a time. Whoever closes a file must call forgetFile
    // before asking for the next one.
    if (!session || m_files.contains(channel))
        return;
    QString name = getFileName(channel, start, m_model->recordDir());
    if (name.isEmpty()) {
        reportStatus(channel, LocalRecOperatModel::NoFileName);
        return;
    }
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QJsonObject request;
    request.insert(QStringLiteral("file name"), name);
    request.insert(QStringLiteral("max single file size"), kMaxFileSizeMb);
    const int result = device->startRecord(session, compact(request));
    if (result == 0) {
        reportStatus(channel, LocalRecOperatModel::Recording);
        // Indexed only after the device accepted the file, so a failed start leaves no row behind.
        // The insert waits for the database thread while the caller holds the model's mutex.
        if (KXLocalRecordFileInfosMng *files = recordFiles())
            files->addRecordFile(channel, name);
        m_files.insert(channel, {start, name});
        markRecording(channel, true);
    } else {
        KXDebugLine() << "local record start failed:" << channel->getID() << result;
    }
    // Kept for failures too: stopRecord acts on a file only when this is 0. A failed start adds
    // nothing to m_files, so the next pass tries again.
    m_results.insert(channel, result);
}

// Builds directory/yyyyMMdd/ID_name_yyyyMMddhhmmss, then the vendor tag and the extension. Channel
// 7 named Gate with vendor type 1 and record type 2 gives 7_Gate_yyyyMMddhhmmss_hik.mp4, provided
// cleanName leaves 7_Gate as it is. Returns an empty text when a part is missing or the folder
// cannot be made.
QString KXLocalRecordOperator::getFileName(kxChannelData *channel, const QDateTime &start,
                                           const QString &directory)
{
    const QString extension = recordExtension();
    if (!channel || directory.isEmpty() || extension.isEmpty())
        return QString();
    QString folder = directory;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The index takes its day table from this folder's name, so the eight-digit form must stay; a
    // file in a folder named otherwise is not indexed.
    folder += start.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/');
    if (!QDir().mkpath(folder))
        return QString();
    const DeviceIteminfo *device = channel->getDevice();
    const int vendor = device ? device->m_nFactoryType : 0;
    return folder +
           FileSearch::cleanName(QString::number(channel->getID()) + QLatin1Char('_') + channel->itemName()) +
           QLatin1Char('_') + start.toString(QStringLiteral("yyyyMMddhhmmss")) + vendorTag(vendor) +
           extension;
}

void KXLocalRecordOperator::switchRecordFileForChannel(kxChannelData *channel)
{
    const kx_session_handle session = m_sessions.value(channel);
    auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
    if (!session || !m_files.contains(channel) || !store)
        return;
    const OpenFile file = m_files.value(channel);
    const QDateTime now = m_clock();
    // A file begun on another day skips the strategy and is cut in any case, which keeps each
    // day's recordings in their own folder and day table.
    if (file.begin.date() == now.date()) {
        KXLocalRecordStrategy strategy;
        if (channel->getLocalRecordPlanID() < 0 ||
            !store->SearchLocalRecordStrategyById(quint64(channel->getLocalRecordPlanID()), &strategy))
            return;
        // The interval is counted in scaled time, so tests cut files after seconds.
        const qint64 minutes = file.begin.msecsTo(now) * qint64(kxcommon::timeScaleDivisor()) / 60000;
        // Whole minutes are compared. With an interval of 30 and a divisor of 1, a file begun at
        // 10:00:00 is kept at 10:29:59 (29) and cut at 10:30:00 (30); with a divisor of 60 the cut
        // comes after 30 real seconds.
        if (minutes < strategy.switchFileTime)
            return;
    }
    DeviceIteminfo *entry = channel->getDevice();
    devBase *device = entry ? entry->m_pDev : nullptr;
    if (!device)
        return;
    KXRecordParam param;
    // When the device refuses to stop, the file stays in m_files and the next pass tries the cut
    // again.
    if (device->stopRecordEx(session, param) != 0)
        return;
    if (timedByPlayer(entry->m_nFactoryType)) {
        QDateTime end;
        KXLocalRecordFileInfosMng *files = recordFiles();
        // The times have to be written before record runs, because indexing the next file replaces
        // the channel's pending row.
        if (files && getFileTime(entry->m_nFactoryType, file.name, file.begin, end))
            files->updateVideoTimes(channel, file.begin, end);
    } else {
        writeTimes(channel, param.value1, param.value2, false);
    }
    // Without this record would still find the old file in m_files and return. The session stays,
    // so the next file continues on the same stream.
    forgetFile(channel);
    record(device, channel);
}

// Asks the device layer for the play time of a closed file, which it answers as JSON text in the
// buffer. end is set only when true is returned.
bool KXLocalRecordOperator::getFileTime(int vendorType, const QString &fileName, const QDateTime &begin,
                                        QDateTime &end)
{
    QByteArray buffer(kPlayTimeBufferBytes, '\0');
    if (devBase::getLocalPlayTime(unsigned(vendorType), fileName.toUtf8().constData(), buffer.data(),
                                  buffer.size()) != 0)
        return false;
    QJsonParseError error;
    // The text is cut at its first zero byte, since the zero padding behind it would make the JSON
    // parser fail.
    const QJsonDocument answer = QJsonDocument::fromJson(buffer.left(buffer.indexOf('\0')), &error);
    if (error.error != QJsonParseError::NoError || !answer.isObject())
        return false;
    const qint64 endValue =
        answer.object().value(QStringLiteral("end time millisecond")).toVariant().toLongLong();
    end = begin.addSecs(endValue);
    return true;
}

// Takes microsecond counts as stopRecordEx delivers them. With deferIndex the times wait in the
// index service until saveStopFiles, so closing many files costs one transaction.
void KXLocalRecordOperator::writeTimes(kxChannelData *channel, quint64 beginUs, quint64 endUs,
                                       bool deferIndex)
{
    KXLocalRecordFileInfosMng *files = recordFiles();
    if (!files)
        return;
    if (deferIndex)
        files->addStopFiles(channel, beginUs, endUs);
    else
        files->updateVideoTimes(channel, beginUs, endUs);
}

void KXLocalRecordOperator::markRecording(kxChannelData *channel, bool recording)
{
    // Sent from the calling thread right away, before the channel's own flag changes; a directly
    // connected slot therefore still sees the old flag.
    emit recordingChanged(channel, recording);
    // The live cell's mark and the trees follow the channel's flag, on the GUI thread.
    QPointer<kxChannelData> target(channel);
    QMetaObject::invokeMethod(
        this,
        [target, recording] {
            if (target)
                target->setLocalRecording(recording);
        },
        Qt::QueuedConnection);
}

// Removes the start result and the file together, so a stored result of 0 goes with an open file.
// The session is left alone, and the recording mark is cleared only if there was a file.
void KXLocalRecordOperator::forgetFile(kxChannelData *channel)
{
    m_results.remove(channel);
    if (m_files.remove(channel))
        markRecording(channel, false);
}

// Closes the channel's file and, with stopStream, its preview as well. The caller holds the
// model's mutex. status is reported only when a file was running and the stream stays; deferIndex
// leaves the times to a later saveStopFiles.
void KXLocalRecordOperator::stopRecord(kxChannelData *channel, int status, bool stopStream, bool deferIndex)
{
    if (!channel)
        return;
    const kx_session_handle session = m_sessions.value(channel);
    // The default stands for a channel with no stored start result, which must not pass for a
    // successful start.
    const int result = m_results.value(channel, kNoStartResult);
    const OpenFile file = m_files.value(channel);
    DeviceIteminfo *entry = channel->getDevice();
    devBase *device = entry ? entry->m_pDev : nullptr;
    if (session && result == 0 && device) {
        KXRecordParam param;
        if (device->stopRecordEx(session, param) == 0) {
            KXLocalRecordFileInfosMng *files = recordFiles();
            if (timedByPlayer(entry->m_nFactoryType)) {
                QDateTime end;
                if (files && getFileTime(entry->m_nFactoryType, file.name, file.begin, end)) {
                    if (deferIndex)
                        files->addStopFiles(channel, file.begin, end);
                    else
                        files->updateVideoTimes(channel, file.begin, end);
                }
            } else {
                writeTimes(channel, param.value1, param.value2, deferIndex);
            }
        }
        // Done even if stopRecordEx failed, unlike in a cut, where the file is kept for another
        // try.
        forgetFile(channel);
        if (!stopStream)
            reportStatus(channel, status);
    }
    // Comes after the file is closed, because stopRecordEx needs the live session. The handle is
    // dropped even when the device object is gone, so it is not used again.
    if (session && stopStream) {
        if (device)
            device->stopPreview(session);
        m_sessions.remove(channel);
    }
}

void KXLocalRecordOperator::stopRecordForDelChannel(kxChannelData *channel)
{
    if (!m_model || !channel)
        return;
    {
        // Stopping and removing the row under one lock keeps a pass from finding the channel in
        // between and opening a new stream for it.
        QMutexLocker lock(m_model->mutex());
        stopRecord(channel, LocalRecOperatModel::Stopped, true, false);
        m_model->removeitem(channel);
    }
    // Sent after the lock is released, so a slot can call back into methods that take the mutex.
    emit channelRemoved(channel);
}

void KXLocalRecordOperator::InsertNewRow(kxChannelData *channel, int status)
{
    if (!m_model || !channel)
        return;
    {
        QMutexLocker lock(m_model->mutex());
        // A channel that already has a status keeps it; InsertChannelInfo below is sent in both
        // cases.
        if (!m_model->hasStatus(channel)) {
            emit localRecordStatusChanegeReq(channel, status);
            // Queued as the pass's reports are, and dropped when the channel is gone by then.
            QPointer<kxChannelData> target(channel);
            QPointer<LocalRecOperatModel> model(m_model);
            QMetaObject::invokeMethod(
                m_model,
                [target, model, status] {
                    if (target && model)
                        model->localRecordStatusChanegeRes(target, status);
                },
                Qt::QueuedConnection);
        }
    }
    emit InsertChannelInfo(channel);
}

// Tells whether some channel has an open file. Waits for a running pass to finish, since that pass
// holds the mutex.
bool KXLocalRecordOperator::isRecord()
{
    if (!m_model)
        return false;
    QMutexLocker lock(m_model->mutex());
    return !m_files.isEmpty();
}

// Closes the open files when recording moves to another disk; an empty path means that no disk is
// left to write to.
void KXLocalRecordOperator::onDiskPathChange(const QString &path)
{
    if (!m_model)
        return;
    QMutexLocker lock(m_model->mutex());
    const int status = path.isEmpty() ? LocalRecOperatModel::DiskFull : LocalRecOperatModel::Stopped;
    // keys() returns a separate list, so the loop does not depend on changes to m_sessions. The
    // streams stay open, and the files' times are only parked.
    for (kxChannelData *channel : m_sessions.keys()) {
        stopRecord(channel, status, false, true);
        channel->setRecordStarted(false);
    }
    // Has to follow the loop: it writes the parked times of all closed files in one transaction
    // instead of one blocking write per channel.
    saveStopFiles();
    if (path.isEmpty()) {
        // Released before the signal, so passes do not wait on the mutex while the message is
        // handled.
        lock.unlock();
        emit SigMsgDiskFull();
        return;
    }
    // Set before the pass below, because record builds its file names from the model's folder.
    m_model->setRecordDir(path);
    RecordScheManger();
    // The model's mutex is let go before the disk model's is taken, so this path never holds both.
    lock.unlock();
    // Made before the lock: the model takes it itself when it is first made.
    kxLocalRecDiskModel *paths = kxLocalRecDiskModel::getInstance();
    QMutexLocker pathsLock(&kxLocalRecDiskModel::s_localSaveMutex);
    paths->SwitchPath();
}

// Returns false and drops the job when the worker has not been started or is not running; the
// caller must then deal with it itself.
bool KXLocalRecordOperator::postWork(std::function<void()> job)
{
    if (!m_pRecordThreadWrap || !m_pRecordThreadWrap->isThreadRun())
        return false;
    m_pRecordThreadWrap->postWork(std::move(job));
    return true;
}

// Keeps the wrapper and its disk connection; only the destructor calls exitThread.
void KXLocalRecordOperator::stopWorker()
{
    if (m_pRecordThreadWrap)
        m_pRecordThreadWrap->stopWork();
}

// Callers may be on the worker thread with the model's mutex held, so the update is posted to the
// model's own thread. Reports posted from one thread arrive in order, and the last one stands.
void KXLocalRecordOperator::reportStatus(kxChannelData *channel, int status)
{
    // Only rows that still exist take a pass's report: a queued report must not bring back a channel that
    // was removed (or deleted) meanwhile.
    QPointer<kxChannelData> target(channel);
    QPointer<LocalRecOperatModel> model(m_model);
    QMetaObject::invokeMethod(
        m_model,
        [target, model, status] {
            if (target && model)
                model->updateStatus(target, status);
        },
        Qt::QueuedConnection);
}

// Does nothing without the index service. Must run after the stopRecord calls that deferred their
// times, or those rows stay unclosed until the next call.
void KXLocalRecordOperator::saveStopFiles()
{
    if (KXLocalRecordFileInfosMng *files = recordFiles())
        files->saveStopFile();
}
