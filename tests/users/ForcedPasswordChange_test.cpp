// The forced change of a device's factory default password: the page's own checks, and the whole road
// against devsim through the real dispatch: the page replaces the device page, the new password lands in
// the device's user accounts, and only the new password logs in afterwards.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "users/KXComboBox.h"
#include "support/LogFileCapture.h"
#include "shell/Model_ServiceLocator.h"
#include "UsersFixture.h"
#include "users/Widget_UserLogin.h"
#include "support/DevsimProcess.h"
#include "users/widget_ChangePwd.h"

namespace kxtest {
namespace {

// Tests the change page alone first, and then inside the login form with a simulated device. The
// simulator takes its accounts from a JSON store that the tests write before it starts and read
// back at the end, which proves a change or its absence. In the form, a login with the default
// password moves the stack from index 1 to index 2; an accepted change or a cancel moves it back
// to 1 with the device logged out, and the next login has to be started anew. The fixture sets the
// shared flags before a form exists and logs the shared device slot out afterwards.
constexpr int kWaitMs = 30000;
constexpr const char *kDefaultPassword = DeviceIteminfo::kPemraDefaultPassword;
// The leading space and the one inside show that the password is neither trimmed nor split on its
// way from the field to the device.
constexpr const char *kNewPassword = " New-Pw 77";

struct ChangePage
{
    explicit ChangePage(QWidget *page)
        : newPwd(page->findChild<QLineEdit *>(QStringLiteral("m_pEdtNewPwd"))),
          conPwd(page->findChild<QLineEdit *>(QStringLiteral("m_pEdtConPwd"))),
          tip(page->findChild<QLabel *>(QStringLiteral("LabelRedTip")))
    {
        // Both buttons have the same object name, so they are told apart by caption: 754 is OK and
        // 28 is cancel. A caption that matches neither leaves the pointer null, and complete()
        // reports it.
        for (QPushButton *button : page->findChildren<QPushButton *>(QStringLiteral("tablebtn"))) {
            if (button->text() == LoadStringFromID(754))
                ok = button;
            else if (button->text() == LoadStringFromID(28))
                cancel = button;
        }
    }
    bool complete() const { return newPwd && conPwd && tip && ok && cancel; }
    void type(const QString &first, const QString &second) const
    {
        // Select-all and Delete clear the field first. For an empty text that is all that happens,
        // which the cases with empty entries rely on.
        for (auto [field, text] : {std::pair{newPwd, first}, std::pair{conPwd, second}}) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, text);
        }
    }

    QLineEdit *newPwd;
    QLineEdit *conPwd;
    QLabel *tip;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

using ForcedPasswordPage = UsersTest;

// Uses the bare page without a login form or a device, so only its own checks and its changePwd
// signal are tested.
TEST_F(ForcedPasswordPage, OkHandsOverOnlyTwoEqualEntriesAsTypedAndCancelHandsOverNothing)
{
    widget_ChangePwd form(nullptr);
    form.show();
    ChangePage page(&form);
    ASSERT_TRUE(page.complete());
    // The login test below recognises the page in the form's stack by this name.
    EXPECT_EQ(form.objectName(), QStringLiteral("page"));
    for (QLineEdit *field : {page.newPwd, page.conPwd})
        EXPECT_EQ(field->echoMode(), QLineEdit::Password) << "a typed password is never shown";
    QSignalSpy handed(&form, &widget_ChangePwd::changePwd);

    // Entries that OK must refuse. Two empty ones are equal and still refused, and "abc" against
    // "abc " shows that the comparison does not trim.
    struct Case
    {
        const char *why;
        const char *first;
        const char *second;
    } refused[] = {{"both empty", "", ""},
                   {"confirmation empty", "abc", ""},
                   {"new one empty", "", "abc"},
                   {"different", "abc", "abd"},
                   {"differ by a space", "abc", "abc "}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        // Cleared for each case, so that the message must come from this click and not from the
        // one before.
        page.tip->clear();
        page.type(QString::fromLatin1(c.first), QString::fromLatin1(c.second));
        QTest::mouseClick(page.ok, Qt::LeftButton);
        EXPECT_EQ(page.tip->text(), LoadStringFromID(943));
        EXPECT_TRUE(handed.isEmpty());
        EXPECT_EQ(page.newPwd->text(), QString::fromLatin1(c.first)) << "the fields are kept";
    }

    page.type(QString::fromLatin1(kNewPassword), QString::fromLatin1(kNewPassword));
    QTest::mouseClick(page.ok, Qt::LeftButton);
    ASSERT_EQ(handed.size(), 1);
    // takeFirst() also empties the spy, so the cancel below is again counted from zero.
    EXPECT_EQ(handed.takeFirst().at(0).toString(), QString::fromLatin1(kNewPassword)) << "not trimmed";
    EXPECT_EQ(form.newPassword(), QString::fromLatin1(kNewPassword));
    EXPECT_EQ(page.tip->text(), LoadStringFromID(943)) << "the earlier message stays";

    QTest::mouseClick(page.cancel, Qt::LeftButton);
    ASSERT_EQ(handed.size(), 1);
    // Cancel uses the same signal with an empty string. That cannot be confused with a password,
    // because OK refuses empty entries.
    EXPECT_TRUE(handed.first().at(0).toString().isEmpty());
}

// A 272-byte user record of the device: name, both short password copies and the long one.
QByteArray userRecord(const QByteArray &name, const QByteArray &password)
{
    // Starts as all zeros, so each text shorter than its field is padded with zero bytes.
    QByteArray r(272, '\0');
    // The record begins with its own size, low byte first: 272 is 0x0110, stored as 0x10 and 0x01.
    r[0] = char(272 & 0xFF);
    r[1] = char(272 >> 8);
    // Replaces exactly as many bytes as it writes, so the record stays at 272 bytes. "op-pw" in a
    // field of 8 fills 5 bytes and leaves 3 zeros; a text longer than the field is cut to its
    // width.
    auto put = [&r](int offset, int width, const QByteArray &text) {
        r.replace(offset, qMin(width, text.size()), text.left(width));
    };
    put(8, 8, password);
    put(16, 8, password);
    put(24, 10, name);
    r[34] = 1;
    r[35] = 1;
    // The long copy has room for 32 bytes, while the two short ones above keep only the first 8 of
    // a longer password.
    put(80, 32, password);
    put(112, 32, name);
    return r;
}

class ForcedPasswordChange : public UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        KXAppSettings::instance()->m_bCompleteVersion = false; // the device page first
        // The variant whose devices come with a factory default password.
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, true);
    }
    // The device slot outlives the form, so a device still logged in after a failed ASSERT is let
    // go here, before the shared login type and customer flag are reset.
    void TearDown() override
    {
        if (DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin())
            slot->logout();
        Model_ServiceLocator::kx_nLoginType = 0;
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
        UsersTest::TearDown();
    }
};

