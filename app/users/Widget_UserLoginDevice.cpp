// The login dialog's device page: one device logged in to directly, by address or P2P device ID.
#include <QAction>
#include <QCheckBox>
#include <QIntValidator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettingItem.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "KXComboBox.h"
#include "settings/KXDebugLine.h"
#include "KXDevForCMSLogin.h"
#include "settings/KXSharedSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "Widget_UserLogin.h"
#include "kxcommon/TimeScale.h"
#include "widget_ChangePwd.h"

namespace {

constexpr int kDotIntervalMs = 500;
// Covers the whole device login, including the wait for the exchange service.
constexpr int kLoginTimeOutMs = 60000;
constexpr int kExchangePort = 8443;

QIcon themed(const char *name)
{
    return QIcon(ResFun::GetPngResUrlByName(QString::fromLatin1(name), true));
}

// The UI text of a status that ends a login; 0 for none.
int failureText(int status)
{
    // Indexed by status: 3 gives text 294 and 12 gives 92. Statuses 0 to 2 are no failures and
    // hold 0, and anything outside the table also gives 0. recvDevConnectStatus handles 13 and 14
    // before it asks here.
    static const int texts[] = {0, 0, 0, 294, 302, 305, 300, 117, 134, 299, 93, 126, 92};
    return status >= 0 && status < int(sizeof texts / sizeof *texts) ? texts[status] : 0;
}

// The customer variant's own rule for the login type of a typed address or ID.
int pemraLoginType(const QString &address)
{
    if (address.contains(QLatin1Char('.')))
        return 0;
    if (address.size() == 20)
        return 2;
    if (address.size() == 12) {
        // Among IDs of 12 characters the fourth decides: ABCG followed by eight more gives 2, ABC1
        // followed by eight more gives 3. The comparison is by character code, so a small g also
        // gives 3.
        const QChar fourth = address.at(3);
        return fourth >= QLatin1Char('G') && fourth <= QLatin1Char('Z') ? 2 : 3;
    }
    return 5;
}

} // namespace

// Creates the page and both login timers but does not add the page to the stack; buildWidgets does
// that and must put it at index 1.
QWidget *Widget_UserLogin::buildDevicePage()
{
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("page_4"));
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->setContentsMargins(100, 0, 100, 20);
    auto *heading = new QLabel(LoadStringFromID(970), page);
    heading->setObjectName(QStringLiteral("LabLogin"));
    heading->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Normal));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    m_EdtDeviceIP = new KXComboBox(page);
    m_EdtDeviceIP->setObjectName(QStringLiteral("m_EdtDeviceIP"));
    m_EdtDeviceIP->setMinimumSize(280, 42);
    m_EdtDeviceIP->setEditable(true);
    m_EdtDeviceIP->setDuplicatesEnabled(true);
    m_EdtDeviceIP->lineEdit()->addAction(themed("login/Device"), QLineEdit::LeadingPosition);
    m_EdtDeviceIP->lineEdit()->setPlaceholderText(LoadStringFromID(65));
    column->addWidget(m_EdtDeviceIP);

    // The table holds the addresses of the member pointers, so one loop can create the three
    // fields and store each in its member. Its order is also the order on the page.
    const struct
    {
        QLineEdit **field;
        const char *name;
        const char *icon;
        int placeholder;
    } fields[] = {{&m_EdtDevicePort, "m_EdtDevicePort", "login/Port", 40},
                  {&m_EdtDeviceName, "m_EdtDeviceName", "login/User", 303},
                  {&m_EdtDevicePwd, "m_EdtDevicePwd", "login/Password", 177}};
    for (const auto &f : fields) {
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setMinimumSize(280, 42);
        edit->addAction(themed(f.icon), QLineEdit::LeadingPosition);
        edit->setPlaceholderText(LoadStringFromID(f.placeholder));
        column->addWidget(edit);
        *f.field = edit;
    }
    m_EdtDevicePort->setValidator(new QIntValidator(0, 65535, m_EdtDevicePort));
    m_EdtDevicePwd->setEchoMode(QLineEdit::Password);
    m_pDevicePwdAction = m_EdtDevicePwd->addAction(themed("login/Invisible"), QLineEdit::TrailingPosition);

    m_pChkRemeber = new QCheckBox(LoadStringFromID(971), page);
    m_pChkRemeber->setObjectName(QStringLiteral("m_pChkRemeber"));
    column->addWidget(m_pChkRemeber);
    m_pLabDevTips = new QLabel(page);
    m_pLabDevTips->setObjectName(QStringLiteral("LabelRedTip"));
    m_pLabDevTips->setWordWrap(true);
    column->addWidget(m_pLabDevTips);
    m_pBtnDeviceLogin = new QPushButton(LoadStringFromID(973), page);
    m_pBtnDeviceLogin->setObjectName(QStringLiteral("LoginBtn"));
    m_pBtnDeviceLogin->setMinimumSize(280, 36);
    column->addWidget(m_pBtnDeviceLogin);

    m_pDotTimer = new QTimer(this);
    m_pDotTimer->setInterval(int(kxcommon::scaledMs(kDotIntervalMs)));
    // Single shot, and more than a timeout: while it is active, loginResponse takes a device login
    // to be running and cancels instead of starting another. Each way a login ends therefore has
    // to stop it.
    m_pLoginTimer = new QTimer(this);
    m_pLoginTimer->setSingleShot(true);
    m_pLoginTimer->setInterval(int(kxcommon::scaledMs(kLoginTimeOutMs)));
    return page;
}

