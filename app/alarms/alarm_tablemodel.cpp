/*
 * Keeps the received alarms, shows those that pass the filter in a table and runs the linkage of a
 * starting alarm: snapshot, recording, pop-up and sound. addAlarm() is the way in. m_rows owns the
 * alarms in order of arrival, m_rowsById finds them by id, and the table is only a view that
 * refresh() can rebuild from them. Linkage state is kept per channel in m_processes, so repeated
 * alarms of a channel extend what is running. Snapshots run on a worker thread and report back by
 * row id, while single-shot timers end recordings and pop-ups.
 */
#include "alarm_tablemodel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTimer>

#include <atomic>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "devicesdk/DeviceSdk.h"
#include "widgets/Dialog_Base.h"
#include "shell/FileSearch.h"
#include "KXAlarmPopup.h"
#include "KXAlarmSound.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLine.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "alarm_modelitem.h"
#include "devices/devBase.h"
#include "kxChannelAlarm.h"
#include "devices/kxChannelData.h"
#include "localrecord/kxDiskWorkThreadWrap.h"

namespace {

// Set once the exit-time teardown has destroyed the model; trivially destructible, so still readable after.
std::atomic<bool> s_modelDestroyed{false};
// Lets madeModel() look for the model without creating it.
std::atomic<alarm_tablemodel *> s_madeModel{nullptr};
// Set by the close: the close waits for a running snapshot worker, so none may start after its stop.
std::atomic<bool> s_pictureWorkStopped{false};

// setShowAlarmType() adds these to whatever filter it is given, so no filter choice can hide them.
constexpr ALARM_TYPE kAlwaysShown[] = {ALARM_INTELLIGENT,    ALARM_KIND_3,         ALARM_INTELLIGENT_5,
                                       ALARM_INTELLIGENT_6,  ALARM_INTELLIGENT_7,  ALARM_INTELLIGENT_10,
                                       ALARM_INTELLIGENT_11, ALARM_INTELLIGENT_12, ALARM_KIND_13,
                                       ALARM_KIND_14};

int linkageMs()
{
    return int(kxcommon::scaledMs(alarm_tablemodel::kLinkageMs));
}

// Gives null when the channel, its device entry or the device object is missing; callers must test
// for it.
devBase *deviceObject(kxChannelData *channel)
{
    DeviceIteminfo *device = channel ? channel->getDevice() : nullptr;
    return device ? device->m_pDev : nullptr;
}

QTimer *singleShotTimer(QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    return timer;
}

} // namespace

struct AlarmModelHolder
{
    AlarmModelHolder() : model(new alarm_tablemodel) { s_madeModel = model; }
    ~AlarmModelHolder()
    {
        // The flag is set before the delete, so code that runs during the model's destruction gets
        // null from getATModel() instead of a half-destroyed object.
        s_modelDestroyed = true;
        s_madeModel = nullptr;
        delete model;
    }
    alarm_tablemodel *model;
};

// The first call builds the model with its timers, and Qt ties those to the calling thread, so
// that call belongs on the GUI thread. After the teardown it returns null, which callers must
// expect.
alarm_tablemodel *alarm_tablemodel::getATModel()
{
    if (s_modelDestroyed)
        return nullptr;
    static AlarmModelHolder holder;
    return holder.model;
}

// Null before the first getATModel() call and after the teardown. It suits code that must not
// bring the model to life, such as stopPictureWork().
alarm_tablemodel *alarm_tablemodel::madeModel()
{
    return s_madeModel;
}

