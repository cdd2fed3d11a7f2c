// The local-files tests: the settings file and the data folder in a home folder of the run's own.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings/GlobalArg.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    qputenv("HOME", folder.path().toLocal8Bit());
    *GlobalArg::settingConfigPath() = folder.filePath(QStringLiteral("kxclient.ini"));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
