#pragma once

/** What a device entry asks of its device object (the live connection to the device). The device layer
 *  implements it; an entry holds one while the device object exists. Thread: GUI thread. */
class KXDeviceLink
{
public:
    virtual ~KXDeviceLink() = default;
    /** Rebuilds the device's connection after a change of the P2P network. */
    virtual void resetP2PNet() = 0;
};