alarm_tablemodel::alarm_tablemodel()
    : m_model(new QStandardItemModel(this)), m_soundTimer(singleShotTimer(this)),
      m_pictureWorker(new kxDiskWorkThreadWrap(this)), m_sound(new KXAlarmSound(this))
{
    // A model first made after the close has begun must not start a worker that nobody would stop.
    if (!s_pictureWorkStopped)
        m_pictureWorker->startWork(0, threadCallback(), false);
    connect(m_soundTimer, &QTimer::timeout, this, &alarm_tablemodel::delayalarm);
    // The filter used until setShowAlarmType() is called. Rows are tested by their folded kind, so
    // ALARM_INTELLIGENT covers the analysis kinds.
    m_shown = {ALARM_MOTION, ALARM_INPUT,         ALARM_VIDEO_LOSS, ALARM_INTELLIGENT, ALARM_KIND_9,
               ALARM_KIND_3, ALARM_INTELLIGENT_5, ALARM_KIND_13,    ALARM_KIND_14,     ALARM_PIR};
    refresh();
}

alarm_tablemodel::~alarm_tablemodel()
{
    // A snapshot job still running reports to this object: it ends before anything goes.
    m_pictureWorker->exitThread();
    // m_rows owns the items; m_rowsById holds the same pointers and is only cleared. The timers of
    // the processes are children of the model and go with it.
    qDeleteAll(m_rows);
    m_rows.clear();
    m_rowsById.clear();
    qDeleteAll(m_processes);
    m_processes.clear();
}

alarm_modelitem *alarm_tablemodel::rowById(quint64 id) const
{
    return m_rowsById.value(id, nullptr);
}

bool alarm_tablemodel::isShown(qint32 foldedType) const
{
    return m_shown.contains(ALARM_TYPE(foldedType));
}

// New rows go in at the top, and the table model takes ownership of the items.
void alarm_tablemodel::insertRowItems(alarm_modelitem *row)
{
    m_model->insertRow(0, row->toRowItems());
}

// Searches by id because the view's sort may have moved the row. The scan starts at the bottom,
// where the oldest rows lie in insertion order. An id that the filter keeps out of the table is
// simply not found.
void alarm_tablemodel::removeTableRow(quint64 id)
{
    for (int r = m_model->rowCount() - 1; r >= 0; --r) {
        const QStandardItem *item = m_model->item(r, 0);
        if (item && item->data(alarm_modelitem::kRowIdRole).toULongLong() == id) {
            m_model->removeRow(r);
            return;
        }
    }
}

// Takes the alarm out of the table and both containers before deleting it. A snapshot that
// finishes later then finds no row under the id instead of a dangling pointer.
void alarm_tablemodel::destroyRow(alarm_modelitem *row)
{
    removeTableRow(row->m_nRowId);
    m_rows.removeOne(row);
    m_rowsById.remove(row->m_nRowId);
    delete row;
}

