#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "devicesdk/DeviceSdk.h"
#include "KXChannelAlarmConfig.h"
#include "settings/KXSqlStatement.h"

class DeviceIteminfo;
class KXAlarmSound;
class QStandardItemModel;
class QTimer;
class alarm_modelitem;
class devBase;
class kxChannelData;
class kxDiskWorkThreadWrap;
struct AlarmCache;

/** The one live alarm model: every alarm the device model hands on becomes a row (the newest shown row on
 *  top of the table, at most 500 shown at alarm time) and runs the linkage of its channel's record in
 *  kxChannelAlarm::m_alarmChs: a device snapshot (on the snapshot worker), an alarm recording until
 *  30005 ms after the last linked start, the pop-up video (KXAlarmPopup) and the alarm sound 1000 ms later.
 *  Table rows carry their alarm row's id under alarm_modelitem::kRowIdRole; rowById finds the row.
 *  Thread: GUI thread; getATModel from any thread once the GUI thread has made it. */
class alarm_tablemodel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxShownRows = 500;
    static constexpr int kLinkageMs = 30005;
    static constexpr int kSoundDelayMs = 1000;

    /** One channel's running linkage. */
    struct _AlarmProcess_s
    {
        QPointer<kxChannelData> channel;
        QPointer<devBase> recordDevice; ///< the device object the record session belongs to
        int busy = 0;
        QString picturePath;
        QString recordFile;
        QTimer *recordTimer = nullptr;
        kx_session_handle recordSession = nullptr;
        QTimer *popupTimer = nullptr;
    };

    /** The model, made on the first call; null once the process-exit teardown has destroyed it. */
    static alarm_tablemodel *getATModel();
    /** The model when getATModel has made it (and it is not destroyed), else null; makes nothing. */
    static alarm_tablemodel *madeModel();

    QStandardItemModel *itemModel() const { return m_model; }
    /** The rows, oldest first. */
    const QList<alarm_modelitem *> &rows() const { return m_rows; }
    /** The row of a table row's id, or null once it is gone. */
    alarm_modelitem *rowById(quint64 id) const;
    /** Alarms taken since start (built rows, for the benchmark). */
    quint64 receivedCount() const { return m_received; }
    /** The alarm sound player (for checks). */
    KXAlarmSound *sound() const { return m_sound; }
    /** The linkage of a channel, or null. */
    const _AlarmProcess_s *process(kxChannelData *channel) const { return m_processes.value(channel); }

    /** Takes one alarm of a logged-in device; sql gets the row's alarm-log text (empty when none). */
    void addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &sql);
    /** Empties the table and destroys every row; running linkage is left as it is. */
    void clearList();
    void processDelRealDev(DeviceIteminfo *device);
    void processDelGroupChannel(kxChannelData *channel);
    /** Tells the snapshot worker to stop (the application quits). */
    void StopAlarmPic();
    /** The close's stop of the snapshot work: the made model's worker stops, and a model first made
     *  after this (an alarm arriving during the close) starts none. */
    static void stopPictureWork();
    /** Whether the snapshot worker's thread still runs. */
    bool isPictureWorkerRunning() const;
    /** Shown kinds = kinds followed by 4, 3, 5, 6, 7, 10, 11, 12, 13, 14; then refresh(). */
    void setShowAlarmType(const QVector<ALARM_TYPE> &kinds);
    const QVector<ALARM_TYPE> &showAlarmType() const { return m_shown; }
    /** Rebuilds the table from the rows. */
    void refresh();
    void RefreshTable();
    /** The snapshot name of a new alarm picture of channel. */
    static QString generateCapturePath(kxChannelData *channel);

signals:
    void sendAlarmInfoForEmap(alarm_modelitem *row, quint64 channelId);
    void clearAllAlarmForEmap();
    void SetTableColumnWidth();
    /** A snapshot job has ended: path is the picture written, empty when the device refused. Emitted
     *  whether or not the alarm's row still exists. */
    void snapshotFinished(quint64 rowId, QString path);

public slots:
    void stopRecord();
    void onTimeoutPopup();
    void delayalarm();

private:
    alarm_tablemodel();
    ~alarm_tablemodel() override;
    friend struct AlarmModelHolder;

    bool isShown(qint32 foldedType) const;
    void insertRowItems(alarm_modelitem *row);
    /** Removes the table row holding id; nothing when none does. */
    void removeTableRow(quint64 id);
    void destroyRow(alarm_modelitem *row);
    void processAlarmCapture(kxChannelData *channel, _AlarmProcess_s *process, alarm_modelitem *row);
    void processAlarmRecord(kxChannelData *channel, _AlarmProcess_s *process, alarm_modelitem *row);
    void processAlarmPopup(kxChannelData *channel, _AlarmProcess_s *process, alarm_modelitem *row);
    kx_session_handle getStream(kxChannelData *channel);
    QString record(kxChannelData *channel, kx_session_handle session);
    void stopAlarmProcess(kxChannelData *channel, _AlarmProcess_s *&process);
    void captureFinished(quint64 rowId, const QString &path);
    _AlarmProcess_s *processOfTimer(QObject *timer) const;

    QStandardItemModel *m_model;
    QList<alarm_modelitem *> m_rows;
    QHash<quint64, alarm_modelitem *> m_rowsById;
    QVector<ALARM_TYPE> m_shown;
    QHash<kxChannelData *, _AlarmProcess_s *> m_processes;
    QTimer *m_soundTimer;
    qint32 m_pendingSoundKind = 0;
    bool m_soundWanted = false;
    kxDiskWorkThreadWrap *m_pictureWorker;
    KXAlarmSound *m_sound;
    quint64 m_nextRowId = 1;
    quint64 m_received = 0;
};
