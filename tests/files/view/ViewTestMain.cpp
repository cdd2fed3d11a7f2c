// One application for the binary, in a home folder of its own, with the client's English string table.
// Listing the tests (at build time) needs neither.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "widgets/CXmlLanguage.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::HomeOnly);
    if (!home.isValid())
        return 2;
    // The views paint with the raster engine; without the GL integration Mesa's driver is never loaded
    // (and never leaves LeakSanitizer an allocation it cannot place).
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    const int result = RUN_ALL_TESTS();
    UnInitXmlLanguage();
    return result;
}
