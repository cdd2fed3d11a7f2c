/*
 * Hands out one process-wide writer pointer, null until one is registered.
 */
#include "KXLog.h"

namespace {
KXLog *s_writer = nullptr;
}

KXLog *KXLog::instance()
{
    return s_writer;
}

void KXLog::setInstance(KXLog *writer)
{
    s_writer = writer;
}
