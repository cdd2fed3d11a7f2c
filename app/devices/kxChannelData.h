#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTimer>

#include "DeviceIteminfo.h"
#include "kxItemData.h"

class devBase;

/** One channel of one device (a row of TGroupChannel), and the channel nodes of the other trees. Pages
 *  take it as the handle of the channel: its device entry, number, stream type and status, and the
 *  record-search sessions they run on it. Thread: GUI thread. */
class kxChannelData : public kxItemData
{
    Q_OBJECT
public:
    /** Channel status (m_nPreviewStatus). */
    enum PreviewStatus : int
    {
        Offline = 0,
        Online = 1,
        OnlineShown = 2,
        LostWhileShown = 3,
        Alarm = 4,
        AlarmWhileShown = 5,
        Asleep = 6,
    };
    /** Channel state as the device entry reports it. */
    enum DeviceState : int
    {
        DeviceOnline = 0,
        DeviceOffline = 1,
        DeviceLost = 2,
        DeviceAsleep = 3
    };
    /** Status numbers of the registry's channel icons beyond the preview statuses. */
    enum IconStatus : int
    {
        LocalRecordOnline = 7,
        LocalRecordOffline = 8,
        MapOnline = 9,
        MapOffline = 10
    };
    /** Delay between a shown channel's loss and the report that its video is gone. */
    static constexpr int kVideoLossDelayMs = 1000;

    explicit kxChannelData(QObject *parent = nullptr);
    ~kxChannelData() override;

    /** The channel icon for a tree role; none for face-library entries. Stored in the item. */
    QIcon icon(int role) override;
    QString color() override;
    QString itemName() const override;
    bool compare(const QRegExp &regExp, int rexType) override;

    /** The channel's device entry: device-login mode's entry in that mode, else the devices model's entry
     *  for the device id; without a devices model the entry bound with setDevice. Null when none. */
    DeviceIteminfo *getDevice() const;
    void setDevice(DeviceIteminfo *device) { m_device = device; }
    /** The name of that entry, else empty. */
    QString getDeviceName() const;

    /** Stores the status and repaints the row (the channel list's row in device-login mode; the group
     *  tree's row when update). */
    void setPreviewStatus(int status, bool update);
    int getPreviewStatus() const { return m_nPreviewStatus; }
    /** Moves the status after the device's report of the channel (DeviceState). */
    void syncStatusWithDevice(int state);
    /** Online and the record state from the device's report. */
    void synChnAndRecordStatus(int state, int recordState);
    /** add appends alarmType (duplicates kept), else takes its first occurrence out. */
    void updateAlarmList(int alarmType, bool add);
    /** Stops the record search by day (which 0), by month (1) or both (2) and clears its handle. */
    void stopRemoteRecordSearch(devBase *device, quint64 which);
    /** Copies id, group id, device id and the three names of from (local playback tree). */
    void setLocalPbChannelData(kxItemData *from);

    /** Whether the video-loss delay runs. */
    bool isVideoLossPending() const { return m_timer.isActive(); }

    quint64 getGroupID() const { return m_nGroupID; }
    void setGroupID(quint64 id) { m_nGroupID = id; }
    quint64 getDevID() const { return m_nDeviceID; }
    void setDevID(quint64 id) { m_nDeviceID = id; }
    quint64 getChNo() const { return m_nChannelNo; }
    void setChNo(quint64 number) { m_nChannelNo = number; }
    quint64 getStreamType() const { return m_nStreamType; }
    void setStreamType(quint64 type) { m_nStreamType = type; }
    int getStrategyMark() const { return m_nStrategyMark; }
    void setStrategyMark(int mark) { m_nStrategyMark = mark; }
    void *getRecordMonID() const { return m_recordMonID; }
    void setRecordMonID(void *session) { m_recordMonID = session; }
    void *getRecordDayID() const { return m_recordDayID; }
    void setRecordDayID(void *session) { m_recordDayID = session; }
    bool isOnline() const { return m_bOnline; }
    void setOnline(bool online) { m_bOnline = online; }
    bool isOnMap() const { return m_bOnMap; }
    void setOnMap(bool onMap) { m_bOnMap = onMap; }
    int getRecordState() const { return m_nRecordState; }
    const QList<int> &getAlarmList() const { return m_alarmList; }
    int getLocalRecPlanCheck() const { return m_nLocalRecPlanCheck; }
    void setLocalRecPlanCheck(int check) { m_nLocalRecPlanCheck = check; }
    bool isRecordStarted() const { return m_bRecordStarted; }
    /** Whether the local recorder writes a file of the channel now. */
    bool isLocalRecording() const { return m_bLocalRecording; }
    /** Stores it, repaints the channel's tree row and tells localRecordingChanged on a change. */
    void setLocalRecording(bool recording);
    void setRecordStarted(bool started) { m_bRecordStarted = started; }
    int getDome() const { return m_nDome; }
    void setDome(int dome) { m_nDome = dome; }

signals:
    void destroyItem();
    /** Device-login mode: the channel list repaints the row of that channel number. */
    void updateListItemIcon(int chNo);
    void updatePreviewDrawPicReq(int alarmType);
    /** The local recorder opened (true) or closed (false) a file of the channel. */
    void localRecordingChanged(bool recording);
    /** true: a shown channel's video is gone (after the delay); false: it came back. */
    void videoState(bool lost);

public slots:
    void OnAlarmTimeOut() {}
    void OnSimpleTimeOut() {}
    void updateAlaramIcon(int) {}
    void copyData() {}

public:
    QIcon m_icon;
    int m_nPreviewStatus = Offline;
    int m_nStrategyMark = 0;   ///< 1 saved into the edited local record plan, -1 taken out of a plan
    quint64 m_nGroupID = 0;    ///< column GroupID
    quint64 m_nDeviceID = 0;   ///< column DeviceID
    quint64 m_nChannelNo = 0;  ///< column NO, counted from 0
    quint64 m_nStreamType = 0; ///< column StreamType: 0 main, 1 sub, 2 mobile stream
    void *m_recordMonID = nullptr;
    void *m_recordDayID = nullptr;
    bool m_bOnline = false;
    bool m_bOnMap = false;
    int m_nRecordState = 0;       ///< the device's recording state of the channel while online
    QList<int> m_alarmList;       ///< alarm types active on the channel
    int m_nLocalRecPlanCheck = 0; ///< 2 when the stored plan row is checked and the user may edit it
    bool m_bRecordStarted = false;
    bool m_bLocalRecording = false;
    int m_nDome = 0; ///< column Reserve2: non-zero shows the dome camera icon

private:
    void onVideoLossTimeout();
    void repaintAfterDeviceReport();

    QTimer m_timer{this}; // a child, so it moves with the item to the GUI thread
    QPointer<DeviceIteminfo> m_device;
};
