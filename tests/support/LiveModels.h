// The models a live grid runs over, made as the client makes them: the service registry with the group tree
// model and the alarm distributor, a root group, and the groups, device entries and channel items a test or
// benchmark adds. No test framework inside: the live-grid benchmark runs over it too.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

#include "devices/DeviceIteminfo.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

namespace kxdev_test {
class DevsimDevice;
}

namespace kxpreview_test {

/** A login answer as an own device gives it to an account holding every right on every channel. */
QJsonObject loginAnswerWithAllRights();

class LiveModels
{
public:
    /** Account mode; the registry is the process's service locator until destruction. */
    LiveModels();
    /** Logs the entries out and ends the database thread while the application still runs (left to the
     *  exit handler, it waits for a thread whose events no longer arrive). */
    ~LiveModels();
    LiveModels(const LiveModels &) = delete;
    LiveModels &operator=(const LiveModels &) = delete;

    Model_ServiceLocator *registry() const { return m_registry.get(); }
    kxTreeModel *model() const { return m_model; }
    kxGroupData *root() const { return m_root; }

    /** A group under the root group; null when the model refused it. */
    kxGroupData *addGroup(const QString &name);
    /** A device entry of vendor (0 own, 3 ONVIF) as a logged-in device leaves it for the grid: its login
     *  answer grants every right. Connected to nothing. */
    DeviceIteminfo *addDevice(const QString &name, int vendor = 0);
    /** A device entry for dev's devsim (its account), with its capability wrapper; not logged in. */
    DeviceIteminfo *addDevsimDevice(const QString &name, const kxdev_test::DevsimDevice &dev);
    /** Logs entry in; true once it is online with a device object (the event loop runs meanwhile). */
    static bool logIn(DeviceIteminfo *entry);
    /** Channel number of device in group, named "<device>_<number + 1>", with the preview status given;
     *  null when the model refused it. */
    kxChannelData *addChannel(kxGroupData *group, DeviceIteminfo *device, int number,
                              int status = kxChannelData::Online);

private:
    std::unique_ptr<Model_ServiceLocator> m_registry;
    kxTreeModel *m_model = nullptr;
    kxGroupData *m_root = nullptr;
    std::vector<std::unique_ptr<DeviceIteminfo>> m_devices;
    quint64 m_nextId = 100;
};

} // namespace kxpreview_test
