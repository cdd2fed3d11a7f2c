/*
 * Runs one configured device from login to logout. login makes the device object, which reports
 * back through events; customEvent sorts these into connection status, device information, alarms,
 * face messages and upgrade answers. A successful status reads channel counts and rights, starts
 * the queries and publishes the channel states, while other statuses publish the loss. Nearly
 * every step splits by login mode: in account mode channels live in the group tree, with device
 * login in m_lstChannels. m_pDev, m_bOnline and m_nLinkState are shared by all these paths, and
 * logout resets them together.
 */
#include "DeviceIteminfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QMetaType>
#include <QTimer>

#include <iterator>

#include "widgets/CXmlLanguage.h"
#include "settings/KXDebugLog.h"
#include "DevMsgDistributor.h"
#include "EagerAlarm.h"
#include "alarms/KXAlarms.h"
#include "settings/KXAppSettings.h"
#include "KXDevParamWrap.h"
#include "KXDeviceList.h"
#include "KXDeviceUpdateDialog.h"
#include "KXEquipmentTable.h"
#include "settings/KXEventTypes.h"
#include "face/KXFace.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "settings/QAlaramEvent.h"
#include "settings/QDevDataEvent.h"
#include "widgets/WaitingDialog.h"
#include "devBase.h"
#include "kxChannelData.h"
#include "kxDevWrap.h"
#include "kxTreeModel.h"
#include "kxcommon/TimeScale.h"

