// One QApplication for the whole binary, with the settings, the string table, the window count and the SDK
// layers the client sets up at start. Listing the tests (at build time) needs none of them.
#include <QApplication>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "settings/GlobalArg.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"
#include "../../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::SettingsAndStatus);
    if (!home.isValid())
        return 2;
    *GlobalArg::supportPlayBackWnd() = 16;
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        result = RUN_ALL_TESTS();
    }
    UnInitXmlLanguage();
    return result;
}