// Builds the row, makes room in the table, starts the linkage, then stores and shows the row. sql
// receives the log line for the caller and is left untouched when the item is invalid.
void alarm_tablemodel::addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &sql)
{
    auto *row = new alarm_modelitem(device, alarm);
    if (!row->m_bValid) {
        delete row;
        return;
    }
    row->m_nRowId = m_nextRowId++;
    sql = row->m_strLog;

    // The oldest shown row goes with its own table row, wherever the view's sort has put it.
    if (m_model->rowCount() >= kMaxShownRows) {
        for (alarm_modelitem *old : qAsConst(m_rows)) {
            if (isShown(old->alarmType())) {
                destroyRow(old);
                // destroyRow() has just changed m_rows, so the loop over it must not continue.
                break;
            }
        }
    }

    kxChannelData *channel = alarm_modelitem::Channel(device, alarm.ch);
    if (!channel) {
        delete row;
        return;
    }

    const qint32 folded = row->alarmType();
    KXChannelAlarmConfig *config = nullptr;
    bool linked = false;
    switch (folded) {
    case ALARM_MOTION:
    case ALARM_INPUT:
    case ALARM_VIDEO_LOSS:
    case ALARM_PIR:
        // These four kinds count as linked even when no configuration is found. Capture, record
        // and pop-up still need one, but the sound does not.
        config = kxChannelAlarm::find(channel->getID(), folded);
        linked = true;
        break;
    case ALARM_INTELLIGENT: {
        config = kxChannelAlarm::find(channel->getID(), ALARM_INTELLIGENT);
        const KXAlarmKind *kind = alarmKind(row->m_type);
        // An analysis kind is linked only if its own bit is set. Type 10 has bit 3, so
        // IntelligentBit 8 gives (8 >> 3) & 1 = 1 and links it, while type 6 with bit 1 gets 0
        // from the same value.
        const int bit = kind && kind->intelligentBit >= 0 ? kind->intelligentBit : 0;
        linked = config && ((config->IntelligentBit >> bit) & 1);
        break;
    }
    default:
        break;
    }

    // Only a starting alarm triggers linkage; an end does not stop what is running, the timers do
    // that.
    if (linked && config && row->m_nStart == 1) {
        // operator[] adds a null entry for a channel seen for the first time, and through the
        // reference the new process lands in the map.
        _AlarmProcess_s *&process = m_processes[channel];
        if (!process) {
            process = new _AlarmProcess_s;
            process->channel = channel;
        }
        if (config->TriggerCapture && process->busy == 0) {
            QElapsedTimer clock;
            clock.start();
            process->picturePath = generateCapturePath(channel);
            processAlarmCapture(channel, process, row);
            KXDebugLine() << "capture time:" << clock.elapsed() << "ch:" << channel->itemName();
        }
        if (config->TriggerRecord)
            processAlarmRecord(channel, process, row);
        DevMsgDistributor *distributor = Model_ServiceLocator::getMsgDistributor();
        if (config->TriggerPopup && distributor && distributor->getAlarmPopupSwitch()) {
            QElapsedTimer clock;
            clock.start();
            processAlarmPopup(channel, process, row);
            KXDebugLine() << "pop time:" << clock.elapsed() << "ch:" << channel->itemName();
        }
    }

    m_rows.append(row);
    m_rowsById.insert(row->m_nRowId, row);
    ++m_received;

    // By now processAlarmRecord() has stored the record file in the row, so the new cells show it
    // at once. The picture cell is filled by a later refresh.
    if (isShown(folded)) {
        insertRowItems(row);
        DevMsgDistributor *distributor = Model_ServiceLocator::getMsgDistributor();
        // The first alarm of a delay period decides whether and what to play. Alarms that arrive
        // while the timer runs neither restart it nor replace the pending kind.
        if (linked && !m_soundTimer->isActive() && row->m_nStart == 1 && distributor &&
            distributor->getAlarmSoundSwitch()) {
            // The last branch reads config only when it is not null. Without a configuration, or
            // with a login type other than 0, the sound is always wanted.
            m_soundWanted = !config || KXAppSettings::loginType() != 0 ? true : config->TriggerSound;
            m_pendingSoundKind = folded;
            m_soundTimer->start(int(kxcommon::scaledMs(kSoundDelayMs)));
        }
    }
    // Sent for filtered-out rows as well. The row still belongs to the model, which deletes it in
    // clearList() or when it is pushed out, so receivers must not keep the pointer beyond that.
    emit sendAlarmInfoForEmap(row, channel->getID());
}

// Clears the alarms but not m_processes: running recordings and pop-ups carry on until their
// timers end them. refresh() is needed because clear() drops the headers too.
void alarm_tablemodel::clearList()
{
    m_model->clear();
    qDeleteAll(m_rows);
    m_rows.clear();
    m_rowsById.clear();
    refresh();
    emit clearAllAlarmForEmap();
}

// Ends the recordings and pop-ups of the device's channels and forgets their processes; the alarm
// rows already received stay in the list.
void alarm_tablemodel::processDelRealDev(DeviceIteminfo *device)
{
    if (!device)
        return;
    for (auto it = m_processes.begin(); it != m_processes.end();) {
        // A channel item already deleted can no longer say its device: its linkage ends here too.
        kxChannelData *channel = it.value()->channel;
        if (!channel || channel->getDevice() == device) {
            stopAlarmProcess(channel, it.value());
            // erase() returns the next entry, so the iterator advances only in the other branch.
            it = m_processes.erase(it);
        } else {
            ++it;
        }
    }
}

