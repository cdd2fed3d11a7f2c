#pragma once

#include <QObject>
#include <QString>

#include "KXChannelAlarmConfig.h"

/** What one alarm type does under a strategy: one row of TAlarmConfig. */
class KXAlarmConfig : public QObject
{
public:
    /** A default configuration with a null sound path. */
    explicit KXAlarmConfig(QObject *parent = nullptr) : QObject(parent) {}
    /** A default configuration of the strategy, with an empty sound path. */
    KXAlarmConfig(quint64 strategyId, QObject *parent)
        : QObject(parent), StrategyID(strategyId), SoundFilePath("")
    {}

    quint64 ID = 0; ///< 0 until stored
    quint64 StrategyID = 0;
    ALARM_TYPE AlarmType = ALARM_MOTION;
    bool TriggerCapture = false;
    qint32 CapturePicCount = 0;
    bool TriggerRecord = false;
    qint32 TriggerRecordTime = 1;
    bool TriggerPopup = false;
    qint32 TriggerPopupTime = 1;
    bool TriggerSound = false;
    QString SoundFilePath;
};
