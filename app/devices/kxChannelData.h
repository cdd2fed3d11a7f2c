#pragma once

#include <QPointer>

#include "DeviceIteminfo.h"
#include "kxItemData.h"

/** One channel of one device (a row of TGroupChannel). */
class kxChannelData : public kxItemData
{
    Q_OBJECT
public:
    explicit kxChannelData(QObject *parent = nullptr);
    ~kxChannelData() override;

    quint64 m_nGroupID = 0;    ///< column GroupID
    quint64 m_nDeviceID = 0;   ///< column DeviceID
    quint64 m_nChannelNo = 0;  ///< column NO, counted from 0
    quint64 m_nStreamType = 0; ///< column StreamType: 0 main, 1 sub, 2 mobile stream
    int m_nDome = 0;           ///< column Reserve2: non-zero shows the dome camera icon
    QString m_strDevName;      ///< the name of the channel's device
    QString m_strGroupName;    ///< the name of the channel's group
    int m_nDevTreeCheck = 0;   ///< the device tree's check value: 2 checked, 0 unchecked
    int m_nTableCheck = 0;     ///< the channel table's check state

    /** The channel's device, null when it has none (or it is gone). */
    DeviceIteminfo *getDevice() const { return m_device; }
    void setDevice(DeviceIteminfo *device) { m_device = device; }

private:
    QPointer<DeviceIteminfo> m_device;
};