void alarm_tablemodel::processDelGroupChannel(kxChannelData *channel)
{
    if (!channel)
        return;
    auto it = m_processes.find(channel);
    if (it == m_processes.end())
        return;
    stopAlarmProcess(channel, it.value());
    m_processes.erase(it);
}

void alarm_tablemodel::StopAlarmPic()
{
    m_pictureWorker->stopWork();
}

void alarm_tablemodel::stopPictureWork()
{
    // The flag goes first, so a model created from here on does not start a worker. madeModel() is
    // used so that closing does not create a model only to stop it.
    s_pictureWorkStopped = true;
    if (alarm_tablemodel *model = madeModel())
        model->StopAlarmPic();
}

bool alarm_tablemodel::isPictureWorkerRunning() const
{
    return m_pictureWorker->isThreadRun();
}

// The filter affects only what is shown. Alarms it hides stay in m_rows and come back when their
// kind is chosen again.
void alarm_tablemodel::setShowAlarmType(const QVector<ALARM_TYPE> &kinds)
{
    m_shown = kinds;
    for (ALARM_TYPE kind : kAlwaysShown)
        m_shown.append(kind);
    refresh();
}

// Rebuilds the whole table from m_rows. It is also what sets up the columns, so it must follow
// each clear() of the table model.
void alarm_tablemodel::refresh()
{
    m_model->clear();
    QStringList headers{LoadStringFromID(11), LoadStringFromID(10), LoadStringFromID(12),
                        LoadStringFromID(108)};
    if (KXAppSettings::loginType() == 0)
        headers << LoadStringFromID(2) << LoadStringFromID(6);
    for (int column = 0; column < headers.size(); ++column) {
        auto *header = new QStandardItem(headers[column]);
        header->setTextAlignment(Qt::AlignVCenter);
        m_model->setHorizontalHeaderItem(column, header);
    }
    // Walks from oldest to newest and inserts each at the top, so alarms received as A, B, C
    // appear as C, B, A.
    for (alarm_modelitem *row : qAsConst(m_rows)) {
        if (isShown(row->alarmType()))
            insertRowItems(row);
    }
}

void alarm_tablemodel::RefreshTable()
{
    refresh();
    // The rebuild replaced all columns, so the view is asked to set their widths again.
    emit SetTableColumnWidth();
}

QString alarm_tablemodel::generateCapturePath(kxChannelData *channel)
{
    return FileSearch::getCaptureFileName(QDateTime::currentDateTime(), channel, FileSearch::FT_AlarmCapture,
                                          true, false);
}

void alarm_tablemodel::processAlarmCapture(kxChannelData *channel, _AlarmProcess_s *process,
                                           alarm_modelitem *row)
{
    if (!channel || !process || !row)
        return;
    devBase *device = deviceObject(channel);
    if (!device)
        return;
    process->busy = 1;
    // The job carries values only: it never reads the channel, the device entry or the row, which the GUI
    // thread may delete while it runs. A released device handle is refused by the dispatch.
    const VendorType vendor = device->vendorType();
    const kx_device_handle handle = device->deviceHandle();
    const QString path = process->picturePath;
    const int number = int(channel->getChNo());
    const quint64 rowId = row->m_nRowId;
    QPointer<alarm_tablemodel> self(this);
    m_pictureWorker->postWork([self, vendor, handle, path, number, rowId] {
        QJsonObject json;
        json.insert(QStringLiteral("picture name"), path);
        json.insert(QStringLiteral("channel"), number);
        // Kept in a local because the call below works on a raw pointer into it.
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
        // A negative result becomes an empty path, which the row's picture cell shows as a failed
        // capture.
        const QString name =
            qt_capture_picture_from_device(vendor, handle, text.constData()) < 0 ? QString() : path;
        // Queued, so that captureFinished() runs in the model's own thread, where the rows and the
        // table may be touched.
        QMetaObject::invokeMethod(
            self.data(),
            [self, rowId, name] {
                if (self)
                    self->captureFinished(rowId, name);
            },
            Qt::QueuedConnection);
    });
    process->busy = 0;
}

