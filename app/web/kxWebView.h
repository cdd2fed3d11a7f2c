#pragma once

#include <QJsonObject>
#include <QString>
#include <QWebView>

class kxWebConext;

/** The web view of the device configuration pages. It publishes its kxWebConext as "kxWebConext" into the
 *  main frame of pages served from the client's resources (scheme qrc) and into no other page, refuses every
 *  navigation to another scheme, and turns the pages' numbered messages into its signals.
 *  Thread: GUI thread. */
class kxWebView : public QWebView
{
    Q_OBJECT
public:
    /** The numbered page messages the view acts on. */
    enum MsgId : int
    {
        MsgStartData = 0,
        MsgLoginAnswer = 1,
        MsgCloseVideo = 2,
        MsgOpenUrl = 3,
        MsgDeviceTool = 36,
        MsgRemoteTest = 41,
        MsgParamBackup = 54,
        MsgUpgrade = 105,
        MsgExportTable = 109,
        MsgSimpleCommand = 125,
        MsgFaceEngine = 136,
        MsgAsyncQuery = 138,
        MsgCameraParamFile = 139,
    };

    explicit kxWebView(QWidget *parent = nullptr);

    kxWebConext *conext() const { return m_conext; }
    /** Loads url (parsed tolerantly) and marks the load started. */
    void startLoadPage(const QString &url);
    bool loadStarted() const { return m_loadStarted; }
    /** Sends a typed message to the page. */
    void sendMsg(const QJsonObject &value);
    /** Sends a typed message written as text (kxWebConext::sendText). */
    void sendText(const QString &text);
    /** Sends a numbered message to the page. */
    void sendQtJsonToWeb(const QJsonObject &value);
    /** Whether url may be shown and, for the main frame, get the published object. */
    static bool isOwnPage(const QUrl &url);

signals:
    void pageLoadFinished(bool ok);
    void sendLoginRsp(bool start);
    /** The page closed its picture at madeAtMs (its own clock, ms since the epoch; 0 when it did not say). */
    void closeVideo(qint64 madeAtMs);
    void remoteTestSig(QJsonObject request);
    void faceWebSig(QJsonObject request);
    void recvMsg(QString msg);
    void openNewUrl(QString url);
    void upgradeWebReq();

public slots:
    /** Dispatches one numbered message of the page by its "msgID" (missing or not a number: 0). */
    void getMsgFromWeb(const QJsonObject &message);
    void addJSObject();

private:
    kxWebConext *m_conext;
    bool m_loadStarted = false;
};
