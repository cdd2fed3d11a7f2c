/*
 * Answers with a constant, so no graphics hardware is probed.
 */
#include "kxGpuDec.h"

kxGpuDec::kxGpuDec(QObject *parent) : QObject(parent) {}

bool kxGpuDec::isSupportGpuDec()
{
    return false;
}
