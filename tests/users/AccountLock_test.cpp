// The lock screen as an operator uses it, on an X server of the test's own: the user menu locks the main
// window and a page window of its own, the typed password (xdotool) unlocks both, and the system log gets
// the lock and unlock entries; in device-login mode the device's password unlocks. Under a window manager,
// Alt+F4 on the locked client asks for that password before the client closes.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "shell/KXExtensionTable.h"
#include "logs/KXLogWriter.h"
#include "logs/KXLogsHooks.h"
#include "shell/KXWindBase.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "shell/TitleBar.h"
#include "UsersFixture.h"
#include "users/Widget_Account_Lock.h"
#include "users/Widget_Account_LockClose.h"
#include "users/kxAccountTableModel.h"
#include "support/PageShot.h"
#include "support/Xdotool.h"

namespace kxtest {
namespace {

constexpr int kWaitMs = 30000;
constexpr int kAltF4Presses = 3;
const QString kAccountPassword = QStringLiteral("Guard-pw7");
const QString kDevicePassword = QStringLiteral("Dev1ce-Pw");

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The lock bar's parts in one window.
struct LockBar
{
    explicit LockBar(KXWindBase *window)
        : bar(window->findChild<Widget_Account_Lock *>(QStringLiteral("Widget_Account_Lock"))),
          picture(bar ? bar->findChild<QLabel *>(QStringLiteral("m_pLabPic")) : nullptr),
          label(bar ? bar->findChild<QLabel *>(QStringLiteral("label_2")) : nullptr),
          password(bar ? bar->findChild<QLineEdit *>(QStringLiteral("lineedit")) : nullptr),
          login(bar ? bar->findChild<QPushButton *>(QStringLiteral("tablebtn")) : nullptr)
    {}
    bool complete() const { return bar && picture && label && password && login; }

