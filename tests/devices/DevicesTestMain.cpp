// The device layer's tests: a Qt application whose event loop the tests run while they wait for posted
// events, over the SDK layers started as the program starts them.
#include <QApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <cstdlib>

#include <kxnet.h>
#include <kxonvif.h>
#include <kxplay.h>

#include "devicesdk/DeviceSdk.h"

namespace {

void dispatchToGui(KXPlayGuiTask task, void *argument, void *)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [task, argument] { task(argument); }, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Talk plays into and records from files of the test's own sound configuration.
    setenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf", 1);
    QApplication app(argc, argv);
    KXNetInit();
    KXPlayInitPlayLib(4, 0, nullptr);
    KXOnvifInit();
    kxdevicesdk::installOnvifAdapter();
    KXPlaySetGuiDispatcher(&dispatchToGui, nullptr);
    const int result = RUN_ALL_TESTS();
    KXPlayDeinitPlayLib();
    KXNetRelease();
    kxdevicesdk::releaseOnvifAdapter();
    KXPlaySetGuiDispatcher(nullptr, nullptr);
    return result;
}
