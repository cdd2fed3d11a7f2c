// The answers of the start-up reads of the devices model and the group tree, in arrival order: what a
// program that loads them the way the registry does waits for.
#pragma once

#include <QList>
#include <QObject>

#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"

class LoadAnswers : public QObject
{
public:
    QList<int> types;

protected:
    void customEvent(QEvent *event) override
    {
        auto *answer = dynamic_cast<QDataBaseEvent *>(event);
        if (answer && answer->m_nOperation == KXDbOpQuery)
            types << int(event->type());
    }
};
