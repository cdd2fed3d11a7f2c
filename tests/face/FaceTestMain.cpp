// The face recognition tests: a Qt application whose event loop the tests run while they wait for posted
// events and queued signals, over the SDK layers started as the program starts them.
#include <QApplication>

#include <gtest/gtest.h>

#include "../../platform/include/kxplatform/GraphicsDrivers.h"
#include "support/SdkTestLibraries.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        result = RUN_ALL_TESTS();
    }
    return result;
}
