// The device web pages in a QWebView with a recording bridge object published as the client publishes its
// own: the test plays the client's side of the wire (start data, login answer, reports, parameter answers)
// and reads what the pages sent.
#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWebPage>
#include <QWebView>

#include <functional>

namespace kxtest {

/** Stands in for the client's bridge object: the same signals and page-callable slots. */
class PageBridge : public QObject
{
    Q_OBJECT
public:
    QList<QJsonObject> numbered; ///< every recvJsonData, parsed
    QList<QJsonObject> params;   ///< every recvMsgFromWeb, parsed

    int countMsgId(int msgId) const;

public slots:
    void recvJsonData(const QString &text);
    void recvMsgFromWeb(const QString &text);
    void recvFromWebEncode(const QString &text);

signals:
    void sendToWebData(const QString &msg);
    void sendJsonToWeb(const QString &val);
};

/** What a started run of the pages is given. */
struct StartSpec
{
    QJsonObject login;          ///< the login answer object
    QJsonArray channels;        ///< the 611 report; sent when not empty or when the device waits for it
    QStringList pageFiles;      ///< stands for the generated page list; empty keeps the real one
    int uiType = 50;            ///< of the start URL
    int version = 0;            ///< the client type of the start data
    QString language = "ENU";
};

/** Keeps every message of the pages' script console: script errors land there. */
class RecordingPage : public QWebPage
{
public:
    QStringList console;

protected:
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override;
};

class PageHarness
{
public:
    PageHarness();
    /** A script error of the pages during the test fails it. */
    ~PageHarness();

    void open(const QString &query);
    QVariant js(const QString &script);
    bool jsTrue(const QString &script) { return js(script).toBool(); }
    QString jsText(const QString &script) { return js(script).toString(); }
    /** Processes events until the script yields true or the deadline passes. */
    bool waitJs(const QString &script, int timeoutMs = 15000);
    bool waitFor(const std::function<bool()> &pred, int timeoutMs = 15000);

    void sendStartData(const QJsonObject &data);
    void sendTyped(int mainType, int subType, const QJsonValue &data);
    void sendTypedNoData(int mainType, int subType);
    void sendLogin(const QJsonObject &rsp);

    /** Opens the pages, answers the handshake and waits for the configuration menu. */
    bool start(const StartSpec &spec);
    /** Waits until the pages ask for the login answer (start data answered). */
    bool startUntilLogin(const StartSpec &spec);

    /** The pop-up's text, or "" while it is hidden. */
    QString popupText();
    QString popupTitle();
    void clearPopup();
    QString text(const QString &id) { return jsText(QString("lg.get('%1')").arg(id)); }

    PageBridge bridge;
    QWebView view;
    RecordingPage *page;
};

/** A login answer of the given device type (HighType's bits 8..11) and channel count: every user right,
 *  four alarm inputs, JSON pages (ControlBitArray bit 8), FTP, 3G and custom protocols on, nothing else. */
QJsonObject loginRecord(int devType, int channels);
/** count channel records with the given state and abilities. */
QJsonArray channelRecords(int count, int state, qint64 abilities = 0);

} // namespace kxtest
