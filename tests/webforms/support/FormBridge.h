// Until the client's own page controller hosts the forms: the bridge object the harness page talks to,
// which turns parameter messages into queries and sets of the parameter worker and answers them as typed
// messages.
#pragma once

#include <QObject>
#include <QString>

class devBase;

class FormBridge : public QObject
{
    Q_OBJECT
public:
    explicit FormBridge(devBase *device) : m_device(device) {}
    ~FormBridge() override;

signals:
    void sendToWebData(QString msg);
    void sendJsonToWeb(QString msg);

public slots:
    void recvMsgFromWeb(QString text);
    void recvJsonData(QString) {}

protected:
    void customEvent(QEvent *event) override;

private:
    devBase *m_device;
};
