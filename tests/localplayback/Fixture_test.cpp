// The record-day fixture against checkers that share no code with it: ffprobe and ffmpeg read the files,
// kxplay-tool lists their frames as the player's reader gives them, sqlite3 reads the day table and the
// index's own day search finds the rows. The suite runs in a zone east of UTC, where an early local hour
// lies on the day before in UTC.
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// Milliseconds are printed so that two times less than a second apart do not look equal in a
// failure message.
inline void PrintTo(const QDateTime &time, std::ostream *out)
{
    *out << time.toString(Qt::ISODateWithMs).toStdString();
}

#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "localrecord/repairRecFile.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "support/RecordDay.h"

using namespace kxlocalplayback_test;

namespace {

/** The frames kxplay-tool lists in a record file: their count and the first and last time. */
struct Listed
{
    // A tool run that fails leaves these values. No frames and times of -1 match no record file,
    // so the caller's comparisons fail without a separate error flag.
    int frames = 0;
    qint64 firstUs = -1;
    qint64 lastUs = -1;
};

// Runs the tool's dump and keeps the lines whose first and fifth fields are numbers; other output
// is passed over.
Listed listFrames(const QString &file)
{
    QProcess tool;
    tool.start(QStringLiteral(KXPLAY_TOOL), {QStringLiteral("dump"), file});
    Listed listed;
    // A tool that does not start, hangs for a minute or exits with an error gives the empty
    // answer, never a partly counted one.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return listed;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        // frame, type, codec, number, time(us), ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        // toLongLong clears its flag on text that is no number, which sorts out heading lines. The
        // size check comes first because at(4) needs five fields; the empty piece after the last
        // line break ends there too.
        bool frame = false, time = false;
        if (fields.size() < 5)
            continue;
        fields.at(0).toLongLong(&frame);
        const qint64 at = fields.at(4).toLongLong(&time);
        if (!frame || !time)
            continue;
        // The count is compared before it is raised, so just the first frame sets firstUs, while
        // each frame overwrites lastUs. A file of one frame has both equal.
        if (listed.frames++ == 0)
            listed.firstUs = at;
        listed.lastUs = at;
    }
    return listed;
}

// The count starts at the epoch in UTC whatever the zone of time, so a local begin can be compared
// with the times the tool lists.
qint64 microseconds(const QDateTime &time)
{
    return time.toMSecsSinceEpoch() * 1000;
}

} // namespace

TEST(RecordDayFiles, EachFormatHoldsItsSpanFrameForFrameAndThePlayerReadsItsTimes)
{
    RecordDay day;
    ASSERT_TRUE(day.isValid()) << day.lastError().toStdString();
    const QDate date(2026, 3, 14);
    // In UTC the local and the UTC day are the same, and a file or row put under the wrong one of
    // them would go unnoticed.
    ASSERT_NE(QTimeZone::systemTimeZone().offsetFromUtc(QDateTime(date, QTime(1, 0))), 0)
        << "the suite runs in a zone off UTC";
    struct Case
    {
        const char *why;
        RecordFormat format;
        QDateTime begin;
        int seconds;
    };
    // Each format gets its own edge of the day. The AVI file runs from 23:59:54 to 23:59:59, so
    // its whole span stays on the one date.
    const Case cases[] = {
        {"an MP4 file in the morning", RecordFormat::Mp4, QDateTime(date, QTime(9, 30, 0)), 4},
        {"a private file in an hour of the day before in UTC", RecordFormat::Private,
         QDateTime(date, QTime(1, 0, 0)), 3},
        {"an AVI file ending a second before midnight", RecordFormat::Avi, QDateTime(date, QTime(23, 59, 54)),
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const RecordFile file = day.addFile(7, c.begin, c.seconds, c.format);
        ASSERT_TRUE(file.isValid()) << day.lastError().toStdString();
        // The folder is named by the local date, also for the file begun at 01:00, whose UTC date
        // is the 13th.
        EXPECT_TRUE(file.path.startsWith(day.recordFolder() + QStringLiteral("/20260314/")));
        EXPECT_TRUE(file.path.endsWith(RecordDay::extension(c.format)));
        // At 25 frames a second both ends of the span have a frame: 4 seconds give frames 0 to
        // 100, so 101, and the last lies exactly 4 seconds after the first.
        EXPECT_EQ(file.frames, c.seconds * 25 + 1);

        const Listed listed = listFrames(file.path);
        EXPECT_EQ(listed.frames, file.frames);
        EXPECT_EQ(listed.firstUs, microseconds(c.begin));
        EXPECT_EQ(listed.lastUs, microseconds(c.begin) + c.seconds * 1000000LL);

        QDateTime begin, end;
        // The times are read back from the file itself, and then the fixture's own begin and end
        // must agree with them.
        ASSERT_TRUE(repairRecFile::readFileTimes(file.path, &begin, &end));
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.begin.addSecs(c.seconds));
        EXPECT_EQ(file.begin, begin);
        EXPECT_EQ(file.end, end);
        EXPECT_EQ(file.seconds(), c.seconds);

        // ffmpeg's view: the stream, and the file where ffmpeg reads the format. Both count the last
        // frame's 40 ms, which the record times do not.
        QStringList probed{file.stream};
        if (c.format != RecordFormat::Private)
            probed << file.path;
        for (const QString &path : probed) {
            SCOPED_TRACE(path.toStdString());
            const kxdev_test::Probe probe = kxdev_test::ffprobe(path);
            EXPECT_EQ(probe.codec, QStringLiteral("h264"));
            EXPECT_EQ(probe.width, 320);
            EXPECT_EQ(probe.height, 240);
            // For 4 seconds, 101 frames of 40 ms make 4.04. The tolerance is half a frame, so one
            // frame too many or too few fails.
            if (path == file.path) {
                EXPECT_NEAR(probe.seconds, c.seconds + 0.04, 0.02);
            }
        }
    }
}

