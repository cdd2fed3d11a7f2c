#pragma once

#include <QString>

#include <functional>

class KXExtensionTable;

/** Derives the login type of a typed device address (and may change the port). */
using KXDeviceLoginTypeDeriver = std::function<void(int &loginType, int &port, const QString &address)>;

/** What the shell takes from the devices subsystem; an unset member is absent. */
struct KXDevicesHooks
{
    KXDeviceLoginTypeDeriver loginTypeDeriver;
};

/** Registers the devices subsystem: the devices model, the alarm distributor, the group and real-device
 *  trees with their loads and builds, the device logins, the device management page, the LAN search
 *  results, the upgrade dialog and the parameter-request worker. Register it behind the alarms (whose
 *  linkage load goes first). */
void registerDevices(KXExtensionTable &table);
