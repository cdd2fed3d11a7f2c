// The login dialog's account road as an operator uses it: typed and remembered names, the remembered
// password (stored form only), the forgot-password reset, removing a remembered name, and switching the
// account of a running client through the title bar.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "users/KXComboBox.h"
#include "users/KXComboBoxItem.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "users/KXUserForCMSLoginTable.h"
#include "users/KXUserPwdTable.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PopupWatch.h"
#include "widgets/SSToolButton.h"
#include "shell/TitleBar.h"
#include "UsersFixture.h"
#include "widgets/Widget_ConfirmBox.h"
#include "users/Widget_UserLogin.h"
#include "users/kxAccountTableModel.h"
#include "devices/kxChannelData.h"

namespace kxtest {
namespace {

// The parts of the dialog a test drives.
struct LoginForm
{
    // Looks every part up by object name once, when the form is wrapped. A name that is not found
    // leaves a null pointer, so a test checks complete() before it uses the parts.
    explicit LoginForm(QWidget *form)
        : form(form), name(form->findChild<KXComboBox *>(QStringLiteral("m_EdtAccountName"))),
          password(form->findChild<QLineEdit *>(QStringLiteral("m_EdtAccountPwd"))),
          // The device page has a tip and a login button of the same names: the account page's own.
          tip(accountPage(form)->findChild<QLabel *>(QStringLiteral("LabelRedTip"))),
          login(accountPage(form)->findChild<QPushButton *>(QStringLiteral("LoginBtn"))),
          remember(form->findChild<QCheckBox *>(QStringLiteral("m_pChkRememberPwd"))),
          autoLogin(form->findChild<QCheckBox *>(QStringLiteral("m_pChkAutoLogin")))
    {}
    // Gives the widget in which tip and login are searched. Without a page_3 the whole form
    // serves, so the lookups that follow have a widget to start from.
    static QWidget *accountPage(QWidget *form)
    {
        QWidget *page = form->findChild<QWidget *>(QStringLiteral("page_3"));
        return page ? page : form;
    }
    bool complete() const { return name && password && tip && login && remember && autoLogin; }
    // Replaces the name by key events on the combo box's own line edit, so the dialog reacts as it
    // does to typing. Select all and Delete empty the field first; an empty text then leaves it
    // empty.
    void typeName(const QString &text) const
    {
        name->lineEdit()->selectAll();
        QTest::keyClick(name->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(name->lineEdit(), text);
    }
    // Works as typeName() does. A refilled password is wiped by the Delete before the new text
    // goes in, so the two are not joined.
    void typePassword(const QString &text) const
    {
        password->selectAll();
        QTest::keyClick(password, Qt::Key_Delete);
        QTest::keyClicks(password, text);
    }
    // The click is delivered before the call returns, so a test can read the tip or the signal
    // count on the next line.
    void press() const { QTest::mouseClick(login, Qt::LeftButton); }

    QWidget *form;
    KXComboBox *name;
    QLineEdit *password;
    QLabel *tip;
    QPushButton *login;
    QCheckBox *remember;
    QCheckBox *autoLogin;
};

class LoginDialog : public UsersTest
{
protected:
    // Stores what every test here relies on: "admin", added with a 0 that "op" lacks, "op" itself,
    // and two security answers. InitData() comes last, when the rows are already in the database.
    void SetUp() override
    {
        UsersTest::SetUp();
        ASSERT_GT(addAccount(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), 0), 0);
        ASSERT_GT(addAccount(QStringLiteral("op"), QStringLiteral("op-pw")), 0);
        // Question ids 1 and 7 go in with hashes of their answers; the reset in a test below types
        // the same "Rex" and "Paris".
        ASSERT_TRUE(KXUserPwdTable().setSecurityAnswer({{1, KXPasswordHash::make(QStringLiteral("Rex"))},
                                                        {7, KXPasswordHash::make(QStringLiteral("Paris"))}}));
        accounts()->InitData();
    }

