// The paths the operator picked for the device web pages, and the file names a page may join to one.
#include <QString>

#include <gtest/gtest.h>

#include "web/KXWebPaths.h"

namespace {

TEST(WebPaths, FileNamesThatCannotLeaveTheirFolder)
{
    struct Case
    {
        QString name;
        bool safe;
    };
    const Case cases[] = {
        {"device.cfg", true},
        {"log.2026.01.xlsx", true},
        {QString::fromUtf8("kamera-ä.bin"), true},
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {"../etc", false},
        {"sub/a.bin", false},
        {"/abs", false},
        {"a\\b", false},
        {QString("a") + QChar(0) + "b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(KXWebPaths::safeFileName(c.name), c.safe);
    }
}

TEST(WebPaths, OnlyTheLastPickOfAKindMatchesAndOnlyExactly)
{
    KXWebPaths paths;
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ImportFile, QString())) << "nothing picked";
    paths.keep(KXWebPaths::Kind::ImportFile, "/home/op/a.cfg");
    paths.keep(KXWebPaths::Kind::ExportFolder, "/home/op/out");
    EXPECT_TRUE(paths.matches(KXWebPaths::Kind::ImportFile, "/home/op/a.cfg"));
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ImportFile, "/home/op/./a.cfg"))
        << "the same file, other text";
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::KeyFile, "/home/op/a.cfg")) << "picked for another kind";
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ExportFolder, "/home/op/out/"));
    paths.keep(KXWebPaths::Kind::ImportFile, "/home/op/b.cfg");
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ImportFile, "/home/op/a.cfg")) << "replaced by the new pick";
    EXPECT_EQ(paths.kept(KXWebPaths::Kind::ImportFile), QStringLiteral("/home/op/b.cfg"));
}

} // namespace
