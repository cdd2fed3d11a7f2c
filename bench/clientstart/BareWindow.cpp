// The reference of the client's start: a Qt widgets window, shown maximised like the client's main window,
// with nothing in it. Runs until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("kxbare_window"));
    window.setMinimumSize(1062, 600);
    window.showMaximized();
    return app.exec();
}
