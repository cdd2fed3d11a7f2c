#include "kxWebPage.h"

#include "KXWebClientDef.h"
#include "KXWebReports.h"
#include "kxWebView.h"

#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTime>

namespace {

constexpr int kLoggedIn = 1;
constexpr unsigned kChannelReport = 611;
constexpr unsigned kAllStatusReport = 610;
constexpr int kCloudRegistration = 824;
constexpr unsigned kCloudAnswer = 122;

// Link states of the entry that the page is told of, and the sub type of main type 0 each becomes.
struct LinkState
{
    int state;
    unsigned message;
};
constexpr LinkState kLinkStates[] = {
    {2, 2},    // close
    {3, 3},    // unknown error
    {5, 104},  // user or password error
    {6, 106},  // user no right
    {7, 107},  // ip filter
    {8, 108},  // max user
    {9, 110},  // user disabled
    {10, 111}, // force change password
    {11, 112}, // force close browser
    {12, 113}, // forbidden ip
};

bool truthy(const QJsonValue &value)
{
    return value.isBool() ? value.toBool() : value.toDouble() != 0.0;
}

QString seconds(const QElapsedTimer &since)
{
    return QString::number(double(since.elapsed()) / 1000.0, 'f', 3);
}

} // namespace

kxWebPage::kxWebPage(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kxWebPage"));
    resize(655, 484);
    m_form = new QGridLayout(this);
    m_form->setSpacing(0);
    m_form->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QStringLiteral("Form"));

    m_created.start();
    m_view = new kxWebView(this);
    if (KXAppSettings::loginType() == 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int available = screen ? screen->availableGeometry().width() : 0;
        m_view->setMinimumSize(available > 1324 ? available - 360 : 964, 768);
    } else {
        m_view->setMinimumSize(964, 680);
    }
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_form->addWidget(m_view, 0, 0);

    connect(m_view, &kxWebView::recvMsg, this, &kxWebPage::recvFromWeb);
    connect(m_view, &kxWebView::pageLoadFinished, this, &kxWebPage::pageLoadFinished);
    connect(m_view, &kxWebView::sendLoginRsp, this, &kxWebPage::LoginRspToWeb);
}

kxWebPage::~kxWebPage()
{
    if (KXAppSettings::loginType() == 0)
        closeJsonHandle();
    CloseAllStream();
    if (kxDevWrap *worker = kxDevWrap::getDevWrap())
        worker->RemoveWebRemoteMap(this);
}

int kxWebPage::getClientType(const QString &company)
{
    const KXWebClientDef *types = KXWebClientDef::instance();
    return types ? types->getClientType(company) : KXWebClientDef::kNeutralType;
}

void kxWebPage::setDev(DeviceIteminfo *device)
{
    if (!device || device == m_device)
        return;
    m_device = device;
    connect(device, &DeviceIteminfo::webConnectstatus, this, &kxWebPage::connectStatus);
    connect(device, &DeviceIteminfo::AlarmRptSgl, this, &kxWebPage::AlarmRpt);
    connect(device, &DeviceIteminfo::faceLinkStatus, this, &kxWebPage::faceLinkStatusRsp);
}

void kxWebPage::startPage(int vendorType, QString company, QString languageCode)
{
    if (m_started || !m_device)
        return;
    m_vendorType = vendorType;
    m_language = languageCode;
    m_clientType = getClientType(company);
    m_started = true;
    const int uiType = m_device->m_pParamWrap ? m_device->m_pParamWrap->getDevUIType() : 0;
    m_view->startLoadPage(
        QStringLiteral("qrc:/www/res/login.html?UiType=%1").arg(uiType > 3 ? uiType : kDefaultUiType));
}

void kxWebPage::pageLoadFinished(bool)
{
    KXDebugLog::write("start pageLoadFinished time: %s curtime: %s client type: %d", qUtf8Printable(seconds(m_created)),
                      qUtf8Printable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))), m_clientType);
    QJsonObject data{
        {QStringLiteral("defaultLg"), m_language},
        {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        // The live picture server is not offered yet: port 0, as when it cannot listen.
        {QStringLiteral("port"), 0},
        {QStringLiteral("version"), m_clientType},
        {QStringLiteral("logo"), m_clientType},
    };
    // No password: the client logs in itself, and page script never sees the credentials.
    if (m_device) {
        data.insert(QStringLiteral("user"), m_device->m_strUser);
        data.insert(QStringLiteral("logintype"), m_device->isP2pLogin() ? 1 : 0);
        if (m_device->m_pParamWrap)
            data.insert(QStringLiteral("UiType"), m_device->m_pParamWrap->getDevUIType());
    }
    m_view->sendQtJsonToWeb({{QStringLiteral("msgID"), 0},
                             {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(data).toJson())}});
    if (m_device && !m_device->m_jsonFaceLink.isEmpty())
        faceLinkStatusRsp(QJsonObject(m_device->m_jsonFaceLink));
}

