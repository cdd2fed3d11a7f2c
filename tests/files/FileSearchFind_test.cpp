// The file page's search over real folders: the time span's bounds, record sizes, dashed time parts, each
// kind and channel filter, and a channel list longer than any fixed array; plus the name readers it relies
// on.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "shell/FileSearch.h"

namespace {

// The casts narrow silently, so the year must fit 16 bits and the other parts 8; nothing here
// checks that the date exists.
DateTime at(int y, int mo, int d, int h, int mi, int s)
{
    DateTime t;
    t.year = uint16_t(y);
    t.month = uint8_t(mo);
    t.day = uint8_t(d);
    t.hour = uint8_t(h);
    t.minute = uint8_t(mi);
    t.second = uint8_t(s);
    return t;
}

// Each test gets its own fixture object and so its own empty temporary folder, which keeps files
// made by one test out of another's searches.
class FileFind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs against a
        // folder that was not created.
        ASSERT_TRUE(m_dir.isValid());
        m_pictures = m_dir.filePath(QStringLiteral("P"));
        m_records = m_dir.filePath(QStringLiteral("R"));
        // A search request carries no path. These two settings are what point the search at the
        // temporary folders, so they must be set before any search runs.
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), m_pictures);
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), m_records);
        // Only the base folders are made. The type folders below them stay absent until a file or
        // a search needs them, which MissingFolders relies on.
        QDir().mkpath(m_pictures);
        QDir().mkpath(m_records);
    }
    // A file of size bytes at base/relative; returns its absolute path.
    QString make(const QString &base, const QString &relative, qint64 size = 10)
    {
        const QString path = base + QLatin1Char('/') + relative;
        // Opening a file for writing does not create its parent folders, so they have to exist
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // The fatal ASSERT form cannot be used in a function that returns a value, hence EXPECT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing gives an exact byte count without writing any data, which lets a test sit right
        // on a size limit.
        file.resize(size);
        return QFileInfo(path).absoluteFilePath();
    }
    // As the cases below show, page kind 0 searches pictures and 1 records; file kind 0 takes
    // every kind, 1 manual, 2 downloaded, 3 alarm. With searchIn 0 only the listed channels count,
    // with 1 all but the listed ones. The span is fixed at 08:00:00 to 18:00:00 on 5 March 2021.
    static KXFileSearch request(int pageKind, int fileKind, int searchIn, QVector<quint64> channels = {})
    {
        KXFileSearch r;
        r.pageKind = pageKind;
        r.fileKind = fileKind;
        r.searchIn = searchIn;
        r.startTime = at(2021, 3, 5, 8, 0, 0);
        r.endTime = at(2021, 3, 5, 18, 0, 0);
        r.channelIds = std::move(channels);
        return r;
    }
    // Comparing as a set keeps the order of the results out of the checks.
    static QSet<QString> found(const KXFileSearch &r)
    {
        const QStringList list = FileSearch::fileManagementSearchRespone(r);
        return QSet<QString>(list.begin(), list.end());
    }

    // Its destructor deletes the folder with everything in it, so the tests need no clean-up of
    // their own.
    QTemporaryDir m_dir;
    QString m_pictures;
    QString m_records;
};

