// The kit tests' main, with the shared settings on a file of their own so that the shell's readers see
// what a test writes.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings/GlobalArg.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    *GlobalArg::settingConfigPath() = home.filePath(QStringLiteral("kxclient.ini"));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
