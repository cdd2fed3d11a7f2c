#include "my_sleep.h"

#include <QEventLoop>
#include <QTimer>

void my_sleep(int ms)
{
    // A local loop that ends at the deadline handles events as they come, without spinning on an idle queue.
    QEventLoop loop;
    QTimer::singleShot(ms > 0 ? ms : 0, &loop, &QEventLoop::quit);
    loop.exec();
}
