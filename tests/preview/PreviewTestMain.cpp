// The live preview's tests: a Qt application over the SDK layers started as the program starts them, with
// the settings and the window-status file in a home folder of the run's own.
#include <QApplication>
#include <QMetaObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <kxnet.h>
#include <kxonvif.h>
#include <kxplay.h>

#include "CXmlLanguage.h"
#include "DeviceSdk.h"
#include "GlobalArg.h"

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
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    *GlobalArg::settingConfigPath() = home.filePath(QStringLiteral("kxclient.ini"));
    *GlobalArg::statusConfigPath() = home.filePath(QStringLiteral("statusConfig.ini"));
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
