/*
 * Takes the alarms that each device entry's wrapper reports and spreads them over the user
 * interface. connectEntry ties a wrapper's signals to whichever distributor exists when they fire.
 * distributeAlarm acts on live cells and tree icons at once and also puts the alarm into the
 * cache, while the preview pictures and video-loss notices bypass the cache. The timer then runs
 * processAlarmCache, which empties the cache into the alarm list and, in account mode, the log.
 * m_cache holds the alarms and m_pending the order of the devices, so the two are filled and
 * emptied together.
 */
#include "DevMsgDistributor.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QTimer>
#include <QVector>

#include <utility>

#include "DeviceIteminfo.h"
#include "alarms/KXAlarms.h"
#include "settings/KXAppSettings.h"
#include "KXDevParamWrap.h"
#include "KXLiveCell.h"
#include "logs/KXLog.h"
#include "devBase.h"
#include "kxChannelData.h"
#include "kxTreeModel.h"

namespace {

constexpr int kVideoLossCode = 189;
// The value that channel -1 takes as an unsigned 64-bit number; channelItems turns it back into
// -1, which stands for every channel.
constexpr unsigned long long kAllChannels = ~0ULL;

struct CodeType
{
    int code;
    int type;
};

// Type 4 is never produced; 272 and 861 share type 14.
constexpr CodeType kCodeTypes[] = {
    {191, 0}, {192, 1},  {189, 2},  {213, 3},  {218, 5},  {215, 6},  {216, 7},  {187, 8},
    {207, 9}, {248, 10}, {249, 11}, {250, 12}, {259, 13}, {272, 14}, {861, 14},
};

DevMsgDistributor *&current()
{
    static DevMsgDistributor *distributor = nullptr;
    return distributor;
}

// Qt's PulseAudio back end answers one nameless device when no sound server runs; nothing can be opened
// through it, so only named devices count as outputs.
bool hasAudioOutput()
{
    const QList<QAudioDeviceInfo> outputs = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &output : outputs) {
        if (!output.deviceName().isEmpty())
            return true;
    }
    return false;
}

KXLiveCell *cellFor(const DeviceIteminfo *device, unsigned long long channel)
{
    return KXLiveCell::cellFor(quint64(device->m_nDevID), quint64(channel));
}

} // namespace

DevMsgDistributor::DevMsgDistributor(QObject *parent)
    : QObject(parent), m_pTimer(new QTimer(this)), m_bNoAudioOutput(!hasAudioOutput())
{
    // Only the first object becomes the shared one. A further one runs its own timer and cache,
    // but instance() does not return it, and its destructor leaves the shared pointer alone.
    if (!current())
        current() = this;
    m_pTimer->setInterval(kCacheIntervalMs);
    connect(m_pTimer, &QTimer::timeout, this, &DevMsgDistributor::processAlarmCache);
    m_pTimer->start();
}

DevMsgDistributor::~DevMsgDistributor()
{
    if (current() == this)
        current() = nullptr;
}

DevMsgDistributor *DevMsgDistributor::instance()
{
    return current();
}

DevMsgDistributor *DevMsgDistributor::getmsgDistributor()
{
    if (!current())
        new DevMsgDistributor(QCoreApplication::instance());
    return current();
}

DevMsgDistributor *DevMsgDistributor::adoptOrMake(QObject *registry, std::function<kxTreeModel *()> groups)
{
    // A distributor made earlier by getmsgDistributor keeps its cache and its connections; only
    // its parent changes, so from then on it is deleted with the registry.
    DevMsgDistributor *distributor = current();
    if (distributor)
        distributor->setParent(registry);
    else
        distributor = new DevMsgDistributor(registry);
    distributor->setGroupModelSource(std::move(groups));
    return distributor;
}

void DevMsgDistributor::connectEntry(DeviceIteminfo *entry)
{
    // The entry is the context object of the connections below, so they end when it is deleted and
    // the captured pointer is not used after that. The distributor is looked up at each signal
    // because it may be made later or go away earlier than the entry.
    KXDevParamWrap *wrap = entry ? entry->m_pParamWrap : nullptr;
    if (!wrap)
        return;
    connect(wrap, &KXDevParamWrap::updateChAlaram, entry,
            [entry](quint64 ch, int code, int state, DateTime time) {
                if (DevMsgDistributor *d = instance())
                    d->distributeAlarm(entry, code, ch, state, time);
            });
    connect(wrap, &KXDevParamWrap::updatePreviewAlarmPic, entry,
            [entry](quint64 ch, int code, int state, DateTime time) {
                if (DevMsgDistributor *d = instance())
                    d->updatePreviewDrawPic(entry, code, ch, state, time);
            });
    connect(wrap, &KXDevParamWrap::videoLossReq, entry, [entry](bool lost, int ch) {
        if (DevMsgDistributor *d = instance())
            d->videoLossRsp(entry, ch, lost);
    });
    // Account mode shows the disk status report as an immediate alarm instead.
    connect(wrap, &KXDevParamWrap::updateHddAlarm, entry, [entry](int code, int value, DateTime time) {
        DevMsgDistributor *d = instance();
        if (d && KXAppSettings::loginType() != 0)
            d->distributeHDDAlarm(entry, code, value, time);
    });
}