devBase *kxWebPage::loggedInDevice() const
{
    return m_device && m_device->m_bOnline ? m_device->m_pDev : nullptr;
}

bool kxWebPage::getLoginRsp()
{
    m_pDev = loggedInDevice();
    if (!m_pDev)
        return false;
    int channels = 0;
    int analogue = 0;
    if (m_pDev->getchNums(channels, analogue)) {
        m_channelCount = channels;
        m_analogCount = analogue;
    }
    m_devType = m_pDev->getDevType();
    QJsonObject answer;
    if (!m_pDev->getDevRsp(answer))
        return false;
    m_loginRsp = answer;
    m_alarmChannels = truthy(m_loginRsp.value(QStringLiteral("GetAlarmChns")));
    return true;
}

void kxWebPage::LoginRspToWeb(bool start)
{
    KXDebugLog::write("start LoginRspToWeb time: %s curtime: %s", qUtf8Printable(seconds(m_created)),
                      qUtf8Printable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
    if (!getLoginRsp())
        return;
    sendMsgToWeb(SubLoginAnswer, MainLogin, m_loginRsp, 0);
    if (!start)
        return;
    m_loginAnswered = true;
    // The device answers these with its channel and all-status reports; the worker's results are not used.
    if (kxDevWrap *worker = kxDevWrap::getDevWrap()) {
        worker->postSimpleMsgToDev(m_vendorType, m_pDev->deviceHandle(), 0, int(kChannelReport), this);
        worker->postSimpleMsgToDev(m_vendorType, m_pDev->deviceHandle(), 0, int(kAllStatusReport), this);
    }
}

void kxWebPage::connectStatus(int state)
{
    if (state == kLoggedIn) {
        LoginRspToWeb(true);
        return;
    }
    for (const LinkState &link : kLinkStates) {
        if (link.state == state) {
            if (m_loginAnswered)
                sendMsgToWeb(link.message, MainLogin, QJsonValue(), 0);
            return;
        }
    }
    KXDebugLog::write("web unprocess link state: %d", state);
}

void kxWebPage::recvFromWeb(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    m_pDev = loggedInDevice();
    if (!m_pDev)
        return;
    const QJsonObject root = document.object();
    const unsigned page = unsigned(root.value(QStringLiteral("message")).toVariant().toUInt());
    const unsigned opt = unsigned(root.value(QStringLiteral("optType")).toVariant().toUInt());
    kxDevWrap *worker = kxDevWrap::getDevWrap();
    if (!worker)
        return;
    if (opt == 1) {
        worker->postSetMsgToDev(0, m_pDev->deviceHandle(), int(page), text,
                                root.value(QStringLiteral("data")).toString(), this);
    } else if (opt == 0) {
        QString out;
        if (!exportDVRparam(page, root, out)) {
            sendErrno(SubQueryAnswer, int(page));
            return;
        }
        worker->postQueryMsgToDev(0, m_pDev->deviceHandle(), int(page), out.isEmpty() ? text : out, this);
    }
}

bool kxWebPage::exportDVRparam(unsigned page, const QJsonObject &, QString &out)
{
    out.clear();
    return page != kWholeConfigExport;
}

void kxWebPage::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type != KXEvParamQuery && type != KXEvParamSet && type != KXEvParamCommand)
        return;
    const auto *answer = static_cast<QDevDataEvent *>(event);
    const unsigned page = unsigned(answer->m_nParam1);
    const int result = answer->m_nParam2;
    switch (type) {
    case KXEvParamQuery: {
        if (result == kNoRight) {
            sendMsgToWeb(SubQueryAnswer, MainParam, QStringLiteral("no_right"), page);
            break;
        }
        if (result != 0) {
            sendErrno(SubQueryAnswer, int(page));
            break;
        }
        const QByteArray text(answer->m_pData ? answer->m_pData : "", answer->m_pData ? answer->m_nLen : 0);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            sendMsgToWeb(SubQueryAnswer, MainParam, document.object(), page);
        else if (error.error == QJsonParseError::NoError && document.isArray())
            sendMsgToWeb(SubQueryAnswer, MainParam, document.array(), page);
        else
            sendMsgToWeb(SubQueryAnswer, MainParam, QString::fromUtf8(text), page);
        break;
    }
    case KXEvParamSet:
        sendMsgToWeb(SubSetAnswer, MainParam, QJsonObject{{QStringLiteral("result"), result == 0 ? 1 : 0}},
                     page);
        break;
    case KXEvParamCommand:
        if (answer->m_nParam1 == kCloudRegistration)
            sendMsgToWeb(kCloudAnswer, MainRemoteTest,
                         QJsonObject{{QStringLiteral("Code"), result != 0 ? 3 : 0}}, 0);
        break;
    default:
        break;
    }
}

