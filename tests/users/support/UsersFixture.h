// The users tests' fixture: the device management tests' set-up (a fresh copy of the shipped database, the
// registry, the devices model and trees on demand) with the users subsystem registered, accounts stored
// through the account table (kxtest::addAccount), and the modal dialogs an operator answers.
#pragma once

#include <QString>

#include <functional>

#include "support/Accounts.h"
#include "support/DeviceModelFixture.h"

class QWidget;
class kxAccountTableModel;

namespace kxtest {

class UsersTest : public DeviceModelTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The account service of the registry. */
    kxAccountTableModel *accounts();
    /** Column values of TUser's row of that name, "|"-separated, from sqlite3. */
    QString userRow(const QString &name, const QString &columns) const;

    /** Runs answer on the next modal dialog frame that shows (its content) from the event loop; the
     *  returned flag tells whether one showed. */
    static std::shared_ptr<bool> onNextDialog(std::function<void(QWidget *content)> answer);
};

} // namespace kxtest
