/*
 * Shows a file in the desktop's file manager or opens it with its default program, unless an
 * action set beforehand takes over. Revealing goes over the D-Bus session bus and falls back to
 * opening the enclosing folder when there is no bus or the call fails. The two actions are
 * process-wide and have no lock, so they must not be set while another thread uses them.
 */
#include "KXFileRevealer.h"
#include "settings/KXDebugLine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

KXFileRevealer::Action g_revealer;
KXFileRevealer::Action g_opener;

void openFolderOf(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void revealOnDesktop(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so that a slow or missing file manager never blocks the GUI.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The reply arrives after this function has returned, so path is captured by value.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            KXDebugLine(QtInfoMsg) << "No file manager on D-Bus:" << reply.error().message();
            openFolderOf(path);
        }
        // The watcher has no parent and must free itself, but not directly while its own signal is
        // still being delivered.
        w->deleteLater();
    });
}

} // namespace

void KXFileRevealer::reveal(const QString &path)
{
    if (g_revealer)
        g_revealer(path);
    else
        revealOnDesktop(path);
}

void KXFileRevealer::open(const QString &path)
{
    if (g_opener)
        g_opener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void KXFileRevealer::setRevealer(Action action)
{
    g_revealer = std::move(action);
}

void KXFileRevealer::setOpener(Action action)
{
    g_opener = std::move(action);
}