// Needs the timers from buildDevicePage and the m_pChangePwd page, so it can run only after
// buildWidgets.
void Widget_UserLogin::connectDevicePage()
{
    connect(m_pBtnDeviceLogin, &QPushButton::clicked, this, &Widget_UserLogin::loginResponse);
    connect(m_LBtnAcountLogin, &QPushButton::clicked, this, &Widget_UserLogin::OnLoginTypeChange);
    connect(m_LBtnDeviceLogin, &QPushButton::clicked, this, &Widget_UserLogin::OnLoginTypeChange);
    connect(m_pDevicePwdAction, &QAction::triggered, this, [this] {
        const bool masked = m_EdtDevicePwd->echoMode() == QLineEdit::Password;
        m_EdtDevicePwd->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        m_pDevicePwdAction->setIcon(themed(masked ? "login/Visible" : "login/Invisible"));
    });
    connect(m_EdtDeviceIP, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Widget_UserLogin::OnDevComboxIndexChange);
    connect(m_EdtDeviceIP, &KXComboBox::removeItemReq, this, &Widget_UserLogin::removeItemRspForDev);
    connect(m_pDotTimer, &QTimer::timeout, this, &Widget_UserLogin::OnTimeOut);
    // False tells OnLoginTimeOut that time ran out; loginResponse passes true when the user
    // cancels.
    connect(m_pLoginTimer, &QTimer::timeout, this, [this] { OnLoginTimeOut(false); });
    connect(m_pChangePwd, &widget_ChangePwd::changePwd, this, &Widget_UserLogin::recieveChangepwd);
}

// Fills the address list and selects the entry marked LastLogin, or the first if none is marked.
// Without a device list the page still works, with nothing remembered, so other methods test
// m_pDevLogins before use.
void Widget_UserLogin::initDevicePage()
{
    m_pDevLogins = KXDevForCMSLogins::instance();
    if (!m_pDevLogins)
        return;
    int candidate = 0;
    m_EdtDeviceIP->blockSignals(true);
    const QList<KXDevForCMSLogin *> &entries = m_pDevLogins->entries();
    for (int i = 0; i < entries.size(); ++i) {
        m_EdtDeviceIP->insertItem(entries.at(i)->IP, entries.at(i)->ID);
        // The ID kept here is what OnDevComboxIndexChange uses to find the entry again; the
        // visible address could occur twice with different ports.
        m_EdtDeviceIP->setItemData(i, entries.at(i)->ID, Qt::UserRole);
        if (entries.at(i)->LastLogin)
            candidate = i;
    }
    m_EdtDeviceIP->blockSignals(false);
    // The signal this sends carries -1, which OnDevComboxIndexChange ignores. It makes the next
    // selection a real change, so that the fields are filled even for index 0.
    m_EdtDeviceIP->setCurrentIndex(-1);
    if (!entries.isEmpty())
        m_EdtDeviceIP->setCurrentIndex(candidate);
}

void Widget_UserLogin::OnLoginTypeChange()
{
    m_stack->setCurrentIndex(sender() == m_LBtnDeviceLogin ? 1 : 0);
}

