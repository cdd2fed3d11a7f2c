/*
 * Turns the JSON text of a device event into an object, and that object into a record entry whose
 * two ends are cut from its "time" text.
 */
#include "KXRecordAnswer.h"

#include <QByteArray>
#include <QJsonDocument>

#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "_recfile_info_t.h"

QJsonObject recordAnswerObject(const QDevDataEvent *event)
{
    if (!event->m_pData || event->m_nLen <= 0)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(event->m_pData, event->m_nLen));
    return document.isObject() ? document.object() : QJsonObject();
}

bool recordDetailOfAnswer(const QJsonObject &answer, RecordDetailRsp *detail)
{
    // "yyyy-MM-dd hh:mm:ss - yyyy-MM-dd hh:mm:ss"
    const QString time = answer.value(QStringLiteral("time")).toString();
    // Two stamps of 19 characters and the 3 of " - " make 41; the second stamp starts at 19 + 3 =
    // 22.
    if (time.size() < 41)
        return false;
    detail->length = 28;
    detail->begin = Model_ServiceLocator::getDateTime(time.mid(0, 19));
    detail->end = Model_ServiceLocator::getDateTime(time.mid(22, 19));
    detail->type = uint32_t(answer.value(QStringLiteral("type")).toDouble());
    detail->size = uint32_t(answer.value(QStringLiteral("size")).toDouble());
    return true;
}