    // The dialog has no parent, so the returned pointer owns it. It is shown at once because the
    // tests click it and ask whether its parts are visible.
    std::unique_ptr<Widget_UserLogin> open(bool switchUser = false)
    {
        auto dialog = std::make_unique<Widget_UserLogin>(nullptr, switchUser);
        dialog->show();
        return dialog;
    }

    // Joins the remembered names with commas into one string, so a duplicate row would show as
    // well: "op,op" instead of "op".
    QString remembered() const
    {
        return sql(QStringLiteral("SELECT group_concat(Name, ',') FROM TUserForCMSLogin"));
    }
};

// Three refused logins run on one dialog, then a good one; the spy must stay at 0 until the good
// login raises it to 1.
TEST_F(LoginDialog, RefusalsShowTheirTextAndALoginClosesWithOne)
{
    auto dialog = open();
    const LoginForm f(dialog.get());
    ASSERT_TRUE(f.complete());
    QSignalSpy done(dialog.get(), &Widget_DialogBase::doneRequest);
    struct Case
    {
        const char *why;
        QString name, password, tip;
    };
    // In the third case the quote would end a string literal and "--" would comment out the rest
    // if the name were pasted into a statement. The expected T977 is the text of an unknown name.
    const Case refused[] = {
        {"an unknown name", QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("T977")},
        {"a wrong password", QStringLiteral("op"), QStringLiteral("op-px"), QStringLiteral("T978")},
        {"a name that is SQL text", QStringLiteral("admin' --"), QString(), QStringLiteral("T977")},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        f.typeName(c.name);
        // From the second case on, the previous refusal's message is still up when typing starts,
        // so this proves that the edit cleared it.
        EXPECT_EQ(f.tip->text(), QString()) << "typing a name clears the message";
        f.typePassword(c.password);
        f.press();
        EXPECT_EQ(f.tip->text(), c.tip);
        EXPECT_EQ(done.count(), 0);
    }
    // "op" has had one wrong password by now; a refused try does not count as a login.
    EXPECT_EQ(userRow(QStringLiteral("op"), QStringLiteral("LoginTimes")), QStringLiteral("0"));
    f.typeName(QStringLiteral("op"));
    f.typePassword(QStringLiteral("op-pw"));
    // Return in the password field must log in just as the button does.
    QTest::keyClick(f.password, Qt::Key_Return);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().at(0).value<ResultType>(), ResultAccepted);
    EXPECT_EQ(remembered(), QStringLiteral("op"));
    EXPECT_EQ(Model_ServiceLocator::kx_nLoginType, 0);

    // A second login with a remembered name adds no second row.
    auto again = open();
    const LoginForm g(again.get());
    // The name comes from the row the first login left, so only the password is typed here.
    EXPECT_EQ(g.name->currentText(), QStringLiteral("op"));
    g.typePassword(QStringLiteral("op-pw"));
    g.press();
    EXPECT_EQ(remembered(), QStringLiteral("op"));
}

// Stores a password through one dialog, finds it refilled in a second, resets it from there and
// then tries old and new. The row check expects "1|kxs1:|0": the flag is set, the stored text
// begins with kxs1:, and instr() gives 0 because "Adm1n" does not occur in it.
TEST_F(LoginDialog, TheRememberedPasswordRefillsUntilAResetReplacesIt)
{
    {
        // The inner scope destroys this dialog before the next one opens, so the refill below
        // cannot come from a widget still alive.
        auto dialog = open();
        const LoginForm f(dialog.get());
        f.typeName(QStringLiteral("admin"));
        f.typePassword(QStringLiteral("Adm1n!pw"));
        f.remember->setChecked(true);
        f.press();
        ASSERT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("admin"));
    }
    // Remembered sealed under the installation's key, never as typed.
    EXPECT_EQ(
        userRow(QStringLiteral("admin"),
                QStringLiteral("RememberPwd, substr(RememberedPwd, 1, 5), instr(RememberedPwd, 'Adm1n')")),
        QStringLiteral("1|kxs1:|0"));
    auto dialog = open();
    const LoginForm f(dialog.get());
    EXPECT_EQ(f.name->currentText(), QStringLiteral("admin"));
    EXPECT_TRUE(f.remember->isChecked());
    EXPECT_EQ(f.password->text(), QStringLiteral("Adm1n!pw"));
    EXPECT_EQ(f.password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.password->actions().last()->isVisible()) << "a remembered password cannot be revealed";

