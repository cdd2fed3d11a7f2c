/*
 * Holds the registered recorder as a plain pointer it does not own.
 */
#include "KXLocalRecord.h"

namespace {
KXLocalRecord *s_recorder = nullptr;
}

KXLocalRecord *KXLocalRecord::instance()
{
    return s_recorder;
}

void KXLocalRecord::setInstance(KXLocalRecord *recorder)
{
    s_recorder = recorder;
}
