// The local playback window over a record day of three channels: the real player draws into the window's
// native surface (compared with ffmpeg's decode of the frame at the player's time), its answers come back
// through devBase's registry as events, and the title clock, the timeline pointer, seeks, speeds, snapshots,
// clips and sound are checked against the player's state, ffprobe and the files written.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "devices/KxTreeView.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devicesdk/DeviceSdk.h"
#include "localplayback/Widget_LocalPlayback_TimeCtrl.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "playback/Widget_Video.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXEventTypes.h"
#include "settings/KXSharedSettings.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include "support/WindowStage.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"

using namespace kxlocalplayback_test;
using kxdev_test::waitFor;

namespace {

// The title carries whole seconds, so a time read from it can differ from the player's by a part
// of a second.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(WindowStage::day(), QTime(h, m, s, ms));
}

// An empty title, as a stopped window has, does not parse and gives an invalid time. The waits use
// that to tell whether the clock has begun to show.
QDateTime titleTime(const Widget_LocalPlayback_Video *window)
{
    return QDateTime::fromString(window->titleTime(), kTimeFormat);
}

/** The player's time as the title gives it: to the nearest second. */
QDateTime toSecond(const QDateTime &time)
{
    // Half a second is added before the integer division cuts the rest off: 12.499 s becomes 12
    // and 12.500 s becomes 13.
    return QDateTime::fromSecsSinceEpoch((time.toMSecsSinceEpoch() + 500) / 1000);
}

// An invalid value removes the key, so that the program's default applies again. Tests that change
// a setting end with such a call to leave nothing behind for the next one.
void setSetting(const char *key, const QVariant &value)
{
    if (value.isValid())
        KXAppSettingItemBase::settings()->setValue(QLatin1String(key), value);
    else
        KXAppSettingItemBase::settings()->remove(QLatin1String(key));
}

/** Counts the drops that reach a widget. */
class DropWatch : public QObject
{
public:
    int drops = 0;

protected:
    // A filter sees the event before the widget does, so a drop counts even if the window then
    // ignores it. Returning false passes the event on unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Drop)
            ++drops;
        return false;
    }
};

// Each test gets a fresh stage and works mostly on window 0. The helpers build on one another:
// givenPlaying() loads and starts it, seekTo() moves the player, pausedTime() stops it on a
// picture whose exact time can be compared with the reference.
class LocalPlaybackWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stage = std::make_unique<WindowStage>();
        ASSERT_TRUE(m_stage->error().isEmpty()) << m_stage->error().toStdString();
        kxtest::popupWatch().start();
    }
    void TearDown() override
    {
        kxtest::popupWatch().stop();
        m_stage.reset();
    }

    Widget_LocalPlayback_Video *window() const { return m_stage->window(0); }
    RecordFile file(int k, int f = 0) const { return m_stage->files(k).value(f); }

    /** Window 0 loaded with channel k's day, playing and showing its title time. */
    void givenPlaying(int k)
    {
        ASSERT_TRUE(m_stage->load(0, m_stage->channel(k)));
        window()->play();
        ASSERT_TRUE(window()->isPlaying());
        // isPlaying() is already true when play() returns, but the title gets its time later, so
        // it has to be waited for.
        ASSERT_TRUE(waitFor([&] { return titleTime(window()).isValid(); }, kWaitMs));
    }
    /** Seeks window 0 to t and waits until the player is within a second of it. */
    bool seekTo(const QTime &t)
    {
        window()->changeVideoPlayTime(t);
        const QDateTime target(WindowStage::day(), t);
        return waitFor(
            [&] {
                // The player may have no time yet, and msecsTo() on an invalid time gives 0, which
                // would pass as a perfect hit; hence the check for validity first.
                const QDateTime now = m_stage->playedTime();
                return now.isValid() && std::abs(now.msecsTo(target)) <= 1000;
            },
            kWaitMs);
    }
    /** Pauses window 0; the player's time once it has settled on the picture the pause kept. */
    QDateTime pausedTime()
    {
        window()->pause(QStringLiteral("pause"));
        return settledTime();
    }
    // Polls until the same valid time has come back twenty times in a row; a changed or invalid
    // reading sets the count to 0. If the time does not settle before the wait gives up, the last
    // reading is returned, which may be invalid, so callers that need a time assert that it is
    // valid.
    QDateTime settledTime()
    {
        QDateTime last;
        int same = 0;
        waitFor([&] {
            const QDateTime now = m_stage->playedTime();
            same = now.isValid() && now == last ? same + 1 : 0;
            last = now;
            return same >= 20;
        });
        return last;
    }
    /** Waits for the player's time to advance by step from its value now; the wall-clock milliseconds it
     *  took. */
    qint64 msToAdvance(qint64 stepMs)
    {
        const QDateTime from = m_stage->playedTime();
        QElapsedTimer timer;
        timer.start();
        // One millisecond short of the step, so that a picture exactly stepMs after the start
        // counts as reached.
        const bool advanced = m_stage->waitPlayedPast(from.addMSecs(stepMs - 1));
        // The -1 for a player that did not get there in time fails the callers' lower bounds, so a
        // stalled player cannot pass as a fast one.
        return advanced ? timer.elapsed() : -1;
    }

    std::unique_ptr<WindowStage> m_stage;
};

} // namespace

