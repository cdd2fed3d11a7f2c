#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <json/value.h>

#include <cstdint>

#include "KXDeviceWebPage.h"
#include "KXWebPaths.h"

class DeviceIteminfo;
class QDevDataEvent;
class QGridLayout;
class devBase;
class kxWebServer;
class kxWebView;
class QTimer;
struct KXPlayPictureInfo;
class webWriteFile;

/** The device configuration pages of one device: the web view with its bridge, bound to a device entry.
 *  It answers the pages' start handshake, passes their parameter requests to the parameter worker and turns
 *  the worker's answers, the device's reports and its link states into messages to the page. It carries out
 *  the pages' tool requests (files, upgrades, tests, backups, workbooks); a path from page script counts only
 *  when it is one the operator picked here through the client's own file dialog.
 *  Thread: GUI thread; device results arrive as posted events, entry signals and queued signals. */
class kxWebPage : public QWidget, public KXDeviceWebPage
{
    Q_OBJECT
public:
    /** The typed messages' main types. */
    enum MainType : unsigned
    {
        MainLogin = 0,
        MainReport = 3,
        MainParam = 5,
        MainTool = 6,
        MainRemoteTest = 7,
        MainFaceLink = 17,
        MainFace = 18,
        MainAsyncJson = 19,
        MainBackup = 54,
        MainCameraFile = 55,
        MainExport = 56,
    };
    /** Sub types of main type 0 and 5. */
    enum SubType : unsigned
    {
        SubLoginAnswer = 101,
        SubQueryAnswer = 0,
        SubSetAnswer = 1,
    };
    /** The result the worker gives a query the account has no right for. */
    static constexpr int kNoRight = -18;
    /** UI type of the start page when the device gives none above 3. */
    static constexpr int kDefaultUiType = 40;
    /** The one page whose export goes to a file the operator chooses and whose import reads a picked file. */
    static constexpr unsigned kWholeConfigExport = 161121;
    /** The pages that send a local file to the device: one certificate or key, and a certificate with its key. */
    static constexpr unsigned kCertificateFile = 823;
    static constexpr unsigned kCertificatePair = 827;
    /** Size of the cloud registration block handed to the device. */
    static constexpr int kRegistrationBytes = 8304;

    explicit kxWebPage(QWidget *parent = nullptr);
    /** Stops the device sessions still open and unregisters from the parameter worker. */
    ~kxWebPage() override;

    void setDev(DeviceIteminfo *device) override;
    void startPage(int vendorType, QString company, QString languageCode) override;
    void closeJsonHandle() override;
    void CloseAllStream() override;

    static int getClientType(const QString &company);
    kxWebView *view() const { return m_view; }
    bool started() const { return m_started; }

    /** Fetches the bound device's login answer; false (and no device object) when it is not logged in. */
    bool getLoginRsp();
    /** Sends a typed message: value wrapped by main type; main types outside the composer's list send
     *  nothing. */
    void sendMsgToWeb(unsigned subType, unsigned mainType, const QJsonValue &value, unsigned page);
    void sendErrno(int subType, int page);
    /** Whether a query of page may go to the device; out replaces the page's request text when not empty.
     *  The whole-device export asks the operator for its file here (modal). */
    bool exportDVRparam(unsigned page, const QJsonObject &root, QString &out);