    Widget_Account_Lock *bar;
    QLabel *picture;
    QLabel *label;
    QLineEdit *password;
    QPushButton *login;
};

class AccountLock : public UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        m_writer = std::make_unique<KXLogWriter>();
        KXLog::setInstance(m_writer.get());
        registerLogs(KXExtensionTable::instance()); // the shell's lock logger
        KXExtensionTable::instance().usersHooks().lockBar = Widget_Account_Lock::lockBarMaker();
        registerPages({1, 2});
    }
    void TearDown() override
    {
        if (m_window) {
            for (KXWindBase *sub : QList<KXWindBase *>(m_window->subWindows()))
                sub->closeWindBase();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainDatabase();
        KXLog::setInstance(nullptr);
        KXLog::setMaker(nullptr); // the writer above stood in for the process's own
        m_writer.reset();
        UsersTest::TearDown();
    }

    // The main window with page 1 open, and page 2 in a window of its own as a dragged-out tab gets one.
    void openWindows()
    {
        m_main = window();
        m_main->setGeometry(0, 0, 1280, 800);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        m_main->openSubWindow(1);
        m_page = m_main->getCurrentWidget();
        auto *sub = new KXWindBase(nullptr, true);
        sub->setSubWindowFlag();
        m_main->subWindows().append(sub);
        m_subPage = new TestPage(sub);
        m_main->openPage(m_subPage, QStringLiteral("Local_Log"), QStringLiteral("home/Header/MainViewTab"),
                         QStringLiteral("home/Header/MainViewTab_on"), QStringLiteral("sub"));
        sub->setGeometry(1300, 100, KXWindBase::kSubWindowWidth, KXWindBase::kSubWindowHeight);
        sub->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
        m_sub = sub;
    }

    // Locks from the user menu with the pointer: the user button, then the menu's lock entry.
    void lockFromUserMenu()
    {
        QMenu *menu = m_main->titleBar()->userMenu();
        QAction *lock = m_main->titleBar()->lockAction();
        ASSERT_TRUE(lock->isVisible());
        // The menu runs its own loop: its entry is clicked from within it.
        auto clicked = std::make_shared<bool>(false);
        auto *watch = new QTimer(m_main);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, menu, lock, clicked] {
            if (!menu->isVisible() || menu->actionGeometry(lock).isEmpty())
                return;
            watch->stop();
            watch->deleteLater();
            *clicked = clickAt(menu->mapToGlobal(menu->actionGeometry(lock).center()));
        });
        watch->start();
        QWidget *userButton = m_main->titleBar()->userButton();
        ASSERT_TRUE(userButton && userButton->isVisible());
        ASSERT_TRUE(clickAt(centreOf(userButton)));
        ASSERT_TRUE(waitUntil([this] { return m_main->isLocked(); }, kWaitMs))
            << "menu entry clicked: " << *clicked;
    }

    static void typeInto(QLineEdit *field, const QString &text)
    {
        ASSERT_TRUE(clickAt(centreOf(field)));
        ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }, kWaitMs));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
        ASSERT_TRUE(waitUntil([field] { return field->text().isEmpty(); }, kWaitMs));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text}));
        ASSERT_TRUE(waitUntil([&] { return field->text().size() == text.size(); }, kWaitMs))
            << field->text().toStdString();
    }

    // A wrong password, sent with Return: the tool tip 936 at the field, still locked, the text kept.
    void tryWrong(const LockBar &lock, const QString &wrong)
    {
        QToolTip::hideText();
        ASSERT_NO_FATAL_FAILURE(typeInto(lock.password, wrong));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }, kWaitMs)) << "no tool tip";
        EXPECT_EQ(QToolTip::text(), LoadStringFromID(936));
        EXPECT_TRUE(m_main->isLocked());
        EXPECT_TRUE(m_sub->isLocked());
        EXPECT_EQ(lock.password->text(), wrong);
    }

    void expectLocked(bool locked) const
    {
        EXPECT_EQ(m_main->isLocked(), locked);
        EXPECT_EQ(m_sub->isLocked(), locked) << "a page window locks with the main window";
        EXPECT_EQ(m_page->isEnabled(), !locked);
        EXPECT_EQ(m_subPage->isEnabled(), !locked);
        EXPECT_EQ(m_main->titleBar()->isVisible(), !locked);
    }

    QString systemRows()
    {
        drainDatabase();
        return sql(QStringLiteral("SELECT group_concat(UserID || ':' || LogType, ' ') FROM (SELECT * FROM "
                                  "TSystemLog WHERE LogType IN (3, 4) ORDER BY ID)"));
    }

    std::unique_ptr<KXLogWriter> m_writer;
    MainWindow *m_main = nullptr;
    KXWindBase *m_sub = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_subPage = nullptr;
};

