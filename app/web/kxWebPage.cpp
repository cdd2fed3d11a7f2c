/*
 * Hosts the web view for one device and carries traffic both ways. setDev must come before
 * startPage; once the page has loaded it gets its settings, and after login the login answer,
 * which opens the way for device reports. Page requests are checked, then handed to the shared
 * worker or to a device session, and the results come back as events in customEvent or as signals,
 * leaving through sendTyped. Handlers refresh m_pDev from the logged-in device before use, session
 * handles are cleared when stopped, and m_paths decides which files a request may name.
 */
#include "kxWebPage.h"

#include "KXJsonText.h"
#include "KXWebClientDef.h"
#include "KXWebReports.h"
#include "kxWebServer.h"
#include "kxWebView.h"
#include "webWriteFile.h"

#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "settings/QPicDataEvent.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFileDialog.h"
#include "widgets/ResFun.h"
#include "widgets/Widget_ConfirmBox.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <json/reader.h>
#include <json/writer.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

constexpr int kLoggedIn = 1;
// The bare change of the first account's password checks no current password: pages use the checked save.
constexpr int kBarePasswordChange = 800;
// These two equal ReportChannels and ReportAllStatus in KXWebReports.h and have to stay equal:
// LoginRspToWeb asks with these numbers, and toPageData recognises the reports by those.
constexpr unsigned kChannelReport = 611;
constexpr unsigned kAllStatusReport = 610;
// Sent as the command's second number and expected back in m_nParam1 of the KXEvParamCommand
// event, which is how customEvent knows the registration's answer.
constexpr int kCloudRegistration = 824;
constexpr int kRegistrationCommand = 216;
constexpr unsigned kCloudAnswer = 122;

// Numbered tool requests and their sub types.
constexpr int kAskDeviceTool = 36;
constexpr int kAskRemoteTest = 41;
constexpr int kAskParamBackup = 54;
constexpr int kAskExportTable = 109;
constexpr int kAskSimpleCommand = 125;
constexpr int kAskAsyncQuery = 138;
constexpr int kAskCameraParamFile = 139;
constexpr int kPickFirmware = 37;
constexpr int kStartUpgrade = 38;
constexpr int kStopUpgrade = 39;
constexpr int kPickKeyFile = 120;
constexpr int kReadKeyFile = 121;
constexpr int kSendRegistration = 122;
constexpr int kExportFolder = 55;
constexpr int kImportFile = 56;
constexpr int kCameraExport = 140;
constexpr int kCameraImport = 141;
// The JSON page through which the cameras' parameter files travel.
constexpr int kJsonPage = 429;

// The live picture: the page's numbered message with a picture's time, how often the last picture is sent
// again while the device sends none, and how long a picture counts as fresh.
constexpr int kMsgPictureTime = 2;
constexpr int kPictureRepeatMs = 500;
constexpr qint64 kPictureFreshMs = 401;
constexpr int kTokenBytes = 16;

// The "Code" values the page gets in tool, backup, camera file and export answers.
constexpr int kCodeOk = 0;
constexpr int kCodeCancelled = 1;
constexpr int kCodeRefused = 3;

// Channels an upgrade can name: 0-31 in the mask, the rest in the extension words.
constexpr int kUpgradeChannels = 256;
// Longest line of the key file that is read.
constexpr int kKeyLineChars = 255;
// Text of the question before an address goes to the system's browser.
constexpr int kOpenUrlQuestion = 1414;
constexpr int kOpenUrlTitle = 1415;

// Fields of the registration block: where the text goes and its room.
struct BlockField
{
    // The key in the page's registration object; offset and size are in bytes, counted from the
    // start of the block.
    const char *key;
    int offset;
    int size;
};
// The fields lie end to end: 16 + 64 = 80, 80 + 4096 = 4176, 4176 + 4096 = 8272, and the last ends
// at 8304. kRegistrationBytes must be at least that, or registrationBlock would copy past its
// buffer.
constexpr BlockField kRegistrationFields[] = {
    {"EndPoint", 16, 64},
    {"CertPem", 80, 4096},
    {"PrivateKey", 4176, 4096},
    {"ThingName", 8272, 32},
};

// Cell texts of one table row by layout, in column order.
const char *const kLogChannelColumns[] = {"ch", "type", "time", "oper", "rec", "ip"};
const char *const kLogColumns[] = {"time", "oper", "info"};
const char *const kSmartColumns[] = {"time", "num"};

// Link states of the entry that the page is told of, and the sub type of main type 0 each becomes.
struct LinkState
{
    int state;
    unsigned message;
};
// State 1 is handled before this table is searched, and a state without a row is only logged. For
// example, state 5 reaches the page as sub type 104.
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

// Text that parses but is not an object, such as [1], counts as a failure too. The caller gets an
// empty object then, so only ok tells a failure from a real {}.
QJsonObject parseObject(const QByteArray &text, bool *ok = nullptr)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const bool parsed = error.error == QJsonParseError::NoError && document.isObject();
    if (ok)
        *ok = parsed;
    return parsed ? document.object() : QJsonObject();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Takes a number or its decimal text, so 38 and "38" both give 38. Missing, null and non-numeric
// values give 0.
qint64 integer(const QJsonValue &value)
{
    return value.isString() ? value.toString().toLongLong() : value.toVariant().toLongLong();
}

// Every cell is a literal text: a value starting with "=" stays text, a number is written as it reads.
QString cellText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    // Null, missing keys, arrays and objects give no text, and writeWorkbook leaves such a cell
    // out.
    return QString();
}

// The value of a "name=value" line of the key file: after the first "=", up to a second one.
QString keyValue(QString line)
{
    // Strips each trailing line end, so the "\r\n" of a Windows file does not become part of the
    // value.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    // A line without "=" gives an empty value.
    return line.section(QLatin1Char('='), 1, 1);
}

// The workbook of one table: rows from the sheet's first row and column, all cells text, no header.
bool writeWorkbook(const QString &path, const QJsonArray &rows, int rowCount, int layout)
{
    // Layout 2 takes the six channel log columns, 1 the three log columns, and each other number
    // these two.
    const char *const *columns = kSmartColumns;
    int columnCount = int(std::size(kSmartColumns));
    if (layout == 2) {
        columns = kLogChannelColumns;
        columnCount = int(std::size(kLogChannelColumns));
    } else if (layout == 1) {
        columns = kLogColumns;
        columnCount = int(std::size(kLogColumns));
    }
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    bool ok = sheet != nullptr;
    // The first failed write ends both loops but does not return, since the workbook still has to
    // be closed below.
    for (int row = 0; ok && row < rowCount; ++row) {
        const QJsonObject fields = rows.at(row).toObject();
        for (int column = 0; ok && column < columnCount; ++column) {
            const QByteArray text = cellText(fields.value(QLatin1String(columns[column]))).toUtf8();
            // An empty cell is skipped while the column index still moves on, so the cells after
            // it keep their place.
            if (!text.isEmpty())
                ok = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.constData(),
                                            nullptr) == LXW_NO_ERROR;
        }
    }
    // The close writes and frees the workbook in every case.
    const lxw_error closed = workbook_close(book);
    // Both count: the cells may have been accepted and the file still not written at the close.
    return ok && closed == LXW_NO_ERROR;
}

