// A program built on the application object, for the single-instance tests. It prints "running" and ends
// when another instance answered; otherwise it prints "first <socket path>", shows a minimised 300 × 200
// window that the instance check may bring forward, prints "normal <x> <y>" when that happens, and ends
// when its standard input closes.
#include <QEvent>
#include <QLocalServer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWidget>

#include <unistd.h>

#include "shell/CSingleApp.h"
#include "../../platform/include/kxplatform/GraphicsDrivers.h"

namespace {

class StateReporter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::WindowStateChange && !(window->windowState() & Qt::WindowMinimized))
            QTextStream(stdout) << "normal " << window->x() << ' ' << window->y() << Qt::endl;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    CSingleApp app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    QTextStream out(stdout);
    if (app.m_bIsRunning) {
        out << "running" << Qt::endl;
        return 0;
    }
    out << "first " << (app.m_pLocalServer ? app.m_pLocalServer->fullServerName() : QString()) << Qt::endl;
    QWidget window;
    window.setGeometry(0, 0, 300, 200);
    StateReporter reporter;
    window.installEventFilter(&reporter);
    window.showMinimized();
    app.m_pMainWidget = &window;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