TEST_F(FileFind, SpanSizeKindAndChannelFilters)
{
    // The number before the first underscore is the one channel lists are matched against, here
    // 12, and the last part is the time, here 07:59:59, one second before the span opens.
    const QString before = make(m_pictures, "Manual Capture/20210305/12_0_Gate_20210305075959.png");
    const QString first = make(m_pictures, "Manual Capture/20210305/12_0_Gate_20210305080000.png");
    const QString last = make(m_pictures, "Manual Capture/20210305/12_0_Gate_20210305180000.png");
    const QString after = make(m_pictures, "Manual Capture/20210305/12_0_Gate_20210305180001.png");
    const QString dashed = make(m_pictures, "Manual Capture/20210305/13_0_Yard_2021-03-05-14-07-09.jpg");
    const QString alarm = make(m_pictures, "Alarm Capture/20210305/12_7_Gate_20210305120000.jpg");
    // A name that is only a time counts as channel 0, so excluding {12, 0} drops this file too.
    const QString player = make(m_pictures, "Manual Capture/20210305/20210305120000.png"); // channel 0
    // This folder is neither the manual nor the alarm one, so the file turns up only when every
    // kind is asked for.
    const QString notes = make(m_pictures, "notes/20210305/14_0_Door_20210305120000.bmp");
    make(m_pictures, "Manual Capture/20210305/12_0_Gate_20210305120000.txt");     // not a picture
    make(m_pictures, "Manual Capture/20210306/12_0_Gate_20210305120000.png");     // day folder outside
    make(m_pictures, "Manual Capture/20210305/12_0_Gate_20210305120000_001.png"); // counter, no time
    // This pair straddles the limit of 20 * 1024 = 20480 bytes by one byte. The limit is for
    // records only: the 10-byte pictures above are still listed.
    const QString small = make(m_records, "Manual Record/20210305/12_1_Gate_20210305090000.mp4", 20479);
    const QString enough = make(m_records, "Manual Record/20210305/12_1_Gate_20210305090001.mp4", 20480);
    const QString download = make(m_records, "Download Record/20210305/13_8_Yard_20210305100000.avi", 30000);
    const QString alarmRecord = make(m_records, "Alarm Record/20210305/12_6_Gate_20210305110000.rf", 30000);
    // These three stand in no expected set, so a search that returned one of them would fail its
    // case.
    Q_UNUSED(before);
    Q_UNUSED(after);
    Q_UNUSED(small);

    struct Case
    {
        const char *why;
        KXFileSearch r;
        QSet<QString> expected;
    };
    // All cases search the same tree. For example, excluding channels 12 and 0 starts from the six
    // pictures in the span, drops first, last and alarm for 12 and player for 0, and leaves dashed
    // and notes.
    const Case cases[] = {
        {"every picture kind, every channel: the span's bounds are inclusive, 07:59:59 and 18:00:01 are out",
         request(0, 0, 1),
         {first, last, dashed, alarm, player, notes}},
        {"manual pictures only", request(0, 1, 1), {first, last, dashed, player}},
        {"alarm pictures only", request(0, 3, 1), {alarm}},
        {"downloaded pictures do not exist", request(0, 2, 1), {}},
        {"an unknown kind finds nothing", request(0, 7, 1), {}},
        {"listed channel 13 only", request(0, 0, 0, {13}), {dashed}},
        {"every channel but 12 and 0", request(0, 0, 1, {12, 0}), {dashed, notes}},
        {"no channel listed: nothing", request(0, 0, 0), {}},
        {"records: 20479 bytes skipped, 20480 listed", request(1, 1, 1), {enough}},
        {"every record kind", request(1, 0, 1), {enough, download, alarmRecord}},
        {"downloaded records", request(1, 2, 1), {download}},
        {"alarm records of channel 12", request(1, 3, 0, {12}), {alarmRecord}},
        {"an unknown page finds nothing", request(2, 0, 1), {}},
    };
    for (const Case &c : cases) {
        // Adds the case's text to a failure message, since every case fails on the same line.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(found(c.r), c.expected);
    }
}