// Writes the workbook under a temporary name in the target's folder and renames it into place, so a
// failed write leaves a file already there as it was.
bool saveWorkbook(const QString &target, const QJsonArray &rows, int rowCount, int layout)
{
    // The temporary file has to be in the target's own folder, because a rename cannot move a file
    // to another file system. For "/out/log.xlsx" it is "/out/.log.xlsx." followed by six random
    // characters.
    const QFileInfo info(target);
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return false;
    // open has created the file and settled its name; the handle is closed because the workbook
    // library opens the file again by that name.
    temporary.close();
    if (!writeWorkbook(temporary.fileName(), rows, rowCount, layout))
        return false;
    // On POSIX systems the rename replaces an existing target in one step. Each return before it
    // leaves the temporary file to be deleted by its object.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return false;
    // The file now carries the target's name, so there is nothing left under the temporary one to
    // remove.
    temporary.setAutoRemove(false);
    return true;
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

    // Starts the clock behind the times that pageLoadFinished and LoginRspToWeb log.
    m_created.start();
    m_view = new kxWebView(this);
    if (KXAppSettings::loginType() == 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Without a screen the width counts as 0, which selects the 964 minimum below.
        const int available = screen ? screen->availableGeometry().width() : 0;
        // Leaves 360 pixels of the screen's width free: 1920 gives 1560. The limit is 964 + 360 =
        // 1324, so the width never falls below 964.
        m_view->setMinimumSize(available > 1324 ? available - 360 : 964, 768);
    } else {
        m_view->setMinimumSize(964, 680);
    }
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_form->addWidget(m_view, 0, 0);

    connect(m_view, &kxWebView::recvMsg, this, &kxWebPage::recvFromWeb);
    connect(m_view, &kxWebView::pageLoadFinished, this, &kxWebPage::pageLoadFinished);
    connect(m_view, &kxWebView::sendLoginRsp, this, &kxWebPage::LoginRspToWeb);
    connect(m_view, &kxWebView::remoteTestSig, this, &kxWebPage::remoteTest);
    connect(m_view, &kxWebView::openNewUrl, this, &kxWebPage::reqOpenNewUrl);
    connect(m_view, &kxWebView::faceWebSig, this, &kxWebPage::faceWebReq);
    connect(m_view, &kxWebView::upgradeWebReq, this, &kxWebPage::upgradeWebRsp);
    makeWriter();

    // Sixteen bytes are four 32-bit words from the system's random source; in hex they make a
    // token of 32 characters. The server gets it here and the page gets the same text in
    // pageLoadFinished, so it must not change in between.
    quint32 random[kTokenBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(random);
    m_token = QByteArray(reinterpret_cast<const char *>(random), kTokenBytes).toHex();
    m_server = new kxWebServer(m_token, this);
    connect(m_server, &kxWebServer::startStream, this, &kxWebPage::startStream);
    // Connected only after m_server exists, because both stopStream and the lambda use it. A close
    // without a time of its own is taken as made now.
    connect(m_view, &kxWebView::closeVideo, this, [this](qint64 madeAtMs) {
        stopStream();
        // The page's own time of the close: taking the time it is handled here would drop the next form's
        // first requests, made after the close but before it was handled.
        m_server->pictureClosed(madeAtMs > 0 ? madeAtMs : QDateTime::currentMSecsSinceEpoch());
    });
}

kxWebPage::~kxWebPage()
{
    // Its callback reaches this page from a device thread: it must end in every login mode.
    closeJsonHandle();
    // The sessions have this page as their receiver, so they are stopped while it is still whole.
    // stopStream also needs m_server, a child that the QObject base deletes later.
    CloseAllStream();
    dropWriter();
    if (kxDevWrap *worker = kxDevWrap::getDevWrap())
        worker->RemoveWebRemoteMap(this);
}

// Used by the constructor and again after a logout. cameraParamFile uses m_writer without a check,
// so each dropWriter outside the destructor must be followed by this.
void kxWebPage::makeWriter()
{
    m_writer = new webWriteFile(this);
    connect(m_writer, &webWriteFile::sendResultSig, this, &kxWebPage::writeFileSlot);
}

void kxWebPage::dropWriter()
{
    // The writer is told to stop before it is deleted, and the pointer is cleared so that it does
    // not name a deleted object.
    m_writer->stopWriteFile();
    delete m_writer;
    m_writer = nullptr;
}

void kxWebPage::deviceLoggingOut(quint64, int channel)
{
    if (channel != -1) // one channel leaving; the device object stays
        return;
    // The writer's imports hold the device object, which is destroyed right after this signal.
    closeJsonHandle();
    // m_pDev of the device entry can still be used at this point, so the sessions are stopped on
    // the device itself and not merely forgotten.
    CloseAllStream();
    dropWriter();
    // The page outlives the logout, so it gets a fresh writer for the next login.
    makeWriter();
}

int kxWebPage::getClientType(const QString &company)
{
    const KXWebClientDef *types = KXWebClientDef::instance();
    // Without the definitions table each company gets the neutral type.
    return types ? types->getClientType(company) : KXWebClientDef::kNeutralType;
}

void kxWebPage::setDev(DeviceIteminfo *device)
{
    // Setting the same device again does nothing: a second round of connects would deliver each of
    // its signals twice.
    if (!device || device == m_device)
        return;
    m_device = device;
    connect(device, &DeviceIteminfo::webConnectstatus, this, &kxWebPage::connectStatus);
    connect(device, &DeviceIteminfo::AlarmRptSgl, this, &kxWebPage::AlarmRpt);
    connect(device, &DeviceIteminfo::faceLinkStatus, this, &kxWebPage::faceLinkStatusRsp);
    connect(device, &DeviceIteminfo::faceWebParam, this, &kxWebPage::faceWebParamRsp);
    connect(device, &DeviceIteminfo::DevLogout, this, &kxWebPage::deviceLoggingOut);
}

void kxWebPage::startPage(int vendorType, QString company, QString languageCode)
{
    // Runs once, and only after setDev. A call without a device leaves m_started false, so a later
    // call can still start the page.
    if (m_started || !m_device)
        return;
    m_vendorType = vendorType;
    m_language = languageCode;
    m_clientType = getClientType(company);
    m_started = true;
    const int uiType = m_device->m_pParamWrap ? m_device->m_pParamWrap->getDevUIType() : 0;
    // Only a type above 3 goes into the address as it is; 0 to 3, and a device without parameter
    // data, load the page with kDefaultUiType.
    m_view->startLoadPage(
        QStringLiteral("qrc:/www/res/login.html?UiType=%1").arg(uiType > 3 ? uiType : kDefaultUiType));
}

void kxWebPage::pageLoadFinished(bool)
{
    KXDebugLog::write(
        "start pageLoadFinished time: %s curtime: %s client type: %d", qUtf8Printable(seconds(m_created)),
        qUtf8Printable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))), m_clientType);
    // Port and token let the page reach the picture server of this client, which is why the
    // address is the local one.
    QJsonObject data{
        {QStringLiteral("defaultLg"), m_language},
        {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), int(m_server->port())},
        {QStringLiteral("token"), QString::fromLatin1(m_token)},
        {QStringLiteral("version"), m_clientType},
        {QStringLiteral("logo"), m_clientType},
    };
    // No password: the client logs in itself, and page script never sees the credentials.
    if (m_device) {
        data.insert(QStringLiteral("user"), m_device->m_strUser);
        data.insert(QStringLiteral("logintype"), m_device->isP2pLogin() ? 1 : 0);
        // This is the device's own type, without the default that startPage puts into the address.
        if (m_device->m_pParamWrap)
            data.insert(QStringLiteral("UiType"), m_device->m_pParamWrap->getDevUIType());
    }
    // The settings travel as text inside the message, so the page has to parse "data" a second
    // time.
    m_view->sendQtJsonToWeb({{QStringLiteral("msgID"), 0},
                             {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(data).toJson())}});
    // The link signal may have fired before the page could listen, so the status the device entry
    // holds is played again.
    if (m_device && !m_device->m_jsonFaceLink.isEmpty())
        faceLinkStatusRsp(QJsonObject(m_device->m_jsonFaceLink));
}

