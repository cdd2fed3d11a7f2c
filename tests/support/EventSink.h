// A receiver of the device layer's posted events that keeps a copy of each, for tests that run the Qt
// event loop until the events they expect have come.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kxdev_test {

struct ReceivedEvent
{
    int type = 0;
    QByteArray data; ///< the payload bytes (text without its zero byte)
    QString key;
    void *user = nullptr;
    int param1 = 0;
    int param2 = -1;
    int alarmType = 0; ///< 1007 only
};

class EventSink : public QObject
{
public:
    QList<ReceivedEvent> events;

    QList<ReceivedEvent> ofType(int type) const;
    /** The "status" texts of the events of type, in arrival order. */
    QStringList statuses(int type) const;
    int count(int type) const { return ofType(type).size(); }

protected:
    void customEvent(QEvent *event) override;
};

/** Runs the Qt event loop until pred holds or timeoutMs has passed; returns whether it held. */
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 30000);
/** Runs the Qt event loop for a while: for the checks that something does NOT come. Events posted before
 *  the call are all delivered by the time it returns. */
void drainEvents(int ms = 300);

} // namespace kxdev_test