    /** Answer of a firmware or registration request (36) of sub type subType, from its "Data". */
    QJsonValue OnMsgRemoteUpgrade(const QJsonObject &data, int subType);
    /** Asks the operator for one existing file; path is the choice, or "-1".
     *  Returns 0 when a file was chosen, -1 when not. Blocks: until the operator answers. */
    int GetUpgradeFile(QString &path, const QString &filterKey);
    /** The device's name of a firmware file type ("normal" for any number it does not name). */
    static QString getUpgradeFileType(long fileType);
    /** The channels of an upgrade, each followed by a blank, in rising order; "0" when none is selected. */
    static QString upgradeChannels(const QJsonValue &mask, const QJsonValue &maskEx);
    /** The registration block for the device, fields cut to their size and zero-padded. */
    static QByteArray registrationBlock(const QJsonObject &registration);
    /** Writes the table of a 109 request to a workbook in the picked export folder; answers 56/subType. */
    void OnMsgExportExcel(const QJsonObject &data, int subType);
    /** Starts an asynchronous JSON query of data's "param", replacing the one before. */
    void OnMsgJsonAsync(const QJsonObject &data);
    /** The paths the operator picked through this page. */
    const KXWebPaths &pickedPaths() const { return m_paths; }
    /** The live picture server; it lives as long as the page. */
    kxWebServer *pictureServer() const { return m_server; }
    /** The secret the page puts first in its picture path. */
    QByteArray pictureToken() const { return m_token; }

public slots:
    void connectStatus(int state);
    void LoginRspToWeb(bool start);
    void pageLoadFinished(bool ok);
    void recvFromWeb(const QString &text);
    void faceLinkStatusRsp(const QJsonObject &status);
    void AlarmRpt(quint16 type, void *data, unsigned length);
    /** One numbered tool request of the page (36, 41, 54, 109, 125, 138, 139). */
    void remoteTest(QJsonObject msg);
    /** An asynchronous JSON answer (event 1044) to the page; event is borrowed. */
    void sendSyncJsonRsp(const QDevDataEvent *event);
    void faceWebReq(QJsonObject msg);
    /** event is borrowed until return. */
    void faceWebParamRsp(QDevDataEvent *event);
    /** Opens an http or https address in the system's browser once the operator agrees; nothing else. */
    void reqOpenNewUrl(QString url);
    void upgradeWebRsp();
    /** A result of the camera parameter file writer: typed message 55/code. */
    void writeFileSlot(int code, Json::Value root);
    /** The bound entry is about to drop its device object: every session on it ends first, the file writer's
     *  too (a fresh writer serves the next login). */
    void deviceLoggingOut(quint64 deviceId, int channel);
    /** Opens the live picture of channel (kind 0 main, 1 sub, 2 mobile stream) unless it is open already;
     *  another channel's picture ends first. Nothing opens while the device is offline or for a channel it
     *  does not have. */
    void startStream(int channel, int kind);
    /** Ends the live picture and its repeat. */
    void stopStream();

protected:
    void customEvent(QEvent *event) override;

private:
    void sendTyped(unsigned mainType, unsigned subType, const QJsonValue *data);
    /** A query answer to the page: an object or array text goes into the message as it stands, anything
     *  else as a JSON string. */
    void sendQueryText(unsigned page, const char *text, int length);
    devBase *loggedInDevice() const;
    void sendTool(unsigned mainType, int subType, const QJsonValue &value);
    void makeWriter();
    void dropWriter();
    QJsonObject keyFileAnswer(const QJsonObject &data);
    void backupChoice(int subType);
    void cameraParamFile(const QJsonObject &data, int subType);
    bool importAllowed(const QJsonObject &root);
    static qint64 setAnswerCode(int result);
    /** A certificate save's data as the device is sent it: rewritten from what was checked, so text the
     *  check reads otherwise than the SDK (comments, repeated keys) cannot slip a path past it. False when
     *  it names a file the operator did not pick here, or does not parse. */
    bool certificateData(const QJsonObject &root, QString &data) const;
    static void onAsyncJson(const void *data, uint32_t length, void *user, uint32_t messageType);
    static void pictureCb(const KXPlayPictureInfo *info, void *user);
    void sendPictureTime(quint64 timestamp);
    void repeatPicture();

    QGridLayout *m_form = nullptr;
    kxWebView *m_view = nullptr;
    devBase *m_pDev = nullptr;
    void *m_remoteTestSession = nullptr;
    void *m_upgradeSession = nullptr;
    void *m_pictureSession = nullptr;
    int m_pictureChannel = -1;
    kxWebServer *m_server = nullptr;
    QByteArray m_token;
    QTimer *m_pictureRepeat = nullptr;
    QElapsedTimer m_lastPicture;
    /** Sent while the device gives no picture yet. */
    QImage m_placeholder;
    void *m_asyncJsonSession = nullptr;
    QJsonObject m_loginRsp;
    bool m_loginAnswered = false;
    bool m_started = false;
    int m_channelCount = 0;
    int m_analogCount = 0;
    int m_devType = 0;
    int m_vendorType = 0;
    int m_clientType = 0;
    QString m_language;
    bool m_alarmChannels = false;
    QElapsedTimer m_created;
    QElapsedTimer m_asyncAsked;
    KXWebPaths m_paths;
    webWriteFile *m_writer = nullptr;
    /** The bound entry; not owned, and it may go first. */
    QPointer<DeviceIteminfo> m_device;
};