namespace {

constexpr int kStatusSuccess = 1;
constexpr int kStatusRelay = 14;
constexpr int kQuerySubCommand = 0;
constexpr int kStatusCommand = 0; // goes out as 890
constexpr int kWholeStatusSub = 610;
constexpr int kRemoteChannelsSub = 611;
constexpr int kSystemInfoMessage = 502;
constexpr int kUpgradeConfirmCommand = 320;
constexpr int kUpgradeCancelCommand = 361;
constexpr int kFlagEmptyDefaultA = 79;
constexpr int kFlagEmptyDefaultB = 81;

// Connection status texts as the device layer reports them, compared exactly.
struct StatusCode
{
    const char *text;
    int code;
};
// onConnectionFailed looks its codes up here. The numbers are also what isNeedCloseAutoLogin,
// kLostTexts and the receivers of the status signals compare with, so a change here has to be made
// there too.
constexpr StatusCode kStatusCodes[] = {
    {"success", 1},
    {"close", 2},
    {"unknown error", 3},
    {"user logined", 4},
    {"user or password error", 5},
    {"user no right", 6},
    {"ip filter", 7},
    {"max user", 8},
    {"user disabled", 9},
    {"force change password", 10},
    {"force close brower", 11},
    {"forbidden ip", 12},
    {"p2p mode", 13},
    {"relay mode", 14},
    {"connecting", 0},
};

// Texts of the device-login pop-up after a lost connection, by status code.
struct LostText
{
    int code;
    int textId;
};
// A status code without a row here, such as 3 or 7, brings up no pop-up.
constexpr LostText kLostTexts[] = {{2, 500}, {5, 495}, {6, 496}, {8, 497}, {9, 498}, {12, 499}};

// Detail text of a disk state report, by "HddStatus".
constexpr int kHddTexts[] = {102, 78, 103, 78, 98, 26};
constexpr int kHddOtherText = 78;
constexpr int kHddKindText = 71;
constexpr int kConflictKindText = 567;
constexpr int kConflictInfoText = 176;
constexpr int kUpgradeSameText = 569;
constexpr int kUpgradeOldText = 571;
constexpr int kUpgradeNewText = 572;
constexpr int kFtpNothingText = 549;
constexpr int kFtpOfferText = 574;
constexpr int kAnalogNameText = 1161;
constexpr int kDigitalNameText = 1162;

// The kind words a login request carries: the P2P kind by login type and the OEM kind. An empty word
// belongs to a customer variant whose service is not chosen yet.
struct KindWords
{
    const char *p2p[9];
    const char *oem[7];
};
constexpr KindWords kKindWords = {{"ip", "id", "tutk", "", "jw", "", "", "", ""},
                                  {"default", "", "", "", "", "", ""}};

template <size_t N> QStringList wordList(const char *const (&words)[N])
{
    QStringList list;
    for (const char *word : words)
        list.append(QLatin1String(word));
    return list;
}

bool accountMode()
{
    return KXAppSettings::loginType() == 0;
}

bool featureFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

kxTreeModel *groupModel()
{
    // The source is asked at each use, so a tree registered later is found; callers must be ready
    // for null.
    const auto &source = KXItemSources::get().groupModel;
    return source ? source() : nullptr;
}

KXDeviceList *deviceList()
{
    const auto &source = KXItemSources::get().deviceList;
    return source ? source() : nullptr;
}

void addEagerAlarm(const EagerAlarm &alarm)
{
    if (KXAlarms *alarms = KXAlarms::instance())
        alarms->inSertAlarmList(alarm);
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString textOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// An address as dotted numbers: the device list's order.
QList<int> addressParts(const QString &address)
{
    QList<int> parts;
    for (const QString &part : address.split(QLatin1Char('.')))
        parts.append(part.toInt());
    while (parts.size() < 4)
        parts.append(0);
    return parts;
}

// -1, 0 or 1 as a's key compares with b's by the column the device list sorts on.
int compareEntries(const DeviceIteminfo *a, const DeviceIteminfo *b)
{
    auto cmp = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (DeviceIteminfo::Sortline) {
    case 3: {
        const QList<int> x = addressParts(a->m_strAddress), y = addressParts(b->m_strAddress);
        for (int i = 0; i < 4; ++i)
            if (const int c = cmp(x[i], y[i]))
                return c;
        return 0;
    }
    case 4:
        return cmp(a->m_strEquipmentType, b->m_strEquipmentType);
    case 5:
        return cmp(a->m_strAgreementType, b->m_strAgreementType);
    case 6:
        // False compares as 0, so offline entries come before online ones in ascending order, and
        // the name decides within each group.
        if (const int c = cmp(int(a->m_bOnline), int(b->m_bOnline)))
            return c;
        return cmp(a->m_strName, b->m_strName);
    default:
        return cmp(a->m_strName, b->m_strName);
    }
}

} // namespace

int DeviceIteminfo::Sortline = 2;
bool DeviceIteminfo::b_supportFaceAlarm = false;

const QStringList &DeviceIteminfo::p2pWords()
{
    static const QStringList words = wordList(kKindWords.p2p);
    return words;
}

const QStringList &DeviceIteminfo::oemWords()
{
    static const QStringList words = wordList(kKindWords.oem);
    return words;
}

DeviceIteminfo::DeviceIteminfo(bool createConnections, QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QJsonObject>("QJsonObject");
    qRegisterMetaType<QDevDataEvent *>("QDevDataEvent*");
    m_upgrade.m_pItem = this;
    m_upgrade.m_nFactoryType = m_nFactoryType;
    if (createConnections)
        CreateConnection();
}

DeviceIteminfo::~DeviceIteminfo()
{
    // Only a running worker can hold this entry; asking for one would start it (and its thread) here.
    if (kxDevWrap::isRunning()) {
        if (kxDevWrap *worker = kxDevWrap::getDevWrap())
            worker->RemoveWebRemoteMap(this);
    }
    m_upgrade.closeSession();
    stopWaitForDialg(); // its time-out dies with the entry
    // An owner that did not log out still must not leave a device object posting to a deleted entry.
    devBase::destroyDev(&m_pDev);
}

void DeviceIteminfo::CreateConnection()
{
    // A second call would make a second wrapper and connect everything twice, so each report would
    // be handled two times.
    if (m_bCreateConnections)
        return;
    m_bCreateConnections = true;
    m_pParamWrap = new KXDevParamWrap(this);
    KXDevParamWrap *wrap = m_pParamWrap;
    // With device login the entry updates its own items; in account mode the tree does it. A call
    // that concerns the flags alone leaves the real-device tree untouched.
    connect(wrap, &KXDevParamWrap::updateChState, this, [this](int ch, int flagsOnly) {
        if (!accountMode()) {
            updateChannelsStates(ch, flagsOnly, true);
        } else if (kxTreeModel *trees = groupModel()) {
            trees->updateChStates(this, ch, true, flagsOnly);
            if (flagsOnly == 0)
                trees->updateChStatesForRealDev(this, ch, true);
        }
    });
    connect(wrap, &KXDevParamWrap::updateHddStatus, this, &DeviceIteminfo::addHddAlarm);
    DevMsgDistributor::connectEntry(this);
    connect(wrap, &KXDevParamWrap::httpUgradeInfo, this,
            [this](const QJsonObject &info) { recvUpgradeInfo(info); });
    connect(wrap, &KXDevParamWrap::updateUpgradeStatus, this, &DeviceIteminfo::updateProcessBar);
    connect(wrap, &KXDevParamWrap::queryDevStatus, this, &DeviceIteminfo::queryDevStatusReq);
    connect(wrap, &KXDevParamWrap::updateFloodLight, this, &DeviceIteminfo::updateFloodLightBtnStatus);
    if (accountMode())
        connect(this, &DeviceIteminfo::FtpUpgradeData, this, &DeviceIteminfo::recvFtpUpgradeInfo);
    if (Model_MsgHelper *messages = KXKitServices::getMsgHelper())
        connect(this, &DeviceIteminfo::supportFaceAlarm, messages, &Model_MsgHelper::supportFaceAlarmResp);
}

void DeviceIteminfo::login(bool queryInfo, const QString &id)
{
    // An existing device object counts as a connection, even while the attempt is still under way
    // or after it has failed. A new attempt with other data therefore needs logout first.
    if (m_bOnline || m_bVirtual || m_pDev)
        return;
    m_bQueryInfo = queryInfo;
    m_pDev = devBase::createDev(m_nFactoryType);
    // The entry is the receiver, so the status of this attempt arrives later in customEvent;
    // startConnect returning 0 means started, not logged in.
    _Connect_Params_ params;
    params.receiver = this;
    params.user = this;
    params.login = QString::fromUtf8(QJsonDocument(loginRequest(id)).toJson(QJsonDocument::Compact));
    if (m_pDev->startConnect(params) != 0)
        KXDebugLog::write("login of device %llu not started", static_cast<unsigned long long>(m_nDevID));
}

QJsonObject DeviceIteminfo::loginRequest(const QString &id) const
{
    // Login type 0 connects by address. Other types use the id passed in, or the stored P2P ID
    // when that is empty.
    const bool byAddress = m_nLoginType == 0;
    const QStringList &words = p2pWords();
    // A login type outside the word list falls back to the first word; type 2, for example, gives
    // "tutk", and type 9 gives "ip".
    const QString p2pType =
        m_nLoginType >= 0 && m_nLoginType < words.size() ? words.at(m_nLoginType) : words.first();
    return QJsonObject{
        {QStringLiteral("oem type"), oemWords().first()},
        {QStringLiteral("user"), m_strUser},
        {QStringLiteral("password"), m_strPassword},
        {QStringLiteral("ip or id"), byAddress ? m_strAddress : (id.isEmpty() ? m_strP2PID : id)},
        {QStringLiteral("media port"), int(m_nPort)},
        {QStringLiteral("p2p type"), p2pType},
        {QStringLiteral("ddns id server addr"), m_strDdnsAddr},
    };
}

// Ends the connection in a fixed order. The sessions are stopped while the device object still
// exists, since stopping them goes through it, and DevLogout is sent before that object is
// destroyed, loggedOut after. A virtual entry stops after DevLogout and publishes no channel
// states. The states come last because getChState reads m_bOnline, which has to be false by then.
void DeviceIteminfo::logout()
{
    m_nRelayMode = 0;
    m_upgrade.closeSession();
    if (m_pDev) {
        if (m_pFaceAlarmSession)
            m_pDev->stopHumanFaceAlarmReport(m_pFaceAlarmSession);
        if (m_pFaceParamSession)
            m_pDev->stopHumanFaceParam(m_pFaceParamSession);
        if (m_pTalkSession)
            m_pDev->stopTalk(m_pTalkSession);
    }
    // Cleared even when there was no device object, so that the next login opens new sessions;
    // onLoggedIn and queryDevInfo open one only where the pointer is null.
    m_pFaceAlarmSession = nullptr;
    m_pFaceParamSession = nullptr;
    m_jsonFaceLink = QJsonObject();
    m_pTalkSession = nullptr;
    m_nLinkState = 1;
    emit DevLogout(m_nDevID, -1);
    if (m_bVirtual)
        return;
    devBase::destroyDev(&m_pDev);
    // No status of the old connection arrives any more: the mark would keep the next login from running.
    m_bOnline = false;
    emit loggedOut();
    KXDebugLog::write("logout dev: %s ID: %llu", qPrintable(m_strName), static_cast<unsigned long long>(m_nDevID));
    if (!accountMode()) {
        updateChannelsStates(-1, 0, true);
    } else if (kxTreeModel *trees = groupModel()) {
        trees->updateChStates(this, -1, false, 0);
        trees->updateChStatesForRealDev(this, -1, false);
        trees->updateGrpIconStatusForDev(this);
        trees->updateGrpIconStatusForRealDev(this);
    }
}

bool DeviceIteminfo::IsDefaultPwd() const
{
    // Whether a password counts as a default one depends on the feature flags: the fixed password
    // needs the customer flag, and an empty one needs either of two others. Without these flags no
    // password is treated as default.
    if (m_strPassword == QLatin1String(kPemraDefaultPassword) && featureFlag(KXAppSettings::customerPemra))
        return true;
    if (m_strPassword.isEmpty())
        return featureFlag(kFlagEmptyDefaultA) || featureFlag(kFlagEmptyDefaultB);
    return false;
}

bool DeviceIteminfo::isNeedCloseAutoLogin() const
{
    // In account mode onConnectionFailed logs the entry out on these codes, among them a wrong
    // password (5) and a disabled user (9). Codes such as 2, a closed connection, keep the device
    // object.
    switch (m_nConnectStatus) {
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
    case 12:
        return true;
    default:
        return false;
    }
}

void DeviceIteminfo::resetP2PNet()
{
    if (m_pDev)
        m_pDev->resetConnect();
}

void DeviceIteminfo::delChannel(quint64 chNo, bool &inOut)
{
    if (!m_pDev)
        return;
    // Sent before the device object drops the channel, so that receivers can still let go of it
    // first. Unlike the DevLogout of logout, which carries -1, this one names a single channel.
    if (inOut)
        emit DevLogout(m_nDevID, int(chNo));
    m_pDev->delChannel(inOut);
}

bool DeviceIteminfo::sendFaceParam(const char *data, int length)
{
    if (!m_pDev || !m_pFaceParamSession)
        return false;
    return m_pDev->sendHumanFaceParam(m_pFaceParamSession, data, length) == 0;
}

DevRemoteRights DeviceIteminfo::getDevRemoteRights() const
{
    return DevRemoteRights::fromLoginAnswer(m_jsonLoginRsp);
}

bool DeviceIteminfo::AscendingtoData(const DeviceIteminfo *a, const DeviceIteminfo *b)
{
    // Strictly less, so entries with equal keys come before each other in neither direction;
    // std::sort requires this of its comparison.
    return compareEntries(a, b) < 0;
}

bool DeviceIteminfo::DescendingtoData(const DeviceIteminfo *a, const DeviceIteminfo *b)
{
    return compareEntries(a, b) > 0;
}

QString DeviceIteminfo::defaultChannelName(int ch) const
{
    // Both series count from 1. With four analog channels, channel 3 gets the analog text with 4
    // and channel 4 the digital text with 1.
    if (ch < m_nAnalogChNum)
        return LoadStringFromID(kAnalogNameText) + QString::number(ch + 1);
    return LoadStringFromID(kDigitalNameText) + QString::number(ch - m_nAnalogChNum + 1);
}

// ---- events ---------------------------------------------------------------------------------------

void DeviceIteminfo::customEvent(QEvent *event)
{
    if (!m_pDev)
        return; // a late event of a connection that is gone
    switch (int(event->type())) {
    case KXEvDevConnectStatus:
        onConnectStatus(QString::fromUtf8(static_cast<QDevDataEvent *>(event)->m_pData));
        break;
    case KXEvBinaryAlarm: {
        auto *report = static_cast<QAlaramEvent *>(event);
        if (m_pParamWrap)
            m_pParamWrap->inputStrcut(report->m_nAlarmType, report->m_pData, report->m_nLen);
        emit AlarmRptSgl(quint16(report->m_nAlarmType), report->m_pData, unsigned(report->m_nLen));
        break;
    }
    case KXEvParamQuery: {
        const auto *answer = static_cast<QDevDataEvent *>(event);
        // Missing data becomes an empty array, whatever length the event states; onDeviceInfo then
        // finds no object and changes nothing.
        onDeviceInfo(QByteArray(answer->m_pData, answer->m_pData ? answer->m_nLen : 0));
        break;
    }
    case KXEvFaceAlarm:
        onFaceAlarm(static_cast<QDevDataEvent *>(event));
        break;
    case KXEvFaceOperation:
        onFaceMessage(static_cast<QDevDataEvent *>(event));
        break;
    case KXEvRemoteTest: {
        const auto *answer = static_cast<QDevDataEvent *>(event);
        // Any answer of this kind ends the wait, also one that brings no upgrade data; otherwise
        // the dialog would stay open until its time limit.
        stopWaitForDialg();
        if (answer->m_nParam1 == kxUpgrade::kFtpInfoTest)
            emit FtpUpgradeData(m_upgrade.createData(QString::fromUtf8(answer->m_pData)));
        break;
    }
    case KXEvJsonAlarm: {
        const auto *alarm = static_cast<QDevDataEvent *>(event);
        if (!m_pParamWrap)
            break;
        // Channel states go to the wrapper by a call of their own; other keys are handled there as
        // alarms, told apart by the key.
        if (alarm->m_strKey == QLatin1String("KXSDKChannelStatus"))
            m_pParamWrap->setChStatus(alarm->m_pData);
        else
            m_pParamWrap->devAlaramProcess(alarm->m_strKey, alarm->m_pData);
        break;
    }
    default:
        QObject::customEvent(event);
    }
}

void DeviceIteminfo::onConnectStatus(const QString &text)
{
    // The value of {"status": "..."}: the fourth part between double quotes.
    const QString status = text.section(QLatin1Char('"'), 3, 3);
    // Statuses that settle the attempt end the rival login, and refusals such as a wrong password
    // do so as well. The three excluded ones leave both entries running.
    if (featureFlag(KXAppSettings::customerPemra) && status != QLatin1String("connecting") &&
        status != QLatin1String("close") && status != QLatin1String("unknown error"))
        discardOtherDevLogin();
    if (status == QLatin1String("success"))
        onLoggedIn();
    else
        onConnectionFailed(status);
}

void DeviceIteminfo::discardOtherDevLogin()
{
    const std::function<void(bool)> discard = KXItemSources::get().delDevLogin;
    if (!discard)
        return;
    // The login dialog runs both entries at once; the one to discard may be this very entry, whose event is
    // being handled, so the discarding waits until the handler has returned.
    const bool second = m_nLoginType != 3;
    // The call captures copies and not this entry, so it remains valid even if the entry is
    // deleted before the event loop gets to it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [discard, second] { discard(second); }, Qt::QueuedConnection);
}

void DeviceIteminfo::onLoggedIn()
{
    // The login answer is stored first because the rest builds on it: the wrapper's start, the
    // administrator test below, and later getChState and getDevRemoteRights.
    m_pDev->getDevRsp(m_jsonLoginRsp);
    int total = 0;
    int analog = 0;
    const bool countsKnown = m_pDev->getchNums(total, analog);
    m_nDevType = m_pDev->getDevType();
    if (m_pParamWrap)
        m_pParamWrap->init(m_nDevType, m_jsonLoginRsp, m_nFactoryType);
    // An administrator with a default password is stopped here with device login. This happens
    // before channels, states and queries are touched; receivers of devLoginCancel get the device
    // object and decide what follows.
    if (!accountMode() && m_jsonLoginRsp.value(QStringLiteral("ISAdmin")).toInt() != 0 && IsDefaultPwd()) {
        m_bOnline = false;
        emit devLoginCancel(m_pDev);
        return;
    }
    bool changed = false;
    if (countsKnown && total > 0) {
        const int oldAnalog = m_nAnalogChNum;
        // Without an earlier known count there is nothing to compare with, so the first login
        // renames no channels.
        const bool analogChanged = m_bAnalogKnown && analog != oldAnalog;
        // The new count has to be in place before updateGroupChannels, whose default names for
        // added channels depend on it. Renaming comes first as well, so it meets only channels
        // that existed before.
        m_nAnalogChNum = analog;
        m_bAnalogKnown = true;
        if (analogChanged && accountMode())
            renameDefaultChannels(oldAnalog);
        if (total != m_nChannelNum) {
            updateGroupChannels(total);
            changed = true;
        }
    }
    m_nConnectStatus = kStatusSuccess;
    emit updateChannelNumAndDevType(this, changed);
    m_bOnline = true;
    m_bLoggedInBefore = true;
    m_bOfflinePublished = false;
    // Link state and m_bOnline are set before the states are published: getChState reads the one,
    // and updateChannelsStates opens the previews only while the other is 0.
    m_nLinkState = 0;
    m_bLimitMainStream = m_pParamWrap && m_pParamWrap->isLimitPreviewMainStream(m_nMainStreamLimit);
    queryDevInfo();
    if (!accountMode()) {
        updateChannelsStates(-1, 0, true);
    } else {
        if (m_pParamWrap && m_pParamWrap->isSupportFaceAlarm()) {
            // A status can report success again on a connection that was not logged out; the
            // session already open is then kept.
            if (!m_pFaceAlarmSession)
                m_pFaceAlarmSession = m_pDev->startHumanFaceAlarmReport(this);
            b_supportFaceAlarm = true;
            emit supportFaceAlarm();
        }
        kxTreeModel *trees = groupModel();
        if (trees)
            trees->updateChStates(this, -1, true, 0);
        if (KXDeviceList *devices = deviceList())
            devices->sendDevConnectStatus(m_nDevID);
        // The previews are opened last, when channel states and group icons already show the
        // device online.
        if (trees) {
            trees->updateGrpIconStatusForDev(this);
            trees->updateGrpIconStatusForRealDev(this);
            trees->openPreviewForChLogin(this);
        }
    }
    m_strLastLogin = now();
    emit sendConnectStatus(kStatusSuccess, false, m_nLoginType);
    emit webConnectstatus(kStatusSuccess);
}

// Handles each status other than success, so "connecting" and "relay mode" pass through here too
// and count as not online. In account mode the codes of isNeedCloseAutoLogin lead to a full
// logout; after the others the device object stays.
void DeviceIteminfo::onConnectionFailed(const QString &text)
{
    for (const StatusCode &s : kStatusCodes)
        if (text == QLatin1String(s.text))
            m_nConnectStatus = s.code;
    if (m_nConnectStatus == kStatusRelay)
        m_nRelayMode = 1;
    m_nLinkState = 2;
    // Kept in a local variable because logout sends signals, and the code reported below should be
    // the one this event brought.
    const int code = m_nConnectStatus;
    if (accountMode() && isNeedCloseAutoLogin())
        logout();
    publishOffline();
    m_bOnline = false;
    // Later failures in a row find this mark and publish nothing more to trees and lists; the next
    // successful login clears it. The status signals are still sent each time.
    m_bOfflinePublished = true;
    emit sendConnectStatus(code, m_bLoggedInBefore, m_nLoginType);
    emit webConnectstatus(code);
    Model_MsgHelper *messages = KXKitServices::getMsgHelper();
    // The pop-up tells of a lost connection, so it needs an earlier successful login; a first
    // attempt that fails is reported by the signals alone.
    if (accountMode() || !m_bLoggedInBefore || !messages)
        return;
    for (const LostText &lost : kLostTexts)
        if (lost.code == code)
            messages->setMsg(LoadStringFromID(lost.textId), 0, false);
}

void DeviceIteminfo::publishOffline()
{
    if (m_bOfflinePublished)
        return;
    if (!accountMode()) {
        updateChannelsStates(-1, 0, true);
        return;
    }
    kxTreeModel *trees = groupModel();
    if (trees) {
        trees->updateChStates(this, -1, false, 0);
        trees->updateChStatesForRealDev(this, -1, false);
    }
    if (KXDeviceList *devices = deviceList())
        devices->sendDevConnectStatus(m_nDevID);
    if (trees) {
        trees->updateGrpIconStatusForRealDev(this);
        trees->updateGrpIconStatusForDev(this);
    }
}

void DeviceIteminfo::renameDefaultChannels(int oldAnalogCount)
{
    kxTreeModel *trees = groupModel();
    if (!trees)
        return;
    QList<kxChannelData *> channels;
    trees->getChsForDev(m_nDevID, channels, -1);
    const int newAnalogCount = m_nAnalogChNum;
    for (kxChannelData *channel : qAsConst(channels)) {
        const int ch = int(channel->m_nChannelNo);
        // Only a name the operator left as it was made follows the new count.
        m_nAnalogChNum = oldAnalogCount;
        const QString oldDefault = groupChannelName(ch);
        m_nAnalogChNum = newAnalogCount;
        const QString oldName = channel->itemName();
        if (oldName != oldDefault)
            continue;
        channel->setTreeItemName(groupChannelName(ch));
        // When modChannel reports failure the old name is put back, so the item does not show a
        // name that was not accepted.
        if (trees->modChannel(channel))
            trees->updateItemIcon(channel);
        else
            channel->setTreeItemName(oldName);
    }
}

void DeviceIteminfo::onDeviceInfo(const QByteArray &text)
{
    const QJsonObject info = QJsonDocument::fromJson(text).object();
    // Text that is no JSON object gives an empty one too, and the equipment type known so far is
    // kept.
    if (info.isEmpty())
        return;
    m_strEquipmentType = textOf(info, "DeviceType");
    bool changed = false;
    const QString p2pId = textOf(info, "P2pUID");
    if (!p2pId.isEmpty() && p2pId != m_strP2PID) {
        // In account mode another configured device may already hold this ID, so isConflict
        // decides whether it is taken. With device login it is taken directly.
        if (accountMode()) {
            isConflict(p2pId, changed);
        } else {
            m_bHasP2PID = true;
            m_strP2PID = p2pId;
            changed = true;
        }
    }
    // An ID known from before still counts when the answer carries none.
    if (!m_strP2PID.isEmpty())
        m_bHasP2PID = true;
    emit updateChannelNumAndDevType(this, changed);
}

// Passes a message to the first receiver that fits, so the order of the tests matters: upgrade
// information, then "VMS" messages, link status, pictures, and last the web page through
// faceWebParam. A "VMS" message that also has a status therefore goes to the face service and
// leaves the stored link status alone.
void DeviceIteminfo::onFaceMessage(QDevDataEvent *event)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(event->m_pData, event->m_pData ? event->m_nLen : 0), &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject root = document.object();
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    const QJsonValue msgType = root.value(QStringLiteral("msgType"));
    const bool hasType = !msgType.isUndefined() && !msgType.isNull();
    if (msgType.toString() == QLatin1String("getFtpUpgradeInfo")) {
        stopWaitForDialg();
        emit FtpUpgradeData(root);
        return;
    }
    const QString msgId = data.value(QStringLiteral("MsgId")).toString();
    KXFace *face = KXFace::instance(); // absent: face and picture messages end here
    if (hasType && msgId.contains(QLatin1String("VMS"))) {
        if (face)
            face->faceOperateEvent(event);
        return;
    }
    const QJsonValue status = root.value(QStringLiteral("status"));
    if (!status.isUndefined() && !status.isNull()) {
        if (face && status.toString() == QLatin1String("success") && m_pParamWrap &&
            m_pParamWrap->isSupportFaceAlarm())
            face->getGroupInfo(this);
        // Kept whatever the status says, because faceLinkUp reads it later; the group query above
        // runs on success only.
        m_jsonFaceLink = root;
        emit faceLinkStatus(root);
        return;
    }
    if (hasType && msgId.contains(QLatin1String("PicPlayBack"))) {
        KXDebugLog::write("PicPlayBack");
        // A registered picture service takes precedence over the face service. sendEvent delivers
        // at once and does not take the event over, so it still belongs to the caller.
        if (QObject *pictures = KXFace::pictureService())
            QCoreApplication::sendEvent(pictures, event);
        else if (face)
            face->picOperateEvent(event);
        return;
    }
    if (hasType)
        emit faceWebParam(event);
}

