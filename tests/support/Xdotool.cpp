/*
 * Drives the real pointer by running xdotool once per action and waiting for it to end.
 */
#include "support/Xdotool.h"

#include <QProcess>
#include <QWidget>

namespace kxtest {

bool xdotool(const QStringList &arguments)
{
    // A start failure or a crash gives a negative result, so it counts as failure too.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickAt(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool clickOn(const QWidget *widget)
{
    return clickAt(widget->mapToGlobal(widget->rect().center()));
}

} // namespace kxtest
