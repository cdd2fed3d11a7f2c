// The local record tests: a Qt application (the strategy list widget, pop-ups) with a home folder and a
// settings file of the run's own.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "widgets/CXmlLanguage.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 1;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    const int result = RUN_ALL_TESTS();
    UnInitXmlLanguage();
    return result;
}