// ---- pictures, clock and pointer
// ---------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, EachFormatShowsItsFilesPictureAtTheShownTime)
{
    struct Case
    {
        const char *why;
        int channel;
    };
    // The three channels are played one after another in the same window, so each round also shows
    // that the stop at the end of the round before left it fit for another format.
    const Case cases[] = {{"MP4 files", 0}, {"a private file", 1}, {"an AVI file", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        givenPlaying(c.channel);
        const RecordFile played = file(c.channel);
        // The title clock runs in local time through the file, and the pointer follows it.
        ASSERT_TRUE(waitFor([&] { return titleTime(window()) >= played.begin.addSecs(2); }, kWaitMs))
            << window()->titleTime();
        EXPECT_LE(titleTime(window()), played.end);
        EXPECT_TRUE(m_stage->timeline()->pointerShown(0));
        // Both times are read anew on each try, because the clock goes on running while the
        // pointer catches up.
        EXPECT_TRUE(
            waitFor([&] { return m_stage->timeline()->pointerTime(0) == titleTime(window()).time(); }));

        const QDateTime paused = pausedTime();
        ASSERT_TRUE(paused.isValid());
        // waitShows() writes the best match it saw here, so a failure tells a near miss from a
        // wholly wrong picture.
        double best = 0;
        EXPECT_TRUE(m_stage->waitShows(c.channel, 0, paused, &best)) << "best PSNR " << best;
        // Guards the comparison above: if neighbouring pictures looked alike, a window showing the
        // wrong second would match as well. The title had reached two seconds into the file, so a
        // second earlier is still inside it.
        EXPECT_LT(
            kxdev_test::psnr(m_stage->shownPicture(), m_stage->referenceAt(c.channel, 0, paused.addSecs(-1))),
            30)
            << "a second earlier is another picture";
        // The last title update may come after the pause, and the title rounds: a pause at 2.520 s
        // has to read as second 3.
        EXPECT_TRUE(waitFor([&] { return titleTime(window()) == toSecond(paused); }))
            << window()->titleTime() << " at " << paused;
        window()->stop();
        EXPECT_FALSE(window()->isPlaying());
        EXPECT_EQ(window()->session(), nullptr);
        EXPECT_FALSE(m_stage->timeline()->pointerShown(0));
        EXPECT_EQ(window()->titleTime(), QString());
    }
}

// The channel has two files, the second beginning at 4:10:20. The test goes over the gap between
// them, then over the end of the last one, where the window has to stop by itself.
TEST_F(LocalPlaybackWindow, PlayRunsThroughTheGapIntoTheNextFileAndEndsWithTheLast)
{
    givenPlaying(0);
    QSignalSpy ended(window(), &Widget_LocalPlayback_Video::curWndPlayFileEnd);
    // Close to the first file's end, so that the change of file comes within seconds.
    ASSERT_TRUE(seekTo(QTime(4, 0, 18)));
    // Ten minutes of no record are skipped: the next file follows the first one's last picture.
    const RecordFile next = file(0, 1);
    ASSERT_TRUE(waitFor([&] { return titleTime(window()) >= next.begin.addSecs(1); }, kWaitMs))
        << window()->titleTime();
    EXPECT_LT(titleTime(window()), next.begin.addSecs(5)) << "the gap was not played";
    EXPECT_TRUE(window()->isPlaying());
    const QDateTime paused = pausedTime();
    double best = 0;
    // The second argument names the file the picture is compared with, here the one after the gap.
    EXPECT_TRUE(m_stage->waitShows(0, 1, paused, &best)) << "best PSNR " << best;

    // The last file's end is the player's "file play end": the window stops and says so.
    window()->normalPlay();
    ASSERT_TRUE(seekTo(QTime(4, 10, 32)));
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }, kWaitMs));
    EXPECT_FALSE(window()->isPlaying());
    EXPECT_EQ(window()->session(), nullptr);
    // The play state is 0 when stopped, 1 after a change of speed or a single frame, and 2 after
    // normalPlay().
    EXPECT_EQ(window()->playState(), 0);
    EXPECT_EQ(window()->titleTime(), QString());
    EXPECT_FALSE(m_stage->timeline()->pointerShown(0));
    EXPECT_EQ(window()->recordList().size(), 2) << "the list stays for the next play";
    // No new load is needed, as the stop has emptied the session but not the list.
    window()->play();
    EXPECT_TRUE(window()->isPlaying());
}