void kxWebPage::sendTyped(unsigned mainType, unsigned subType, const QJsonValue *data)
{
    QJsonObject message{{QStringLiteral("MainType"), int(mainType)},
                        {QStringLiteral("SubType"), int(subType)}};
    if (data)
        message.insert(QStringLiteral("Data"), *data);
    m_view->sendMsg(message);
}

void kxWebPage::sendMsgToWeb(unsigned subType, unsigned mainType, const QJsonValue &value, unsigned page)
{
    KXDebugLog::write("sendmsgtoweb m: %u s: %u page: %u", mainType, subType, page);
    switch (mainType) {
    case MainLogin:
        if (subType == SubLoginAnswer) {
            const QJsonValue data(QJsonObject{{QStringLiteral("LoginRsp"), value}});
            sendTyped(mainType, subType, &data);
        } else {
            sendTyped(mainType, subType, nullptr);
        }
        break;
    case MainParam: {
        const QJsonValue data(
            QJsonObject{{QStringLiteral("ParamData"), value}, {QStringLiteral("Page"), double(page)}});
        sendTyped(mainType, subType, &data);
        break;
    }
    case MainReport:
    case MainTool:
    case MainRemoteTest:
    case MainBackup:
    case MainCameraFile:
    case MainExport:
        sendTyped(mainType, subType, &value);
        break;
    default:
        break;
    }
}

void kxWebPage::sendErrno(int subType, int page)
{
    const QJsonValue data(
        QJsonObject{{QStringLiteral("ParamData"), QStringLiteral("err")}, {QStringLiteral("Page"), page}});
    sendTyped(MainParam, unsigned(subType), &data);
}

void kxWebPage::faceLinkStatusRsp(const QJsonObject &status)
{
    const QJsonValue data(
        QJsonObject{{QStringLiteral("ConStatus"),
                     status.value(QStringLiteral("status")).toString() == QLatin1String("success")}});
    sendTyped(MainFaceLink, 0, &data);
}

void kxWebPage::AlarmRpt(quint16 type, void *data, unsigned length)
{
    if (!m_loginAnswered)
        return;
    KXWebReports::Device device;
    device.alarmChannels = m_alarmChannels;
    device.devType = m_devType;
    device.channelCount = m_channelCount;
    const std::optional<QJsonValue> page = KXWebReports::toPageData(type, data, length, device);
    if (page)
        sendMsgToWeb(type, MainReport, *page, 0);
}

void kxWebPage::CloseAllStream()
{
    devBase *device = m_device ? m_device->m_pDev : nullptr;
    if (m_remoteTestSession && device)
        device->remoteTestStop(m_remoteTestSession);
    m_remoteTestSession = nullptr;
    if (m_upgradeSession && device)
        device->upgradeStop(m_upgradeSession);
    m_upgradeSession = nullptr;
    if (m_pictureSession && device)
        device->stopPreview(static_cast<kx_session_handle>(m_pictureSession));
    m_pictureSession = nullptr;
}

void kxWebPage::closeJsonHandle()
{
    devBase *device = m_device ? m_device->m_pDev : nullptr;
    if (m_asyncJsonSession && device) {
        device->stopAsyncJson(m_asyncJsonSession);
        m_asyncJsonSession = nullptr;
    }
}
