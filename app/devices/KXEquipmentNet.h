#pragma once

/** What the shell asks of the devices model (service "kx_equipmentModel") about the network. The devices
 *  model implements it; the shell finds it on the service with dynamic_cast. Thread: GUI thread. */
class KXEquipmentNet
{
public:
    virtual ~KXEquipmentNet() = default;
    /** Resets the connections of every device after a change of the P2P network. */
    virtual void resetP2PNet() = 0;
};
