#pragma once

#include <QObject>
#include <QtGlobal>

/** Alarm kinds as the device model hands them on; the linkage keeps rows for 0, 1, 2, 4 and 8. */
enum ALARM_TYPE : qint32
{
    ALARM_MOTION = 0,
    ALARM_INPUT = 1,
    ALARM_VIDEO_LOSS = 2,
    ALARM_KIND_3 = 3,
    ALARM_INTELLIGENT = 4, ///< every analysis kind together (5, 6, 7, 10, 11 and 12 fold into it)
    ALARM_INTELLIGENT_5 = 5,
    ALARM_INTELLIGENT_6 = 6,
    ALARM_INTELLIGENT_7 = 7,
    ALARM_PIR = 8,
    ALARM_KIND_9 = 9,
    ALARM_INTELLIGENT_10 = 10,
    ALARM_INTELLIGENT_11 = 11,
    ALARM_INTELLIGENT_12 = 12,
    ALARM_KIND_13 = 13,
    ALARM_KIND_14 = 14,
};

/** The stored values of one linkage row; copied where a row crosses threads. */
struct KXChannelAlarmValues
{
    quint64 ID = 0;        ///< row key; 0 until read or inserted
    quint64 ChannelID = 0; ///< the channel item's id
    qint32 AlarmType = 0;  ///< ALARM_TYPE
    qint32 changed = 0;    ///< 1: differs from the stored row, written by the next save
    bool TriggerCapture = false;
    bool TriggerRecord = false;
    bool TriggerPopup = false;
    bool TriggerSound = false;
    qint32 IntelligentBit = 0; ///< analysis kinds of the type-4 row: bit 0 PID ... bit 5 CC; 63 all

    /** True when the stored columns (triggers and IntelligentBit) are equal. */
    bool sameLinkage(const KXChannelAlarmValues &other) const
    {
        return TriggerCapture == other.TriggerCapture && TriggerRecord == other.TriggerRecord &&
               TriggerPopup == other.TriggerPopup && TriggerSound == other.TriggerSound &&
               IntelligentBit == other.IntelligentBit;
    }
};

/** One row of TChannelAlarmConfig as the process-wide linkage map holds it. GUI thread only. */
class KXChannelAlarmConfig : public QObject, public KXChannelAlarmValues
{
    Q_OBJECT
public:
    explicit KXChannelAlarmConfig(QObject *parent = nullptr) : QObject(parent) {}
    KXChannelAlarmConfig(quint64 channelId, qint32 alarmType, QObject *parent = nullptr) : QObject(parent)
    {
        ChannelID = channelId;
        AlarmType = alarmType;
    }
    explicit KXChannelAlarmConfig(const KXChannelAlarmValues &values, QObject *parent = nullptr)
        : QObject(parent), KXChannelAlarmValues(values)
    {}

    const KXChannelAlarmValues &values() const { return *this; }
};
