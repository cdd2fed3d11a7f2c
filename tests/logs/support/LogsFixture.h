// The logs tests' fixture: the device management tests' set-up (a fresh copy of the shipped database filled
// with kxdb-tool and sqlite3, the devices model and both trees loaded from it), the models registered as the
// registry's services as the start-up does, accounts made with sqlite3 with one of them current, and the
// process's own log writer.
#pragma once

#include <QString>

#include <memory>

#include "support/DeviceModelFixture.h"
#include "logs/KXLogWriter.h"
#include "settings/KXUser.h"

namespace kxtest {

class LogsTest : public DeviceModelTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Loads the models and hands them to the registry (its services "kx_treeModel", "kx_equipmentModel"). */
    void loadAsServices();
    /** Adds an account with sqlite3; its id. */
    qint64 addAccount(const QString &name, int type, qint64 parent = 0);
    /** Makes the account of that id current (type 0 super user, 1 ordinary). */
    void becomeAccount(qint64 id, const QString &name, int type);
    /** Waits until the table holds count rows (the log queue writes once a second). */
    bool waitForRows(const QString &table, int count, int deadlineMs = 20000);

    kxTreeModel *m_groupService = nullptr;
    KXEquipmentModel *m_deviceService = nullptr;
    KXLogWriter m_writer;
    KXUser m_account;
};

} // namespace kxtest
