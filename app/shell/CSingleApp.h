#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QWidget;

/** The application object, which also keeps the program to one instance per user.
 *  At construction it connects to the server of a running instance; when one answers, m_bIsRunning is set
 *  and the connection alone tells that instance to bring its window forward. Otherwise it listens itself.
 *  The server is a socket in the user's runtime folder (0700), open to the user only, so another user can
 *  neither hold the name nor connect. Thread: GUI thread. */
class CSingleApp : public QApplication
{
    Q_OBJECT
public:
    CSingleApp(int &argc, char **argv);
    ~CSingleApp() override;

    /** The socket path for an executable of that file name in runtimeFolder. */
    static QString serverPath(const QString &runtimeFolder, const QString &executableName);
    /** The user's runtime folder: $XDG_RUNTIME_DIR, else Qt's per-user runtime folder; made 0700 and owned
     *  by the user, or empty when that cannot be had. */
    static QString runtimeFolder();

    /** True when another instance answered at construction. */
    bool m_bIsRunning = false;
    /** The window a later start brings forward; not owned, null until main sets it. */
    QWidget *m_pMainWidget = nullptr;
    /** The listening server of the first instance; null in a second instance. */
    QLocalServer *m_pLocalServer = nullptr;

private:
    void newLocalSocketConnection();
};
