/*
 * Decides at construction whether this process is the first instance, and serves later ones if it
 * is. The socket path is the checked runtime folder plus the executable's file name; the
 * constructor first tries to connect there and listens only when nobody answers. A later
 * connection reaches newLocalSocketConnection through the event loop, which centres and shows
 * m_pMainWidget once that is set.
 */
#include "CSingleApp.h"

#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kProbeTimeoutMs = 500;
}

CSingleApp::CSingleApp(int &argc, char **argv) : QApplication(argc, argv)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        qWarning("single instance: no private runtime folder; this instance runs without the check");
        return;
    }
    const QString path = serverPath(folder, QFileInfo(applicationFilePath()).fileName());
    {
        QLocalSocket probe;
        probe.connectToServer(path, QIODevice::ReadWrite);
        if (probe.waitForConnected(kProbeTimeoutMs)) {
            m_bIsRunning = true;
            return;
        }
    }
    m_pLocalServer = new QLocalServer(this);
    // The access option is applied by listen(), so it must be set first.
    m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pLocalServer, &QLocalServer::newConnection, this, &CSingleApp::newLocalSocketConnection);
    if (!m_pLocalServer->listen(path) && m_pLocalServer->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered on it, so the entry is left over from an instance that ended abnormally.
        QLocalServer::removeServer(path);
        if (!m_pLocalServer->listen(path))
            qWarning("single instance: cannot listen on %s: %s", qPrintable(path),
                     qPrintable(m_pLocalServer->errorString()));
    }
}

CSingleApp::~CSingleApp()
{
    // Closes the server while the application object is still whole; left to its parent it would
    // go only in the QObject destructor.
    delete m_pLocalServer;
    m_pLocalServer = nullptr;
}

QString CSingleApp::serverPath(const QString &runtimeFolder, const QString &executableName)
{
    return QDir(runtimeFolder).absoluteFilePath(executableName);
}

QString CSingleApp::runtimeFolder()
{
    // Qt refuses a runtime folder that others may enter; this one is the user's own, so it is closed instead.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return folder;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st = {};
    // lstat reports a symbolic link as a link, so S_ISDIR fails for one.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        qWarning("single instance: %s is not a folder of this user", path.constData());
        return QString();
    }
    if ((st.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0) {
        qWarning("single instance: cannot make %s private", path.constData());
        return QString();
    }
    return folder;
}

void CSingleApp::newLocalSocketConnection()
{
    // The connection itself is the whole message, so the socket is dropped unread.
    if (QLocalSocket *socket = m_pLocalServer->nextPendingConnection())
        delete socket;
    if (!m_pMainWidget)
        return;
    // On a 1920 by 1080 desktop an 800 by 600 window moves to (560, 240).
    const QRect desktop = QApplication::desktop()->geometry();
    const QRect window = m_pMainWidget->geometry();
    m_pMainWidget->move((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
    m_pMainWidget->activateWindow();
    m_pMainWidget->showNormal();
}
