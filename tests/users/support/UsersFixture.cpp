/*
 * Sets the users subsystem up on top of the device fixture and answers modal dialogs from the
 * event loop. SetUp() changes process-wide state: the hash iteration count, the settings flag and
 * the registered accounts. TearDown() resets the count and the flag, so later tests do not inherit
 * them.
 */
#include "UsersFixture.h"

#include <QApplication>
#include <QTimer>

#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRightTable.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXPasswordHash.h"
#include "users/KXUsersRegistration.h"
#include "shell/Model_ServiceLocator.h"
#include "users/kxAccountTableModel.h"

namespace kxtest {

void UsersTest::SetUp()
{
    DeviceModelTest::SetUp();
    // Hashes carry their own count: a small one keeps the tests fast and verifies all the same.
    KXPasswordHash::setIterationsForTests(1000);
    registerAccounts(KXExtensionTable::instance());
    // The client as the account-login tests know it: both roads offered, the account page first.
    KXAppSettings::instance()->m_bCompleteVersion = true;
    registry();
}

void UsersTest::TearDown()
{
    KXChannelRightTable::registerAddChannelsJob({});
    KXChannelRightTable::setCurrentAccountId(0);
    KXAppSettings::instance()->m_bCompleteVersion = false;
    DeviceModelTest::TearDown();
    KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations);
}

kxAccountTableModel *UsersTest::accounts()
{
    return kxAccounts();
}

QString UsersTest::userRow(const QString &name, const QString &columns) const
{
    QString quoted = name;
    // Doubles quotes as SQL wants them: O'Neil becomes O''Neil.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return sql(QStringLiteral("SELECT %1 FROM TUser WHERE Name = '%2'").arg(columns, quoted));
}

std::shared_ptr<bool> UsersTest::onNextDialog(std::function<void(QWidget *content)> answer)
{
    auto shown = std::make_shared<bool>(false);
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    // Polls every 20 ms until a visible modal frame has content. The timer stops before answer
    // runs, because answer may open a nested event loop in which it would fire again. The flag is
    // shared, so it outlives whichever side ends first.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, shown, answer] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        if (!frame || !frame->isVisible() || !frame->getMainWidget())
            return;
        timer->stop();
        timer->deleteLater();
        *shown = true;
        answer(frame->getMainWidget());
    });
    timer->start();
    return shown;
}

} // namespace kxtest