TEST_F(AccountLock, TheAccountPasswordUnlocksEveryWindowAndTheLogKeepsBoth)
{
    const qint64 id = addAccount(QStringLiteral("guard"), kAccountPassword, 0);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(accounts()->userlogin(QStringLiteral("guard"), kAccountPassword, false, false, false));
    ASSERT_NO_FATAL_FAILURE(openWindows());
    const LockBar main(m_main), sub(m_sub);
    ASSERT_TRUE(main.complete());
    ASSERT_TRUE(sub.complete());
    EXPECT_EQ(Widget_Account_Lock().size(), QSize(316, 43)) << "the bar as made, before a window sizes it";
    EXPECT_FALSE(main.bar->isVisible());

    ASSERT_NO_FATAL_FAILURE(lockFromUserMenu());
    expectLocked(true);
    EXPECT_TRUE(main.bar->isVisible());
    EXPECT_EQ(main.bar->geometry(), m_main->titleBar()->geometry()) << "in the title bar's place";
    EXPECT_TRUE(main.bar->autoFillBackground());
    for (QWidget *part : {static_cast<QWidget *>(main.picture), static_cast<QWidget *>(main.label),
                          static_cast<QWidget *>(main.password), static_cast<QWidget *>(main.login)})
        EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
    EXPECT_EQ(main.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(main.label->text(), LoadStringFromID(177));
    EXPECT_EQ(main.login->text(), LoadStringFromID(935));
    EXPECT_FALSE(main.picture->pixmap(Qt::ReturnByValue).isNull()) << "the lock picture";
    // The bar lies on the light title bar's place: its picture, label and button read there.
    for (const QString &fault : PageShot::take(m_main).legibilityFaults()) {
        for (const char *part : {"m_pLabPic ", "label_2 ", "tablebtn "})
            EXPECT_FALSE(fault.startsWith(QLatin1String(part))) << fault.toStdString();
    }
    // The page window shows only the picture: it unlocks with the main window.
    EXPECT_TRUE(sub.bar->isVisible());
    EXPECT_TRUE(sub.picture->isVisible());
    EXPECT_FALSE(sub.password->isVisible());
    EXPECT_FALSE(sub.login->isVisible());

    ASSERT_NO_FATAL_FAILURE(tryWrong(main, kAccountPassword.toLower()));

    ASSERT_NO_FATAL_FAILURE(typeInto(main.password, kAccountPassword));
    ASSERT_TRUE(clickAt(centreOf(main.login)));
    ASSERT_TRUE(waitUntil([this] { return !m_main->isLocked(); }, kWaitMs));
    expectLocked(false);
    const QString account = QString::number(id);
    ASSERT_TRUE(waitUntil(
        [&] { return systemRows() == account + QStringLiteral(":3 ") + account + QStringLiteral(":4"); },
        kWaitMs))
        << systemRows().toStdString();

    // Locking again clears what was typed at the last unlock.
    m_main->titleBar()->lockAction()->trigger();
    expectLocked(true);
    EXPECT_TRUE(main.password->text().isEmpty());
}

TEST_F(AccountLock, InDeviceLoginModeTheDevicePasswordUnlocks)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    registry();
    Model_ServiceLocator::fillDevParam(QStringLiteral("127.0.0.1"), 6000, QStringLiteral("admin"),
                                       kDevicePassword);
    ASSERT_NE(Model_ServiceLocator::getDevForDevLogin(), nullptr);
    ASSERT_NO_FATAL_FAILURE(openWindows());
    const LockBar main(m_main);
    ASSERT_TRUE(main.complete());

    ASSERT_NO_FATAL_FAILURE(lockFromUserMenu());
    expectLocked(true);
    // The device compares plain text: another letter case is another password.
    ASSERT_NO_FATAL_FAILURE(tryWrong(main, kDevicePassword.toUpper()));
    ASSERT_NO_FATAL_FAILURE(tryWrong(main, QString()));

    ASSERT_NO_FATAL_FAILURE(typeInto(main.password, kDevicePassword));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([this] { return !m_main->isLocked(); }, kWaitMs));
    expectLocked(false);
}

// A lock needs a password to leave it by: with no account logged in (the client without its account mode)
// the user menu does not offer it; once an account logs in, the menu's next opening does.
TEST_F(AccountLock, WithoutAPasswordToUnlockWithNoLockIsOffered)
{
    ASSERT_GT(addAccount(QStringLiteral("guard"), kAccountPassword, 0), 0);
    ASSERT_EQ(Model_ServiceLocator::getCurUser(), nullptr);
    ASSERT_NO_FATAL_FAILURE(openWindows());
    QMenu *menu = m_main->titleBar()->userMenu();
    QAction *lock = m_main->titleBar()->lockAction();
    // lockShown: opens the user menu with the pointer and tells whether the lock entry is in it.
    const auto lockShown = [&](bool &shown) {
        auto seen = std::make_shared<int>(-1);
        auto *watch = new QTimer(m_main);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, menu, lock, seen] {
            if (!menu->isVisible())
                return;
            watch->stop();
            watch->deleteLater();
            *seen = menu->actionGeometry(lock).isEmpty() ? 0 : 1;
            menu->close();
        });
        watch->start();
        ASSERT_TRUE(clickAt(centreOf(m_main->titleBar()->userButton())));
        ASSERT_TRUE(waitUntil([seen, menu] { return *seen >= 0 && !menu->isVisible(); }, kWaitMs));
        shown = *seen == 1;
    };
    bool shown = true;
    ASSERT_NO_FATAL_FAILURE(lockShown(shown));
    EXPECT_FALSE(shown) << "a lock that no password unlocks";
    EXPECT_FALSE(lock->isVisible());

    ASSERT_TRUE(accounts()->userlogin(QStringLiteral("guard"), kAccountPassword, false, false, false));
    ASSERT_NO_FATAL_FAILURE(lockShown(shown));
    EXPECT_TRUE(shown) << "the account's password unlocks";
}