// Null unless the entry is online. Handlers ask again each time because the device object does not
// outlive a logout.
devBase *kxWebPage::loggedInDevice() const
{
    return m_device && m_device->m_bOnline ? m_device->m_pDev : nullptr;
}

// Reads from the device what later messages depend on: channel counts, device type and the login
// answer. False means there is no device or no answer, and m_loginRsp then keeps what it had.
bool kxWebPage::getLoginRsp()
{
    m_pDev = loggedInDevice();
    if (!m_pDev)
        return false;
    int channels = 0;
    int analogue = 0;
    // When the device gives no numbers, the counts from before stay.
    if (m_pDev->getchNums(channels, analogue)) {
        m_channelCount = channels;
        m_analogCount = analogue;
    }
    m_devType = m_pDev->getDevType();
    QJsonObject answer;
    if (!m_pDev->getDevRsp(answer))
        return false;
    m_loginRsp = answer;
    // Chooses between the two alarm layouts in KXWebReports::toPageData.
    m_alarmChannels = truthy(m_loginRsp.value(QStringLiteral("GetAlarmChns")));
    return true;
}

// With start false the page merely gets the stored answer sent again; with start true the reports
// are opened and asked for as well.
void kxWebPage::LoginRspToWeb(bool start)
{
    KXDebugLog::write("start LoginRspToWeb time: %s curtime: %s", qUtf8Printable(seconds(m_created)),
                      qUtf8Printable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
    if (!getLoginRsp())
        return;
    sendMsgToWeb(SubLoginAnswer, MainLogin, m_loginRsp, 0);
    if (!start)
        return;
    // Set before the reports are asked for, because AlarmRpt drops what arrives while it is false.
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
            // Until the page has had a login answer, a link state is dropped without a message.
            if (m_loginAnswered)
                sendMsgToWeb(link.message, MainLogin, QJsonValue(), 0);
            return;
        }
    }
    KXDebugLog::write("web unprocess link state: %d", state);
}

// Entry for the parameter pages: optType 1 saves, 0 asks, and other values are ignored. Text that
// is not a JSON object, or a request without a logged-in device, gets no answer.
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
    // Going through QVariant accepts the number as well as its decimal text; a missing "message"
    // becomes page 0.
    const unsigned page = unsigned(root.value(QStringLiteral("message")).toVariant().toUInt());
    const unsigned opt = unsigned(root.value(QStringLiteral("optType")).toVariant().toUInt());
    kxDevWrap *worker = kxDevWrap::getDevWrap();
    if (!worker)
        return;
    if (opt == 1) {
        QString data = root.value(QStringLiteral("data")).toString();
        const bool certificate = page == kCertificateFile || page == kCertificatePair;
        const int type = root.value(QStringLiteral("type")).toVariant().toInt();
        // Three kinds of save stop here: a configuration import from a file that was not picked, a
        // certificate save that certificateData turns down, and the bare password change. The page
        // gets result 0, the value setAnswerCode gives an ordinary failure.
        if ((page == kWholeConfigExport && !importAllowed(root)) || (certificate && !certificateData(root, data)) ||
            type == kBarePasswordChange) {
            sendMsgToWeb(SubSetAnswer, MainParam, QJsonObject{{QStringLiteral("result"), 0}}, page);
            return;
        }
        // For the certificate pages data is no longer the page's own text but the object
        // certificateData checked, written out again.
        worker->postSetMsgToDev(0, m_pDev->deviceHandle(), int(page), text, data, this);
    } else if (opt == 0) {
        QString out;
        // False also when the operator cancels the save dialog; the page then gets "err" and
        // nothing is sent to the device.
        if (!exportDVRparam(page, root, out)) {
            sendErrno(SubQueryAnswer, int(page));
            return;
        }
        // out is filled for the configuration export alone; other queries go out with the page's
        // text unchanged.
        worker->postQueryMsgToDev(0, m_pDev->deviceHandle(), int(page), out.isEmpty() ? text : out, this);
    }
}

// A refusal is told apart from a failure: the page then says the user lacks the right. The accounts page
// tells its two password refusals apart too, and a refusal naming channels goes on whole (the high half
// names them); every other failure is 0.
qint64 kxWebPage::setAnswerCode(int result)
{
    // Only the low half is compared, since the high half varies with the channels. The cast to
    // uint32_t comes before the widening, so a result with its top bit set goes out as a positive
    // number.
    if ((result & 0xFFFF) == KX_CHANNELS_REFUSED)
        return qint64(uint32_t(result));
    switch (result) {
    case KX_OK:
        return 1;
    case kNoRight:
        return 2;
    case KX_PASSWORD_IN_USE:
        return 21;
    case KX_WRONG_PASSWORD:
        return 22;
    default:
        return 0;
    }
}

// The path sits in an object that is itself text under "data". Text that does not parse yields an
// empty path, which matches no pick, so the import is refused.
bool kxWebPage::importAllowed(const QJsonObject &root)
{
    const QJsonObject inner = parseObject(root.value(QStringLiteral("data")).toString().toUtf8());
    return m_paths.matches(KXWebPaths::Kind::ImportFile, inner.value(QStringLiteral("filePath")).toString());
}

bool kxWebPage::certificateData(const QJsonObject &root, QString &data) const
{
    bool parsed = false;
    const QJsonObject inner = parseObject(root.value(QStringLiteral("data")).toString().toUtf8(), &parsed);
    if (!parsed)
        return false;
    // A key that is missing or null names no file and passes. A value that is not a string turns
    // into an empty path and is looked up like any other.
    auto picked = [&](const char *key) {
        const QJsonValue path = inner.value(QLatin1String(key));
        return path.isUndefined() || path.isNull() || m_paths.filePicked(path.toString());
    };
    const unsigned page = unsigned(root.value(QStringLiteral("message")).toVariant().toUInt());
    bool allowed = false;
    // The pair page needs both files among the picks, which works because keepFilePick remembers
    // several.
    if (page == kCertificatePair) {
        allowed = picked("CerFile") && picked("KeyFile");
    } else {
        // A removal reads no file; whatever else the flag holds, the path must be a pick.
        const QJsonValue install = inner.value(QStringLiteral("bInstall"));
        // A missing flag, null, false and 0 count as a removal. Anything else, such as 1 or the
        // string "0", needs a picked path.
        allowed = install.isUndefined() || install.isNull() || install == QJsonValue(false) ||
                  install == QJsonValue(0) || picked("filePath");
    }
    // Written from the parsed object, so the data sent on holds the same values that were checked
    // here.
    data = compact(inner);
    return allowed;
}

