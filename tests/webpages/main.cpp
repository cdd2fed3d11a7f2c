// One QApplication for the whole binary; listing the tests (at build time) needs no display.
#include <QApplication>

#include <gtest/gtest.h>
#include "../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    return RUN_ALL_TESTS();
}
