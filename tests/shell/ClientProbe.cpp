// kxclient as the end-to-end tests run it: the real start-up and shutdown, with test entries that the
// environment chooses.
//   KX_PROBE_LIVEVIEW=FILE   a live-view maker; its page reports a fixed grid and appends each grid it is
//                            asked to restore to FILE: "restored main=<0|1> shown=<0|1> screen=<n> streams=<ids>"
//   KX_PROBE_DEVICE_LOGIN=1  a login that puts the client in device-login mode
//   KX_PROBE_LOGOUT=FILE     when FILE does not exist yet: creates it and logs out through the title bar
//                            once the main window shows
//   KX_PROBE_PIDS=FILE       appends the process id at start
//   KX_PROBE_CHECK=FILE      checking mode on; the report is written to FILE at the end
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include "KXCheckingMode.h"
#include "KXClientStartup.h"
#include "KXExtensionTable.h"
#include "KXLiveViewPage.h"
#include "KXStartupLogin.h"
#include "MainWindow.h"
#include "Model_ServiceLocator.h"
#include "TitleBar.h"

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

void append(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

class ProbeLiveView : public QWidget, public KXLiveViewPage
{
public:
    ProbeLiveView(QWidget *parent, QString log) : QWidget(parent), m_log(std::move(log)) {}
    void getLastStatus(MainViewStatus &out) override
    {
        out.screenIndex = 9;
        out.screenBeginIndex = 4;
        out.isScreenEnlarge = 1;
        out.streams = {{42, 0, 1, 0}, {43, 3, 0, 1}};
    }
    void restoreLastStatus(MainViewStatus &status) override
    {
        QStringList ids;
        for (const StreamStatus &stream : status.streams)
            ids << QString::number(stream.groupChannelID);
        auto *window = qobject_cast<KXWindBase *>(this->window());
        append(m_log, QStringLiteral("restored main=%1 shown=%2 screen=%3 streams=%4")
                          .arg(window && !window->isSubWindow() ? 1 : 0)
                          .arg(window && window->isVisible() ? 1 : 0)
                          .arg(status.screenIndex)
                          .arg(ids.join(QLatin1Char(',')))
                          .toUtf8());
    }
    void openOrCloseSoundForPageChange(bool) override {}
    void openOrClosePreviewForPageChange(bool) override {}
    void doStopAllClicked() override {}

private:
    QString m_log;
};

void registerProbe(KXExtensionTable &table)
{
    const QString liveView = env("KX_PROBE_LIVEVIEW");
    if (!liveView.isEmpty())
        table.registerPageMaker(0, [liveView](QWidget *parent) { return new ProbeLiveView(parent, liveView); });
    if (env("KX_PROBE_DEVICE_LOGIN") == QLatin1String("1")) {
        registerStartupLogin([] {
            Model_ServiceLocator::kx_nLoginType = 1;
            return KXLoginOutcome::LoggedIn;
        });
    }
    const QString logout = env("KX_PROBE_LOGOUT");
    if (!logout.isEmpty() && !QFile::exists(logout)) {
        append(logout, "logged out");
        // Once the event loop runs, the main window is shown.
        QTimer::singleShot(500, [] {
            if (MainWindow *window = Model_ServiceLocator::m_hMainWnd)
                window->titleBar()->logout();
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QString pids = env("KX_PROBE_PIDS");
    if (!pids.isEmpty())
        append(pids, QByteArray::number(qint64(getpid())));
    const QString check = env("KX_PROBE_CHECK");
    if (!check.isEmpty())
        KXCheckingMode::enable();
    const int code = kxClientMain(argc, argv, registerProbe);
    if (!check.isEmpty()) {
        KXCheckingMode::disable();
        QFile report(check);
        if (report.open(QIODevice::WriteOnly))
            report.write(KXCheckingMode::report().join(QLatin1Char('\n')).toUtf8());
    }
    return code;
}
