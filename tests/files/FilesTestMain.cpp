// The local-files tests: the settings file and the data folder in a home folder of the run's own.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/TestHome.h"


int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 2;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