// Dragging the bar moves its window as dragging the title bar does.
TEST_F(AccountLock, DraggingTheBarMovesTheWindow)
{
    ASSERT_GT(addAccount(QStringLiteral("guard"), kAccountPassword, 0), 0);
    ASSERT_TRUE(accounts()->userlogin(QStringLiteral("guard"), kAccountPassword, false, false, false));
    ASSERT_NO_FATAL_FAILURE(openWindows());
    m_sub->LockResponseBase();
    const LockBar sub(m_sub);
    ASSERT_TRUE(sub.complete());
    ASSERT_TRUE(sub.bar->isVisible());
    const QPoint before = m_sub->pos();
    const QPoint from = sub.bar->mapToGlobal(QPoint(5, 5));
    const QPoint to = from + QPoint(40, 30);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                         QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                         QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                         QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return m_sub->pos() == before + QPoint(40, 30); }, kWaitMs))
        << m_sub->pos().x() << "," << m_sub->pos().y();
}

// Closing the locked client from the window manager (Alt+F4), as an operator does: the password question
// comes first; Cancel, or a wrong password, leaves the client running and locked; the right one closes it.
struct CloseCase
{
    const char *why;
    int loginType; // 0: account login, 1: device login
    QString password, wrong;
};

class AccountLockClose : public AccountLock, public ::testing::WithParamInterface<CloseCase>
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("KX_WM_TEST"))
            GTEST_SKIP() << "runs as kxusers_locked_close under a window manager";
        AccountLock::SetUp();
        // The client's own words and look, which the question's shot is judged in.
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        qApp->setStyleSheet(QString());
        AccountLock::TearDown();
    }

    static Widget_Account_LockClose *question()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (auto *content = top->findChild<Widget_Account_LockClose *>())
                return content;
        }
        return nullptr;
    }

    // Presses Alt+F4 on the main window; once the question shows, answer runs inside its modal loop. Returns
    // when the question is gone.
    void altF4Answering(const std::function<void(Widget_Account_LockClose *)> &answer)
    {
        auto asked = std::make_shared<bool>(false);
        auto *watch = new QTimer(m_main);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, asked, answer] {
            Widget_Account_LockClose *open = question();
            if (!open || !open->isVisible())
                return;
            watch->stop();
            watch->deleteLater();
            *asked = true;
            answer(open);
            // An assertion that left the answer early must not leave the modal question waiting for an
            // answer that never comes: it is turned down, and the test fails on that assertion.
            if (::testing::Test::HasFatalFailure())
                if (auto *frame = qobject_cast<QDialog *>(open->window()))
                    frame->reject();
        });
        watch->start();
        const QString id = QString::number(m_main->winId());
        // On a loaded machine a press was seen to reach no window at all (the question never came in 30 s):
        // it is pressed again. While the question is open this loop waits inside its modal loop, so a
        // second press is made only when no question showed.
        int presses = 0;
        while (!*asked && presses < kAltF4Presses) {
            ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}));
            ASSERT_TRUE(waitUntil([this] { return m_main->isActiveWindow() && !QApplication::activePopupWidget(); },
                                  kWaitMs));
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}));
            ++presses;
            waitUntil([asked] { return *asked; }, kWaitMs / kAltF4Presses);
        }
        ASSERT_TRUE(waitUntil([asked] { return *asked && !question(); }, kWaitMs))
            << "asked: " << *asked << " after " << presses << " presses";
    }

    // Types into the question's field and sends it with Return.
    static void answerWith(Widget_Account_LockClose *open, const QString &password)
    {
        auto *field = open->findChild<QLineEdit *>(QStringLiteral("m_pEdtPassword"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        if (password.isEmpty()) {
            ASSERT_TRUE(clickAt(centreOf(field)));
            ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }, kWaitMs));
            ASSERT_TRUE(
                xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
            ASSERT_TRUE(waitUntil([field] { return field->text().isEmpty(); }, kWaitMs));
        } else {
            ASSERT_NO_FATAL_FAILURE(typeInto(field, password));
        }
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    }

    void expectRunningAndLocked(int closeRequests) const
    {
        EXPECT_EQ(closeRequests, 0) << "the client went on to close";
        EXPECT_TRUE(m_main->isVisible());
        expectLocked(true);
    }
};