bool DeviceIteminfo::faceLinkUp() const
{
    // Both conditions are needed: the session pointer is set as soon as the link is started, but
    // "success" arrives only with a later message.
    return m_pFaceParamSession && m_jsonFaceLink.value(QStringLiteral("status")).toString() == QLatin1String("success");
}

void DeviceIteminfo::onFaceAlarm(QDevDataEvent *event)
{
    KXFace *face = KXFace::instance();
    if (face && featureFlag(KXAppSettings::faceFunction))
        face->ParseFaceAlarmData(event->m_pData, event->m_pData ? event->m_nLen : 0, this);
}

void DeviceIteminfo::postSimple(int command, int subCommand)
{
    // The worker is given this entry along with the command, which is why the destructor has it
    // removed from there. Without a device object the command is dropped silently.
    kxDevWrap *worker = kxDevWrap::getDevWrap();
    if (worker && m_pDev)
        worker->postSimpleMsgToDev(m_nFactoryType, m_pDev->deviceHandle(), command, subCommand, this);
}

void DeviceIteminfo::queryDevInfo()
{
    // login sets the wish and it is used up here, so a later success on the same connection does
    // not repeat the queries. The face part below runs each time.
    if (m_bQueryInfo && m_pDev) {
        m_bQueryInfo = false;
        postSimple(kStatusCommand, kRemoteChannelsSub);
        postSimple(kStatusCommand, kWholeStatusSub);
        if (accountMode()) {
            // The inner object is turned into text first, because "data" carries JSON as a string
            // and not as a nested object.
            const QByteArray second = QJsonDocument(QJsonObject{{QStringLiteral("bQuerySecondParam"), false}})
                                          .toJson(QJsonDocument::Compact);
            const QJsonObject query{{QStringLiteral("message"), kSystemInfoMessage},
                                    {QStringLiteral("type"), 900},
                                    {QStringLiteral("data"), QString::fromUtf8(second)}};
            if (kxDevWrap *worker = kxDevWrap::getDevWrap())
                worker->postQueryMsgToDev(
                    m_nFactoryType, m_pDev->deviceHandle(), kSystemInfoMessage,
                    QString::fromUtf8(QJsonDocument(query).toJson(QJsonDocument::Compact)), this);
        }
        m_upgrade.autoCheckFtpUpgrade(m_pDev, kxUpgrade::kindOf(m_pParamWrap), this);
    }
    const bool faceOp = m_pParamWrap && m_pParamWrap->isSupportFaceOperator();
    const bool picPlayback = m_pParamWrap && m_pParamWrap->isSupportPicPlayBack();
    // Both marks are cleared only when the device offers neither function. If it offers at least
    // one, a mark set earlier remains set, and the two share one session.
    if (!faceOp && !picPlayback) {
        m_bSupportFaceOP = false;
        m_bSupportPicPlayBack = false;
        return;
    }
    if (!m_pFaceParamSession && m_pDev)
        m_pFaceParamSession = m_pDev->startHumanFaceParam(this, this);
    m_bSupportFaceOP = m_bSupportFaceOP || faceOp;
    m_bSupportPicPlayBack = m_bSupportPicPlayBack || picPlayback;
}

