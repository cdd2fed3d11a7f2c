// The device management tests' fixture: the shell tests' set-up (kit services, a fresh copy of the shipped
// database, the service registry for the items' icons and names) with the database filled by kxdb-tool and
// sqlite3, and the devices model with both trees loaded from it the way the registry loads them at start-up.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "devicemanagement/KXEquipmentModel.h"
#include "support/ShellFixture.h"

#include <ostream>

/** Readable texts and lists in the failure messages of these tests. */
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"

namespace kxtest {

class DeviceModelTest : public ShellTest
{
protected:
    void TearDown() override;

    /** Adds a device with kxdb-tool (its own group under the root group and one channel row per channel);
     *  vendor is the tool's --vendor (none: the tool's default); returns the tool's exit code. */
    int addDevice(const QString &name, int channels, int port = 9000, const QString &vendor = QString());
    /** The ID of the device of that name, from sqlite3. */
    quint64 deviceId(const QString &name) const;

    /** Makes the devices model and both trees, runs the start-up loads and the after-load steps. */
    void load();
    /** Waits until every job queued on the database thread so far has run. */
    static void drainDatabase();

    /** The display texts of the rows under parent, depth first, children indented by two blanks. */
    static QStringList rows(const QAbstractItemModel &model, const QModelIndex &parent, int depth = 0);

    std::unique_ptr<KXEquipmentModel> m_devices;
    std::unique_ptr<kxTreeModel> m_groups;
    std::unique_ptr<kxRealDevTreeModel> m_realDevices;
};

/** Collects the warnings of QAbstractItemModelTester while it lives. */
class ModelTesterWarnings
{
public:
    ModelTesterWarnings();
    ~ModelTesterWarnings();
    QStringList take();
};

} // namespace kxtest
