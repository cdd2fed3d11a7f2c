#include "CSingleApp.h"

#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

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
    delete m_pLocalServer;
    m_pLocalServer = nullptr;
}

QString CSingleApp::serverPath(const QString &runtimeFolder, const QString &executableName)
{
    return QDir(runtimeFolder).absoluteFilePath(executableName);
}

QString CSingleApp::runtimeFolder()
{
    // Qt checks that the folder belongs to the user and sets it to 0700, or answers empty.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

void CSingleApp::newLocalSocketConnection()
{
    if (QLocalSocket *socket = m_pLocalServer->nextPendingConnection())
        delete socket;
    if (!m_pMainWidget)
        return;
    const QRect desktop = QApplication::desktop()->geometry();
    const QRect window = m_pMainWidget->geometry();
    m_pMainWidget->move((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
    m_pMainWidget->activateWindow();
    m_pMainWidget->showNormal();
}
