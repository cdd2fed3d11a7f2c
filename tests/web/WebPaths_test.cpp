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
    // Single dots are fine inside a name, but two in a row are refused anywhere, even in "a..b"
    // where they name no parent folder. The backslash counts as a separator too, and the null is
    // added as a QChar because a literal would end there.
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
    // An empty text must not count as equal to a kind for which nothing was kept.
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ImportFile, QString())) << "nothing picked";
    paths.keep(KXWebPaths::Kind::ImportFile, "/home/op/a.cfg");
    paths.keep(KXWebPaths::Kind::ExportFolder, "/home/op/out");
    EXPECT_TRUE(paths.matches(KXWebPaths::Kind::ImportFile, "/home/op/a.cfg"));
    // The comparison is by text, without resolving the path, so the page has to return exactly
    // what the pick gave it.
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ImportFile, "/home/op/./a.cfg"))
        << "the same file, other text";
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::KeyFile, "/home/op/a.cfg")) << "picked for another kind";
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ExportFolder, "/home/op/out/"));
    // Each kind holds one path, so a new pick withdraws the one before it. The folder kept above
    // is another kind and did not disturb the file.
    paths.keep(KXWebPaths::Kind::ImportFile, "/home/op/b.cfg");
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::ImportFile, "/home/op/a.cfg")) << "replaced by the new pick";
    EXPECT_EQ(paths.kept(KXWebPaths::Kind::ImportFile), QStringLiteral("/home/op/b.cfg"));
}

// A certificate and its key are two picks; the last four are kept, and only their exact text matches.
TEST(WebPaths, RecentFilePicksMatchExactly)
{
    KXWebPaths paths;
    EXPECT_FALSE(paths.filePicked(QString())) << "nothing picked";
    paths.keepFilePick(QString());
    EXPECT_FALSE(paths.filePicked(QString())) << "an empty pick keeps nothing";
    // Followed through: after these four, picking 1 again gives the order 2, 3, 4, 1, and adding 5
    // pushes out 2. Had the repeated pick kept its old place, 1 would have gone instead.
    for (const char *path : {"/home/op/1.pem", "/home/op/2.pem", "/home/op/3.pem", "/home/op/4.pem"})
        paths.keepFilePick(path);
    paths.keepFilePick("/home/op/1.pem"); // picked again: the newest now
    paths.keepFilePick("/home/op/5.pem");
    struct Case
    {
        QString path;
        bool picked;
    };
    const Case cases[] = {
        {"/home/op/1.pem", true},  {"/home/op/3.pem", true},    {"/home/op/4.pem", true},
        {"/home/op/5.pem", true},  {"/home/op/2.pem", false},   {"/home/op//5.pem", false},
        {"/home/op/5.pem ", false}, {"/home/op/6.pem", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(paths.filePicked(c.path), c.picked);
    }
    // The recent picks and the paths kept by kind are separate stores, so a file picked here does
    // not pass as firmware.
    EXPECT_FALSE(paths.matches(KXWebPaths::Kind::FirmwareFile, "/home/op/5.pem")) << "a kind of its own";
}

} // namespace
