// Collects the log result events posted to it and takes their records over.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

#include "logs/KXLogRecords.h"

namespace kxtest {

class LogReceiver : public QObject
{
public:
    ~LogReceiver() override
    {
        for (const QList<KXLogBaseClass *> &logs : results)
            qDeleteAll(logs);
    }

    /** One list per event, in arrival order. */
    QList<QList<KXLogBaseClass *>> results;
    QList<void *> users;

    /** A record's texts as "field|field|..." picked by fields. */
    static QStringList texts(const QList<KXLogBaseClass *> &logs,
                             const std::function<QString(const KXLogBaseClass &)> &fields)
    {
        QStringList out;
        for (const KXLogBaseClass *log : logs)
            out << fields(*log);
        return out;
    }

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() != QEvent::Type(KXEvLogEntries))
            return;
        auto *answer = static_cast<QlogEvent *>(event);
        users << answer->m_pUser;
        results << answer->takeLogs();
    }
};

} // namespace kxtest