// Changes the configuration export alone: the operator chooses the target and out becomes the
// request with that target in it. For other pages it returns true with out empty, which tells
// recvFromWeb to use the original text.
bool kxWebPage::exportDVRparam(unsigned page, const QJsonObject &root, QString &out)
{
    out.clear();
    if (page != kWholeConfigExport)
        return true;
    bool parsed = false;
    QJsonObject inner = parseObject(root.value(QStringLiteral("data")).toString().toUtf8(), &parsed);
    if (!parsed)
        return false;
    KXFileDialog chooser;
    chooser.acceptMode = QFileDialog::AcceptSave;
    chooser.fileMode = QFileDialog::AnyFile;
    const QString folder = inner.value(QStringLiteral("filePath")).toString();
    // The page's folder is used as the starting point only if it is the kept export folder;
    // otherwise the dialog opens in the home folder.
    chooser.directory = m_paths.matches(KXWebPaths::Kind::ExportFolder, folder) ? folder : QDir::homePath();
    chooser.showDialog();
    if (chooser.selectedFile.isEmpty())
        return false;
    const QFileInfo chosen(chooser.selectedFile);
    // A choice of "/home/op/site.cfg" is split into "/home/op" for filePath and "site.cfg" for
    // fileName, replacing whatever the page sent.
    inner.insert(QStringLiteral("filePath"), chosen.absolutePath());
    inner.insert(QStringLiteral("fileName"), chosen.fileName());
    QJsonObject request = root;
    // The inner object goes back as text, the form in which recvFromWeb found it.
    request.insert(QStringLiteral("data"), compact(inner));
    out = compact(request);
    return true;
}

// Brings results posted by the device and the worker to the page, on the GUI thread. The async
// answer and the live picture have event layouts or checks of their own and are handled first; the
// five types after them share QDevDataEvent.
void kxWebPage::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type == KXEvWebAsyncAnswer) {
        sendSyncJsonRsp(static_cast<const QDevDataEvent *>(event));
        return;
    }
    if (type == KXEvLivePicture) {
        const auto *picture = static_cast<QPicDataEvent *>(event);
        if (!m_pictureSession) // posted before the session ended
            return;
        // The time goes out first, so it is on its way to the page before the picture it belongs
        // to.
        sendPictureTime(picture->m_nValue);
        // An event without bytes carries only a time. It does not restart m_lastPicture, so the
        // placeholder can still take over.
        if (picture->m_nLen > 0) {
            m_lastPicture.start();
            m_server->onPictur(reinterpret_cast<const uchar *>(picture->m_pData), picture->m_nLen);
        }
        return;
    }
    if (type != KXEvParamQuery && type != KXEvParamSet && type != KXEvParamCommand &&
        type != KXEvUpgradeStatus && type != KXEvRemoteTest)
        return;
    const auto *answer = static_cast<QDevDataEvent *>(event);
    const unsigned page = unsigned(answer->m_nParam1);
    const int result = answer->m_nParam2;
    // The event keeps its text until this handler returns: read in place.
    const QByteArray text = QByteArray::fromRawData(answer->m_pData ? answer->m_pData : "",
                                                    answer->m_pData ? answer->m_nLen : 0);
    switch (type) {
    case KXEvUpgradeStatus: {
        bool parsed = false;
        QJsonObject status = parseObject(text, &parsed);
        if (parsed) {
            // Progress uses the same sub type as the answer to the start request, and Code 0 sets
            // it apart from that answer, which carries kCodeRefused.
            status.insert(QStringLiteral("Code"), kCodeOk);
            sendMsgToWeb(kStartUpgrade, MainTool, status, 0);
        }
        break;
    }
    case KXEvRemoteTest: {
        bool parsed = false;
        const QJsonObject outcome = parseObject(text, &parsed);
        // m_nParam1 serves as the sub type for this event, not as a page number. An outcome that
        // does not parse is dropped.
        if (parsed)
            sendMsgToWeb(page, MainRemoteTest, outcome, 0);
        break;
    }
    case KXEvParamQuery: {
        // Three outcomes look different to the page: "no_right", "err", or the device's answer
        // itself.
        if (result == kNoRight) {
            sendMsgToWeb(SubQueryAnswer, MainParam, QStringLiteral("no_right"), page);
            break;
        }
        if (result != 0) {
            sendErrno(SubQueryAnswer, int(page));
            break;
        }
        sendQueryText(page, answer->m_pData, answer->m_pData ? answer->m_nLen : 0);
        break;
    }
    case KXEvParamSet: {
        sendMsgToWeb(SubSetAnswer, MainParam, QJsonObject{{QStringLiteral("result"), setAnswerCode(result)}},
                     page);
        break;
    }
    case KXEvParamCommand:
        // Results of other simple commands end here, among them those of the two report requests
        // LoginRspToWeb posts.
        if (answer->m_nParam1 == kCloudRegistration)
            sendMsgToWeb(kCloudAnswer, MainRemoteTest,
                         QJsonObject{{QStringLiteral("Code"), result != 0 ? 3 : 0}}, 0);
        break;
    default:
        break;
    }
}

// A null pointer leaves the "Data" key out altogether, while a pointer to a JSON null sends
// "Data":null.
void kxWebPage::sendTyped(unsigned mainType, unsigned subType, const QJsonValue *data)
{
    QJsonObject message{{QStringLiteral("MainType"), int(mainType)},
                        {QStringLiteral("SubType"), int(subType)}};
    if (data)
        message.insert(QStringLiteral("Data"), *data);
    m_view->sendMsg(message);
}

void kxWebPage::sendQueryText(unsigned page, const char *text, int length)
{
    KXJsonText where;
    // An answer that is no JSON object or array cannot be spliced in as it stands, so it goes the
    // ordinary way as a string.
    if (!text || length <= 0 || !kxJsonContainer(text, size_t(length), where)) {
        sendMsgToWeb(SubQueryAnswer, MainParam, QString::fromUtf8(text ? text : "", text ? length : 0), page);
        return;
    }
    // The text the composer would write, keys in its order, with the answer spliced in: a large answer is
    // widened once into the message instead of parsed, nested twice and written out again.
    const QByteArray head = "{\"Data\":{\"Page\":" + QByteArray::number(page) + ",\"ParamData\":";
    // The line feed belongs to the message: sendMsg adds it itself, but sendText sends what it is
    // given.
    const QByteArray tail = "},\"MainType\":" + QByteArray::number(int(MainParam)) +
                            ",\"SubType\":" + QByteArray::number(int(SubQueryAnswer)) + "}\n";
    const int size = int(where.end - where.begin);
    QString message;
    // The byte count is enough room, since UTF-8 text never has more UTF-16 units than bytes.
    message.reserve(head.size() + size + tail.size());
    message += QLatin1String(head);
    // In ASCII each byte is one character, so widening is enough; other text has to be decoded as
    // UTF-8.
    if (where.ascii)
        message += QLatin1String(text + where.begin, size);
    else
        message += QString::fromUtf8(text + where.begin, size);
    message += QLatin1String(tail);
    KXDebugLog::write("sendmsgtoweb m: %u s: %u page: %u", unsigned(MainParam), unsigned(SubQueryAnswer), page);
    m_view->sendText(message);
}