int DevMsgDistributor::alarmType(int code)
{
    for (const CodeType &row : kCodeTypes) {
        if (row.code == code)
            return row.type;
    }
    return -1;
}

void DevMsgDistributor::distributeAlarm(DeviceIteminfo *device, int code, unsigned long long channel,
                                        int state, DateTime time)
{
    // The type is settled first, so a code outside the table touches neither cell, cache nor icon.
    // Code 218, for example, gives type 5 and goes on, while code 217 gives -1 and ends here.
    const int type = alarmType(code);
    if (!device || type < 0)
        return;
    if (code == kVideoLossCode) {
        // A digital channel's video loss is the recorder's link to the camera, not the picture.
        if (device->m_pParamWrap && device->m_pParamWrap->isDigtalChannel(int(channel)))
            return;
        if (KXLiveCell *cell = cellFor(device, channel))
            cell->videoLostForVideoScreen(state != 0);
    }
    // The early return for digital channels above comes before this line, so their video loss does
    // not reach the alarm list either.
    cache(device, AlarmCache{type, channel, state, time});
    for (kxChannelData *item : channelItems(device, channel))
        item->updateAlaramIcon(state);
}

void DevMsgDistributor::distributeHDDAlarm(DeviceIteminfo *device, int code, int value, DateTime time)
{
    const int type = alarmType(code);
    if (device && type >= 0)
        cache(device, AlarmCache{type, 0, value, time});
}

void DevMsgDistributor::videoLossRsp(DeviceIteminfo *device, int channel, bool lost)
{
    if (!device)
        return;
    // The cast through qint64 extends the sign: channel -1 becomes the all-ones value that
    // distributeAlarm also uses, not 4294967295.
    if (KXLiveCell *cell = cellFor(device, quint64(qint64(channel))))
        cell->videoLostForVideoScreen(lost);
}

void DevMsgDistributor::updatePreviewDrawPic(DeviceIteminfo *device, int code, unsigned long long channel,
                                             int state, DateTime)
{
    if (!device)
        return;
    for (kxChannelData *item : channelItems(device, channel)) {
        item->updateAlarmList(code, state != 0);
        if (KXLiveCell *cell = KXLiveCell::cellFor(item))
            cell->updatePreviewPic(code, state);
    }
}

void DevMsgDistributor::processAlarmCache()
{
    if (!m_pTimer || m_pending.isEmpty())
        return;
    // Taken out first: the alarm list may run an event loop (a pop-up), and alarms that arrive meanwhile
    // belong to the next run.
    const QList<Pending> pending = std::exchange(m_pending, {});
    const QMultiMap<DeviceIteminfo *, AlarmCache> alarms = std::exchange(m_cache, {});
    KXAlarms *list = KXAlarms::instance();
    if (!list)
        return;
    QVector<KXSqlStatement> lines;
    for (const Pending &device : pending) {
        // The entry may have been deleted without removeAlarmDev. Its raw pointer then serves no
        // purpose but as a key, and handing it to the alarm list would pass on a dangling pointer.
        if (!device.alive)
            continue;
        for (const AlarmCache &alarm : alarms.values(device.key)) {
            KXSqlStatement item;
            list->addAlarm(device.key, alarm, item);
            if (!item.isEmpty())
                lines.append(item);
        }
    }
    KXLog *log = KXLog::instance();
    if (log && !lines.isEmpty() && KXAppSettings::loginType() == 0)
        log->addAlarmLog(lines);
}

void DevMsgDistributor::removeAlarmDev(DeviceIteminfo *device)
{
    // The device's place in m_pending may stay behind. It does no harm: with no cached values
    // left, the inner loop of processAlarmCache has nothing to do for it.
    m_cache.remove(device);
}

void DevMsgDistributor::StopTimer()
{
    delete m_pTimer;
    // The null pointer is what makes later calls of processAlarmCache return at once, including
    // direct ones.
    m_pTimer = nullptr;
}

int DevMsgDistributor::openSound(devBase *device, kx_session_handle const &session, int on)
{
    return device ? device->soundControl(session, on) : 0;
}

void DevMsgDistributor::closeSound()
{
    emit closeSoundRequest();
}

void DevMsgDistributor::cache(DeviceIteminfo *device, const AlarmCache &alarm)
{
    m_cache.insert(device, alarm);
    // One place per device is enough, since processAlarmCache fetches all its alarms together. The
    // alive test matters when a new entry gets the address of a deleted one: the dead place would
    // be skipped, so the new entry needs its own.
    for (const Pending &p : qAsConst(m_pending)) {
        if (p.key == device && p.alive)
            return;
    }
    m_pending.append(Pending{device, device});
}

QList<kxChannelData *> DevMsgDistributor::channelItems(DeviceIteminfo *device,
                                                       unsigned long long channel) const
{
    QList<kxChannelData *> items;
    const int ch = channel == kAllChannels ? -1 : int(channel);
    // With device login the entry holds its channel items itself; in account mode they live in the
    // group tree and are found by device number. Without a tree the list stays empty.
    if (KXAppSettings::loginType() != 0) {
        device->getChsForDev(items, ch);
    } else if (kxTreeModel *groups = m_groupModel ? m_groupModel() : nullptr) {
        groups->getChsForDev(device->m_nDevID, items, ch);
    }
    return items;
}