TEST_P(AccountLockClose, AltF4AsksForThePasswordAndOnlyTheRightOneCloses)
{
    const CloseCase &c = GetParam();
    Model_ServiceLocator::kx_nLoginType = c.loginType;
    if (c.loginType == 0) {
        ASSERT_GT(addAccount(QStringLiteral("guard"), c.password, 0), 0);
        ASSERT_TRUE(accounts()->userlogin(QStringLiteral("guard"), c.password, false, false, false));
    } else {
        registry();
        Model_ServiceLocator::fillDevParam(QStringLiteral("127.0.0.1"), 6000, QStringLiteral("admin"),
                                           c.password);
    }
    ASSERT_NO_FATAL_FAILURE(openWindows());
    int closeRequests = 0;
    QObject::connect(m_main, &KXWindBase::closeWindowRequest, m_main, [&closeRequests] { ++closeRequests; });
    ASSERT_NO_FATAL_FAILURE(lockFromUserMenu());

    // A wrong password (or none) says so and keeps asking; Cancel then leaves the client as it was.
    ASSERT_NO_FATAL_FAILURE(altF4Answering([&](Widget_Account_LockClose *open) {
        auto *message = open->findChild<QLabel *>(QStringLiteral("m_pLabMsg"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("The client is locked. Enter the password to exit."));
        auto *wrongNote = open->findChild<QLabel *>(QStringLiteral("m_pLabWrong"));
        ASSERT_NE(wrongNote, nullptr);
        for (const QString &wrong : {c.wrong, QString()}) {
            ASSERT_NO_FATAL_FAILURE(answerWith(open, wrong));
            ASSERT_TRUE(waitUntil([wrongNote] { return wrongNote->isVisible(); }, kWaitMs));
            EXPECT_EQ(wrongNote->text(), LoadStringFromID(936));
            EXPECT_TRUE(open->isVisible());
            if (!wrong.isEmpty()) {
                const PageShot shot = PageShot::take(open->window());
                QTemporaryDir dir;
                const QStringList faults = shot.check(dir.path(), QStringLiteral("locked-close"),
                                                      {"m_pLabMsg", "m_pLabPassword", "m_pEdtPassword",
                                                       "m_pLabWrong", "m_pBtnOk", "m_pBtnCancel"},
                                                      PageShot::Checks::ShownAndLegible);
                EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();
            }
            expectRunningAndLocked(closeRequests);
            wrongNote->hide();
        }
        auto *cancel = open->findChild<QPushButton *>(QStringLiteral("m_pBtnCancel"));
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(clickAt(centreOf(cancel)));
    }));
    expectRunningAndLocked(closeRequests);

    // Escape is no answer either.
    ASSERT_NO_FATAL_FAILURE(altF4Answering([](Widget_Account_LockClose *) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    }));
    expectRunningAndLocked(closeRequests);

    ASSERT_NO_FATAL_FAILURE(altF4Answering(
        [&](Widget_Account_LockClose *open) { ASSERT_NO_FATAL_FAILURE(answerWith(open, c.password)); }));
    EXPECT_EQ(closeRequests, 1) << "the right password closes the client";
}

INSTANTIATE_TEST_SUITE_P(
    Logins, AccountLockClose,
    ::testing::Values(CloseCase{"account login", 0, kAccountPassword, kAccountPassword.toLower()},
                      CloseCase{"device login", 1, kDevicePassword, kDevicePassword.toUpper()}),
    [](const ::testing::TestParamInfo<CloseCase> &info) {
        return info.param.loginType == 0 ? std::string("AccountPassword") : std::string("DevicePassword");
    });

} // namespace
} // namespace kxtest
