// The file player's choice of vendor layer by the first bytes of a file, on real files: the heads of the
// table, this program's own record files of each format, short files, a folder and a missing path.
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "files/Widget_Menu_OpenVideo.h"
#include "support/PlayerFiles.h"

using namespace kxfiles_test;

TEST(VendorDetection, FollowsTheHeadNotTheName)
{
    PlayerFiles files;
    ASSERT_TRUE(files.error().isEmpty()) << files.error().toStdString();
    const RecordFile mp4 = files.minute(RecordFormat::Mp4);
    const RecordFile avi = files.minute(RecordFormat::Avi);
    const RecordFile own = files.minute(RecordFormat::Private);
    ASSERT_TRUE(mp4.isValid() && avi.isValid() && own.isValid()) << files.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(files.folder() + QStringLiteral("/folder.mp4")));
    // Nothing ever writes into the pipe: the test hangs if the detection opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.folder() + QStringLiteral("/pipe.mp4")).constData(), 0600), 0);

    struct Case
    {
        const char *why;
        QString path;
        int vendor;
    };
    const Case cases[] = {
        {"the private head", files.withHead(QStringLiteral("own.rf"), "ALKXFile", 64), 0},
        {"one maker's head", files.withHead(QStringLiteral("other.dat"), "IMKH", 64), 1},
        {"one maker's head under an MP4 name", files.withHead(QStringLiteral("other.mp4"), "IMKH", 64), 1},
        {"the other maker's head", files.withHead(QStringLiteral("third.avi"), "DHAV", 64), 2},
        {"a head of exactly eight bytes", files.withHead(QStringLiteral("eight.rf"), "DHAVxxxx", 8), 2},
        {"a head only in the second four bytes", files.withHead(QStringLiteral("late.mp4"), "xxxxIMKH", 64),
         0},
        {"an MP4 of this program", mp4.path, 0},
        {"an AVI of this program", avi.path, 0},
        {"a private file of this program", own.path, 0},
        {"a private file renamed .mp4", files.copy(own.path, QStringLiteral("renamed.mp4")), 0},
        {"an empty file", files.withHead(QStringLiteral("empty.mp4"), QByteArray(), 0), 0},
        {"one byte", files.withHead(QStringLiteral("one.mp4"), "I", 1), 0},
        {"seven bytes of the private head", files.withHead(QStringLiteral("seven.rf"), "ALKXFil", 7), 0},
        {"seven bytes starting with a maker's head",
         files.withHead(QStringLiteral("seven.avi"), "IMKHabc", 7), 0},
        {"a missing path", files.folder() + QStringLiteral("/missing.mp4"), 5},
        {"a folder", files.folder() + QStringLiteral("/folder.mp4"), 5},
        {"a named pipe", files.folder() + QStringLiteral("/pipe.mp4"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_FALSE(c.path.isEmpty()) << files.error().toStdString();
        EXPECT_EQ(Widget_Menu_OpenVideo::getFileFactory(c.path), c.vendor);
    }
}
