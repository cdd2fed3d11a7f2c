// The repair of record files a previous run left without times: the file is a real MP4 whose writer (the
// player's stream recorder, fed through a pipe) was killed mid-file, so it has no movie box and its last
// frame is cut. The index is a real database file read back with sqlite3; the times the index gets are
// checked against the frames the recorder was given and the frames kxplay-tool lists in the file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QDateTime &time, std::ostream *out)
{
    *out << time.toString(Qt::ISODate).toStdString();
}

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "localrecord/KXLocalRecordHooks.h"
#include "localrecord/KXLocalRecordRegistration.h"
#include "localrecord/repairRecFile.h"
#include "shell/KXExtensionTable.h"
#include "support/RunProgram.h"
#include "support/StoreFixture.h"

using namespace kxlocalrecord_test;

namespace {

// The recorder's first frame, a whole second; in the test's zone it is the next day's 01:30.
const QDateTime kRecordStart(QDate(2026, 5, 2), QTime(20, 0, 0), Qt::UTC);
const QString kDay = QStringLiteral("20260503");
const QString kOlderDay = QStringLiteral("20260502");
constexpr qint64 kWriterDrainBytes = 0x80000; // the MP4 writer's buffer: the file grows in such steps

/** Records stream into mp4 through a pipe and kills the recorder once part of the file is on disk, so
 *  the file ends as a killed client leaves it. */
bool recordAndKill(const QString &stream, const QString &mp4, const QString &pipe)
{
    if (mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
        return false;
    QProcess recorder;
    recorder.start(QStringLiteral(KXPLAY_TOOL),
                   {QStringLiteral("record"), QStringLiteral("--codec"), QStringLiteral("h264"),
                    QStringLiteral("--start-time"), QString::number(kRecordStart.toMSecsSinceEpoch() * 1000),
                    pipe, mp4});
    if (!recorder.waitForStarted())
        return false;
    int fd = -1;
    // No reader yet: a non-blocking open fails until the recorder has opened its end.
    waitFor([&] {
        fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        return fd >= 0 || recorder.state() == QProcess::NotRunning;
    });
    QFile source(stream);
    bool fed = fd >= 0 && source.open(QIODevice::ReadOnly) && fcntl(fd, F_SETFL, 0) == 0;
    const QByteArray bytes = source.readAll();
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    for (qint64 done = 0; fed && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        fed = n > 0;
        done += n;
    }
    std::signal(SIGPIPE, previous);
    // The pipe stays open: the recorder waits for the rest of its last frame and never ends the file.
    const bool onDisk = fed && waitFor([&] { return QFileInfo(mp4).size() >= kWriterDrainBytes; }, 60000);
    recorder.kill();
    recorder.waitForFinished();
    if (fd >= 0)
        ::close(fd);
    return onDisk && recorder.exitStatus() == QProcess::CrashExit;
}

/** The time of the last frame kxplay-tool lists in a record file, rounded to the second as the player's
 *  file times are; null when it lists none. */
QDateTime lastListedFrame(const QString &file)
{
    QByteArray out;
    kxtest::runProgram(QStringLiteral(KXPLAY_TOOL), {QStringLiteral("dump"), file}, &out);
    qint64 micros = -1;
    for (const QByteArray &line : out.split('\n')) {
        // frame, type, codec, number, time(us), ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool frame = false, time = false;
        if (fields.size() >= 5) {
            fields.at(0).toLongLong(&frame);
            const qint64 at = fields.at(4).toLongLong(&time);
            if (frame && time)
                micros = at;
        }
    }
    return micros < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch((micros + 500000) / 1000000, Qt::UTC);
}

class Repair : public StoreFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString stream = s_dir->filePath(QStringLiteral("pattern.h264"));
        const QString killed = s_dir->filePath(QStringLiteral("killed.mp4"));
        // Eight seconds of a moving pattern at a high rate, so the writer's first buffer reaches the disk
        // while frames are still coming.
        s_ready = kxtest::runProgram(
                      QStringLiteral("ffmpeg"),
                      {"-v",       "error",   "-f",   "lavfi",   "-i",      "testsrc2=size=640x360:rate=25",
                       "-t",       "8",       "-c:v", "libx264", "-preset", "ultrafast",
                       "-qp",      "8",       "-g",   "25",      "-bf",     "0",
                       "-pix_fmt", "yuv420p", "-f",   "h264",    stream}) &&
                  recordAndKill(stream, killed, s_dir->filePath(QStringLiteral("pipe")));
        s_lastFrame = s_ready ? lastListedFrame(killed) : QDateTime();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "the killed recording was not made";
        ASSERT_TRUE(s_lastFrame.isValid());
        ASSERT_GE(s_lastFrame, kRecordStart.addSecs(2)) << "the file holds a few seconds";
        ASSERT_LT(s_lastFrame, kRecordStart.addSecs(8)) << "the recorder was killed before the stream's end";
        StoreFixture::SetUp();
    }
    static QString killedFile() { return s_dir->filePath(QStringLiteral("killed.mp4")); }

