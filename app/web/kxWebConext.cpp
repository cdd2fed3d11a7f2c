/*
 * Carries messages between page script and client by turning them into signals. The send methods
 * write a message as text and emit it to the page, and the slots called by the page pass its text
 * on to the client. Text messages are remembered for the getters; bytes sent by sendDataEncode are
 * not.
 */
#include "kxWebConext.h"

#include <QJsonDocument>
#include <QMetaType>

kxWebConext::kxWebConext(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QJsonObject>("QJsonObject");
}

void kxWebConext::sendMsg(const QJsonObject &value)
{
    m_sent = QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    emit sendToWebData(m_sent);
}

void kxWebConext::sendText(const QString &text)
{
    m_sent = text;
    emit sendToWebData(m_sent);
}

void kxWebConext::sendQtJsonToWeb(const QJsonObject &value)
{
    m_sentJson = value;
    emit sendJsonToWeb(QString::fromUtf8(QJsonDocument(value).toJson()));
}

void kxWebConext::sendDataEncode(const char *data, int length)
{
    if (!data || length <= 0)
        return;
    emit sendToWebDataEncode(QString::fromLatin1(QByteArray(data, length).toBase64()));
}

// Goes on through recvMsgFromWeb, so m_received holds the decoded text, not the Base64.
void kxWebConext::recvFromWebEncode(QString text)
{
    recvMsgFromWeb(QString::fromUtf8(QByteArray::fromBase64(text.toUtf8())));
}

void kxWebConext::recvMsgFromWeb(QString text)
{
    m_received = text;
    emit recvMsg(m_received);
}

void kxWebConext::recvJsonData(QString text)
{
    m_received = text;
    emit recvMsgJson(QJsonDocument::fromJson(text.toUtf8()).object());
}
