// The live preview's tests: a Qt application over the SDK layers, with the settings and the window-status
// file in a home folder of the run's own.
#include <QApplication>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "support/SdkTestLibraries.h"
#include "support/QuietDebug.h"
#include "support/TestHome.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
#ifdef KX_TEST_DROP_DEBUG
    kxtest::dropDebugLines();
#endif
    kxtest::TestHome home(kxtest::TestHome::SettingsAndStatus);
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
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
