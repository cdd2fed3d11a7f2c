#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "KXDeviceWebPage.h"

class DeviceIteminfo;
class QGridLayout;
class devBase;
class kxWebView;

/** The device configuration pages of one device: the web view with its bridge, bound to a device entry.
 *  It answers the pages' start handshake, passes their parameter requests to the parameter worker and turns
 *  the worker's answers, the device's reports and its link states into messages to the page.
 *  Thread: GUI thread; device results arrive as posted events and entry signals. */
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
    /** The one page whose query is offered with a file of the operator's choice (not offered yet). */
    static constexpr unsigned kWholeConfigExport = 161121;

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
    /** Whether a query of page may go to the device; out replaces the page's request text when not empty. */
    bool exportDVRparam(unsigned page, const QJsonObject &root, QString &out);

public slots:
    void connectStatus(int state);
    void LoginRspToWeb(bool start);
    void pageLoadFinished(bool ok);
    void recvFromWeb(const QString &text);
    void faceLinkStatusRsp(const QJsonObject &status);
    void AlarmRpt(quint16 type, void *data, unsigned length);

protected:
    void customEvent(QEvent *event) override;

private:
    void sendTyped(unsigned mainType, unsigned subType, const QJsonValue *data);
    devBase *loggedInDevice() const;

    QGridLayout *m_form = nullptr;
    kxWebView *m_view = nullptr;
    devBase *m_pDev = nullptr;
    void *m_remoteTestSession = nullptr;
    void *m_upgradeSession = nullptr;
    void *m_pictureSession = nullptr;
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
    /** The bound entry; not owned, and it may go first. */
    QPointer<DeviceIteminfo> m_device;
};