// One form goes through the whole road: default password, a mismatch on the page, the accepted
// change, then one login with the old and one with the new password. Each step depends on the
// state left by the one before.
TEST_F(ForcedPasswordChange, TheFactoryPasswordIsReplacedOnTheDeviceAndOnlyTheNewOneLogsIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("store.json"));
    {
        // The inner block closes the file, so its content is on disk before the simulator is
        // started with it.
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray main(48, '\0');
        main[0] = 48; // its own size leads the main structure
        main = main.toHex();
        // The structure and each account record are written as hex text under parameter 505. The
        // second account is there only to show that changing the first leaves it alone.
        file.write("{\"params\": {\"505\": {\"struct\": \"" + main + "\", \"elements\": [\"" +
                   userRecord("admin", kDefaultPassword).toHex() + "\", \"" +
                   userRecord("op", "op-pw").toHex() + "\"]}}}");
    }
    // An administrator (byte 173) whose device keeps long passwords (bit 3 at byte 228).
    kxnet_test::DevsimProcess devsim({"--port", "0", "--user", "admin", "--password", kDefaultPassword,
                                      "--devinfo", "173=01", "--devinfo", "228=08", "--param-store",
                                      store.toStdString()});
    ASSERT_GT(devsim.port(), 0);
    // Opened before the form, so the log covers the reading of the accounts, the change and all
    // logins.
    LogFileCapture log;
    ASSERT_TRUE(log.isOpen());

    Widget_UserLogin form(nullptr, false);
    form.show();
    QStackedWidget *stack = form.GetStackWidget();
    QWidget *devicePage = form.findChild<QWidget *>(QStringLiteral("page_4"));
    ASSERT_TRUE(devicePage);
    auto *address = form.findChild<KXComboBox *>(QStringLiteral("m_EdtDeviceIP"));
    auto *port = form.findChild<QLineEdit *>(QStringLiteral("m_EdtDevicePort"));
    auto *user = form.findChild<QLineEdit *>(QStringLiteral("m_EdtDeviceName"));
    auto *password = form.findChild<QLineEdit *>(QStringLiteral("m_EdtDevicePwd"));
    auto *tip = devicePage->findChild<QLabel *>(QStringLiteral("LabelRedTip"));
    auto *login = devicePage->findChild<QPushButton *>(QStringLiteral("LoginBtn"));
    const QList<QPushButton *> modes = form.findChildren<QPushButton *>(QStringLiteral("LBtnLogin"));
    ASSERT_TRUE(address && port && user && password && tip && login);
    ASSERT_EQ(modes.size(), 2);
    // The change page is in the stack from the start, so its widgets can be looked up before the
    // device asks for a new password.
    QWidget *changePage = stack->widget(2);
    ASSERT_TRUE(changePage);
    ChangePage page(changePage);
    ASSERT_TRUE(page.complete());
    // A single spy serves the whole test: it must stay empty until the login with the new
    // password.
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);

    // Retypes all four fields for each login, so an attempt does not depend on what the form kept
    // from the previous one.
    auto logIn = [&](const QString &pwd) {
        for (auto [field, text] : {std::pair{address->lineEdit(), QStringLiteral("127.0.0.1")},
                                   std::pair{port, QString::number(devsim.port())},
                                   std::pair{user, QStringLiteral("admin")}, std::pair{password, pwd}}) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, text);
        }
        QTest::mouseClick(login, Qt::LeftButton);
    };

    logIn(QString::fromLatin1(kDefaultPassword));
    // The switch to index 2 follows the device's answer and so has to be waited for. If it never
    // comes, the tip of the device page is printed as the reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack->currentIndex() == 2; }, kWaitMs))
        << tip->text().toStdString();
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("page"));
    EXPECT_TRUE(changePage->isVisible());
    for (QLineEdit *field : {page.newPwd, page.conPwd})
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    for (QPushButton *mode : modes)
        EXPECT_FALSE(mode->isEnabled()) << "the mode cannot change while the device waits";
    EXPECT_EQ(login->text(), LoadStringFromID(973));
    EXPECT_TRUE(done.isEmpty()) << "a device with its factory password does not log in";

    // The two entries differ only in the last letter. The page must stay open with its message,
    // ready for another try.
    page.type(QStringLiteral("first-try"), QStringLiteral("first-trx"));
    QTest::mouseClick(page.ok, Qt::LeftButton);
    EXPECT_EQ(page.tip->text(), LoadStringFromID(943));
    EXPECT_EQ(stack->currentIndex(), 2);

    page.type(QString::fromLatin1(kNewPassword), QString::fromLatin1(kNewPassword));
    QTest::mouseClick(page.ok, Qt::LeftButton);
    // Unlike a cancel, an accepted change has to travel to the device first, so the return to
    // index 1 is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack->currentIndex() == 1; }, kWaitMs));
    for (QPushButton *mode : modes)
        EXPECT_TRUE(mode->isEnabled());
    DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->m_pDev, nullptr) << "logged out, to log in anew";

    // The device's store holds the new password in the first account's long password; the other account
    // is untouched.
    QFile file(store);
    // Read only after the page has gone back to index 1, by which time the device must have stored
    // the change.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The new password has 10 bytes, or 20 hex digits. The short copies hold at most 8 bytes, so
    // only the 32-byte field can contain the full match.
    EXPECT_TRUE(stored.contains(QByteArray(kNewPassword).toHex())) << stored.constData();
    // Compares all 544 hex digits of the second record, so a change to a single byte of it would
    // show.
    EXPECT_TRUE(stored.contains(userRecord("op", "op-pw").toHex()));

    // The old password is tried first, because the spy must still be empty after its refusal; the
    // accepted login then delivers the first doneRequest.
    struct Attempt
    {
        const char *password;
        bool accepted;
    } attempts[] = {{kDefaultPassword, false}, {kNewPassword, true}};
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.password);
        logIn(QString::fromLatin1(a.password));
        if (a.accepted) {
            ASSERT_TRUE(done.wait(kWaitMs) || !done.isEmpty()) << tip->text().toStdString();
            EXPECT_EQ(done.first().at(0).toInt(), int(ResultAccepted));
            EXPECT_EQ(stack->currentIndex(), 1);
        } else {
            // The click has already set the running caption, so seeing 973 again means that the
            // attempt has ended and the tip is final.
            ASSERT_TRUE(QTest::qWaitFor([&] { return login->text() == LoadStringFromID(973); }, kWaitMs));
            EXPECT_EQ(tip->text(), LoadStringFromID(305));
            EXPECT_TRUE(done.isEmpty());
        }
    }

    // Capture is stopped before the lines are read, so the search runs over a finished log.
    log.stop();
    const QString written = log.lines().join(QLatin1Char('\n'));
    // The test never types "op-pw", so it could reach the log only from the account records read
    // from the device.
    for (const char *secret : {kNewPassword, "op-pw"})
        EXPECT_FALSE(written.contains(QString::fromLatin1(secret))) << "the accounts are never logged";
}