    // Forgot password: the reset dialog takes the answers and a new password.
    popupWatch().start();
    // Armed before the link is activated, because the modal dialog holds up that call. The answers
    // come first, T946 leads on to the password page, and T947 finishes there.
    auto reset = onNextDialog([](QWidget *content) {
        auto edit = [content](const char *name, const QString &text) {
            QLineEdit *field = content->findChild<QLineEdit *>(QString::fromLatin1(name));
            field->setText(text);
        };
        // Clicks the first button with that caption that is visible, which passes over buttons on
        // a page that is not showing.
        auto press = [content](const QString &text) {
            for (QPushButton *button : content->findChildren<QPushButton *>())
                if (button->text() == text && button->isVisible())
                    return QTest::mouseClick(button, Qt::LeftButton);
        };
        edit("m_pEdtAnswer1", QStringLiteral("Rex"));
        edit("m_pEdtAnswer2", QStringLiteral("Paris"));
        press(QStringLiteral("T946"));
        edit("m_pEdtPwd", QStringLiteral("N3w-admin"));
        edit("m_pEdtPwdConfirm", QStringLiteral("N3w-admin"));
        press(QStringLiteral("T947"));
    });
    // Emitting the label's signal stands in for a click on the link. The test counts on the call
    // returning only after the reset dialog was answered, since the flag is checked right after
    // it.
    emit dialog->findChild<QLabel *>(QStringLiteral("m_LabForgotPwd"))->linkActivated(QStringLiteral("x"));
    popupWatch().stop();
    ASSERT_TRUE(*reset);
    EXPECT_TRUE(popupWatch().texts().contains(QStringLiteral("T982")));
    // The remembered password no longer counts, although the field still holds one.
    f.press();
    // This text differs from the T978 that a typed wrong password gets below, so the two refusals
    // can be told apart.
    EXPECT_EQ(f.tip->text(), QStringLiteral("T976"));
    f.typePassword(QStringLiteral("Adm1n!pw"));
    f.press();
    EXPECT_EQ(f.tip->text(), QStringLiteral("T978")) << "the old password fails";
    // Created after the refusals, so the count of 1 belongs to the login with the new password
    // alone.
    QSignalSpy done(dialog.get(), &Widget_DialogBase::doneRequest);
    f.typePassword(QStringLiteral("N3w-admin"));
    f.press();
    EXPECT_EQ(done.count(), 1);
}

// An unknown name and a known ordinary account get different texts. No onNextDialog() is armed, so
// a modal reset dialog opening here would have nobody to answer it.
TEST_F(LoginDialog, ForgotPasswordNeedsTheSuperUser)
{
    auto dialog = open();
    const LoginForm f(dialog.get());
    auto *link = dialog->findChild<QLabel *>(QStringLiteral("m_LabForgotPwd"));
    f.typeName(QStringLiteral("nobody"));
    emit link->linkActivated(QString());
    EXPECT_EQ(f.tip->text(), QStringLiteral("T979"));
    f.typeName(QStringLiteral("op"));
    emit link->linkActivated(QString());
    EXPECT_EQ(f.tip->text(), QStringLiteral("T980"));
}