// ---- channels -------------------------------------------------------------------------------------

int DeviceIteminfo::getChState(int ch) const
{
    // Chooses between the wrapper's state for the channel and the state of the connection. Types 3
    // and 6 go by the wrapper alone and a camera by the connection alone; for the rest the digital
    // channels ask the wrapper and the analog ones follow the connection. Without a wrapper its
    // answer is -1, which pushChannelState shows as lost.
    const int wrapState = m_pParamWrap ? m_pParamWrap->getChState(ch) : -1;
    const int linkState = m_bOnline ? 2 : -1;
    if (m_nDevType == 3 || m_nDevType == 6)
        return wrapState;
    if (m_nDevType == kIpCameraType)
        return linkState;
    const unsigned total = unsigned(m_jsonLoginRsp.value(QStringLiteral("ChannelNum")).toInt());
    const unsigned analog = unsigned(m_jsonLoginRsp.value(QStringLiteral("AnalogChNum")).toInt());
    return ch >= 0 && IsDigtalChannel(m_nDevType, total, analog, unsigned(ch)) ? wrapState : linkState;
}

void DeviceIteminfo::getChsForDev(QList<kxChannelData *> &out, int ch) const
{
    for (kxChannelData *item : m_lstChannels)
        if (ch == -1 || item->m_nChannelNo == quint64(ch))
            out.append(item);
}