    /** Indexes a file in a day folder without times; source: a copy of that file, else bytes of junk. */
    QString givenUntimedRow(const QString &day, const QString &name, const QString &source,
                            qint64 junkBytes = 0)
    {
        QString path = makeFile(day, name, junkBytes);
        if (!source.isEmpty()) {
            QFile::remove(path);
            EXPECT_TRUE(QFile::copy(source, path));
        }
        KXLocalRecordFileInfo row;
        row.ChannelId = 5;
        row.filePath = path;
        row.SaveTime = QDateTime::currentDateTime();
        EXPECT_TRUE(KXLocalRecordFileInfoTable().addRecordFile(row));
        return path;
    }
    /** "file|StartTime|EndTime" lines of the rows of a day table, by ID. */
    QString rowsOf(const QString &day) const
    {
        return sql(QStringLiteral("SELECT replace(filePath, rtrim(filePath, replace(filePath, '/', '')), "
                                  "''), StartTime, EndTime FROM TLocalRecordFileInfo_%1 ORDER BY ID")
                       .arg(day));
    }
    static QString lines(const QStringList &rows) { return rows.join(QLatin1Char('\n')); }
    static QString stored(const QDateTime &time)
    {
        return KXLocalRecordFileInfo::timeText(time.toLocalTime());
    }

    static QTemporaryDir *s_dir;
    static bool s_ready;
    static QDateTime s_lastFrame;
};

QTemporaryDir *Repair::s_dir = nullptr;
bool Repair::s_ready = false;
QDateTime Repair::s_lastFrame;

TEST_F(Repair, TheNewestDaysUntimedRowsGetTheirFilesTimes)
{
    ASSERT_NE(QTimeZone::systemTimeZone().offsetFromUtc(kRecordStart), 0)
        << "the test runs in a zone off UTC";
    const qint64 worthIt = KXLocalRecordFileInfoTable::kRepairMinBytes + 1;
    givenUntimedRow(kOlderDay, QStringLiteral("older.mp4"), killedFile());
    givenUntimedRow(kDay, QStringLiteral("killed.mp4"), killedFile());
    givenUntimedRow(kDay, QStringLiteral("small.mp4"), QString(),
                    KXLocalRecordFileInfoTable::kRepairMinBytes);
    givenUntimedRow(kDay, QStringLiteral("cam_hik.mp4"), killedFile());
    QFile::remove(givenUntimedRow(kDay, QStringLiteral("gone.mp4"), killedFile()));
    givenUntimedRow(kDay, QStringLiteral("junk.mp4"), QString(), worthIt);
    const QString olderBefore = rowsOf(kOlderDay);

    repairRecFile repairer;
    QSignalSpy count(&repairer, &repairRecFile::repairNullFsCount);
    QSignalSpy number(&repairer, &repairRecFile::repairCurNullFsNumber);
    QSignalSpy finished(&repairer, &repairRecFile::sendRepairFishToUI);
    ASSERT_TRUE(repairer.repairLocalRecFiles());
    EXPECT_FALSE(repairer.repairLocalRecFiles()) << "one start-up repair at a time";
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));

    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 2) << "the killed file and the junk one are worth a repair";
    ASSERT_EQ(number.count(), 1);
    EXPECT_EQ(number.at(0).at(0).toInt(), 1);
    EXPECT_EQ(rowsOf(kDay), lines({"killed.mp4|" + stored(kRecordStart) + "|" + stored(s_lastFrame),
                                   "small.mp4||", "cam_hik.mp4||", "gone.mp4||", "junk.mp4||"}));
    EXPECT_EQ(stored(kRecordStart), QStringLiteral("20260503 01:30:00"));
    EXPECT_EQ(rowsOf(kOlderDay), olderBefore) << "only the newest day is repaired";

    // The row that stays without times is tried again at the next start.
    count.clear();
    ASSERT_TRUE(repairer.repairLocalRecFiles());
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 1);
}

TEST_F(Repair, TheShellsHookCountsOnTheSplashAndFinishes)
{
    KXExtensionTable::instance().clear();
    registerLocalRecord(KXExtensionTable::instance());
    const KXRecordRepair repair = KXExtensionTable::instance().localRecordHooks().recordRepair;
    KXExtensionTable::instance().clear();
    ASSERT_TRUE(bool(repair.start));

    struct Run
    {
        QList<int> counts;
        QList<int> numbers;
        int finished = 0;
    };
    const auto start = [&](QObject *window, Run *run) {
        repair.start(
            window, [run](int n) { run->counts << n; }, [run](int n) { run->numbers << n; },
            [run] { ++run->finished; });
    };

    QObject window;
    Run empty;
    start(&window, &empty);
    ASSERT_TRUE(waitFor([&] { return empty.finished > 0; })) << "no day table: finished at once";
    EXPECT_TRUE(empty.counts.isEmpty());

    givenUntimedRow(kDay, QStringLiteral("first.mp4"), killedFile());
    givenUntimedRow(kDay, QStringLiteral("second.mp4"), killedFile());
    Run two;
    start(&window, &two);
    ASSERT_TRUE(waitFor([&] { return two.finished > 0; }));
    EXPECT_EQ(two.counts, QList<int>{2});
    EXPECT_EQ(two.numbers, (QList<int>{1, 2}));
    EXPECT_EQ(two.finished, 1);
    EXPECT_EQ(rowsOf(kDay), lines({"first.mp4|" + stored(kRecordStart) + "|" + stored(s_lastFrame),
                                   "second.mp4|" + stored(kRecordStart) + "|" + stored(s_lastFrame)}));
    ASSERT_TRUE(waitFor([&] { return window.children().isEmpty(); })) << "the repairer goes when done";
}

