// The X server's own pointer, moved and clicked by xdotool while the test's event loop runs, so widgets see
// the crossing and button events an operator's hand gives them.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include "support/EventSink.h"

namespace kxtest {

class XPointer
{
public:
    ~XPointer() { stop(); }

    /** Ends a run that has not ended (a test that gave up waiting for it). */
    void stop()
    {
        if (m_run.state() != QProcess::NotRunning) {
            m_run.kill();
            m_run.waitForFinished(5000);
        }
    }

    /** Runs xdotool with arguments; true when it ended well. */
    bool xdotool(const QStringList &arguments)
    {
        m_run.start(QStringLiteral("xdotool"), arguments);
        return m_run.waitForStarted(5000) &&
               kxdev_test::waitFor([this] { return m_run.state() == QProcess::NotRunning; }, 30000) &&
               m_run.exitStatus() == QProcess::NormalExit && m_run.exitCode() == 0;
    }
    /** Moves the pointer to the global point at, then does then (an xdotool command) there. */
    bool pointTo(QPoint at, const QStringList &then = {})
    {
        return xdotool(QStringList{QStringLiteral("mousemove"), QString::number(at.x()),
                                   QString::number(at.y()), QStringLiteral("sleep"), QStringLiteral("0.2")} +
                       then);
    }
    bool clickAt(QPoint at) { return pointTo(at, {QStringLiteral("click"), QStringLiteral("1")}); }
    bool click(const QWidget *widget) { return clickAt(centreOf(widget)); }

    static QPoint centreOf(const QWidget *widget) { return widget->mapToGlobal(widget->rect().center()); }

private:
    QProcess m_run;
};

} // namespace kxtest