// The row may have been deleted in the meantime. Then only snapshotFinished() goes out, so its
// receivers cannot rely on rowById() finding the id.
void alarm_tablemodel::captureFinished(quint64 rowId, const QString &path)
{
    if (alarm_modelitem *row = rowById(rowId))
        emit row->SendUpdataTab(path);
    emit snapshotFinished(rowId, path);
}

void alarm_tablemodel::processAlarmRecord(kxChannelData *channel, _AlarmProcess_s *process,
                                          alarm_modelitem *row)
{
    if (!channel || !process || !row)
        return;
    // A recording is already running: the row shares its file and the stop time moves back. If a
    // second alarm comes halfway through the linkage time, both rows name one file and the
    // recording runs a full linkage time from the second. recordTimer is set here, because it is
    // created in the same call that stores recordFile and both are reset together.
    if (!process->recordFile.isEmpty()) {
        row->m_strRecFile = process->recordFile;
        process->recordTimer->start(linkageMs());
        return;
    }
    if (!process->recordSession) {
        kx_session_handle session = getStream(channel);
        if (!session)
            return;
        process->recordSession = session;
        process->recordDevice = deviceObject(channel);
        // If record() fails, the file name stays empty but the session is kept. The timer below
        // still starts, so stopRecord() closes the stream later.
        process->recordFile = record(channel, session);
    }
    if (!process->recordTimer) {
        process->recordTimer = singleShotTimer(this);
        connect(process->recordTimer, &QTimer::timeout, this, &alarm_tablemodel::stopRecord);
    }
    process->recordTimer->start(linkageMs());
    row->m_strRecFile = process->recordFile;
}

// Opens a preview stream on the channel's device to record from. Returns null when there is no
// device object, and the caller then gives up the recording.
kx_session_handle alarm_tablemodel::getStream(kxChannelData *channel)
{
    devBase *device = deviceObject(channel);
    if (!device)
        return nullptr;
    static const char *const kStreams[] = {"main stream", "sub stream", "mobile stream"};
    const quint64 type = channel->getStreamType();
    QJsonObject json;
    json.insert(QStringLiteral("channel"), int(channel->getChNo()));
    // Stream type 1, for example, asks for "sub stream"; a type of 3 or more is outside the array
    // and sends an empty name.
    json.insert(QStringLiteral("stream type"), type < 3 ? QString::fromLatin1(kStreams[type]) : QString());
    json.insert(QStringLiteral("auto connect"), true);
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    return device->startPreview(params);
}

// Starts recording on an open session and returns the file name. An empty result means that
// nothing is being recorded.
QString alarm_tablemodel::record(kxChannelData *channel, kx_session_handle session)
{
    devBase *device = deviceObject(channel);
    if (!device || !session)
        return QString();
    const QString name = FileSearch::getRecordFileName(QDateTime::currentDateTime(), channel,
                                                       FileSearch::FT_AlarmRecord, false);
    if (name.isEmpty())
        return QString();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The picture takes the record file's name with the ending replaced: "a.mp4" gives "a.png",
    // and a name without a dot just gets ".png" added.
    const QString picture = (dot < 0 ? name : name.left(dot)) + QStringLiteral(".png");
    QJsonObject json;
    json.insert(QStringLiteral("file name"), name);
    json.insert(QStringLiteral("picture name"), picture);
    json.insert(QStringLiteral("max single file size"), Model_ServiceLocator::getVideoMaxSize());
    if (device->startRecord(session, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented))) <
        0) {
        Msg() << LoadStringFromID(7);
        return QString();
    }
    return name;
}

