// The forms' tests: a Qt application over the SDK layers, as the program starts them.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/SdkTestLibraries.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        result = RUN_ALL_TESTS();
    }
    return result;
}
