// Alarm reports as an own device sends them, for tests that feed them to the capability wrapper or have
// devsim push them.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kxdev_test {

inline void put32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

/** A channel alarm report of the newer layout: channel mask, state bits, time, flags of alarm 251. */
inline QByteArray netAlarm(quint32 mask, quint32 states, quint32 flags = 0)
{
    QByteArray bytes(616, 0);
    put32(bytes, 0, mask);
    put32(bytes, 4, states);
    const char time[] = {char(2026 & 0xFF), char(2026 >> 8), 3, 4, 5, 6, 7, 0};
    bytes.replace(8, int(sizeof time), time, int(sizeof time));
    put32(bytes, 100, flags);
    return bytes;
}

} // namespace kxdev_test
