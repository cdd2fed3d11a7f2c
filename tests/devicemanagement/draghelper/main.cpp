// Another program on the test's display that offers a channel-table drag: a window at x y (200 x 100) that
// drags the channel id given when pressed and moved. Prints "ready" once shown and "finished <action>" when
// its drag ended (0: nobody took it).
//   kx_drag_helper CHANNEL_ID X Y
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "DragSource.h"
#include "../../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    if (argc != 4)
        return 2;
    kxtest::DragSource source(QByteArray(argv[1]).toULongLong(), [](Qt::DropAction action) {
        std::printf("finished %d\n", int(action));
        std::fflush(stdout);
    });
    source.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    source.setGeometry(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt(), 200, 100);
    source.show();
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, &source, [&source, &exposed] {
        if (!source.windowHandle() || !source.windowHandle()->isExposed())
            return;
        exposed.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    exposed.start(10);
    return app.exec();
}