// Takes the sub type first and the main type second, the reverse of sendTyped and sendTool; both
// are unsigned, so the compiler does not notice a swap.
void kxWebPage::sendMsgToWeb(unsigned subType, unsigned mainType, const QJsonValue &value, unsigned page)
{
    KXDebugLog::write("sendmsgtoweb m: %u s: %u page: %u", mainType, subType, page);
    switch (mainType) {
    case MainLogin:
        if (subType == SubLoginAnswer) {
            const QJsonValue data(QJsonObject{{QStringLiteral("LoginRsp"), value}});
            sendTyped(mainType, subType, &data);
        } else {
            // Link states carry no data, and value is ignored for them.
            sendTyped(mainType, subType, nullptr);
        }
        break;
    case MainParam: {
        // Only parameter answers tell the page number; for the main types below, page appears in
        // the log alone.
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
    // Main types not listed are logged and then dropped. The async, face and face link answers
    // therefore call sendTyped directly.
    default:
        break;
    }
}

// Builds the same shape as a parameter answer, with the string "err" where the page's data would
// be.
void kxWebPage::sendErrno(int subType, int page)
{
    const QJsonValue data(
        QJsonObject{{QStringLiteral("ParamData"), QStringLiteral("err")}, {QStringLiteral("Page"), page}});
    sendTyped(MainParam, unsigned(subType), &data);
}

void kxWebPage::faceLinkStatusRsp(const QJsonObject &status)
{
    // Only the exact text "success" gives true; a missing status or another spelling gives false.
    const QJsonValue data(
        QJsonObject{{QStringLiteral("ConStatus"),
                     status.value(QStringLiteral("status")).toString() == QLatin1String("success")}});
    sendTyped(MainFaceLink, 0, &data);
}

void kxWebPage::AlarmRpt(quint16 type, void *data, unsigned length)
{
    // The device facts used below come from getLoginRsp, so a report that arrives before the login
    // answer cannot be read properly and is dropped.
    if (!m_loginAnswered)
        return;
    KXWebReports::Device device;
    device.alarmChannels = m_alarmChannels;
    device.devType = m_devType;
    device.channelCount = m_channelCount;
    const std::optional<QJsonValue> page = KXWebReports::toPageData(type, data, length, device);
    // An empty optional sends nothing, but an optional holding a JSON null is still sent as a
    // report.
    if (page)
        sendMsgToWeb(type, MainReport, *page, 0);
}

// Ends the remote test, the upgrade and the live picture. The async query is not among them; both
// callers end it first with closeJsonHandle. Handles are cleared even without a device, because
// they mean nothing to the next device object.
void kxWebPage::CloseAllStream()
{
    devBase *device = m_device ? m_device->m_pDev : nullptr;
    if (m_remoteTestSession && device)
        device->remoteTestStop(m_remoteTestSession);
    m_remoteTestSession = nullptr;
    if (m_upgradeSession && device)
        device->upgradeStop(m_upgradeSession);
    m_upgradeSession = nullptr;
    if (!device) // the session went with the device object
        m_pictureSession = nullptr;
    stopStream();
}

void kxWebPage::startStream(int channel, int kind)
{
    if (m_pictureSession) {
        // Asking again for the running channel changes nothing, even if the stream kind differs.
        // Another channel ends the current session first, so there is one at a time.
        if (channel == m_pictureChannel)
            return;
        stopStream();
    }
    m_pDev = loggedInDevice();
    if (!m_pDev)
        return;
    int channels = 0;
    int analogue = 0;
    if (!m_pDev->getchNums(channels, analogue) || channel < 0 || channel >= channels)
        return;
    m_pictureChannel = channel;
    const KXDevParamWrap *caps = m_device->m_pParamWrap;
    // Without mobile stream support the kind becomes 1 whatever was asked, so a request for 0, the
    // main stream, gets the sub stream too.
    if (caps && !caps->isSupportMobileStream(quint64(channel)))
        kind = 1;
    static const char *const kStreams[] = {"main stream", "sub stream", "mobile stream"};
    // A kind outside 0 to 2 falls back to the sub stream, so kStreams is never read past its end.
    const QJsonObject request{
        {QStringLiteral("channel"), channel},
        {QStringLiteral("stream type"), QLatin1String(kind >= 0 && kind <= 2 ? kStreams[kind] : kStreams[1])},
        {QStringLiteral("auto connect"), true}};
    // Clears the picture held from an earlier stream before the new session can deliver one.
    m_server->clearLastPicture();
    _Stream_Params_ params;
    params.receiver = this;
    // Comes back as record->user in pictureCb, which casts it to kxWebPage; it has to be this
    // page.
    params.user = this;
    params.request = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    params.pictureCallback = &kxWebPage::pictureCb;
    m_pictureSession = m_pDev->startPreview(params);
    KXDebugLog::write("open video ch: %d request: %s session: %p", channel, qUtf8Printable(params.request),
                      m_pictureSession);
    // The black picture is loaded once and then kept for later streams.
    if (m_placeholder.isNull()) {
        const QString black = ResFun::GetPngResUrlByName(QStringLiteral("file/black"), true);
        m_placeholder = QImage(black);
    }
    // Counts the opening as a picture, so the first placeholder comes with the first timer tick,
    // about 500 ms later, unless the device delivers before that.
    m_lastPicture.start();
    if (!m_pictureRepeat) {
        m_pictureRepeat = new QTimer(this);
        m_pictureRepeat->setInterval(kPictureRepeatMs);
        connect(m_pictureRepeat, &QTimer::timeout, this, &kxWebPage::repeatPicture);
    }
    // Runs even if no session came back, so the page then shows the placeholder.
    m_pictureRepeat->start();
}

// Can be called with no stream running. It goes through the device entry rather than m_pDev, which
// may still hold the pointer of an earlier login.
void kxWebPage::stopStream()
{
    if (m_pictureSession) {
        if (devBase *device = m_device ? m_device->m_pDev : nullptr)
            device->stopPreview(static_cast<kx_session_handle>(m_pictureSession));
        // Pictures already posted are still in the event queue; customEvent drops them because
        // this handle is null.
        m_pictureSession = nullptr;
        KXDebugLog::write("close video");
    }
    m_pictureChannel = -1;
    m_server->clearLastPicture();
    if (m_pictureRepeat)
        m_pictureRepeat->stop();
}

void kxWebPage::pictureCb(const KXPlayPictureInfo *info, void *user)
{
    // Device thread: only a copy travels; the session ends before the page goes.
    const auto *record = static_cast<const KXSessionRecord *>(user);
    if (!info || !record || !record->user)
        return;
    // postEvent may be called from any thread, and customEvent receives the picture on the GUI
    // thread.
    QCoreApplication::postEvent(static_cast<kxWebPage *>(record->user),
                                new QPicDataEvent(KXEvLivePicture, reinterpret_cast<const char *>(info->Data),
                                                  info->Length, info->Time, nullptr));
}

void kxWebPage::sendPictureTime(quint64 timestamp)
{
    // Sent as text because a JSON number in page script is a double and loses digits above 2^53.
    const QJsonObject time{{QStringLiteral("timestamp"), QString::number(timestamp)}};
    m_view->sendQtJsonToWeb(
        {{QStringLiteral("msgID"), kMsgPictureTime},
         {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(time).toJson(QJsonDocument::Compact))}});
}