void alarm_tablemodel::processAlarmPopup(kxChannelData *channel, _AlarmProcess_s *process,
                                         alarm_modelitem *row)
{
    if (!channel || !process || !row)
        return;
    KXAlarmPopup *popup = KXAlarmPopup::instance();
    if (!popup || !Model_ServiceLocator::m_hMainWnd)
        return;
    // No alarm pop-up is raised while a counted dialog is open.
    if (Dialog_Base::m_wincount > 0) {
        KXDebugLine() << "dailog count:" << Dialog_Base::m_wincount;
        return;
    }
    // The timer starts only if the pop-up really shows the channel. A further alarm restarts it
    // and so keeps the channel up longer.
    if (!popup->showChannel(channel, row))
        return;
    if (!process->popupTimer) {
        process->popupTimer = singleShotTimer(this);
        connect(process->popupTimer, &QTimer::timeout, this, &alarm_tablemodel::onTimeoutPopup);
    }
    process->popupTimer->start(linkageMs());
}

// The timeout slots know only which timer fired, so the process is found by comparing both of its
// timers. The slots then check which of the two it was.
alarm_tablemodel::_AlarmProcess_s *alarm_tablemodel::processOfTimer(QObject *timer) const
{
    if (!timer)
        return nullptr;
    for (_AlarmProcess_s *process : m_processes) {
        if (process->recordTimer == timer || process->popupTimer == timer)
            return process;
    }
    return nullptr;
}

// Ends a recording when its linkage time is over. The process stays in m_processes with its
// recording fields reset, so the next alarm opens a new session and a new file.
void alarm_tablemodel::stopRecord()
{
    _AlarmProcess_s *process = processOfTimer(sender());
    if (!process || process->recordTimer != sender())
        return;
    // Null if the device object has gone in the meantime; there is then nothing left to call and
    // only the fields are reset.
    if (devBase *device = process->recordDevice.data()) {
        if (process->recordSession) {
            // The recording is ended before the stream that feeds it.
            device->stopRecord(process->recordSession);
            device->stopPreview(process->recordSession);
        }
    }
    // This slot runs inside the timer's own signal, so the timer must not be deleted directly. The
    // pointer is cleared at once, and the next alarm creates a new timer.
    process->recordTimer->deleteLater();
    process->recordTimer = nullptr;
    process->recordFile.clear();
    process->recordSession = nullptr;
    process->recordDevice = nullptr;
}

void alarm_tablemodel::onTimeoutPopup()
{
    _AlarmProcess_s *process = processOfTimer(sender());
    if (!process || process->popupTimer != sender())
        return;
    process->popupTimer->deleteLater();
    process->popupTimer = nullptr;
    KXAlarmPopup *popup = KXAlarmPopup::instance();
    // The channel may have been deleted while the pop-up was showing.
    if (popup && process->channel)
        popup->stopChannel(process->channel.data());
}

// Ends a channel's linkage at once instead of waiting for the timers. The process is deleted and
// the caller's pointer set to null, but the map entry remains, so the caller must erase it.
void alarm_tablemodel::stopAlarmProcess(kxChannelData *channel, _AlarmProcess_s *&process)
{
    if (!process)
        return;
    if (devBase *device = process->recordDevice.data()) {
        if (process->recordSession) {
            device->stopRecord(process->recordSession);
            device->stopPreview(process->recordSession);
        }
    }
    // Direct deletion works here because the callers are not slots of these timers, and it rules
    // out a later timeout for the deleted process. Deleting a null timer does nothing.
    delete process->recordTimer;
    delete process->popupTimer;
    KXAlarmPopup *popup = KXAlarmPopup::instance();
    if (popup && channel)
        popup->closeChannel(channel);
    delete process;
    process = nullptr;
}

// Plays the sound that addAlarm() left pending. The settings are read only now, so a sound file
// changed during the delay already counts.
void alarm_tablemodel::delayalarm()
{
    if (!m_soundWanted)
        return;
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!settings)
        return;
    // The motion sound serves every kind not picked out below, the analysis kinds included.
    const KXAppSettingItem *item = &settings->m_soundMotionDetection;
    if (m_pendingSoundKind == ALARM_INPUT)
        item = &settings->m_soundAlarmInput;
    else if (m_pendingSoundKind == ALARM_VIDEO_LOSS || m_pendingSoundKind == ALARM_PIR)
        item = &settings->m_soundVideoException;
    m_sound->play(item->toString());
}
