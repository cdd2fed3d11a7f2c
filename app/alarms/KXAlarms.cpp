/*
 * Holds the process-wide alarms pointer, which is null until one is set.
 */
#include "KXAlarms.h"

namespace {
KXAlarms *s_alarms = nullptr;
}

KXAlarms *KXAlarms::instance()
{
    return s_alarms;
}

void KXAlarms::setInstance(KXAlarms *alarms)
{
    s_alarms = alarms;
}