void kxWebPage::repeatPicture()
{
    // With a tick every 500 ms, a picture 380 ms old holds the placeholder back and one 450 ms old
    // does not.
    if (m_placeholder.isNull() || m_lastPicture.elapsed() < kPictureFreshMs)
        return;
    // The pages read the time as local wall-clock time in microseconds.
    const QDateTime now = QDateTime::currentDateTime();
    // The local date and time are relabelled as UTC, not converted: 14:00 at UTC+2 is sent as
    // 14:00 UTC, not 12:00. The factor 1000 below turns milliseconds into microseconds.
    QDateTime asUtc(now.date(), now.time(), Qt::UTC);
    sendPictureTime(quint64(asUtc.toMSecsSinceEpoch()) * 1000);
    // m_lastPicture is not restarted here, so the placeholder is repeated on each tick until the
    // device sends a picture.
    m_server->onPictur(m_placeholder);
}

// The handle is cleared after the stop, so a second call finds nothing to do.
void kxWebPage::closeJsonHandle()
{
    devBase *device = m_device ? m_device->m_pDev : nullptr;
    if (m_asyncJsonSession && device) {
        device->stopAsyncJson(m_asyncJsonSession);
        m_asyncJsonSession = nullptr;
    }
}

void kxWebPage::sendTool(unsigned mainType, int subType, const QJsonValue &value)
{
    sendMsgToWeb(unsigned(subType), mainType, value, 0);
}

// Sorts the numbered requests by msgID. m_pDev is set here, and the methods called from here, such
// as cameraParamFile, use it without asking again.
void kxWebPage::remoteTest(QJsonObject msg)
{
    m_pDev = loggedInDevice();
    if (!m_pDev)
        return;
    const int msgId = msg.value(QStringLiteral("msgID")).toInt();
    const int subType = msg.value(QStringLiteral("SubType")).toInt();
    const QJsonObject data = msg.value(QStringLiteral("Data")).toObject();
    kxDevWrap *worker = kxDevWrap::getDevWrap();
    switch (msgId) {
    case kAskDeviceTool:
        // Each tool request gets an immediate answer; for a registration its data is just an empty
        // string.
        sendTool(MainTool, subType, OnMsgRemoteUpgrade(data, subType));
        break;
    case kAskRemoteTest: {
        // One remote test runs at a time, so a new request stops the one before.
        if (m_remoteTestSession)
            m_pDev->remoteTestStop(m_remoteTestSession);
        m_remoteTestSession = nullptr;
        _KXRemote_Test_ test;
        test.command = quint32(subType);
        test.request =
            QString::fromUtf8(QJsonDocument(data.value(QStringLiteral("RemoteTestData")).toObject())
                                  .toJson(QJsonDocument::Indented));
        // The outcome comes back to this page as a KXEvRemoteTest event.
        test.receiver = this;
        m_remoteTestSession = m_pDev->remoteTestStart(test);
        break;
    }
    case kAskParamBackup:
        backupChoice(subType);
        break;
    case kAskExportTable:
        OnMsgExportExcel(data, subType);
        break;
    case kAskSimpleCommand:
        if (worker)
            worker->postSimpleMsgToDev(m_vendorType, m_pDev->deviceHandle(),
                                       int(integer(data.value(QStringLiteral("CmdMainType")))),
                                       int(integer(data.value(QStringLiteral("CmdSubType")))), this);
        break;
    case kAskAsyncQuery:
        // Starts the clock that sendSyncJsonRsp logs when the answer arrives.
        m_asyncAsked.start();
        OnMsgJsonAsync(data);
        break;
    case kAskCameraParamFile:
        cameraParamFile(data, subType);
        break;
    default:
        break;
    }
}

QJsonValue kxWebPage::OnMsgRemoteUpgrade(const QJsonObject &data, int subType)
{
    QJsonObject answer{{QStringLiteral("Code"), kCodeOk}};
    switch (subType) {
    case kPickFirmware:
    case kPickKeyFile: {
        // For a firmware pick "FilePath" holds the dialog's filter, not a path; the key file pick
        // has its filter in "Filetype".
        const QString key = subType == kPickFirmware ? data.value(QStringLiteral("FilePath")).toString()
                                                     : data.value(QStringLiteral("Filetype")).toString();
        QString path;
        // After a cancelled dialog Code stays 0 and "Data" is missing, which is how the page can
        // tell. The earlier pick stays valid.
        if (GetUpgradeFile(path, key) == 0) {
            m_paths.keep(
                subType == kPickFirmware ? KXWebPaths::Kind::FirmwareFile : KXWebPaths::Kind::KeyFile, path);
            // Certificates are chosen through the firmware pick, so only that one feeds the list
            // certificateData checks.
            if (subType == kPickFirmware)
                m_paths.keepFilePick(path);
            answer.insert(QStringLiteral("Data"), path);
        }
        break;
    }
    case kStartUpgrade: {
        devBase *device = m_device ? m_device->m_pDev : nullptr;
        // The running upgrade is stopped before the new request is checked, so a refused start
        // ends it as well.
        if (m_upgradeSession && device)
            device->upgradeStop(m_upgradeSession);
        m_upgradeSession = nullptr;
        const QJsonValue path = data.value(QStringLiteral("FilePath"));
        // The file must be exactly the last firmware pick; a path from an earlier pick is refused.
        if (path.isUndefined() || !device ||
            !m_paths.matches(KXWebPaths::Kind::FirmwareFile, path.toString())) {
            answer.insert(QStringLiteral("Code"), kCodeRefused);
            break;
        }
        const QJsonObject request{
            {QStringLiteral("file name"), path.toString()},
            {QStringLiteral("file type"),
             getUpgradeFileType(long(integer(data.value(QStringLiteral("Filetype")))))},
            {QStringLiteral("channel"), upgradeChannels(data.value(QStringLiteral("Channelmask")),
                                                        data.value(QStringLiteral("Channelmask_EX")))},
            {QStringLiteral("sleep time"), double(integer(data.value(QStringLiteral("time_sleep"))))},
        };
        _KXUpgrade_Test_ upgrade;
        upgrade.request = compact(request);
        upgrade.receiver = this;
        m_upgradeSession = device->upgradeStart(upgrade);
        // The outcome, a failed start included, reaches the page as progress messages.
        answer.insert(QStringLiteral("Code"), kCodeRefused);
        answer.insert(QStringLiteral("status"), QStringLiteral("do in callback"));
        break;
    }
    case kStopUpgrade: {
        devBase *device = m_device ? m_device->m_pDev : nullptr;
        // Without a session there is nothing to stop and the page is refused. With a session but
        // no device, the handle is merely dropped and Code stays 0.
        if (!m_upgradeSession) {
            answer.insert(QStringLiteral("Code"), kCodeRefused);
            break;
        }
        if (device)
            device->upgradeStop(m_upgradeSession);
        m_upgradeSession = nullptr;
        break;
    }
    case kReadKeyFile:
        return keyFileAnswer(data);
    case kSendRegistration: {
        // "ID" only has to be present; the block is built from "Data" alone.
        if (!data.contains(QStringLiteral("ID")) || !data.contains(QStringLiteral("Data"))) {
            answer.insert(QStringLiteral("Code"), kCodeRefused);
            break;
        }
        const QByteArray block = registrationBlock(data.value(QStringLiteral("Data")).toObject());
        if (kxDevWrap *worker = kxDevWrap::getDevWrap())
            worker->postSetSimpleMsgToDev(m_vendorType, m_pDev->deviceHandle(), kRegistrationCommand,
                                          kCloudRegistration, block.constData(), block.size(), this);
        // The device's own answer follows as 7/122.
        return QString();
    }
    default:
        break;
    }
    return answer;
}