kxChannelData *DeviceIteminfo::getDevRemoteChannel(int index) const
{
    return index >= 0 && index < m_lstChannels.size() ? m_lstChannels.at(index) : nullptr;
}

void DeviceIteminfo::updateGroupChannels(int count)
{
    if (count <= 0)
        return; // no information: never a reason to drop the operator's channels
    if (!accountMode()) {
        // A second change rebuilds the list instead of adding a second series of items.
        qDeleteAll(m_lstChannels);
        m_lstChannels.clear();
        m_nChannelNum = count;
        for (int ch = 0; ch < count; ++ch) {
            auto *item = new kxChannelData(this);
            item->m_nDeviceID = m_nDevID;
            item->m_nChannelNo = quint64(ch);
            item->m_nStreamType = 1;
            item->m_strDevName = m_strName;
            item->setDevice(this);
            item->setTreeItemName(defaultChannelName(ch));
            m_lstChannels.append(item);
        }
        return;
    }
    kxTreeModel *trees = groupModel();
    // The map names the channels that stay. If 0 to 3 are kept and the count becomes 8, the loop
    // below makes items for 4 to 7.
    const QMap<quint64, bool> kept = trees ? trees->updateChannels(m_nDevID, count) : QMap<quint64, bool>();
    const int oldCount = m_nChannelNum;
    m_nChannelNum = count;
    // With fewer channels than before, updateChannels has done all there is to do, and no rows are
    // added.
    if (!trees || count < oldCount)
        return;
    QList<kxChannelData *> added;
    for (int ch = 0; ch < count; ++ch) {
        if (kept.contains(quint64(ch)))
            continue;
        auto *item = new kxChannelData;
        item->m_nDeviceID = m_nDevID;
        item->m_nGroupID = m_nGroupID;
        item->m_nChannelNo = quint64(ch);
        item->m_nStreamType = 1;
        item->setTreeItemName(groupChannelName(ch));
        added.append(item);
    }
    if (added.isEmpty())
        return;
    // The rows, their rights and their alarm linkage in one transaction: all of them or none.
    KXEquipmentTable().addChannels(m_nDevID, m_nGroupID, added);
    for (kxChannelData *item : qAsConst(added)) {
        // An item whose ID is still 0 got no database row. It is deleted here, as is one the tree
        // refuses, because nobody else has taken it over.
        if (item->getID() == 0 || !trees->addChannel(item, false))
            delete item;
    }
}

