#pragma once

#include <QObject>
#include <QString>

#include <algorithm>

// The face pages and the picture chooser page their results alike: the pager's four buttons and a typed page
// number, which past the last page means the last page (a first index past the results would ask the device
// for nothing).
namespace kxface {

// The pager's four buttons.
struct Pager
{
    const QObject *first;
    const QObject *previous;
    const QObject *next;
    const QObject *last;
};

// The page (from 0) the pager button PRESSED leads to from CURRENT of COUNT pages; -1 when it leads nowhere.
inline int pressedPage(const Pager &pager, const QObject *pressed, int current, int count)
{
    const int last = std::max(count - 1, 0);
    if (pressed == pager.first)
        return 0;
    if (pressed == pager.last)
        return last;
    if (pressed == pager.previous)
        return current > 0 ? current - 1 : -1;
    if (pressed == pager.next)
        return current < last ? current + 1 : -1;
    return -1;
}

// The page (from 0) a typed page number leads to among COUNT pages; -1 when TEXT is no page number.
inline int typedPage(const QString &text, int count)
{
    bool ok = false;
    const qint64 typed = text.toLongLong(&ok);
    if (!ok || typed <= 0)
        return -1;
    return int(std::min<qint64>(typed - 1, std::max(count - 1, 0)));
}

} // namespace kxface