TEST_F(LoginDialog, ARemovedRememberedNameLeavesTheTable)
{
    // Both names are stored before the dialog opens, so its list starts with two items.
    for (const char *name : {"admin", "op"})
        ASSERT_TRUE(KXUserForCMSLoginTable().addUser(QString::fromLatin1(name)));
    auto dialog = open();
    const LoginForm f(dialog.get());
    ASSERT_EQ(f.name->getListWidgetCount(), 2);
    QSignalSpy removed(f.name, &KXComboBox::removeItemReq);

    auto asked =
        onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->cancelRequest(); });
    // Item 1 is "op", the second name added. Cancelling must leave both the list and the table as
    // they were.
    QTest::mouseClick(f.name->itemWidgetAt(1)->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(f.name->getListWidgetCount(), 2);
    EXPECT_EQ(remembered(), QStringLiteral("admin,op"));

    // One onNextDialog() call answers one dialog, so the second question needs a new call and a
    // new flag.
    asked = onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->yesRequest(); });
    QTest::mouseClick(f.name->itemWidgetAt(1)->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(*asked);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(0).toLongLong(), 1);
    EXPECT_EQ(f.name->getListWidgetCount(), 1);
    EXPECT_EQ(f.name->itemTextAt(0), QStringLiteral("admin"));
    // The list is already shorter at this point; the table is read only after the database work
    // has been drained.
    drainDatabase();
    EXPECT_EQ(remembered(), QStringLiteral("admin"));
}

// The title bar's switch user, with a channel previewing: the confirmation comes before anything is written.
TEST_F(LoginDialog, ACancelledSwitchThroughTheTitleBarWritesNothing)
{
    // Logs "admin" in without the dialog, so the title bar has a current account to switch from.
    ASSERT_TRUE(
        accounts()->userlogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), false, false, false));
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    QList<kxChannelData *> channels;
    m_groups->getChsForDev(deviceId(QStringLiteral("Hall")), channels, 0);
    ASSERT_EQ(channels.size(), 1);
    // Gives the channel a preview status, the condition under which the switch asks for
    // confirmation.
    channels.first()->setPreviewStatus(3, false);
    // A snapshot of the login columns of all accounts in one string. Any change to a counter,
    // time, flag or password form makes the comparison at the end fail.
    const QString before =
        sql(QStringLiteral("SELECT group_concat(Name || LoginTimes || LastLoginTime || AutoLogin || "
                           "RememberPwd || LastLoginPwd || RememberedPwd, ';') FROM TUser"));
    bool confirmed = false;
    QString tip;
    // Answers the login dialog and, nested in it, the confirmation. It can capture locals by
    // reference because switchUser() keeps them alive while the dialog runs.
    auto login = onNextDialog([&](QWidget *content) {
        const LoginForm f(content);
        ASSERT_TRUE(f.complete());
        f.typeName(QStringLiteral("op"));
        f.typePassword(QStringLiteral("op-pw"));
        f.remember->setChecked(true);
        f.autoLogin->setChecked(true);
        // Armed directly before the press. The login frame is still the active modal widget, so
        // running the event loop between the two would make it pass for the next dialog.
        auto confirm =
            onNextDialog([](QWidget *box) { qobject_cast<Widget_ConfirmBox *>(box)->cancelRequest(); });
        f.press();
        confirmed = *confirm;
        // Read before the close button is clicked, while the dialog's parts are sure to exist.
        tip = f.tip->text();
        // Closing the login dialog is what lets switchUser() return.
        QTest::mouseClick(content->findChild<SSToolButton *>(QStringLiteral("m_pBtnClose")), Qt::LeftButton);
    });
    window()->titleBar()->switchUser();
    ASSERT_TRUE(*login);
    EXPECT_TRUE(confirmed);
    // A cancelled confirmation leaves the same text as a wrong password does in the first test.
    EXPECT_EQ(tip, QStringLiteral("T978"));
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("admin"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name || LoginTimes || LastLoginTime || AutoLogin || "
                                 "RememberPwd || LastLoginPwd || RememberedPwd, ';') FROM TUser")),
              before);
}

} // namespace
} // namespace kxtest