TEST(RecordDayFiles, RefusesWhatTheRecorderNeverWrites)
{
    RecordDay day;
    ASSERT_TRUE(day.isValid()) << day.lastError().toStdString();
    const QDateTime at(QDate(2026, 3, 15), QTime(8, 0, 0));
    struct Case
    {
        const char *why;
        QDateTime begin;
        int seconds;
    };
    // Without the refusal, a span of 0 would still come to one frame by the rule of seconds * 25 +
    // 1.
    const Case cases[] = {
        {"a begin between two seconds", at.addMSecs(500), 2},
        {"no span", at, 0},
        {"no begin", QDateTime(), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(day.addFile(3, c.begin, c.seconds, RecordFormat::Mp4).isValid());
        EXPECT_FALSE(day.lastError().isEmpty());
    }
    // The same file twice would be one path: the second is refused, the first stays indexed once.
    ASSERT_TRUE(day.addFile(3, at, 2, RecordFormat::Mp4).isValid()) << day.lastError().toStdString();
    EXPECT_FALSE(day.addFile(3, at, 2, RecordFormat::Mp4).isValid());
    EXPECT_EQ(day.sql(QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo_20260315")),
              QStringLiteral("1"));
}

// Checks the rows as sqlite3 prints them first, then the same rows through the day search. In the
// query, rtrim takes off the characters after the last slash, which leaves the folder; the outer
// replace removes that folder and so leaves the file name.
TEST(RecordDayIndex, ThreeChannelsRowsReadBackInLocalTimeAndTheDaySearchFindsThem)
{
    RecordDay day;
    ASSERT_TRUE(day.isValid()) << day.lastError().toStdString();
    const QDate date(2026, 5, 3);
    // The first channel gets two files and the others one each, so the day has four rows. The
    // files are looked up by channel number below.
    const ChannelFiles files = day.threeChannelDay(date, {11, 12, 13});
    ASSERT_EQ(files.size(), 3) << day.lastError().toStdString();
    ASSERT_EQ(files.value(11).size(), 2);
    ASSERT_EQ(files.value(12).size(), 1);
    ASSERT_EQ(files.value(13).size(), 1);
    EXPECT_EQ(files.value(11).at(0).end.secsTo(files.value(11).at(1).begin), 600) << "the gap";
    EXPECT_EQ(files.value(12).first().format, RecordFormat::Private);
    EXPECT_EQ(files.value(13).first().format, RecordFormat::Avi);

    // Times as local wall-clock text; the early hour is 22:30 of the day before in UTC here.
    EXPECT_EQ(
        day.sql(QStringLiteral("SELECT ChannelId, replace(filePath, rtrim(filePath, replace(filePath, '/', "
                               "'')), ''), SaveTime, StartTime, EndTime, Factory "
                               "FROM TLocalRecordFileInfo_20260503 ORDER BY ID")),
        QStringLiteral(
            "11|11_ch11_20260503040000.mp4|20260503 04:00:00|20260503 04:00:00|20260503 04:00:20|0\n"
            "11|11_ch11_20260503041020.mp4|20260503 04:10:20|20260503 04:10:20|20260503 04:10:35|0\n"
            "12|12_ch12_20260503040005.rf|20260503 04:00:05|20260503 04:00:05|20260503 04:00:21|0\n"
            "13|13_ch13_20260503040010.avi|20260503 04:00:10|20260503 04:00:10|20260503 04:00:34|0"));
    // A second day table would appear in the joined names. One made for the UTC date of the early
    // hour would end in 20260502.
    EXPECT_EQ(day.sql(QStringLiteral("SELECT group_concat(name) FROM sqlite_master "
                                     "WHERE type = 'table' AND name LIKE 'TLocalRecordFileInfo%'")),
              QStringLiteral("TLocalRecordFileInfo_20260503"))
        << "no table of the UTC day";

    DaySearchAnswers sink;
    // Channel 14 has no files and must be answered all the same.
    for (quint64 channel : {11, 12, 13, 14})
        KXLocalRecordFileInfoTable().searchRecByDay(channel, QDateTime(date, QTime(0, 0)),
                                                    QDateTime(date, QTime(23, 59, 59)), &sink);
    // The count of answers is what tells an empty answer from none: rows.value(14) is empty in
    // both cases.
    ASSERT_TRUE(kxdev_test::waitFor([&] { return sink.rows.size() == 4; }));
    EXPECT_TRUE(sink.rows.value(14).isEmpty());
    for (quint64 channel : {11, 12, 13}) {
        SCOPED_TRACE(channel);
        const QList<KXLocalRecordFileInfo> found = sink.rows.value(channel);
        const QList<RecordFile> made = files.value(channel);
        // Has to stop the test on a mismatch, since the loop uses one index for both lists. It
        // also expects the search to return a channel's files in the order they were made.
        ASSERT_EQ(found.size(), made.size());
        for (int i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found.at(i).filePath, made.at(i).path);
            EXPECT_EQ(found.at(i).ID, made.at(i).row.ID);
            EXPECT_TRUE(found.at(i).complete);
            EXPECT_EQ(found.at(i).StartTime, made.at(i).begin);
            EXPECT_EQ(found.at(i).EndTime, made.at(i).end);
        }
    }
}

// Two states a day can be in: a row without times, and a file without a row. Both files are still
// valid to the fixture.
TEST(RecordDayIndex, AFileCanLackItsTimesOrItsRow)
{
    RecordDay day;
    ASSERT_TRUE(day.isValid()) << day.lastError().toStdString();
    const QDateTime at(QDate(2026, 5, 4), QTime(10, 0, 0));
    RecordFileOptions untimed;
    untimed.timed = false;
    RecordFileOptions unindexed;
    unindexed.indexed = false;
    const RecordFile killed = day.addFile(5, at, 2, RecordFormat::Mp4, untimed);
    const RecordFile copied = day.addFile(5, at.addSecs(60), 2, RecordFormat::Avi, unindexed);
    ASSERT_TRUE(killed.isValid()) << day.lastError().toStdString();
    ASSERT_TRUE(copied.isValid()) << day.lastError().toStdString();
    // sqlite3 prints NULL as nothing, so a row with ID 7 and no times reads "7||". The single line
    // also shows that the unindexed file got no row.
    EXPECT_EQ(day.sql(QStringLiteral("SELECT ID, StartTime, EndTime FROM TLocalRecordFileInfo_20260504")),
              QStringLiteral("%1||").arg(killed.row.ID));
    EXPECT_FALSE(killed.row.complete);
    EXPECT_EQ(copied.row.ID, 0u);
    EXPECT_TRUE(QFileInfo::exists(copied.path));
    EXPECT_EQ(killed.end, at.addSecs(2)) << "the player still reads the file's times";
}

TEST(RecordDayPictures, ReferenceFramesTellTheSecondsAndTheChannelsApart)
{
    RecordDay day;
    ASSERT_TRUE(day.isValid()) << day.lastError().toStdString();
    const QDateTime at(QDate(2026, 5, 5), QTime(12, 0, 0));
    RecordFileOptions turned;
    // Both files have the same begin and length; the turned hue gives the second one other
    // colours.
    turned.hueDegrees = 120;
    const RecordFile plain = day.addFile(1, at, 4, RecordFormat::Mp4);
    const RecordFile other = day.addFile(2, at, 4, RecordFormat::Avi, turned);
    ASSERT_TRUE(plain.isValid()) << day.lastError().toStdString();
    ASSERT_TRUE(other.isValid()) << day.lastError().toStdString();

    // At 25 frames a second, 2.0 seconds is frame 50 and 2.04 is frame 51.
    const QImage second2 = RecordDay::referenceFrame(plain.path, 2.0);
    ASSERT_EQ(second2.size(), QSize(320, 240));
    // Frame 50 of the stream as another reader of ffmpeg's output takes it.
    EXPECT_GE(kxdev_test::psnr(second2, kxdev_test::ffmpegFrame(plain.stream, 320, 240, 50)), 99.0);
    // At 99 dB two pictures are as good as equal, so this bound tells even neighbouring frames
    // apart.
    EXPECT_GE(kxdev_test::psnr(second2, RecordDay::referenceFrame(plain.stream, 2.0)), 99.0)
        << "the file holds the stream's pictures";
    EXPECT_LT(kxdev_test::psnr(second2, RecordDay::referenceFrame(plain.path, 2.04)), 99.0)
        << "the next frame";
    // The page tests accept a window's picture from 30 dB. Frames a second apart and other
    // channels have to stay well below that, or a wrong picture would pass there.
    EXPECT_LT(kxdev_test::psnr(second2, RecordDay::referenceFrame(plain.path, 3.0)), 25.0)
        << "a second later";
    EXPECT_LT(kxdev_test::psnr(second2, RecordDay::referenceFrame(other.path, 2.0)), 20.0)
        << "another channel";
    EXPECT_EQ(RecordDay::referenceFrame(plain.path, 2.0, QSize(640, 360)).size(), QSize(640, 360));
    // The file is 4 seconds long. A time beyond it gives a null image, not the last frame.
    EXPECT_TRUE(RecordDay::referenceFrame(plain.path, 9.0).isNull()) << "past the file's end";
}
