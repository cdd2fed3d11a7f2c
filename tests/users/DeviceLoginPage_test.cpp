// The login dialog's device page as an operator uses it, against devsim through the real dispatch: what a
// successful login remembers (with and without "remember"), the statuses that end a login, the scaled
// time-out and the cancel, and the P2P ID exchange over HTTPS with the certificate checks on.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "users/KXComboBox.h"
#include "users/KXComboBoxItem.h"
#include "users/KXDevForCMSLogin.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXStoredSecret.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/SSToolButton.h"
#include "UsersFixture.h"
#include "widgets/Widget_ConfirmBox.h"
#include "users/Widget_UserLogin.h"
#include "kxcommon/TimeScale.h"
#include "support/DevsimProcess.h"

namespace kxtest {
namespace {

// Drives the real login form through its widgets and checks what an operator would see, the shared
// state in Model_ServiceLocator and the rows of TDevForCMSLogin. DevicePage finds the widgets and
// types into them, while the DeviceLoginPage fixture opens the dialogs and puts shared flags back
// between tests. The peers are devsim processes, a silent local socket and a Python HTTPS server,
// so a test presses the button and then waits up to kWaitMs for a signal or a condition. Widgets
// are found by object name, and complete() has to be checked before they are used, because a
// missing one is a null pointer.
constexpr int kWaitMs = 30000;
constexpr const char *kPassword = "s3cret-Dev";

// The device page's parts a test drives.
struct DevicePage
{
    explicit DevicePage(Widget_UserLogin *form)
        : form(form), address(form->findChild<KXComboBox *>(QStringLiteral("m_EdtDeviceIP"))),
          port(form->findChild<QLineEdit *>(QStringLiteral("m_EdtDevicePort"))),
          user(form->findChild<QLineEdit *>(QStringLiteral("m_EdtDeviceName"))),
          password(form->findChild<QLineEdit *>(QStringLiteral("m_EdtDevicePwd"))),
          remember(form->findChild<QCheckBox *>(QStringLiteral("m_pChkRemeber")))
    {
        // The tip label and the login button are looked up below page_4 and not below the form,
        // because the password change page in the same stack has a LabelRedTip of its own.
        if (QWidget *page = form->findChild<QWidget *>(QStringLiteral("page_4"))) {
            tip = page->findChild<QLabel *>(QStringLiteral("LabelRedTip"));
            login = page->findChild<QPushButton *>(QStringLiteral("LoginBtn"));
        }
    }
    bool complete() const { return address && port && user && password && remember && tip && login; }
    // Uses key events instead of setText(), so the field reacts as it does to an operator.
    // Select-all and Delete first remove text that is already there, such as a remembered entry;
    // an empty text only clears the field.
    static void retype(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    void fill(const QString &host, int portNumber, const QString &name, const QString &pwd) const
    {
        retype(address->lineEdit(), host);
        retype(port, QString::number(portNumber));
        retype(user, name);
        retype(password, pwd);
    }
    void press() const { QTest::mouseClick(login, Qt::LeftButton); }

    Widget_UserLogin *form;
    KXComboBox *address;
    QLineEdit *port;
    QLineEdit *user;
    QLineEdit *password;
    QCheckBox *remember;
    QLabel *tip = nullptr;
    QPushButton *login = nullptr;
};

// Sets the shared time divisor for one scope, also when a failed ASSERT leaves the test early. The
// destructor puts back 1 and not the earlier value, so two of these must not be nested.
class ScaledTime
{
public:
    explicit ScaledTime(uint32_t divisor) { kxcommon::setTimeScaleDivisor(divisor); }
    ~ScaledTime() { kxcommon::setTimeScaleDivisor(1); }
};

class DeviceLoginPage : public UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // Has to be set before a form is created; the first test checks that the form then opens
        // at stack index 1.
        KXAppSettings::instance()->m_bCompleteVersion = false; // the device page first
    }
    // The login type and the customer flag outlive the form and the fixture. They are reset here
    // so that a test that stops at an ASSERT cannot hand them to the next one.
    void TearDown() override
    {
        Model_ServiceLocator::kx_nLoginType = 0;
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
        UsersTest::TearDown();
    }

    std::unique_ptr<Widget_UserLogin> openDialog()
    {
        auto form = std::make_unique<Widget_UserLogin>(nullptr, false);
        form->show();
        return form;
    }