// Copies a remembered entry into the fields. An index of -1 or an ID without an entry leaves them
// as they are.
void Widget_UserLogin::OnDevComboxIndexChange(int index)
{
    KXDevForCMSLogin *dev =
        m_pDevLogins && index >= 0
            ? m_pDevLogins->getCurDev(m_EdtDeviceIP->itemData(index, Qt::UserRole).toLongLong())
            : nullptr;
    if (!dev)
        return;
    m_EdtDeviceIP->setEditText(dev->IP);
    m_EdtDevicePort->setText(QString::number(dev->Port));
    m_EdtDeviceName->setText(dev->User);
    m_pChkRemeber->setChecked(dev->RemeberPwd);
    if (dev->RemeberPwd)
        m_EdtDevicePwd->setText(dev->Password);
    else
        m_EdtDevicePwd->clear();
}

void Widget_UserLogin::removeItemRspForDev(qint64 id)
{
    m_EdtDevicePort->clear();
    m_EdtDeviceName->clear();
    m_EdtDevicePwd->clear();
    if (m_pDevLogins)
        m_pDevLogins->delDev(id);
}

// The login button is left out on purpose of the list below, since it has to stay usable to cancel
// a running login. The list names its type because the fields are of different classes.
void Widget_UserLogin::setDeviceFieldsEnabled(bool enabled)
{
    for (QWidget *field :
         std::initializer_list<QWidget *>{m_EdtDeviceIP, m_EdtDevicePort, m_EdtDeviceName, m_EdtDevicePwd})
        field->setEnabled(enabled);
}

// The signals are connected before login so that a status sent during the call is not missed.
// Slots serve several attempts, and the unique connections keep each status from arriving once per
// attempt. A null slot is skipped.
void Widget_UserLogin::startDevLogin(DeviceIteminfo *slot, const QString &id)
{
    if (!slot)
        return;
    slot->CreateConnection();
    connect(slot, &DeviceIteminfo::sendConnectStatus, this, &Widget_UserLogin::recvDevConnectStatus,
            Qt::UniqueConnection);
    connect(slot, &DeviceIteminfo::devLoginCancel, this, &Widget_UserLogin::OnDevLoginCancel,
            Qt::UniqueConnection);
    slot->login(true, id);
}

// Starts a device login with the typed data: the fields are locked, the slots are reset and
// filled, and then one or two slots are started. The statuses arrive in recvDevConnectStatus;
// OnLoginTimeOut ends an attempt that gets no final one.
void Widget_UserLogin::DeviceloginResponse()
{
    m_nDotCount = 0;
    // An ID from an earlier attempt must not be stored with this device by rememberDevLogin.
    m_strRealP2PID.clear();
    m_pLabDevTips->clear();
    const QString address = m_EdtDeviceIP->currentText();
    const QString user = m_EdtDeviceName->text();
    const QString password = m_EdtDevicePwd->text();
    const int port = m_EdtDevicePort->text().toInt();
    // A true answer from isNewDev is used here as meaning that this address and port are already
    // in the list. m_nDevRemembered then makes rememberDevLogin update the current entry instead
    // of adding one.
    m_nDevRemembered = m_pDevLogins && m_pDevLogins->isNewDev(address, port) ? 1 : 0;
    setDeviceFieldsEnabled(false);
    if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
        shared->setValue(KXAppSettings::instance()->m_loginLastLoginType.key(), true);
    // Must be set before a slot starts, because recvDevConnectStatus discards every status while
    // the type is 0.
    Model_ServiceLocator::kx_nLoginType = 1;
    Model_ServiceLocator::reSetDevLogin();
    Model_ServiceLocator::fillDevParam(address, port, user, password);

    if (!KXAppSettings::instance()->flag(KXAppSettings::customerPemra)) {
        // delDevLogin(true) is called on each road that does not start the second slot; the one
        // for a type 3 ID below leaves it out.
        Model_ServiceLocator::delDevLogin(true);
        startDevLogin(Model_ServiceLocator::getDevForDevLogin(), QString());
    } else {
        const int type = pemraLoginType(address);
        for (DeviceIteminfo *slot :
             {Model_ServiceLocator::getDevForDevLogin(), Model_ServiceLocator::getDevForDevLoginEx()})
            if (slot)
                slot->m_nLoginType = type;
        const KXDevForCMSLogin *known = m_nDevRemembered && m_pDevLogins ? m_pDevLogins->current() : nullptr;
        if (type == 0) {
            Model_ServiceLocator::delDevLogin(true);
            startDevLogin(Model_ServiceLocator::getDevForDevLogin(), QString());
        } else if (known && !known->newP2PID.isEmpty()) {
            // The entry already holds the ID from an earlier exchange, so the service is not asked
            // again and the login starts at once as type 2.
            m_strRealP2PID = known->newP2PID;
            Model_ServiceLocator::delDevLogin(true);
            if (DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin()) {
                slot->m_nLoginType = 2;
                startDevLogin(slot, m_strRealP2PID);
            }
        } else {
            // A short ID is tried as it stands on the second slot while the main one waits for the exchange.
            if (type == 3)
                startDevLogin(Model_ServiceLocator::getDevForDevLoginEx(), QString());
            else
                Model_ServiceLocator::delDevLogin(true);
            // An ID of 12 characters waits for the exchange, and onExchangeFinished starts the
            // main slot. Others start it directly: an ID of 20 characters is type 2 and goes out
            // as typed. If the exchange brings no ID, the main slot is not started and the login
            // timer limits the wait.
            if (address.size() == 12 && type != 5)
                getRealP2PID(address);
            else
                startDevLogin(Model_ServiceLocator::getDevForDevLogin(), QString());
        }
    }
    m_pDotTimer->start();
    m_pLoginTimer->start();
    // The caption also serves as state: onExchangeFinished takes text 973 to mean that no login is
    // running.
    m_pBtnDeviceLogin->setText(LoadStringFromID(28));
}