QString DeviceIteminfo::groupChannelName(int ch) const
{
    // Both values are put in by a single arg call, so a device name that itself contains "%1"
    // stays as it is.
    return QStringLiteral("%1_%2").arg(defaultChannelName(ch), m_strName);
}

int DeviceIteminfo::recordState(int ch) const
{
    return m_pParamWrap ? m_pParamWrap->getRecordState(ch) : -1;
}

void DeviceIteminfo::pushChannelState(kxChannelData *channel, bool byChannelState, int flagsOnly) const
{
    const int ch = int(channel->m_nChannelNo);
    int deviceState = m_nLinkState; // 0 online, 2 lost, 3 asleep for the item
    int channelState = m_nLinkState;
    if (byChannelState) {
        // State 2 is online and 6 is asleep: then the item shows the device as sleeping while the
        // channel still counts as reachable. Other values, -1 included, count as lost. Without
        // byChannelState the link state of the whole device is used for both.
        switch (getChState(ch)) {
        case 2:
            deviceState = 0;
            channelState = 0;
            break;
        case 6:
            deviceState = 3;
            channelState = 0;
            break;
        default:
            deviceState = 2;
            channelState = 2;
        }
    }
    if (!flagsOnly)
        channel->syncStatusWithDevice(deviceState);
    channel->synChnAndRecordStatus(channelState, recordState(ch));
}

