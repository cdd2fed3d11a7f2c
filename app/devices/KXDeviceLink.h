#pragma once

#include <kxwrapper.h>

/** What a device entry asks of its device object (the live connection to the device). The device layer
 *  implements it; an entry holds one while the device object exists. Thread: GUI thread. */
class KXDeviceLink
{
public:
    virtual ~KXDeviceLink() = default;
    /** Rebuilds the device's connection after a change of the P2P network. */
    virtual void resetP2PNet() = 0;
    /** The vendor type of the layer that serves the device (DeviceSdk.h). */
    virtual int vendorType() const = 0;
    /** The device's handle in that layer, for the requests the entry sends itself through the qt_*
     *  dispatch (the firmware information query); null while the device object has none. */
    virtual kx_device_handle deviceHandle() const = 0;
};