void Widget_UserLogin::getRealP2PID(const QString &id)
{
    // The service's base address is a setting; without a port the service's own is used. Certificate checks
    // stay on: a peer that cannot prove who it is gives no ID.
    static KXAppSettingItem base(QStringLiteral("Login/P2PExchangeServer"), QString());
    QUrl url(base.toString());
    // Without a complete https address no request is sent and the main slot stays unstarted.
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https")) {
        KXDebugLine() << "P2P exchange: no server set";
        return;
    }
    // A base address without a port gets 8443; one that names port 9000 keeps it. The path set
    // next replaces any path in the setting.
    url.setPort(url.port(kExchangePort));
    url.setPath(QStringLiteral("/v1/exchange"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("uid"), id);
    url.setQuery(query);
    // Created on first use and kept, so finished is connected once and each reply is handled a
    // single time.
    if (!m_pNetManager) {
        m_pNetManager = new QNetworkAccessManager(this);
        connect(m_pNetManager, &QNetworkAccessManager::finished, this, &Widget_UserLogin::onExchangeFinished);
    }
    m_pNetManager->get(QNetworkRequest(url));
}

void Widget_UserLogin::onExchangeFinished(QNetworkReply *reply)
{
    // Placed first so that every return below frees the reply. Deletion waits for the event loop,
    // so the reply can still be read here.
    reply->deleteLater();
    KXDebugLine() << "P2P exchange: HTTP"
                  << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << "error"
                  << reply->error();
    if (reply->error() != QNetworkReply::NoError)
        return;
    QJsonParseError error{};
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError || !answer.isObject())
        return;
    // A missing id, or one that is not a string, becomes an empty text and stops the login just
    // below.
    m_strRealP2PID = answer.object().value(QStringLiteral("id")).toString();
    DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
    // The caption is back to 973 when the attempt was cancelled, timed out or failed while the
    // request was on its way; the late answer then starts nothing.
    if (!slot || m_strRealP2PID.isEmpty() || m_pBtnDeviceLogin->text() == LoadStringFromID(973))
        return;
    slot->m_nLoginType = 2;
    startDevLogin(slot, m_strRealP2PID);
}

void Widget_UserLogin::OnTimeOut()
{
    ++m_nDotCount;
    // The dots grow by two per tick and start over at every fifth: tick 1 shows two, tick 4 shows
    // eight, tick 5 none.
    m_pLabDevTips->setText(LoadStringFromID(47) + QStringLiteral("..").repeated(m_nDotCount % 5));
}