void DeviceIteminfo::updateChannelsStates(int ch, int flagsOnly, bool byChannelState)
{
    QList<kxChannelData *> channels;
    getChsForDev(channels, ch);
    for (kxChannelData *channel : qAsConst(channels))
        pushChannelState(channel, byChannelState, flagsOnly);
    // Only an online device asks for previews, and only with device login; in account mode
    // onLoggedIn goes through the tree for that. A ch of -1 is passed on unchanged and covers
    // every channel.
    if (m_nLinkState == 0 && !accountMode()) {
        KXDebugLog::write("open all video begin");
        emit openPreviewForDevLogin(ch);
    }
}

void DeviceIteminfo::queryDevStatusReq()
{
    // Gathers status requests: the first one starts the timer, and further ones are dropped while
    // it runs, so a burst leads to one query.
    if (!m_pStatusTimer) {
        m_pStatusTimer = new QTimer(this);
        m_pStatusTimer->setSingleShot(true);
        connect(m_pStatusTimer, &QTimer::timeout, this, [this] {
            // The device may have been logged out between the request and the time-out.
            if (!m_pDev)
                return;
            KXDebugLog::write("timer query");
            postSimple(kStatusCommand, kWholeStatusSub);
        });
    }
    if (m_pStatusTimer->isActive())
        return;
    m_pStatusTimer->start(int(kxcommon::scaledMs(kStatusQueryDelayMs)));
    KXDebugLog::write("query dev status");
}

// ---- disk alarms and P2P conflicts ----------------------------------------------------------------

void DeviceIteminfo::addHddAlarm(QJsonObject Data)
{
    const int status = Data.value(QStringLiteral("HddStatus")).toInt(0);
    // Status 2 gives text 103. A missing key counts as 0 and gives text 102, and a value outside 0
    // to 5 gets the text for other states.
    const int info = status >= 0 && status < int(std::size(kHddTexts)) ? kHddTexts[status] : kHddOtherText;
    if (!accountMode())
        return;
    addEagerAlarm(EagerAlarm{textOf(Data, "AlarmTime"), m_strName, LoadStringFromID(kHddKindText),
                             LoadStringFromID(info)});
}

void DeviceIteminfo::isConflict(const QString &p2pId, bool &changed)
{
    const KXDeviceList *devices = deviceList();
    const DeviceIteminfo *holder = nullptr;
    if (devices) {
        // The entry itself is skipped, since finding its own ID again is no conflict.
        for (const DeviceIteminfo *entry : devices->devicesById()) {
            if (entry && entry != this && entry->m_strP2PID == p2pId) {
                holder = entry;
                break;
            }
        }
    }
    if (!holder) {
        m_bHasP2PID = true;
        m_strP2PID = p2pId;
        changed = true;
        return;
    }
    // Copied before logout, whose signals may run code that changes the device list.
    const QString holderName = holder->m_strName;
    // A connection by address does not depend on the ID and stays up; other login types are logged
    // out. In both cases the ID is not taken over and changed remains as the caller set it.
    if (m_nLoginType != 0)
        logout();
    addEagerAlarm(EagerAlarm{now(), m_strName, LoadStringFromID(kConflictKindText),
                             LoadStringFromID(kConflictInfoText).arg(holderName)});
}

// ---- firmware upgrade notices ---------------------------------------------------------------------

void DeviceIteminfo::upgradeDev(bool)
{
    // Marks the check as asked for by the operator, so the answer opens a dialog at once instead
    // of being put aside for ishasUpgrade.
    m_upgrade.m_bAutoCheck = 0;
    // Without a query on its way no answer can end the wait.
    if (m_upgrade.upgradeDev(m_pDev, kxUpgrade::kindOf(m_pParamWrap), this))
        startWaitForDialg(nullptr);
}

