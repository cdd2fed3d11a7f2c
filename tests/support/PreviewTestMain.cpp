// The live preview's tests: a Qt application over the SDK layers, with the settings and the window-status
// file in a home folder of the run's own.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "settings/GlobalArg.h"
#include "support/SdkTestLibraries.h"
#include "../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    qputenv("HOME", folder.path().toLocal8Bit());
    *GlobalArg::settingConfigPath() = folder.filePath(QStringLiteral("kxclient.ini"));
    *GlobalArg::statusConfigPath() = folder.filePath(QStringLiteral("statusConfig.ini"));
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        result = RUN_ALL_TESTS();
        // Any test's database thread ends with the application, never in the exit handler.
        DataBaseWrap::releaseDbWrap();
    }
    UnInitXmlLanguage();
    return result;
}
