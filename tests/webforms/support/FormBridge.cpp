/*
 * Carries a page's parameter request to the device and the answer back. recvMsgFromWeb only starts
 * the work, naming this object as receiver; the result comes later as an event, which customEvent
 * turns into one sendToWebData signal.
 */
#include "FormBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"

FormBridge::~FormBridge()
{
    // This object was handed out as a receiver, so it is taken off the worker's map before it is
    // gone.
    if (kxDevWrap *worker = kxDevWrap::getDevWrap())
        worker->RemoveWebRemoteMap(this);
}

void FormBridge::recvMsgFromWeb(QString text)
{
    const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
    const int page = msg.value(QStringLiteral("message")).toInt();
    QJsonObject header{{QStringLiteral("message"), page}, {QStringLiteral("type"), msg.value(QStringLiteral("type"))}};
    const QString data = msg.value(QStringLiteral("data")).toString();
    // An optType of 1 is a set; another value, or none (toInt gives 0), is a query, whose data
    // travels inside the header.
    if (msg.value(QStringLiteral("optType")).toInt() == 1) {
        m_device->setParam(QString::fromUtf8(QJsonDocument(header).toJson()), data, page, this);
    } else {
        header.insert(QStringLiteral("data"), data);
        m_device->queryParam(QString::fromUtf8(QJsonDocument(header).toJson()), page, this);
    }
}

void FormBridge::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type != KXEvParamQuery && type != KXEvParamSet)
        return;
    const auto *answer = static_cast<QDevDataEvent *>(event);
    QJsonObject data{{QStringLiteral("Page"), answer->m_nParam1}};
    if (type == KXEvParamSet) {
        // m_nParam2 is 0 on success, so the page gets result 1 then and 0 for an error code such
        // as -18.
        data.insert(QStringLiteral("ParamData"), QJsonObject{{QStringLiteral("result"), answer->m_nParam2 == 0 ? 1 : 0}});
    } else if (answer->m_nParam2 == 0 && answer->m_pData) {
        data.insert(QStringLiteral("ParamData"), QJsonDocument::fromJson(answer->m_pData).array());
    } else {
        data.insert(QStringLiteral("ParamData"), answer->m_nParam2 == -18 ? QStringLiteral("no_right") : QStringLiteral("err"));
    }
    const QJsonObject typed{{QStringLiteral("MainType"), 5},
                            {QStringLiteral("SubType"), type == KXEvParamSet ? 1 : 0},
                            {QStringLiteral("Data"), data}};
    emit sendToWebData(QString::fromUtf8(QJsonDocument(typed).toJson(QJsonDocument::Compact)));
}
