// The kit tests' main, with the shared settings on a file of their own so that the shell's readers see
// what a test writes.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "../../platform/include/kxplatform/GraphicsDrivers.h"


int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    return RUN_ALL_TESTS();
}