// Ends a running attempt on both slots and makes the page ready for a new one. Stopping
// m_pLoginTimer is what lets the next press of the button start a login instead of cancelling.
void Widget_UserLogin::OnLoginTimeOut(bool bCancel)
{
    m_pBtnDeviceLogin->setText(LoadStringFromID(973));
    m_pLoginTimer->stop();
    m_pDotTimer->stop();
    for (DeviceIteminfo *slot :
         {Model_ServiceLocator::getDevForDevLogin(), Model_ServiceLocator::getDevForDevLoginEx()})
        if (slot && slot->m_pDev)
            slot->logout();
    setDeviceFieldsEnabled(true);
    m_pLabDevTips->setText(LoadStringFromID(bCancel ? 985 : 129));
}

// Takes the statuses of both slots. Status 1 finishes the dialog, 2, 13 and 14 only change the tip
// while the timers go on, and any other status ends the attempt.
void Widget_UserLogin::recvDevConnectStatus(int status, bool secondLogin, int Logintype)
{
    if (status == 0 || secondLogin || Model_ServiceLocator::kx_nLoginType == 0)
        return;
    setDeviceFieldsEnabled(true);
    switch (status) {
    case 1:
        // The timeout has to be stopped first, or it could log out the device that has just been
        // logged in to.
        m_pLoginTimer->stop();
        m_pDotTimer->stop();
        m_pLabDevTips->setText(LoadStringFromID(983));
        // Done before doneRequest, because it reads the address, user and password from the fields
        // of this dialog.
        rememberDevLogin(Logintype);
        emit doneRequest(ResultAccepted, nullptr);
        return;
    case 2:
        m_pLabDevTips->setText(LoadStringFromID(984));
        return;
    case 13:
        m_pLabDevTips->setText(LoadStringFromID(172));
        return;
    case 14:
        m_pLabDevTips->setText(LoadStringFromID(173));
        return;
    default:
        break;
    }
    m_pLoginTimer->stop();
    m_pDotTimer->stop();
    if (DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin())
        slot->logout();
    m_pBtnDeviceLogin->setText(LoadStringFromID(973));
    // A status without a text of its own, such as 20, gives 0 and leaves the tip empty.
    const int text = failureText(status);
    m_pLabDevTips->setText(text ? LoadStringFromID(text) : QString());
}

// Stores the successful login as the one to offer next time, either by updating the current entry
// or by adding a new one.
void Widget_UserLogin::rememberDevLogin(int loginType)
{
    if (!m_pDevLogins)
        return;
    if (m_nDevRemembered) {
        KXDevForCMSLogin *dev = m_pDevLogins->current();
        if (!dev)
            return;
        dev->User = m_EdtDeviceName->text();
        dev->Password = m_EdtDevicePwd->text();
        dev->RemeberPwd = m_pChkRemeber->isChecked();
        // The mark is set only after the old one was cleared, so that a single entry carries it;
        // of several, initDevicePage would pick the last.
        if (m_pDevLogins->clearLastLogin()) {
            dev->LastLogin = true;
            m_pDevLogins->modDev(dev);
        }
        return;
    }
    auto dev = std::make_unique<KXDevForCMSLogin>();
    dev->IP = m_EdtDeviceIP->currentText();
    dev->Port = m_EdtDevicePort->text().toInt();
    dev->User = m_EdtDeviceName->text();
    dev->Password = m_EdtDevicePwd->text();
    dev->RemeberPwd = m_pChkRemeber->isChecked();
    // Only a type 2 login stores the ID, which lets the next login to this device skip the
    // exchange.
    if (loginType == 2)
        dev->newP2PID = m_strRealP2PID;
    // As in DeviceloginResponse, true is taken to mean that the pair is already listed, so nothing
    // is added and the new entry is freed.
    if (m_pDevLogins->isNewDev(dev->IP, dev->Port))
        return;
    // The plain pointer is kept because dev is empty after the release, while the entry still
    // needs its mark. If addDev refuses, dev still owns the entry and frees it.
    KXDevForCMSLogin *stored = dev.get();
    if (!m_pDevLogins->addDev(stored))
        return;
    dev.release(); // the list holds it now
    if (m_pDevLogins->clearLastLogin()) {
        stored->LastLogin = true;
        m_pDevLogins->modDev(stored);
    }
}