    // The drain has to come before the read, so that the file holds what the login wrote. Latin-1
    // turns each byte into one character, which lets binary content be searched for an ASCII
    // password.
    QString fileBytes() const
    {
        drainDatabase();
        QFile file(m_dbFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
};

// The order of the two cases matters: the first login stores no password, the second logs in to
// the same address, port and user with the box ticked. The dialog opened after the loop relies on
// the remembered password being the last state.
TEST_F(DeviceLoginPage, ASuccessfulLoginIsRememberedWithThePasswordOnlyInItsStoredForm)
{
    // Port 0 lets the simulator take a free port, which is then read back from port(), so parallel
    // runs do not collide.
    kxnet_test::DevsimProcess devsim({"--port", "0", "--user", "admin", "--password", kPassword});
    ASSERT_GT(devsim.port(), 0);
    const QString port = QString::number(devsim.port());
    struct Case
    {
        bool remember;
        const char *row; // IP|Port|User|RemeberPwd|LastLogin
    } cases[] = {{false, "127.0.0.1|%1|admin|0|1"}, {true, "127.0.0.1|%1|admin|1|1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remember ? "remembered" : "not remembered");
        auto form = openDialog();
        DevicePage page(form.get());
        ASSERT_TRUE(page.complete());
        EXPECT_EQ(form->GetStackWidget()->currentIndex(), 1);
        QSignalSpy done(form.get(), &Widget_DialogBase::doneRequest);
        page.fill(QStringLiteral("127.0.0.1"), devsim.port(), QStringLiteral("admin"),
                  QString::fromLatin1(kPassword));
        page.remember->setChecked(c.remember);
        page.press();
        // Checked straight after the click, without an event loop in between, so the click handler
        // itself must switch the caption and lock the fields. Text 28 is the caption of a running
        // attempt, 973 that of an idle page.
        EXPECT_EQ(page.login->text(), LoadStringFromID(28));
        EXPECT_FALSE(page.port->isEnabled());
        // wait() only reports a signal that arrives during the call; the second condition accepts
        // one that was emitted before it.
        ASSERT_TRUE(done.wait(kWaitMs) || !done.isEmpty()) << page.tip->text().toStdString();
        EXPECT_EQ(done.first().at(0).toInt(), int(ResultAccepted));
        EXPECT_EQ(Model_ServiceLocator::kx_nLoginType, 1);
        EXPECT_TRUE(KXAppSettings::instance()->m_loginLastLoginType.boolValue());
        EXPECT_EQ(sql(QStringLiteral("SELECT IP, Port, User, RemeberPwd, LastLogin FROM TDevForCMSLogin")),
                  QString::fromLatin1(c.row).arg(port));
        const QString stored = sql(QStringLiteral("SELECT Password FROM TDevForCMSLogin"));
        if (c.remember)
            EXPECT_EQ(KXStoredSecret::open(stored), QString::fromLatin1(kPassword));
        else
            EXPECT_TRUE(stored.isEmpty());
        // Searches the whole database file and not just the Password column, so a plain copy in
        // another column or table would be found as well.
        EXPECT_FALSE(fileBytes().contains(QString::fromLatin1(kPassword)));
        // The slot is shared by all dialogs, so the device is logged out before the next case logs
        // in through it.
        if (DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin())
            slot->logout();
    }

    // The next dialog offers the entry, refilled with the remembered password; its close button forgets it.
    auto form = openDialog();
    DevicePage page(form.get());
    ASSERT_TRUE(page.complete());
    // Two logins to the same device leave one entry: the second one updated the first instead of
    // adding to it.
    ASSERT_EQ(page.address->getListWidgetCount(), 1);
    EXPECT_EQ(page.address->currentText(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.port->text(), port);
    EXPECT_EQ(page.password->text(), QString::fromLatin1(kPassword));
    EXPECT_EQ(page.password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(page.remember->isChecked());
    // The ID is read now because the entry no longer exists after the click, and the later lookup
    // needs it.
    const qint64 id = KXDevForCMSLogins::instance()->entries().first()->ID;
    // The answer is set up before the click, since the confirmation is asked and answered while
    // mouseClick() is still running. The flag then proves that the question really came up.
    const std::shared_ptr<bool> asked =
        onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->yesRequest(); });
    QTest::mouseClick(page.address->itemWidgetAt(0)->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(page.password->text().isEmpty());
    EXPECT_TRUE(page.port->text().isEmpty());
    EXPECT_EQ(KXDevForCMSLogins::instance()->getCurDev(id), nullptr);
    drainDatabase();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevForCMSLogin")), QStringLiteral("0"));
}

// Whatever ends the attempt, the page must return to the same state: idle caption, fields
// unlocked, no doneRequest and no device object in the slot. The row count at the end covers all
// four cases together.
TEST_F(DeviceLoginPage, FailedLoginsEndWithTheirTextAndRememberNothing)
{
    const ScaledTime scale(20); // the 60 s time-out becomes 3 s
    kxnet_test::DevsimProcess devsim({"--port", "0", "--user", "admin", "--password", kPassword});
    kxnet_test::DevsimProcess refusing(
        {"--port", "0", "--user", "admin", "--password", kPassword, "--refuse", "66"}); // too many users
    // The connection succeeds but nothing is ever answered, so an attempt against this peer can
    // end only by the time-out or by the operator.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ASSERT_GT(devsim.port(), 0);
    ASSERT_GT(refusing.port(), 0);
    struct Case
    {
        const char *why;
        int port;
        const char *password;
        bool cancel;
        int text;
    } cases[] = {
        {"wrong password", devsim.port(), "wrong", false, 305},
        {"refused login", refusing.port(), kPassword, false, 134},
        {"silent peer", silent.serverPort(), kPassword, false, 129},
        {"cancelled", silent.serverPort(), kPassword, true, 985},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto form = openDialog();
        DevicePage page(form.get());
        ASSERT_TRUE(page.complete());
        QSignalSpy done(form.get(), &Widget_DialogBase::doneRequest);
        page.fill(QStringLiteral("127.0.0.1"), c.port, QStringLiteral("admin"),
                  QString::fromLatin1(c.password));
        page.press();
        if (c.cancel) {
            // The second press cancels, because the same button starts and stops an attempt.
            // Waiting for the connection first makes sure that an attempt already under way is
            // cancelled.
            ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }, kWaitMs));
            page.press();
        }
        EXPECT_TRUE(waitUntil([&] { return page.tip->text() == LoadStringFromID(c.text); }, kWaitMs))
            << page.tip->text().toStdString();
        EXPECT_EQ(page.login->text(), LoadStringFromID(973));
        EXPECT_TRUE(page.address->isEnabled() && page.port->isEnabled() && page.password->isEnabled());
        EXPECT_TRUE(done.isEmpty());
        DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
        EXPECT_TRUE(slot && !slot->m_pDev) << "the attempt is logged out";
        // Connections left over from the time-out case would make hasPendingConnections() true at
        // once in the cancel case, and its press would then come too early.
        while (QTcpSocket *peer = silent.nextPendingConnection())
            delete peer;
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevForCMSLogin")), QStringLiteral("0"));
}

// Feeds the statuses straight into the form, so no device is needed and each one can be checked
// alone.
TEST_F(DeviceLoginPage, TheStatusTableNamesEveryEndingAndKeepsWaitingOnTheOthers)
{
    auto form = openDialog();
    DevicePage page(form.get());
    ASSERT_TRUE(page.complete());
    // The form has to be in device-login mode here; the last step sets 0 and shows that statuses
    // are then ignored.
    Model_ServiceLocator::kx_nLoginType = 1;
    struct Case
    {
        int status;
        int text; // 0: empty
        // Whether the status puts the idle caption back. Status 2 shows text 984 and leaves
        // caption 28, while status 3 shows text 294 and brings back 973.
        bool ends;
    } cases[] = {{2, 984, false}, {3, 294, true},   {4, 302, true},   {6, 300, true},
                 {7, 117, true},  {9, 299, true},   {10, 93, true},   {11, 126, true},
                 {12, 92, true},  {13, 172, false}, {14, 173, false}, {15, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Restores the running caption, because status 12 leaves 973 behind and status 13 after it
        // must be seen to keep 28. The tip is not reset: status 15 has to clear text 173, left by
        // status 14.
        page.login->setText(LoadStringFromID(28));
        form->recvDevConnectStatus(c.status, false, 0);
        EXPECT_EQ(page.tip->text(), c.text ? LoadStringFromID(c.text) : QString());
        EXPECT_EQ(page.login->text(), LoadStringFromID(c.ends ? 973 : 28));
    }
    // Reconnections, "connecting" and account-login mode change nothing.
    page.tip->setText(QStringLiteral("before"));
    // The second argument marks a reconnection. The same status 5 is sent again below without it,
    // but in account-login mode.
    form->recvDevConnectStatus(5, true, 0);
    form->recvDevConnectStatus(0, false, 0);
    Model_ServiceLocator::kx_nLoginType = 0;
    form->recvDevConnectStatus(5, false, 0);
    EXPECT_EQ(page.tip->text(), QStringLiteral("before"));
}

// The exchange service: a Python HTTPS server whose certificate is signed by the test's own CA, or by one
// the client does not know.
class ExchangeServer
{
public:
    ExchangeServer(const QString &mode, const QString &answer)
    {
        m_process.start(
            QStringLiteral("python3"),
            {QStringLiteral(KX_USERS_SUPPORT_DIR "/exchange_server.py"), m_dir.path(), mode, answer});
        waitUntil(
            [this] {
                m_out += QString::fromUtf8(m_process.readAllStandardOutput());
                // Also stops when the process has ended, so a missing interpreter fails quickly
                // instead of using up the whole wait.
                return m_out.contains(QStringLiteral("PORT ")) || m_process.state() == QProcess::NotRunning;
            },
            kWaitMs);
        // An output line "PORT 40123" gives 40123. Without such a line the text is empty and the
        // port becomes 0, which the test rejects.
        m_port = m_out.section(QStringLiteral("PORT "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    }
    ~ExchangeServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // The process hands out each piece of output only once, so it is collected in m_out and the
    // whole text so far is returned.
    QString requests()
    {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out;
    }

private:
    // Declared before the process and therefore destroyed after it, so the directory is removed
    // only when the server is gone.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_out;
    int m_port = 0;
};

TEST_F(DeviceLoginPage, AShortIdIsExchangedOnlyWithAServerThatProvesWhoItIs)
{
    // The spy on finished() needs the pointer type registered to record the signal's argument.
    qRegisterMetaType<QNetworkReply *>();
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, true);
    const QString shortId = QStringLiteral("ABCG23456789");
    struct Case
    {
        const char *mode;
        bool taken;
    } cases[] = {{"trusted", true}, {"rogue", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ExchangeServer server(QString::fromLatin1(c.mode), QStringLiteral("REALP2PID0123456789X"));
        ASSERT_GT(server.port(), 0);
        // Starts from the saved configuration in each round, so the CA added for the first server
        // is not carried over to the second.
        QSslConfiguration trusting = original;
        QList<QSslCertificate> cas = trusting.caCertificates();
        cas << QSslCertificate::fromPath(server.caFile());
        trusting.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(trusting);
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("Login/P2PExchangeServer"),
                                                   QStringLiteral("https://localhost:%1").arg(server.port()));

        auto form = openDialog();
        DevicePage page(form.get());
        ASSERT_TRUE(page.complete());
        page.fill(shortId, 6036, QStringLiteral("admin"), QStringLiteral("pw"));
        page.press();
        auto *net = form->findChild<QNetworkAccessManager *>();
        ASSERT_NE(net, nullptr);
        // Attached before the test goes back to the event loop, through which the reply arrives.
        QSignalSpy finished(net, &QNetworkAccessManager::finished);
        ASSERT_TRUE(finished.wait(kWaitMs) || !finished.isEmpty());
        DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
        ASSERT_NE(slot, nullptr);
        if (c.taken) {
            EXPECT_TRUE(server.requests().contains(QStringLiteral("GET /v1/exchange?uid=") + shortId));
            EXPECT_EQ(form->realP2PID(), QStringLiteral("REALP2PID0123456789X"));
            // Started at once by the answer: the slot holds a device object until a status ends the attempt.
            const QString tip = page.tip->text();
            // A quick status may already have removed the device object. The tip must then hold a
            // text, and one that does not begin with text 47.
            EXPECT_TRUE(slot->m_pDev || (!tip.isEmpty() && !tip.startsWith(LoadStringFromID(47))))
                << "the login goes on with the exchanged ID";
        } else {
            // The TLS handshake fails before any HTTP is sent, so the short ID never reaches the
            // unknown server.
            EXPECT_FALSE(server.requests().contains(QStringLiteral("GET ")));
            EXPECT_TRUE(form->realP2PID().isEmpty());
            EXPECT_EQ(slot->m_pDev, nullptr) << "nothing is started without an ID";
        }
        // Acts like a second press of the button. The tip must show the cancel text in both cases,
        // so the attempt is still open even after a failed exchange.
        form->loginResponse(); // abandons the attempt
        EXPECT_EQ(page.tip->text(), LoadStringFromID(985));
    }
    // The default configuration and the server setting are shared by the whole program, so both
    // are put back for the tests that follow.
    QSslConfiguration::setDefaultConfiguration(original);
    KXAppSettingItemBase::settings()->remove(QStringLiteral("Login/P2PExchangeServer"));
}

} // namespace
} // namespace kxtest
