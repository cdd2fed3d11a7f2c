/*
 * Stores the type and state as given, with no range check.
 */
#include "KXModel_Base.h"

KXModel_Base::KXModel_Base(int type, QObject *parent) : QObject(parent), m_type(type) {}

bool KXModel_Base::setCheckState(unsigned char state)
{
    m_checkState = state;
    return true;
}
