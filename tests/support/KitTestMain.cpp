// One QApplication for the whole test binary, HOME in a temporary folder so that the settings' data
// folders are made there. Listing the tests (at build time) needs neither.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::HomeOnly);
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    return RUN_ALL_TESTS();
}