QJsonObject kxWebPage::keyFileAnswer(const QJsonObject &data)
{
    const QJsonObject refused{{QStringLiteral("Code"), kCodeRefused}};
    // "Data" must be present in the request although its content is not read.
    if (!data.contains(QStringLiteral("FilePath")) || !data.contains(QStringLiteral("Data")))
        return refused;
    const QString path = data.value(QStringLiteral("FilePath")).toString();
    // An empty path is no error: the page gets Code 0 without any keys.
    if (path.isEmpty())
        return QJsonObject{{QStringLiteral("Code"), kCodeOk}};
    if (!m_paths.matches(KXWebPaths::Kind::KeyFile, path))
        return refused;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused;
    // The order of lines decides: the first gives the access key and the second the secret,
    // whatever name stands before "=". The second read goes on where the first stopped, so the
    // first line has to fit the limit.
    const QString accessLine = QString::fromUtf8(file.readLine(kKeyLineChars + 1));
    const QString secretLine = QString::fromUtf8(file.readLine(kKeyLineChars + 1));
    return QJsonObject{
        {QStringLiteral("Code"), kCodeOk},
        {QStringLiteral("Data"), QJsonObject{{QStringLiteral("AWSAccessKeyId"), keyValue(accessLine)},
                                             {QStringLiteral("AWSSecretKey"), keyValue(secretLine)}}}};
}

// Returns 0 and the chosen file, or -1 with the text "-1" in path when the dialog is cancelled, so
// callers must look at the result before they use path.
int kxWebPage::GetUpgradeFile(QString &path, const QString &filterKey)
{
    path = QStringLiteral("-1");
    KXFileDialog chooser;
    chooser.fileMode = QFileDialog::ExistingFile;
    chooser.directory = QDir::homePath();
    // "csv" is a short form for its pattern, and another non-empty key is used as the pattern
    // itself. With no key, the client type decides whether *.bin files are offered besides *.sw.
    if (filterKey == QLatin1String("csv"))
        chooser.nameFilter = QStringLiteral("*.csv");
    else if (!filterKey.isEmpty())
        chooser.nameFilter = filterKey;
    else
        chooser.nameFilter = m_clientType != 0 ? QStringLiteral("*.sw") : QStringLiteral("*.sw *.bin");
    chooser.showDialog();
    if (chooser.selectedFile.isEmpty())
        return -1;
    path = chooser.selectedFile;
    return 0;
}

QString kxWebPage::getUpgradeFileType(long fileType)
{
    // A type without a case, including the 0 that a missing value turns into, is "normal".
    switch (fileType) {
    case 4:
        return QStringLiteral("talso ipc");
    case 5:
        return QStringLiteral("kestrova ipc");
    case 6:
        return QStringLiteral("98c");
    case 7:
        return QStringLiteral("srp6");
    default:
        return QStringLiteral("normal");
    }
}

// Writes the chosen channels as decimal numbers, each followed by a space: a mask of 5 has bits 0
// and 2 set and gives "0 2 ".
QString kxWebPage::upgradeChannels(const QJsonValue &mask, const QJsonValue &maskEx)
{
    const quint32 low = quint32(integer(mask));
    const QJsonArray words = maskEx.toArray();
    QString channels;
    for (int channel = 0; channel < kUpgradeChannels; ++channel) {
        bool selected = false;
        if (channel < 32) {
            selected = (low >> channel) & 1u;
        } else {
            // Channel 33 is bit 1 of word 1. Word 0 is never read, since channels 0 to 31 come
            // from the mask, and a word beyond the array is undefined and selects nothing.
            const QJsonValue word = words.at(channel / 32);
            selected =
                !word.isUndefined() && !word.isNull() && ((quint32(integer(word)) >> (channel % 32)) & 1u);
        }
        if (selected)
            channels += QString::number(channel) + QLatin1Char(' ');
    }
    // An empty selection becomes "0", not an empty text.
    return channels.isEmpty() ? QStringLiteral("0") : channels;
}

QByteArray kxWebPage::registrationBlock(const QJsonObject &registration)
{
    QByteArray block(kRegistrationBytes, '\0');
    const quint32 length = kRegistrationBytes;
    // The block starts with its own length, low byte first: 0x2070 would be stored as 70 20 00 00.
    // The bytes from 4 to 15 stay zero.
    for (int i = 0; i < 4; ++i)
        block[i] = char((length >> (8 * i)) & 0xff);
    for (const BlockField &field : kRegistrationFields) {
        // The cut is made after the conversion to UTF-8, so it counts bytes and the copy stays
        // inside the field. A missing key leaves the field zero.
        const QByteArray text =
            registration.value(QLatin1String(field.key)).toString().toUtf8().left(field.size);
        std::copy(text.begin(), text.end(), block.begin() + field.offset);
    }
    return block;
}

// Lets the operator pick the export folder or the import file and keeps the choice. Another sub
// type opens no dialog and gets the cancelled answer.
void kxWebPage::backupChoice(int subType)
{
    QJsonObject answer{{QStringLiteral("Code"), kCodeCancelled}};
    if (subType == kExportFolder || subType == kImportFile) {
        KXFileDialog chooser;
        chooser.directory = QDir::homePath();
        if (subType == kExportFolder) {
            chooser.fileMode = QFileDialog::Directory;
            chooser.optionEnabled = true;
            chooser.option = QFileDialog::ShowDirsOnly;
        } else {
            chooser.fileMode = QFileDialog::ExistingFile;
        }
        chooser.showDialog();
        if (!chooser.selectedFile.isEmpty()) {
            // Kept only after a real choice, so a cancelled dialog leaves the earlier path in
            // force. Later imports, exports and table files are checked against it.
            m_paths.keep(subType == kExportFolder ? KXWebPaths::Kind::ExportFolder
                                                  : KXWebPaths::Kind::ImportFile,
                         chooser.selectedFile);
            answer = QJsonObject{{QStringLiteral("Code"), kCodeOk},
                                 {QStringLiteral("Path"), chooser.selectedFile}};
        }
    }
    sendTool(MainBackup, subType, answer);
}

void kxWebPage::cameraParamFile(const QJsonObject &data, int subType)
{
    if (subType != kCameraExport && subType != kCameraImport)
        return;
    const QJsonObject files = data.value(QStringLiteral("data")).toObject();
    const QString path = files.value(QStringLiteral("filePath")).toString();
    bool allowed = false;
    if (subType == kCameraExport) {
        allowed = m_paths.matches(KXWebPaths::Kind::ExportFolder, path);
        // One unfit name refuses the whole export. An entry that is not a string reads as empty,
        // which safeFileName turns down.
        for (const QJsonValue name : files.value(QStringLiteral("fileName")).toArray())
            allowed = allowed && KXWebPaths::safeFileName(name.toString());
    } else {
        // An import names one complete file, so the path itself must be the pick and no names are
        // joined to it.
        allowed = m_paths.matches(KXWebPaths::Kind::ImportFile, path);
    }
    if (!allowed) {
        sendTool(MainCameraFile, subType, QJsonObject{{QStringLiteral("Code"), kCodeRefused}});
        return;
    }
    // The writer takes a Json::Value, so the request is written out by Qt and read again by the
    // other JSON library.
    Json::Value request;
    const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.constData(), text.constData() + text.size(), &request, nullptr))
        return;
    // The export needs only the device's handle, while the import works with the device object;
    // deviceLoggingOut drops the writer for that reason.
    if (subType == kCameraExport)
        m_writer->webWrite(request, subType, kJsonPage, m_pDev->deviceHandle());
    else
        m_writer->webRead(request, subType, kJsonPage, m_pDev);
}