TEST_F(FileFind, OnlyTheSearchedDaysAreWalked)
{
    // The span runs from 23:00 on the 4th to 01:00 on the 6th, so date and time must be compared
    // together. By clock time alone, 12:00 on the 5th would lie outside 23:00 to 01:00.
    const QString d4 = make(m_pictures, "Manual Capture/20210304/1_0_A_20210304233000.png");
    const QString d5 = make(m_pictures, "Manual Capture/20210305/1_0_A_20210305120000.png");
    const QString d6 = make(m_pictures, "Manual Capture/20210306/1_0_A_20210306003000.png");
    make(m_pictures, "Manual Capture/20210304/1_0_A_20210304220000.png"); // before the start hour
    make(m_pictures, "Manual Capture/20210306/1_0_A_20210306013000.png"); // after the end hour
    // A day folder outside the span holding a name inside it is not even listed.
    make(m_pictures, "Manual Capture/20210307/1_0_A_20210305120000.png");
    KXFileSearch r = request(0, 1, 1);
    r.startTime = at(2021, 3, 4, 23, 0, 0);
    r.endTime = at(2021, 3, 6, 1, 0, 0);
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(found(r), (QSet<QString>{d4, d5, d6}));
}

TEST_F(FileFind, ThousandsOfChannels)
{
    // More channels than the old fixed array held; the last of them must still count.
    QVector<quint64> channels;
    for (quint64 id = 1; id <= 1500; ++id)
        channels << id;
    // Channels 1 and 1500 are the two ends of the list and 1501 is the first one past it, so a
    // list cut short would lose the second file.
    const QString low = make(m_pictures, "Manual Capture/20210305/1_0_A_20210305120000.png");
    const QString high = make(m_pictures, "Manual Capture/20210305/1500_0_B_20210305120000.png");
    make(m_pictures, "Manual Capture/20210305/1501_0_C_20210305120000.png");
    EXPECT_EQ(found(request(0, 1, 0, channels)), (QSet<QString>{low, high}));
    EXPECT_EQ(found(request(0, 1, 1, channels)).size(), 1) << "only channel 1501 is outside the list";
}

TEST_F(FileFind, MissingFolders)
{
    // A missing type folder is made by the first search for its kind, which finds nothing.
    EXPECT_TRUE(FileSearch::fileManagementSearchRespone(request(1, 3, 1)).isEmpty());
    // SetUp made only the base folder, so this type folder can only have come from the search just
    // above.
    EXPECT_TRUE(QDir(m_records + QStringLiteral("/Alarm Record")).exists());
    // A page kind that is neither makes nothing.
    EXPECT_TRUE(FileSearch::fileManagementSearchRespone(request(2, 1, 1)).isEmpty());
    // This holds only while no manual picture has been made or searched for earlier in this test.
    EXPECT_FALSE(QDir(m_pictures + QStringLiteral("/Manual Capture")).exists());
    // A missing base folder is not made.
    ASSERT_TRUE(QDir(m_pictures).removeRecursively());
    // The setting still names the removed folder, so the search starts from a path that is gone
    // and must not bring it back.
    EXPECT_TRUE(FileSearch::fileManagementSearchRespone(request(0, 1, 1)).isEmpty());
    EXPECT_FALSE(QDir(m_pictures).exists());
}

