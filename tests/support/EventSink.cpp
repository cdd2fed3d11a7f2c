/*
 * Turns posted events into plain copies that a test can inspect after the event objects are gone,
 * and runs the event loop until they have come. customEvent appends to the events list in arrival
 * order, and ofType and statuses filter that list afresh on each call, so a waitFor predicate
 * built on them sees a new entry as soon as the loop has delivered it.
 */
#include "support/EventSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "settings/KXEventTypes.h"
#include "settings/QAlaramEvent.h"
#include "settings/QDevDataEvent.h"

namespace kxdev_test {

QList<ReceivedEvent> EventSink::ofType(int type) const
{
    QList<ReceivedEvent> out;
    for (const ReceivedEvent &e : events)
        if (e.type == type)
            out.append(e);
    return out;
}

QStringList EventSink::statuses(int type) const
{
    QStringList out;
    for (const ReceivedEvent &e : ofType(type))
        out.append(QJsonDocument::fromJson(e.data).object().value(QStringLiteral("status")).toString());
    return out;
}

void EventSink::customEvent(QEvent *event)
{
    ReceivedEvent e;
    e.type = int(event->type());
    // The class picks the payload, not the type number: an event of neither class is still
    // recorded, with its type alone.
    if (auto *alarm = dynamic_cast<QAlaramEvent *>(event)) {
        e.data = QByteArray(alarm->m_pData, alarm->m_nLen);
        e.user = alarm->m_pUser;
        e.alarmType = alarm->m_nAlarmType;
    } else if (auto *data = dynamic_cast<QDevDataEvent *>(event)) {
        // A null payload leaves data empty, while key, user and the parameters are still copied.
        if (data->m_pData)
            e.data = QByteArray(data->m_pData, data->m_nLen);
        e.key = data->m_strKey;
        e.user = data->m_pUser;
        e.param1 = data->m_nParam1;
        e.param2 = data->m_nParam2;
    }
    events.append(e);
}

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // One last try past the deadline, so that a condition which came true during the final
        // sleep still counts.
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void drainEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Delivers what is still queued even when ms is 0 and the loop above never ran.
    QCoreApplication::sendPostedEvents();
}

} // namespace kxdev_test
