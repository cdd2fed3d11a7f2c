#pragma once

#include <QMap>

class DeviceIteminfo;

/** What the device model's trees and device entries ask of the devices model (service
 *  "kx_equipmentModel"): the configured devices by id, and the news of a device's connection state. The
 *  devices model implements it. Thread: GUI thread. */
class KXDeviceList
{
public:
    virtual ~KXDeviceList() = default;
    /** Every configured device by id, in ascending id order. */
    virtual QMap<quint64, DeviceIteminfo *> devicesById() const = 0;
    /** The device of an id, or null. */
    virtual DeviceIteminfo *getDevItemByID(quint64 id) const = 0;
    /** Tells the device list's listeners that the connection state of the device changed. */
    virtual void sendDevConnectStatus(quint64 id) = 0;
};
