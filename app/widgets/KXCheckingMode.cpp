/*
 * Collects distinct findings in one process-wide list, fed by the check functions and by a Qt
 * message handler installed while the mode is on. g_mutex guards the list and the previous
 * handler, while the flag is atomic so that testing it needs no lock. record() takes g_mutex
 * itself and the mutex is not recursive, so it must not be called with the lock held. Neither
 * record() nor recordText() tests the flag.
 */
#include "KXCheckingMode.h"

#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <atomic>

namespace {
std::atomic<bool> g_enabled{false};
QMutex g_mutex;
QStringList g_findings;
QtMessageHandler g_previousHandler = nullptr;

// The warnings QStyleSheetStyle writes when a sheet does not parse.
bool isStyleSheetParseWarning(const QString &message)
{
    return message.startsWith(QLatin1String("Could not parse stylesheet"))
        || message.startsWith(QLatin1String("Could not parse application stylesheet"));
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && g_enabled.load() && isStyleSheetParseWarning(message))
        KXCheckingMode::record(QStringLiteral("style sheet: ") + message);
    // Only the copy is made under the lock: the previous handler is unknown code, and if it logged
    // a message itself, this function would wait for its own lock.
    QMutexLocker lock(&g_mutex);
    QtMessageHandler previous = g_previousHandler;
    lock.unlock();
    if (previous)
        previous(type, context, message);
}
} // namespace

void KXCheckingMode::enable()
{
    QMutexLocker lock(&g_mutex);
    // A second enable() must stop here, or messageHandler would be saved as its own predecessor
    // and call itself without end.
    if (g_enabled.exchange(true))
        return;
    // With the lock held, a message from another thread waits in messageHandler until the previous
    // handler is stored.
    g_previousHandler = qInstallMessageHandler(messageHandler);
}

void KXCheckingMode::disable()
{
    QMutexLocker lock(&g_mutex);
    if (!g_enabled.exchange(false))
        return;
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

bool KXCheckingMode::isEnabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void KXCheckingMode::recordText(int id, bool inTable)
{
    record(inTable ? QStringLiteral("text %1: empty").arg(id) : QStringLiteral("text %1: not in the table").arg(id));
}

void KXCheckingMode::checkResource(const QString &path)
{
    if (!isEnabled())
        return;
    // A folder is no picture: a name that resolves to one was cut short.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        record(QStringLiteral("resource missing: ") + path);
}

void KXCheckingMode::checkStyleSheet(const QString &styleSheet, const QString &where)
{
    if (!isEnabled())
        return;
    // Quotes and surrounding spaces are optional and left out of the capture: url( "a/b.png" )
    // gives a/b.png.
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*["']?([^"')]+?)["']?\s*\))"));
    auto it = url.globalMatch(styleSheet);
    while (it.hasNext()) {
        const QString path = it.next().captured(1);
        const QFileInfo info(path);
        if (!info.exists() || info.isDir())
            record(QStringLiteral("resource missing: %1 (in %2)").arg(path, where));
    }
}

void KXCheckingMode::record(const QString &finding)
{
    QMutexLocker lock(&g_mutex);
    if (!g_findings.contains(finding))
        g_findings.append(finding);
}

QStringList KXCheckingMode::report()
{
    QMutexLocker lock(&g_mutex);
    return g_findings;
}

void KXCheckingMode::clear()
{
    QMutexLocker lock(&g_mutex);
    g_findings.clear();
}
