#pragma once

#include <QString>

/** An alarm shown at once in the alarm dialog's list, without the distributor's cache. */
struct EagerAlarm
{
    QString alarmTime; ///< time of the alarm as text
    QString devName;   ///< name of the device
    QString alarmKind; ///< alarm kind text
    QString alarmInfo; ///< detail text
};