// Both cases log in with the default password and part ways after the device has been reached: in
// one the page opens and is cancelled, in the other it never opens. Either way the form must be
// usable again and the stored account the same as before.
TEST_F(ForcedPasswordChange, ACancelledChangeOrADeviceWithoutAccountsEndsTheLoginAndChangesNothing)
{
    struct Case
    {
        const char *why;
        bool refuseAccounts;
    } cases[] = {{"cancelled on the page", false}, {"the accounts are refused", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString store = dir.filePath(QStringLiteral("store.json"));
        QByteArray main(48, '\0');
        main[0] = 48;
        // Holds one account only, since the admin record is all that has to be compared
        // afterwards.
        const QByteArray before = "{\"params\": {\"505\": {\"struct\": \"" + main.toHex() +
                                  "\", \"elements\": [\"" + userRecord("admin", kDefaultPassword).toHex() +
                                  "\"]}}}";
        {
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        std::vector<std::string> args{
            "--port",    "0",      "--user",    "admin",  "--password",    kDefaultPassword,
            "--devinfo", "173=01", "--devinfo", "228=08", "--param-store", store.toStdString()};
        // 505 is the parameter under which the store keeps the accounts. This option makes the
        // simulator refuse it, while the login itself still works.
        if (c.refuseAccounts)
            args.insert(args.end(), {"--param-result", "505=1"});
        kxnet_test::DevsimProcess devsim(args);
        ASSERT_GT(devsim.port(), 0);

        Widget_UserLogin form(nullptr, false);
        form.show();
        QStackedWidget *stack = form.GetStackWidget();
        auto *address = form.findChild<KXComboBox *>(QStringLiteral("m_EdtDeviceIP"));
        auto *port = form.findChild<QLineEdit *>(QStringLiteral("m_EdtDevicePort"));
        auto *user = form.findChild<QLineEdit *>(QStringLiteral("m_EdtDeviceName"));
        auto *password = form.findChild<QLineEdit *>(QStringLiteral("m_EdtDevicePwd"));
        QWidget *devicePage = form.findChild<QWidget *>(QStringLiteral("page_4"));
        ASSERT_TRUE(address && port && user && password && devicePage);
        auto *login = devicePage->findChild<QPushButton *>(QStringLiteral("LoginBtn"));
        ASSERT_TRUE(login);
        ChangePage page(stack->widget(2));
        ASSERT_TRUE(page.complete());
        // Sets the texts directly, because typing is not what this test is about.
        address->lineEdit()->setText(QStringLiteral("127.0.0.1"));
        port->setText(QString::number(devsim.port()));
        user->setText(QStringLiteral("admin"));
        password->setText(QString::fromLatin1(kDefaultPassword));
        QTest::mouseClick(login, Qt::LeftButton);
        // Fetched after the click, so that the slot is the one used by this login. The spy is
        // attached before the test waits, so an answer from the device is not missed.
        DeviceIteminfo *loggingIn = Model_ServiceLocator::getDevForDevLogin();
        ASSERT_TRUE(loggingIn);
        QSignalSpy defaultPassword(loggingIn, &DeviceIteminfo::devLoginCancel);
        // The signal must come in both cases. It shows that the default password was noticed, and
        // so that the refusal of the accounts comes later and is not a failed connection.
        ASSERT_TRUE(defaultPassword.wait(kWaitMs) || !defaultPassword.isEmpty());
        if (c.refuseAccounts) {
            // The device is reached, then let go once its accounts cannot be read.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // The slot is fetched anew at each poll instead of keeping the earlier
                    // pointer. Both conditions are needed: the idle caption alone does not show
                    // that the device was let go.
                    DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
                    return login->text() == LoadStringFromID(973) && slot && !slot->m_pDev;
                },
                kWaitMs));
            // Without the accounts there is nothing to change, so the change page is not shown.
            EXPECT_EQ(stack->currentIndex(), 1);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return stack->currentIndex() == 2; }, kWaitMs));
            QTest::mouseClick(page.cancel, Qt::LeftButton);
            // Checked without waiting: a cancel needs no answer from the device, so the page
            // switches back and the device is logged out within the click.
            EXPECT_EQ(stack->currentIndex(), 1);
            DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
            ASSERT_TRUE(slot);
            EXPECT_EQ(slot->m_pDev, nullptr) << "logged out";
        }
        // The mode buttons and the fields must be unlocked after both endings, or the operator
        // could not try again.
        for (QPushButton *mode : form.findChildren<QPushButton *>(QStringLiteral("LBtnLogin")))
            EXPECT_TRUE(mode->isEnabled());
        EXPECT_TRUE(port->isEnabled());
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        // Looks for the complete admin record, byte for byte, so a change to either the short or
        // the long password copies would be noticed.
        EXPECT_TRUE(after.contains(userRecord("admin", kDefaultPassword).toHex())) << "nothing was sent";
    }
}

} // namespace
} // namespace kxtest
