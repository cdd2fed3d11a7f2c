#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

/** The object the web view publishes into its pages as "kxWebConext": every message between page script and
 *  client passes through it as the text of one JSON object. Signals reach the page synchronously; the slots
 *  are what page script calls.
 *  Thread: GUI thread. */
class kxWebConext : public QObject
{
    Q_OBJECT
public:
    explicit kxWebConext(QObject *parent = nullptr);

    /** Sends a typed message: the compact text of value, ended by a line feed, on sendToWebData. */
    void sendMsg(const QJsonObject &value);
    /** Sends a typed message already written as text (ended by a line feed) on sendToWebData. */
    void sendText(const QString &text);
    /** Sends a numbered message: the indented text of value on sendJsonToWeb. */
    void sendQtJsonToWeb(const QJsonObject &value);
    /** Base64 of the bytes on sendToWebDataEncode. */
    void sendDataEncode(const char *data, int length);

    const QString &lastSent() const { return m_sent; }
    const QString &lastReceived() const { return m_received; }
    const QJsonObject &lastSentJson() const { return m_sentJson; }

signals:
    void sendToWebDataEncode(QString msg);
    void sendToWebData(QString msg);
    void recvMsg(QString msg);
    void sendJsonToWeb(QString val);
    void recvMsgJson(QJsonObject val);

public slots:
    /** Base64 of UTF-8 text from the page; the decoded text goes on as recvMsgFromWeb would take it. */
    void recvFromWebEncode(QString text);
    /** A parameter-page message: forwarded on recvMsg. */
    void recvMsgFromWeb(QString text);
    /** A numbered message: its object (empty when the text is no JSON object) on recvMsgJson. */
    void recvJsonData(QString text);

private:
    QString m_sent;
    QString m_received;
    QJsonObject m_sentJson;
};
