#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "../shell/DateTime.h"
#include "KXChannelAlarmConfig.h"
#include "settings/KXSqlStatement.h"

class DeviceIteminfo;
class QStandardItem;
class kxChannelData;
struct AlarmCache;

/** What this subsystem does with one ALARM_TYPE value. */
struct KXAlarmKind
{
    qint32 type;
    qint32 folded;      ///< the kind for filtering and linkage
    int typeText;       ///< UI text of the type column
    int endText;        ///< UI text for an alarm end; 0: none
    int startText;      ///< UI text for an alarm start; 0: none
    int ipCameraText;   ///< the one UI text of every state on an IP camera; 0: the end/start texts
    bool logged;        ///< gets an alarm-log line
    const char *sound;  ///< settings item of the sound a linked start plays; null: never linked
    int intelligentBit; ///< IntelligentBit of an analysis kind; -1 for the others
};

/** The 15 kinds, indexed by value. */
extern const KXAlarmKind kAlarmKinds[15];
/** The row of type, or null above 14 and below 0. */
const KXAlarmKind *alarmKind(qint32 type);

/** One received alarm of the live alarm model: its texts, the files its linkage produced and the items of
 *  its table row. Lives on the GUI thread; the model owns it. */
class alarm_modelitem : public QObject
{
    Q_OBJECT
public:
    /** Role of column 0 that holds the row's id (a quint64). */
    static constexpr int kRowIdRole = Qt::UserRole + 1;

    alarm_modelitem(DeviceIteminfo *device, const AlarmCache &alarm, QObject *parent = nullptr);

    void setAlarmInfo(DeviceIteminfo *device, const AlarmCache &alarm);
    /** New items of one table row (owned by whoever inserts them). */
    QList<QStandardItem *> toRowItems() const;
    /** The channel of device with that number, or null: in device-login mode among the device's own
     *  channels, else among the group tree's channels in key order. */
    static kxChannelData *Channel(DeviceIteminfo *device, quint64 channelNumber);
    /** The folded kind: the analysis kinds 5, 6, 7, 10, 11 and 12 give 4. */
    qint32 alarmType() const;
    static qint32 foldedType(qint32 type);
    void setAlarmDateTime(DateTime time);

    quint64 m_nRowId = 0; ///< given by the model; never reused
    QString m_strDevName;
    QString m_strChName;
    QDateTime m_time;
    qint32 m_type = 0;
    QString m_strAlarmText;
    bool m_bValid = true;
    int m_nStart = 0;
    QString m_strPicPath;
    QString m_strRecFile;
    KXSqlStatement m_strLog;
    bool m_bHasPic = false;

signals:
    void SendUpdataTab(QString path);

public slots:
    /** The snapshot's file (empty when the device refused); refreshes the model's table. */
    void RecUpdataTab(QString path);
};