// The writer's code becomes the sub type of the message, and its result is carried over from one
// JSON library to the other as text.
void kxWebPage::writeFileSlot(int code, Json::Value root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, root);
    // The brackets make the text an array, because a Qt JSON document needs an object or array at
    // the top while root may be a single value.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString("[" + text + "]"));
    sendTool(MainCameraFile, code, document.array().at(0));
}

// Saves a table from the page as a workbook in the kept export folder. Code 1 stands for a request
// with missing keys and also for a failed write, 3 for a folder or name that is not allowed, and 0
// for a saved file.
void kxWebPage::OnMsgExportExcel(const QJsonObject &data, int subType)
{
    QJsonObject answer{{QStringLiteral("Code"), kCodeCancelled}};
    const QString folder = data.value(QStringLiteral("Path")).toString();
    const QString name = data.value(QStringLiteral("FileName")).toString();
    if (!data.contains(QStringLiteral("Path")) || !data.contains(QStringLiteral("FileName")) ||
        !data.contains(QStringLiteral("FileData"))) {
        sendTool(MainExport, subType, answer);
        return;
    }
    // Only the part before the first dot is used: "log.may.csv" is saved as "log.xlsx". A name
    // that starts with a dot leaves nothing and is refused.
    const QString base = name.section(QLatin1Char('.'), 0, 0);
    if (!m_paths.matches(KXWebPaths::Kind::ExportFolder, folder) || !KXWebPaths::safeFileName(name) ||
        base.isEmpty()) {
        answer.insert(QStringLiteral("Code"), kCodeRefused);
        sendTool(MainExport, subType, answer);
        return;
    }
    const QJsonArray rows = data.value(QStringLiteral("FileData")).toArray();
    // The page's row count is held within the rows it sent: 500 with 20 rows gives 20, and a
    // negative count gives 0.
    const int rowCount = int(qBound<qint64>(0, integer(data.value(QStringLiteral("FileRow"))), rows.size()));
    const QString target = folder + QLatin1Char('/') + base + QStringLiteral(".xlsx");
    if (saveWorkbook(target, rows, rowCount, int(integer(data.value(QStringLiteral("ExcelType"))))))
        answer.insert(QStringLiteral("Code"), kCodeOk);
    sendTool(MainExport, subType, answer);
}

void kxWebPage::onAsyncJson(const void *data, uint32_t length, void *user, uint32_t)
{
    auto *page = static_cast<kxWebPage *>(user);
    // An answer longer than the event's limit is cut to it.
    const int bytes = int(std::min<uint32_t>(length, uint32_t(QDevDataEvent::kMaxTextBytes)));
    // Posted, not a queued signal: Qt drops posted events with their receiver, so an answer still on its way
    // when the page goes is freed, not leaked.
    QCoreApplication::postEvent(
        page, new QDevDataEvent(KXEvWebAsyncAnswer, static_cast<const char *>(data), bytes, nullptr));
}

void kxWebPage::OnMsgJsonAsync(const QJsonObject &data)
{
    devBase *device = m_device ? m_device->m_pDev : nullptr;
    if (!device)
        return;
    // One query runs at a time: the earlier one is stopped before the new one starts.
    if (m_asyncJsonSession)
        device->stopAsyncJson(m_asyncJsonSession);
    m_asyncJsonSession = nullptr;
    const QByteArray request =
        QJsonDocument(data.value(QStringLiteral("param")).toObject()).toJson(QJsonDocument::Compact);
    async_query_json_param param{};
    // payload points into request, so request must stay alive and unchanged through the start
    // call.
    param.payload = request.constData();
    param.payload_length = uint32_t(request.size());
    param.callback = &kxWebPage::onAsyncJson;
    // onAsyncJson casts this pointer back to kxWebPage; the destructor ends the session before the
    // page goes.
    param.user = this;
    param.flag = 0;
    m_asyncJsonSession = device->startAsyncQueryJson(&param);
}

void kxWebPage::sendSyncJsonRsp(const QDevDataEvent *event)
{
    if (!event || int(event->type()) != KXEvWebAsyncAnswer || !event->m_pData || event->m_nLen <= 0)
        return;
    KXDebugLog::write("get log time: %s", qUtf8Printable(seconds(m_asyncAsked)));
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(event->m_pData, event->m_nLen));
    // Stays null if the answer is neither an object nor an array, so the page still hears that the
    // query has ended.
    QJsonValue answer;
    if (document.isObject())
        answer = document.object();
    else if (document.isArray())
        answer = document.array();
    // The answer sits two levels deep: sendTyped puts this object under its own "Data".
    const QJsonValue data(QJsonObject{{QStringLiteral("Data"), answer}});
    sendTyped(MainAsyncJson, 0, &data);
}

void kxWebPage::faceWebReq(QJsonObject msg)
{
    const QJsonValue data = msg.value(QStringLiteral("Data"));
    if (!data.isObject() || !m_device)
        return;
    // "Data" and the "data" inside it must both be objects, or the request is dropped without an
    // answer.
    const QJsonValue content = data.toObject().value(QStringLiteral("data"));
    if (!content.isObject())
        return;
    // Only these two keys are passed on; anything else the page put into "Data" does not reach the
    // device.
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("msgType"),
                                                       data.toObject().value(QStringLiteral("msgType"))},
                                                      {QStringLiteral("data"), content}})
                                .toJson(QJsonDocument::Indented);
    m_device->sendFaceParam(text.constData(), text.size());
}

void kxWebPage::faceWebParamRsp(QDevDataEvent *event)
{
    if (!event || !event->m_pData)
        return;
    bool parsed = false;
    // Parsed from a copy of the event's bytes, and an answer that is no object is dropped.
    const QJsonValue answer = parseObject(QByteArray(event->m_pData, event->m_nLen), &parsed);
    if (parsed)
        sendTyped(MainFace, 0, &answer);
}

void kxWebPage::reqOpenNewUrl(QString url)
{
    // Characters outside Latin-1 become "?" before the address is parsed.
    const QUrl address(QString::fromLatin1(url.toLatin1()), QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        KXDebugLog::write("web address refused: scheme %s", qUtf8Printable(scheme));
        return;
    }
    // The operator sees the address that would be opened; toDisplayString leaves out a password
    // contained in it.
    Dialog_Base question(new Widget_ConfirmBox(LoadStringFromID(kOpenUrlQuestion) + QLatin1Char('\n') +
                                               address.toDisplayString()),
                         LoadStringFromID(kOpenUrlTitle), this, true, 0);
    // Closing the question in another way than by confirming it opens nothing.
    if (question.exec() != ResultConfirmed)
        return;
    QDesktopServices::openUrl(address);
}

void kxWebPage::upgradeWebRsp()
{
    if (m_device)
        m_device->upgradeDev(false);
}