TEST_F(FileFind, NameReaders)
{
    // The extension is matched without regard to case, and only the last one counts. A name with
    // no dot is taken as an extension itself, so "avi" passes.
    EXPECT_TRUE(FileSearch::IsRecordFile(QStringLiteral("A.MP4")));
    EXPECT_FALSE(FileSearch::IsRecordFile(QStringLiteral("A.mp4.bak")));
    EXPECT_TRUE(FileSearch::IsRecordFile(QStringLiteral("avi")));
    EXPECT_TRUE(FileSearch::IsPictureFile(QStringLiteral("x.TIFF")));
    EXPECT_FALSE(FileSearch::IsPictureFile(QStringLiteral("x.mp4")));
    // The trailing space is part of the expected text in both filters.
    EXPECT_EQ(FileSearch::captureFilter(), QStringLiteral("*.jpg *.png *.bmp *.tiff "));
    EXPECT_EQ(FileSearch::recordFilter(), QStringLiteral("*.rf *.mp4 *.avi *.lf "));
    // Only the extension after the last dot is replaced, so the dot in the folder "/a.b" stays.
    // The flag picks the new one: false gives png, true gives jpg.
    EXPECT_EQ(FileSearch::getRecordSnapName(QStringLiteral("/a.b/12_1_G_20210305140709.mp4"), false),
              QStringLiteral("/a.b/12_1_G_20210305140709.png"));
    EXPECT_EQ(FileSearch::getRecordSnapName(QStringLiteral("/a/x.rf"), true), QStringLiteral("/a/x.jpg"));

    // The extra underscore in "Gate_1" makes the time the fifth part, so it has to be read from
    // the end of the name. The folder "D" says nothing of the type, which comes from the 8.
    const QString dashed = make(m_records, "D/12_8_Gate_1_2021-03-05-14-07-09.mp4");
    const QStringList info = FileSearch::getFileInfo(dashed).split(QLatin1Char('\n'));
    // Fatal, because the checks below index all five lines.
    ASSERT_EQ(info.size(), 5);
    EXPECT_EQ(info[0], QStringLiteral("Type:Download Record"));
    EXPECT_EQ(info[1], QStringLiteral("Time:2021-03-05 14:07:09"));
    EXPECT_EQ(info[2], QStringLiteral("Path:") + QFileInfo(dashed).absolutePath());
    EXPECT_TRUE(info[3].endsWith(QStringLiteral("12_8_Gate_1_2021-03-05-14-07-09.mp4")));
    EXPECT_EQ(info[4], QStringLiteral("Sharding:false"));
    // An unknown type number and an unreadable time still give a report, with a placeholder type
    // and an empty time. Only a missing file gives an empty string.
    const QString odd = make(m_records, "D/3_99_x_notatime.png");
    EXPECT_TRUE(FileSearch::getFileInfo(odd).startsWith(QStringLiteral("Type:UNKNOWN_TYPE\nTime:\n")));
    EXPECT_EQ(FileSearch::getFileInfo(m_dir.filePath(QStringLiteral("missing.png"))), QString());
}

TEST_F(FileFind, TimeConversions)
{
    EXPECT_EQ(FileSearch::changeQuint64ToTime(1500000), QDateTime::fromSecsSinceEpoch(2, Qt::UTC));
    EXPECT_EQ(FileSearch::changeQuint64ToTime(1499999), QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    // Two seconds convert to exactly the edge tested above: one less would read back as 1 second.
    EXPECT_EQ(FileSearch::changeQDateTimeToQuint64(QDateTime::fromSecsSinceEpoch(2, Qt::UTC)), 1500000u);
    // Fields are kept whatever the time's zone: a local time comes back as the same fields in UTC.
    const QDateTime local(QDate(2021, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    // 14:07:09 local comes back as 14:07:09 UTC, a different instant wherever the local zone is
    // not UTC. Comparing the two QDateTime values directly would therefore fail there, so date and
    // time are checked apart.
    const QDateTime back = FileSearch::changeQuint64ToTime(FileSearch::changeQDateTimeToQuint64(local));
    EXPECT_EQ(back.date(), local.date());
    EXPECT_EQ(back.time(), local.time());
    EXPECT_EQ(back.timeSpec(), Qt::UTC);
}

TEST_F(FileFind, PictureNameOfTheFilePlayer)
{
    // The source file must exist for a name to be returned. The result lies under the picture
    // folder, not beside the clip, with the day folder and file name built from the given time
    // without its separators.
    const QString source = make(m_records, "x/clip.mp4");
    EXPECT_EQ(FileSearch::getLocalCaptureFileName(source, QStringLiteral("2021-03-05 14:07:09")),
              m_pictures + QStringLiteral("/Manual Capture/20210305/20210305140709.png"));
    // The time is the same valid one as before, so only the missing source can account for the
    // empty result.
    EXPECT_EQ(FileSearch::getLocalCaptureFileName(source + QStringLiteral(".gone"),
                                                  QStringLiteral("2021-03-05 14:07:09")),
              QString());
}

} // namespace