// ---- seek
// ---------------------------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, SeekLandsWithinASecondAndShowsThePictureWhilePaused)
{
    givenPlaying(0);
    // The target is what the window is asked for, lands is where the player must end up. They
    // differ in the gap row: 4:05:00 has no record, so the play goes on at 4:10:20.
    struct Case
    {
        const char *why;
        QTime target;
        QDateTime lands;
    };
    // Each target lies out of reach of the play before it, so only the seek can bring the player there.
    const Case cases[] = {
        {"into the second file", QTime(4, 10, 27), at(4, 10, 27)},
        {"back into the first file", QTime(4, 0, 12), at(4, 0, 12)},
        {"into the gap: the next file's first picture", QTime(4, 5, 0), at(4, 10, 20)},
        {"to the day's first second", QTime(4, 0, 0), at(4, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // seekTo() does not fit here, since it waits for the asked time itself and would wait in
        // vain for 4:05:00.
        window()->changeVideoPlayTime(c.target);
        EXPECT_TRUE(waitFor(
            [&] {
                const QDateTime now = m_stage->playedTime();
                return now.isValid() && std::abs(now.msecsTo(c.lands)) <= 1000;
            },
            kWaitMs))
            << m_stage->playedTime();
        // The title follows the player with a delay and is rounded, so it gets its own wait and a
        // second of tolerance.
        ASSERT_TRUE(waitFor([&] { return std::abs(titleTime(window()).secsTo(c.lands)) <= 1; }, kWaitMs))
            << window()->titleTime();
        // A seek to the same time again is not sent, one to another time is.
        EXPECT_FALSE(window()->isVaildSeekTime(c.target));
        // This only asks whether a seek would be sent; the player stays where it is.
        EXPECT_TRUE(window()->isVaildSeekTime(c.target.addSecs(1)));
    }

    // Paused, a seek still shows the picture it lands on.
    const QDateTime paused = pausedTime();
    ASSERT_TRUE(paused.isValid());
    window()->changeVideoPlayTime(QTime(4, 0, 6));
    double best = 0;
    EXPECT_TRUE(m_stage->waitShows(0, 0, at(4, 0, 6), &best)) << "best PSNR " << best;
    EXPECT_TRUE(window()->isPaused());
    // Exact equality is possible because pictures are 40 ms apart: six seconds after 4:00:00 is
    // picture 150 and needs no rounding. A player that had run on after the seek would give a
    // later time.
    EXPECT_EQ(settledTime(), at(4, 0, 6)) << "still paused at the seek's picture";

    window()->stop();
    EXPECT_TRUE(window()->isVaildSeekTime(QTime(4, 0, 6))) << "a stop forgets the last seek";
}

// ---- play modes
// ---------------------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, SpeedStepsFollowTheirTablesAndReachThePlayer)
{
    givenPlaying(2);
    window()->setSelected(true);
    using Step = std::function<int()>;
    // The steps share one type, so the table can mix them. faster() and slower() return their own
    // result, while single() and setVideoSpeed() are wrapped to return 0.
    const Step faster = [&] { return window()->faster(); };
    const Step slower = [&] { return window()->slower(); };
    const Step single = [&] {
        window()->single();
        return 0;
    };
    const auto speed = [&](quint8 code) {
        // The inner function takes the code by value, because it is called from the table long
        // after speed() has returned.
        return Step([this, code] {
            window()->setVideoSpeed(code);
            return 0;
        });
    };
    struct Case
    {
        const char *why;
        Step step;
        const char *label;
        int code;
    };
    // The rows form one sequence, each starting from the speed the row before left, so their order
    // matters. Stepping up goes 2x, 4x, 8x, 16x and back to 2x, stepping down likewise in
    // fractions. Steps change the label but leave the speed code at 5; setVideoSpeed() changes
    // both, and codes 0 and 10 lie outside its range.
    const Case cases[] = {
        {"faster from normal", faster, ">>2x", 5},
        {"faster", faster, ">>4x", 5},
        {"faster", faster, ">>8x", 5},
        {"faster", faster, ">>16x", 5},
        {"faster from 16x wraps", faster, ">>2x", 5},
        {"slower from normal", slower, ">>1/2", 5},
        {"slower", slower, ">>1/4", 5},
        {"slower", slower, ">>1/8", 5},
        {"slower", slower, ">>1/16", 5},
        {"slower from 1/16 wraps", slower, ">>1/2", 5},
        {"a single frame", single, ">>>", 5},
        {"faster after a single frame restarts", faster, ">>2x", 5},
        {"a single frame", single, ">>>", 5},
        {"slower after a single frame restarts", slower, ">>1/2", 5},
        {"speed code 0 changes nothing", speed(0), ">>1/2", 5},
        {"speed code 10 changes nothing", speed(10), ">>1/2", 5},
        {"speed code 5 is normal", speed(5), "1x", 5},
        {"speed code 2", speed(2), "1/8", 2},
        {"speed code 9", speed(9), "16x", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(window()->speedText(), QLatin1String(c.label));
        EXPECT_EQ(window()->speedCode(), c.code);
        EXPECT_EQ(window()->playState(), 1);
    }
    // Normal play clears the label altogether, whereas speed code 5 labels the same speed 1x.
    EXPECT_EQ(window()->normalPlay(), 0);
    EXPECT_EQ(window()->playState(), 2);
    EXPECT_EQ(window()->speedText(), QString());

    // The player: at 16x eight seconds of record pass in far less than eight seconds, at 1/8 a fifth of a
    // second of record takes over a second; paused, single frames step one picture (40 ms) each.
    ASSERT_TRUE(seekTo(QTime(4, 0, 10)));
    // Code 9 is 16x, so 8000 ms of record should take about 500 ms. The limit of 4000 ms leaves
    // room for a slow machine but still rejects 2x, which would need the whole 4000.
    window()->setVideoSpeed(9);
    const qint64 fastMs = msToAdvance(8000);
    EXPECT_GT(fastMs, 0);
    EXPECT_LT(fastMs, 4000) << "played at 16x";
    ASSERT_TRUE(seekTo(QTime(4, 0, 12)));
    window()->setVideoSpeed(2);
    // Waits for a new picture at the new speed, so that the measurement does not begin with the
    // change itself.
    ASSERT_TRUE(m_stage->waitPlayedPast(m_stage->playedTime()));
    // At 1/8, 200 ms of record take about 1600 ms; at normal speed they would take 200 and miss
    // the bound.
    EXPECT_GE(msToAdvance(200), 1000) << "played at 1/8";

    const QDateTime paused = pausedTime();
    ASSERT_TRUE(paused.isValid());
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        // The next step is asked for only after the player has reported this one, so a lost or
        // doubled step shows up at its own number.
        window()->single();
        EXPECT_TRUE(waitFor([&] { return m_stage->playedTime() == paused.addMSecs(40 * step); }, kWaitMs))
            << m_stage->playedTime();
    }
    // Three steps of 40 ms make 120 ms; waiting for the time to settle catches a player that goes
    // on by itself after the last step.
    EXPECT_EQ(settledTime(), paused.addMSecs(120)) << "no picture beyond the steps";
}

// ---- snapshots and clips
// ------------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, SnapshotsArePicturesOfTheShownFrameInManualCapture)
{
    givenPlaying(0);
    ASSERT_TRUE(seekTo(QTime(4, 0, 7)));
    const QDateTime paused = pausedTime();
    // The snapshot is the decoded picture converted as ffmpeg converts it, without the view's chroma
    // interpolation.
    const RecordFile played = file(0);
    // The picture's number is its distance from the file's start divided by 40 ms: seven seconds
    // in gives 7000 / 40 = 175.
    const QImage reference = kxdev_test::ffmpegFrame(played.path, kSurfaceWidth, kSurfaceHeight,
                                                     int(played.begin.msecsTo(paused) / 40));
    ASSERT_FALSE(reference.isNull());
    const QString folder = m_stage->pictureFolder() + QStringLiteral("/Manual Capture/") +
                           WindowStage::day().toString("yyyyMMdd");
    struct Case
    {
        const char *why;
        QVariant captureType; ///< "file/CaptureType"; invalid: the default
        QByteArray format;
        const char *extension;
    };
    const Case cases[] = {
        {"PNG by default", QVariant(), "png", ".png"},
        {"JPEG", 0, "jpeg", ".jpg"},
        {"BMP", 1, "bmp", ".bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setSetting("file/CaptureType", c.captureType);
        // The folder fills up from row to row, so the new files are found as the difference
        // between the listings before and after.
        const QStringList before = kxdev_test::filesBelow(folder);
        // Twice on the same paused picture: two files, the second does not replace the first.
        window()->capture();
        window()->capture();
        QStringList made = kxdev_test::filesBelow(folder);
        for (const QString &old : before)
            made.removeAll(old);
        ASSERT_EQ(made.size(), 2) << kxdev_test::filesBelow(folder).join(QLatin1Char(' '));
        for (const QString &path : made) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_TRUE(path.endsWith(QLatin1String(c.extension)));
            QImageReader reader(path);
            // The format is read from the file's content, which shows that the extension does not
            // merely relabel another format.
            EXPECT_EQ(reader.format(), c.format);
            // The formats may load with different pixel layouts; one common layout makes the sizes
            // and colours comparable.
            const QImage picture = reader.read().convertToFormat(QImage::Format_RGB888);
            ASSERT_EQ(picture.size(), reference.size());
            // A bound instead of equality, because JPEG loses detail and the two colour
            // conversions may round differently.
            EXPECT_GE(kxdev_test::psnr(picture, reference), 30);
            EXPECT_TRUE(kxtest::popupWatch().texts().contains(path)) << "the pop-up names the file";
        }
    }
    // Takes the setting out again, so that later tests start from the default.
    setSetting("file/CaptureType", QVariant());
}

// A clip is started and ended by the same record() call, or ended by stop(). The measured length
// is compared with the player's own times at both ends, not with the seconds asked for, as the
// player can run a little past them before the clip is ended.
TEST_F(LocalPlaybackWindow, ClipsBetweenTwoTimesLastThatLongInManualRecord)
{
    givenPlaying(0);
    QSignalSpy recording(window(), &Widget_LocalPlayback_Video::updateVideoRecord);
    const QString folder =
        m_stage->recordFolder() + QStringLiteral("/Manual Record/") + WindowStage::day().toString("yyyyMMdd");
    struct Case
    {
        const char *why;
        int recordType; ///< "file/RecordType"
        const char *extension;
        QTime from;
        int seconds;
        bool endByStop; ///< the window's stop ends the clip
    };
    const Case cases[] = {
        {"an MP4 clip", 2, ".mp4", QTime(4, 0, 2), 6, false},
        {"an AVI clip", 1, ".avi", QTime(4, 0, 3), 5, false},
        {"a clip ended by the window's stop", 2, ".mp4", QTime(4, 10, 21), 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setSetting("file/RecordType", c.recordType);
        // A row that ends by the window's stop leaves nothing playing, so a row after it has to
        // start the play again.
        if (!window()->isPlaying()) {
            window()->play();
            ASSERT_TRUE(waitFor([&] { return titleTime(window()).isValid(); }, kWaitMs));
        }
        ASSERT_TRUE(seekTo(c.from));
        ASSERT_TRUE(
            waitFor([&] { return std::abs(titleTime(window()).time().secsTo(c.from)) <= 1; }, kWaitMs));
        const QStringList before = kxdev_test::filesBelow(folder);
        // Counts from zero for this clip: entry 0 is its start (true), entry 1 its end (false).
        recording.clear();
        // The two times are the pictures on screen when the clip is started and ended; a clip can only
        // begin at a key frame, the next one after the picture shown.
        const QDateTime from = m_stage->playedTime();
        window()->record();
        ASSERT_TRUE(window()->isRecording());
        ASSERT_EQ(recording.size(), 1);
        EXPECT_TRUE(recording.at(0).at(0).toBool());
        ASSERT_TRUE(m_stage->waitPlayedPast(from.addSecs(c.seconds)));
        const QDateTime to = m_stage->playedTime();
        if (c.endByStop)
            window()->stop();
        else
            window()->record();
        EXPECT_FALSE(window()->isRecording());
        ASSERT_EQ(recording.size(), 2);
        EXPECT_FALSE(recording.at(1).at(0).toBool());

        QStringList made = kxdev_test::filesBelow(folder);
        for (const QString &old : before)
            made.removeAll(old);
        QString clip;
        // A clip brings a picture file with it, so the video is picked out by its extension.
        for (const QString &path : made)
            if (path.endsWith(QLatin1String(c.extension)))
                clip = path;
        ASSERT_FALSE(clip.isEmpty()) << made.join(QLatin1Char(' '));
        const kxdev_test::Probe probe = kxdev_test::ffprobe(clip);
        EXPECT_EQ(probe.codec, QStringLiteral("h264"));
        // One second of tolerance covers the wait for the key frame at the start: a clip taken
        // over 6.0 s of play may last from 5.0 to 7.0 s.
        EXPECT_NEAR(probe.seconds, from.msecsTo(to) / 1000.0, 1.0) << "from " << from << " to " << to;
        // The picture shares the clip's name up to the last dot: name.mp4 goes with name.png.
        EXPECT_TRUE(made.contains(clip.left(clip.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".png")))
            << "the clip's picture";
        EXPECT_TRUE(kxtest::popupWatch().texts().contains(clip)) << "the pop-up names the clip";
    }
    setSetting("file/RecordType", QVariant());
}

// ---- sound
// --------------------------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, SoundAndVolumeChangeThePlayer)
{
    givenPlaying(0);
    QSignalSpy sound(window(), &Widget_LocalPlayback_Video::updateVideoSound);
    window()->openSound();
    EXPECT_TRUE(window()->isSoundOn());
    ASSERT_EQ(sound.size(), 1);
    EXPECT_TRUE(sound.at(0).at(0).toBool());
    for (int volume : {70, 15}) {
        SCOPED_TRACE(volume);
        EXPECT_EQ(window()->setVolume(volume), 0);
        // Asks the player for the volume through the session, so a value merely remembered by the
        // window would not pass.
        EXPECT_EQ(qt_get_volume(kVendorOwn, window()->session()), volume);
    }
    window()->closeSound();
    EXPECT_FALSE(window()->isSoundOn());
    ASSERT_EQ(sound.size(), 2);
    EXPECT_FALSE(sound.at(1).at(0).toBool());

    // A stop closes the sound first; a window without a session has none to change.
    window()->openSound();
    ASSERT_TRUE(window()->isSoundOn());
    window()->stop();
    EXPECT_FALSE(window()->isSoundOn());
    // Four in all: opened, closed, opened again, and closed by the stop.
    EXPECT_EQ(sound.size(), 4);
    window()->openSound();
    EXPECT_FALSE(window()->isSoundOn());
    // Without a session there is no player to set, which is reported as -1 where a success gives
    // 0.
    EXPECT_EQ(window()->setVolume(50), -1);
}

// ---- the player's answers
// -----------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, PlayerAnswersStopTheWindowOnlyWhenTheyEndThePlay)
{
    givenPlaying(0);
    QSignalSpy ended(window(), &Widget_LocalPlayback_Video::curWndPlayFileEnd);
    // The answers are posted by hand with the player's texts, so each can be tested alone, without
    // bringing the player into that condition.
    struct Case
    {
        const char *why;
        const char *json;
        bool stops;
        int textId; ///< the pop-up's UI text, 0 for none
    };
    const Case cases[] = {
        {"a file that comes next of an own device", R"({"status": "file play next"})", false, 0},
        {"a frame kind outside fisheye mode", R"({"status": "fisheye frame"})", false, 0},
        {"an unknown status", R"({"status": "net file not enough"})", false, 0},
        {"no JSON object", "file play end", false, 0},
        {"the decoder could not be made", R"({"status": "create decoder failed"})", true, 1227},
        {"the end of the last file", R"({"status": "file play end"})", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The rows that stop the window leave it so; the next row needs a running play, or an
        // unwanted stop could not be seen.
        if (!window()->isPlaying()) {
            window()->play();
            ASSERT_TRUE(window()->isPlaying());
        }
        ended.clear();
        // The pop-up list grows over the whole test, so only the texts after this position belong
        // to the row.
        const int popups = kxtest::popupWatch().texts().size();
        ASSERT_TRUE(postStatus(window(), c.json));
        // postStatus() merely queues the answer. This delivers the window's queued events of that
        // kind at once, so the state can be checked on the next line without a wait.
        QCoreApplication::sendPostedEvents(window(), KXEvLocalPlayStatus);
        EXPECT_EQ(window()->isPlaying(), !c.stops);
        EXPECT_EQ(ended.size(), c.stops ? 1 : 0);
        if (c.textId) {
            EXPECT_TRUE(waitFor([&] {
                return kxtest::popupWatch()
                    .texts()
                    .mid(popups)
                    .join(QLatin1Char('\n'))
                    .contains(LoadStringFromID(c.textId));
            }));
        }
    }

    // An answer of a run the operator stopped does not end the run started after it.
    window()->play();
    // The order is the point: the answer is queued during one run, that run is stopped and another
    // started, and only then is the answer delivered. Were it taken for the new run's, the window
    // would stop.
    ASSERT_TRUE(postStatus(window(), R"({"status": "file play end"})"));
    window()->stop();
    window()->play();
    ended.clear();
    QCoreApplication::sendPostedEvents(window(), KXEvLocalPlayStatus);
    EXPECT_TRUE(window()->isPlaying());
    EXPECT_EQ(ended.size(), 0);
}

// ---- the list and its refresh
// -------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, RecordsWithoutUsableTimesAreLeftOutOfTheRowAndThePlay)
{
    using Edit = std::function<void(QList<KXLocalRecordFileInfo *> &)>;
    struct Case
    {
        const char *why;
        Edit edit;
        int files;           ///< on the timeline and in the play
        QDateTime playsFrom; ///< invalid: nothing plays
        bool firstComplete;
    };
    const QString gone = QDir::temp().filePath(QStringLiteral("no-such-record.mp4"));
    // Channel 0 has two files. Dropping the first leaves one, and play starts at the second's
    // 4:10:20; repairing it keeps both, and play starts at 4:00:00.
    const Case cases[] = {
        {"a complete row with an invalid end",
         [](QList<KXLocalRecordFileInfo *> &list) { list.first()->EndTime = QDateTime(); }, 1, at(4, 10, 20),
         false},
        {"a row a killed recorder left without times: the repair reads them",
         [](QList<KXLocalRecordFileInfo *> &list) {
             list.first()->StartTime = list.first()->EndTime = QDateTime();
             list.first()->complete = false;
         },
         2, at(4, 0, 0), true},
        {"rows without times whose files are gone",
         [gone](QList<KXLocalRecordFileInfo *> &list) {
             for (KXLocalRecordFileInfo *row : list) {
                 row->StartTime = row->EndTime = QDateTime();
                 row->complete = false;
                 row->filePath = gone;
             }
         },
         0, QDateTime(), false},
        {"no rows", [](QList<KXLocalRecordFileInfo *> &list) { qDeleteAll(list), list.clear(); }, 0,
         QDateTime(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        window()->stop();
        // The edit changes the rows the search found before the window works on them.
        ASSERT_TRUE(m_stage->load(0, m_stage->channel(0), c.edit));
        // The window's count and the timeline's must agree, as the operator would otherwise see
        // bars for records that do not play.
        EXPECT_EQ(window()->getRecFileCount(), c.files);
        EXPECT_EQ(window()->hasFiles(), c.files > 0);
        EXPECT_EQ(m_stage->timeline()->GetWndRecFileNum(0), c.files);
        // The last row leaves an empty list, which has no first entry to ask.
        if (!window()->recordList().isEmpty()) {
            EXPECT_EQ(window()->recordList().first()->complete, c.firstComplete);
        }
        window()->play();
        // With nothing usable, play() must leave the window stopped instead of starting an empty
        // session.
        EXPECT_EQ(window()->isPlaying(), c.playsFrom.isValid());
        if (c.playsFrom.isValid()) {
            EXPECT_TRUE(waitFor(
                [&] {
                    const QDateTime now = m_stage->playedTime();
                    return now.isValid() && std::abs(now.msecsTo(c.playsFrom)) < 1000;
                },
                kWaitMs))
                << m_stage->playedTime();
        }
    }

    // A refresh asked again draws each file once; without channel and files there is nothing to report.
    window()->stop();
    ASSERT_TRUE(m_stage->load(0, m_stage->channel(0)));
    QSignalSpy refreshed(window(), &Widget_LocalPlayback_Video::repairFileFinish);
    window()->resetTimeCtrlBarRespone();
    ASSERT_TRUE(waitFor([&] { return refreshed.size() == 1; }, kWaitMs));
    // The load has already drawn both files, so a refresh that added to them instead of replacing
    // them would give 4.
    EXPECT_EQ(m_stage->timeline()->GetWndRecFileNum(0), 2);
    window()->resetRecordFileLs();
    EXPECT_EQ(window()->getChannel(), nullptr);
    EXPECT_EQ(m_stage->timeline()->GetWndRecFileNum(0), 0);
    window()->resetTimeCtrlBarRespone();
    // Still the one report from before: the window has lost its channel and its files, so the
    // second call ends without a signal.
    EXPECT_EQ(refreshed.size(), 1);
}

// ---- a channel dropped from the tree
// ------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, AChannelDroppedOnAStoppedWindowAsksForItsDayAndPlaysWhenItsFilesAreIn)
{
    kxTreeModel *model = m_stage->models().model();
    // The page's channel tree, below the windows.
    auto tree = std::make_unique<KxTreeView>();
    tree->setChannelDragEnabled(true);
    tree->setModel(model);
    // Placed below the stage and not over it, so that the real pointer can reach both the tree's
    // row and the window.
    tree->setGeometry(0, m_stage->host()->frameGeometry().bottom() + 40, 300, 250);
    tree->expandAll();
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    const auto rowOf = [&](kxChannelData *channel) {
        // visualRect() is in viewport coordinates, so the viewport and not the tree maps it to the
        // screen. A channel without a row gives a null point, which the test checks for before it
        // drags.
        const QModelIndex index = model->indexFromObject(channel);
        return index.isValid() ? tree->viewport()->mapToGlobal(tree->visualRect(index).center()) : QPoint();
    };
    // Drags with the real X pointer: move to the row, press, travel to the window's centre in
    // twelve steps, release. The whole path is one script, so the button stays down between the
    // moves.
    const auto drag = [&](kxChannelData *channel) {
        const QPoint from = rowOf(channel);
        const QPoint to = window()->mapToGlobal(window()->rect().center());
        QStringList script{QStringLiteral("mousemove"), QString::number(from.x()),
                           QString::number(from.y()),   QStringLiteral("sleep"),
                           QStringLiteral("0.2"),       QStringLiteral("mousedown"),
                           QStringLiteral("1")};
        // Qt starts a drag only when the pointer moves far enough with the button held, and a
        // target learns of it through moves over it; a single jump could miss both. Over 240
        // pixels each step is 20, and step 12 lands exactly on the centre.
        for (int i = 1; i <= 12; ++i) {
            const QPoint step = from + (to - from) * i / 12;
            script << QStringLiteral("sleep") << QStringLiteral("0.08") << QStringLiteral("mousemove")
                   << QString::number(step.x()) << QString::number(step.y());
        }
        // A short rest on the target before the release gives the window time to take in the last
        // move.
        script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
               << QStringLiteral("1");
        kxtest::XPointer pointer;
        return pointer.xdotool(script);
    };
    kxChannelData *channel = m_stage->channel(1);
    ASSERT_FALSE(rowOf(channel).isNull());
    // Lets the spy keep the channel pointer that the drag request carries.
    qRegisterMetaType<kxChannelData *>();
    QSignalSpy asked(window(), &Widget_LocalPlayback_Video::dragSearhRequest);
    QSignalSpy ready(window(), &Widget_LocalPlayback_Video::doDragSearchPlay);

    ASSERT_TRUE(drag(channel));
    ASSERT_TRUE(waitFor([&] { return asked.size() == 1; }, kWaitMs));
    EXPECT_EQ(asked.at(0).at(0).value<kxChannelData *>(), channel);
    // The second argument is the window's index, 0 for the stage's single window.
    EXPECT_EQ(asked.at(0).at(1).toInt(), 0);
    EXPECT_TRUE(window()->isDragSearchPending());
    EXPECT_EQ(m_stage->selection().m_pCurrentVideo, window()) << "the window the channel went to is selected";

    // The page's day search for the window; the refresh finds its files and asks the page to play them.
    // The stage empties the list before its search; the page's drag search keeps the window's mark.
    const auto fill = [&](QList<KXLocalRecordFileInfo *> &) { window()->setDragSearchPending(true); };
    ASSERT_TRUE(m_stage->load(0, channel, fill));
    // No wait is needed: the request to play has come by the time load() returns.
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.at(0).at(0).toInt(), 0);

    // A playing window takes no drop.
    window()->play();
    ASSERT_TRUE(window()->isPlaying());
    DropWatch drops;
    window()->installEventFilter(&drops);
    ASSERT_TRUE(drag(m_stage->channel(2)));
    // Without this wait the checks below would pass simply because the drop had not arrived yet.
    ASSERT_TRUE(waitFor([&] { return drops.drops == 1; }, kWaitMs)) << "the drop reached the window";
    window()->removeEventFilter(&drops);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(window()->getChannel(), channel);
}

// ---- selection and the surface
// ------------------------------------------------------------------------------

TEST_F(LocalPlaybackWindow, AClickSelectsTheWindowAndTheOneBeforeLosesItsBorderAndSound)
{
    // The old stage is destroyed first; a plain assignment would build the new one while the old
    // one still existed.
    m_stage.reset();
    m_stage = std::make_unique<WindowStage>(2);
    ASSERT_TRUE(m_stage->error().isEmpty()) << m_stage->error().toStdString();
    Widget_LocalPlayback_Video *first = m_stage->window(0);
    Widget_LocalPlayback_Video *second = m_stage->window(1);
    ASSERT_TRUE(m_stage->load(0, m_stage->channel(0)));
    ASSERT_TRUE(m_stage->load(1, m_stage->channel(2)));
    first->play();
    second->play();
    first->setSelected(true);
    first->openSound();
    ASSERT_TRUE(first->isSoundOn());
    // Set while the second window is not selected, so the speed reported on the click must be the
    // window's own.
    second->setVideoSpeed(8);
    // The spies are attached after the preparation, so they count only what the clicks bring
    // about.
    QSignalSpy sound(first, &Widget_LocalPlayback_Video::updateVideoSound);
    QSignalSpy index(second, &Widget_LocalPlayback_Video::curIndexChanged);
    QSignalSpy speed(second, &Widget_LocalPlayback_Video::updateVideoSpeed);
    QSignalSpy doubleClicks(second, &Widget_LocalPlayback_Video::mouseDoubleClickSignal);

    kxtest::XPointer pointer;
    // The click goes to the native surface that the player draws into, since that covers most of
    // the window and is what the operator hits.
    ASSERT_TRUE(pointer.click(second->renderSurface()));
    ASSERT_TRUE(waitFor([&] { return m_stage->selection().m_pCurrentVideo == second; }, kWaitMs));
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index.at(0).at(0).toInt(), 1);
    ASSERT_EQ(speed.size(), 1);
    EXPECT_EQ(speed.at(0).at(0).toInt(), 8) << "the selected window's speed for the page's controls";
    // Orange marks the selected window's border and black the others'.
    EXPECT_TRUE(second->styleSheet().contains(QLatin1String("rgb(255,153,0)")));
    EXPECT_TRUE(first->styleSheet().contains(QLatin1String("rgb(0,0,0)")));
    EXPECT_FALSE(first->isSoundOn()) << "only the selected window sounds";
    ASSERT_EQ(sound.size(), 1);
    EXPECT_FALSE(sound.at(0).at(0).toBool());

    // Clicking it again changes nothing; a double click on its picture is reported.
    ASSERT_TRUE(pointer.pointTo(
        kxtest::XPointer::centreOf(second->renderSurface()),
        {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return doubleClicks.size() == 1; }, kWaitMs));
    // The double click also presses on a window that is already selected, which must not announce
    // the selection again.
    EXPECT_EQ(index.size(), 1);
}

// The expected rectangle is given by its corner points, both of which belong to it. In a frame 300
// high, bottom 298 leaves row 299 for the border; with a bar of 30 the surface ends at 269, and
// rows 270 to 299 are the bar's.
TEST_F(LocalPlaybackWindow, TheSurfaceFillsTheFrameBelowTheTitleAndLeavesRoomForAShownBar)
{
    const QSize frame = window()->size();
    constexpr int kTop = 21; // the one-pixel border and the title bar
    struct Case
    {
        const char *why;
        bool channel;
        bool barShown;
        int barHeight;
        int bottom;
    };
    const Case cases[] = {
        {"no channel: the bar's room is not kept", false, true, 30, frame.height() - 2},
        {"a channel with the bar hidden", true, false, 30, frame.height() - 2},
        {"a channel with the bar shown", true, true, 30, frame.height() - 31},
        {"a taller bar", true, true, 48, frame.height() - 49},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The rows run on one window, so the first one's null channel also makes sure that no room
        // is kept before a channel is set.
        window()->setCurChannel(c.channel ? m_stage->channel(0) : nullptr);
        window()->controlBarEnter(c.barShown, c.barHeight);
        EXPECT_EQ(window()->renderSurface()->geometry(),
                  QRect(QPoint(1, kTop), QPoint(frame.width() - 2, c.bottom)));
    }
    // A resize keeps the placement.
    window()->setFixedSize(frame + QSize(40, 30));
    // Delivers the events the resize has queued, so the surface can be placed anew.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(waitFor([&] {
        // The last row's channel and bar of 48 still hold. The width grows by 40 less the 2 for
        // the right edge, which gives + 38, and the bottom is the new height less 49.
        return window()->renderSurface()->geometry() ==
               QRect(QPoint(1, kTop), QPoint(frame.width() + 38, frame.height() + 30 - 49));
    }));
}