TEST_F(Repair, PlaybackTimesAreReadForTheRowsWithinTheSpan)
{
    const QString file = givenUntimedRow(kDay, QStringLiteral("killed.mp4"), killedFile());
    const QString foreign = givenUntimedRow(kDay, QStringLiteral("cam_dh.mp4"), killedFile());
    const QDateTime begin = kRecordStart.toLocalTime();
    const QDateTime end = s_lastFrame.toLocalTime();
    struct Case
    {
        const char *why;
        QString path;
        QDateTime first, second;
        bool complete;
    };
    const Case cases[] = {
        {"the file lies in the span", file, begin, end, true},
        {"it begins a second before the span", file, begin.addSecs(1), end, false},
        {"it ends a second after the span", file, begin, end.addSecs(-1), false},
        {"another maker's file is not read", foreign, begin, end, false},
        {"a file that is gone", file + QStringLiteral(".gone"), begin, end, false},
    };
    repairRecFile repairer;
    QSignalSpy finished(&repairer, &repairRecFile::sendRepairFishToUI);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXLocalRecordFileInfo row;
        row.filePath = c.path;
        QList<KXLocalRecordFileInfo *> rows{&row};
        QDateTime first = c.first, second = c.second;
        finished.clear();
        repairer.repairFile(rows, first, second);
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_EQ(row.complete, c.complete);
        const bool read = c.path == file;
        EXPECT_EQ(row.StartTime, read ? begin : QDateTime()) << "times are read even outside the span";
        EXPECT_EQ(row.EndTime, read ? end : QDateTime());
    }

    // A complete row is left as it is.
    KXLocalRecordFileInfo done;
    done.filePath = file;
    done.complete = true;
    QList<KXLocalRecordFileInfo *> rows{&done};
    QDateTime first = begin, second = end;
    finished.clear();
    repairer.repairFile(rows, first, second);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(done.StartTime.isValid());
}

TEST_F(Repair, AStoppedRunKeepsWhatItRepairedEndsQuietlyAndTheRepairerWorksOnAfterwards)
{
    // Many rows of one file, so the run is still going when it is stopped.
    const QString file = givenUntimedRow(kDay, QStringLiteral("killed.mp4"), killedFile());
    for (int i = 1; i < 60; ++i) {
        KXLocalRecordFileInfo row;
        row.filePath = file;
        ASSERT_TRUE(KXLocalRecordFileInfoTable().addRecordFile(row));
    }
    const QString timed =
        QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo_%1 WHERE StartTime = '%2' AND "
                       "EndTime = '%3'")
            .arg(kDay, stored(kRecordStart), stored(s_lastFrame));

    repairRecFile repairer;
    QSignalSpy finished(&repairer, &repairRecFile::sendRepairFishToUI);
    QSignalSpy count(&repairer, &repairRecFile::repairNullFsCount);

    // Stopped while the index is searched: the answer, coming later, starts nothing. The database
    // thread answers in order, so once a later search is answered that one has come.
    ASSERT_TRUE(repairer.repairLocalRecFiles());
    repairer.stopRepairFile();
    AnswerSink later;
    KXLocalRecordFileInfoTable().searchAllNullRecFile(&later);
    ASSERT_TRUE(waitFor([&] { return later.answers.size() == 1; }));
    EXPECT_EQ(count.count(), 0);
    EXPECT_EQ(finished.count(), 0);

    std::atomic<int> repaired{0};
    QObject::connect(
        &repairer, &repairRecFile::repairCurNullFsNumber, &repairer, [&](int n) { repaired = n; },
        Qt::DirectConnection);
    ASSERT_TRUE(repairer.repairLocalRecFiles());
    ASSERT_TRUE(waitFor([&] { return repaired > 0; }));
    repairer.stopRepairFile();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0) << "a stopped run says nothing more";
    EXPECT_EQ(sql(timed).toInt(), repaired.load()) << "the rows repaired before the stop are stored";

    ASSERT_TRUE(repairer.repairLocalRecFiles());
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(sql(timed).toInt(), 60);
}

} // namespace