void DeviceIteminfo::startWaitForDialg(QWidget *pParent)
{
    if (m_pWaitDlg)
        return;
    if (!m_pWaitTimer) {
        m_pWaitTimer = new QTimer(this);
        m_pWaitTimer->setSingleShot(true);
        connect(m_pWaitTimer, &QTimer::timeout, this, &DeviceIteminfo::stopWaitForDialg);
    }
    m_pWaitDlg = new WaitingDialog(pParent);
    m_pWaitDlg->Start();
    // Started before exec, which does not return until the dialog is closed. Its event loop
    // delivers both the time-out and the device's answer, and either one closes the dialog through
    // stopWaitForDialg.
    m_pWaitTimer->start(int(kxcommon::scaledMs(kWaitLimitMs)));
    // Members are not touched after exec, because the entry itself can be deleted while that loop
    // runs; the destructor closes the dialog in that case.
    const QPointer<WaitingDialog> dialog = m_pWaitDlg;
    dialog->exec();
}

void DeviceIteminfo::stopWaitForDialg()
{
    if (!m_pWaitDlg)
        return;
    if (m_pWaitTimer)
        m_pWaitTimer->stop();
    WaitingDialog *dialog = m_pWaitDlg;
    // Cleared first, so that a call coming in while the dialog closes returns at the top.
    m_pWaitDlg = nullptr;
    // Without a parent the dialog cannot be destroyed along with it in the meantime. deleteLater
    // is used because exec of this very dialog may still be on the call stack.
    dialog->setParent(nullptr);
    dialog->Stop();
    dialog->done(0);
    dialog->deleteLater();
}

void DeviceIteminfo::showUpgradeDialog(bool ftp, bool info, const QStringList &labels,
                                       const QString &infoText)
{
    const KXDeviceUpdateDialogMaker &maker = deviceUpdateDialogMaker();
    if (!maker) {
        KXDebugLog::write("firmware upgrade: no upgrade dialog is registered");
        return;
    }
    KXDeviceUpdateRequest request;
    request.ftp = ftp;
    request.info = info;
    request.labels = labels;
    request.infoText = infoText;
    // A mere notice gets neither an answer function nor a progress source; its request consists of
    // texts only.
    if (!info) {
        // The dialog may be answered after the entry has been deleted; the guarded pointer then
        // turns the answer into nothing.
        const QPointer<DeviceIteminfo> self(this);
        request.answer = [self](bool confirm) {
            if (self)
                self->upgradeDevice(confirm);
        };
        request.progress = this;
    }
    maker(request);
}

void DeviceIteminfo::recvUpgradeInfo(QJsonObject info)
{
    stopWaitForDialg();
    if (!accountMode()) {
        emit upgradeByDevLogin(info);
        return;
    }
    // The state is 1 only while an automatic check has an offer waiting, and 2 in the other cases,
    // a manual check included.
    m_nUpgradeState = 2;
    const QString oldVersion = textOf(info, "OldVersion");
    const QString newVersion = textOf(info, "NewVersion");
    if (m_upgrade.m_bAutoCheck) {
        // The versions are compared as text for equality alone, so any difference counts as an
        // offer, whichever of them is newer.
        if (oldVersion != newVersion) {
            m_nUpgradeState = 1;
            m_upgrade.m_pendingInfo = info;
        }
        return;
    }
    if (oldVersion == newVersion) {
        showUpgradeDialog(false, true, {}, LoadStringFromID(kUpgradeSameText));
        return;
    }
    showUpgradeDialog(false, false,
                      {QStringLiteral("The current device type is %1").arg(textOf(info, "model")),
                       LoadStringFromID(kUpgradeOldText).arg(oldVersion),
                       LoadStringFromID(kUpgradeNewText).arg(newVersion), textOf(info, "message")},
                      QString());
}

void DeviceIteminfo::recvFtpUpgradeInfo(QJsonObject info)
{
    m_nUpgradeState = 2;
    const int offer = kxUpgrade::analysisData(info);
    const bool automatic = m_upgrade.m_bAutoCheck;
    // Both values mean that there is nothing to offer. An automatic check stays silent about that,
    // while a manual one tells the operator.
    if (offer == -1 || offer == 0) {
        if (!automatic)
            showUpgradeDialog(true, true, {}, LoadStringFromID(kFtpNothingText));
        return;
    }
    if (automatic) {
        m_nUpgradeState = 1;
        m_upgrade.m_pendingInfo = info;
        return;
    }
    showUpgradeDialog(true, false, {LoadStringFromID(kFtpOfferText), QString(), QString(), QString()},
                      QString());
}

// Shows the offer an automatic check has put aside, once. The automatic mark has to be cleared
// before the handler is called, or the handler would store the offer again instead of opening the
// dialog.
bool DeviceIteminfo::ishasUpgrade()
{
    if (!m_upgrade.m_bAutoCheck)
        return false;
    m_upgrade.m_bAutoCheck = 0;
    if (m_upgrade.m_pendingInfo.isEmpty())
        return false;
    const QJsonObject kept = m_upgrade.m_pendingInfo;
    // Emptied before the handler runs, so the same offer is not shown a second time; the handler
    // works on the copy.
    m_upgrade.m_pendingInfo = QJsonObject();
    if (m_upgrade.m_nUpgradeKind == kxUpgrade::kFtpKind)
        recvFtpUpgradeInfo(kept);
    else
        recvUpgradeInfo(kept);
    return true;
}

void DeviceIteminfo::upgradeDevice(bool confirm)
{
    KXDebugLog::write("post.....: %s", confirm ? "true" : "false");
    // A refusal is sent to the device as a command of its own. If the device was logged out while
    // the dialog was open, postSimple drops either command.
    postSimple(confirm ? kUpgradeConfirmCommand : kUpgradeCancelCommand, kQuerySubCommand);
}
