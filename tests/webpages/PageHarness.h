// The device web pages in the client's own web view with its bridge object: the test plays the controller's
// side of the wire (start data, login answer, reports, parameter answers) and reads what the pages sent.
#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWebView>

#include "web/kxWebView.h"

#include <functional>

namespace kxtest {

/** Records what the pages send through the real bridge object of the client's web view. */
class PageBridge : public QObject
{
    Q_OBJECT
public:
    QList<QJsonObject> numbered; ///< every numbered message (recvJsonData), parsed
    QList<QJsonObject> params;   ///< every parameter message (recvMsgFromWeb), parsed

    int countMsgId(int msgId) const;
};

/** Takes the pages' script errors: window.onerror of every document reports here. */
class ScriptErrors : public QObject
{
    Q_OBJECT
public:
    QStringList errors;

public slots:
    void report(const QString &error) { errors << error; }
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
    QJsonObject startExtra;     ///< more keys of the start data (the picture server's "port" and "token")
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
    ScriptErrors scriptErrors;
    kxWebView view;
};

/** A login answer of the given device type (HighType's bits 8..11) and channel count: every user right,
 *  four alarm inputs, JSON pages (ControlBitArray bit 8), FTP, 3G and custom protocols on, nothing else. */
QJsonObject loginRecord(int devType, int channels);
/** count channel records with the given state and abilities. */
QJsonArray channelRecords(int count, int state, qint64 abilities = 0);

} // namespace kxtest
