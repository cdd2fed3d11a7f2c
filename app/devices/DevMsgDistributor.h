#pragma once

#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QPointer>

#include <functional>

#include "../shell/DateTime.h"
#include "devicesdk/DeviceSdk.h"

class DeviceIteminfo;
class QTimer;
class devBase;
class kxChannelData;
class kxTreeModel;

/** One alarm waiting in the distributor's cache for the alarm list. Passed by value. */
struct AlarmCache
{
    int type = 0;              ///< alarm type 0 to 14 (DevMsgDistributor::alarmType)
    unsigned long long ch = 0; ///< channel as the device reports it; 0 for a disk alarm
    int state = 0;             ///< 1 active, 0 ended; a disk alarm's status value
    DateTime time;
};

/** Spreads the alarms of every device over the user interface: at once to the alarm icons of the
 *  channel's tree items, the video-loss state and overlays of the live cell that shows it (through the
 *  KXLiveCell look-up); every 500 ms, grouped by device, to the alarm list (the KXAlarms seam), whose
 *  log lines go to the alarm log (the KXLog seam) in one write. Holds the operator's alarm-sound and
 *  alarm pop-up switches and routes the sound of live cells. One per process: the service registry makes
 *  it as "kx_msgDistributor". Unregistered seams are not told.
 *  Thread: GUI thread only. */
class DevMsgDistributor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCacheIntervalMs = 500;

    /** Starts the cache timer and asks Qt Multimedia once for the audio outputs. Becomes instance()
     *  while none is. */
    explicit DevMsgDistributor(QObject *parent = nullptr);
    ~DevMsgDistributor() override;

    /** The distributor, or null while none exists. */
    static DevMsgDistributor *instance();
    /** The distributor; made (as a child of the application object) when none exists yet. */
    static DevMsgDistributor *getmsgDistributor();
    /** The service registry's maker: the distributor made on first use, now a child of registry, or a
     *  new one; groups becomes its group model source. */
    static DevMsgDistributor *adoptOrMake(QObject *registry, std::function<kxTreeModel *()> groups);
    /** Forwards the channel alarms, preview alarm pictures, video-loss notices and (device-login mode)
     *  disk alarms of entry's capability wrapper to the distributor that exists when each arrives;
     *  without one they end there. Nothing when the entry has no wrapper yet. */
    static void connectEntry(DeviceIteminfo *entry);
    /** The alarm type of a device alarm code, or -1 for a code that is not distributed. */
    static int alarmType(int code);

    /** Where the group tree model is found in account mode (read at each alarm); unset: no tree items. */
    void setGroupModelSource(std::function<kxTreeModel *()> source) { m_groupModel = std::move(source); }

    /** A channel alarm: video loss to the cell, into the cache, the icons of the channel's items. Video
     *  loss of a digital channel and codes without an alarm type change nothing. channel -1: every
     *  channel of the device. */
    void distributeAlarm(DeviceIteminfo *device, int code, unsigned long long channel, int state,
                         DateTime time);
    /** A disk alarm into the cache as channel 0 (no icons); unknown codes are ignored. */
    void distributeHDDAlarm(DeviceIteminfo *device, int code, int value, DateTime time);
    /** Tells the cell that shows (device, channel) that its video is lost or back. */
    void videoLossRsp(DeviceIteminfo *device, int channel, bool lost);
    /** The alarm lists of the channel's items and the overlay of the cell that shows each; the code is
     *  passed unchanged. */
    void updatePreviewDrawPic(DeviceIteminfo *device, int code, unsigned long long channel, int state,
                              DateTime time);
    /** Hands the cached alarms to the alarm list, device by device in the order of their first alarm,
     *  newest first, and (account mode) writes the log lines it returns at once. Nothing after StopTimer. */
    void processAlarmCache();
    /** Forgets the device's cached alarms (call before the entry is deleted). */
    void removeAlarmDev(DeviceIteminfo *device);
    /** Stops the cache for good: later alarms still reach icons and cells, never the alarm list. */
    void StopTimer();

    void alarmSoundControl(bool on) { m_bAlarmSound = on; }
    /** The switch is on and the system offered an audio output at construction. */
    bool getAlarmSoundSwitch() const { return m_bAlarmSound && !m_bNoAudioOutput; }
    void alarmPopupControl(bool on) { m_bAlarmPopup = on; }
    bool getAlarmPopupSwitch() const { return m_bAlarmPopup; }
    /** Opens (on 1) or closes the sound of a live session. Returns the device object's answer, 0
     *  without a device object. */
    int openSound(devBase *device, kx_session_handle const &session, int on);
    /** Mutes every cell whose sound is open (they listen to closeSoundRequest). */
    void closeSound();

    /** The cached alarms of a device, newest first (for checks). */
    QList<AlarmCache> cachedAlarms(DeviceIteminfo *device) const { return m_cache.values(device); }

signals:
    void closeSoundRequest();

private:
    /** A device with cached alarms; alive turns null when the entry is deleted without removeAlarmDev. */
    struct Pending
    {
        DeviceIteminfo *key;
        QPointer<DeviceIteminfo> alive;
    };

    void cache(DeviceIteminfo *device, const AlarmCache &alarm);
    QList<kxChannelData *> channelItems(DeviceIteminfo *device, unsigned long long channel) const;

    QTimer *m_pTimer = nullptr;
    QList<Pending> m_pending;
    QMultiMap<DeviceIteminfo *, AlarmCache> m_cache;
    bool m_bAlarmSound = false;
    bool m_bNoAudioOutput = true;
    bool m_bAlarmPopup = false;
    std::function<kxTreeModel *()> m_groupModel;
};
