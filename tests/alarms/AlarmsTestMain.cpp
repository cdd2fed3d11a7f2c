// The alarms tests: a Qt application (pop-ups, the model's timers) over the SDK layers started as the
// program starts them, with a home folder and a sound configuration of the run's own.
#include <QApplication>
#include <QMetaObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <kxnet.h>
#include <kxonvif.h>
#include <kxplay.h>

#include "widgets/CXmlLanguage.h"
#include "devicesdk/DeviceSdk.h"
#include "settings/GlobalArg.h"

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
    // Settings, pictures and records land in a home folder of the run's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    *GlobalArg::settingConfigPath() = home.filePath(QStringLiteral("kxclient.ini"));
    setenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf", 1);
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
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
    UnInitXmlLanguage();
    return result;
}
