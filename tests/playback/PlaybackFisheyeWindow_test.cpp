// The fisheye playback window against devsim. On the page: the selected window's fisheye recording moves into
// it, dewarped as kxplay-tool dewarps it, its mode buttons and a drag reach the dewarper, and its fisheye
// button gives the grid back with every window playing again. Around a face snapshot: the span searched
// (read from devsim's request log), the records clipped to it on the snapshot's day, across midnight too,
// the time-out of a search that is never answered, and a window that goes while its search runs.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "PlaybackPageFixture.h"
#include "widgets/SSRadioButton.h"
#include "widgets/SSToolButton.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_Fisheye.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Playback_Videos.h"
#include "playback/Widget_Video.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"
#include "support/EventSink.h"
#include "support/LogFileCapture.h"
#include "support/Pictures.h"
#include "support/PlaybackPageSearchFixture.h"
#include "support/PopupWatch.h"
#include "ui_Widget_Playback.h"

using kxdev_test::waitFor;

namespace {

// Side in pixels of the square clip. The filter below fills both its w and h from it, so the 2:1
// test picture of 960x480 becomes a 480x480 disc.
constexpr int kClipSize = 480;
// One number used as the device channel that streams the clip, the grid window that is selected
// and the timeline row that is read, so changing it moves all three together.
constexpr int kFisheyeChannel = 2;

// Drops the date, so a record that reaches into another day can be told only by its clipped times,
// such as 23:59:59 or 00:00:00.
QString timeOf(const DateTime &t)
{
    return QTime(t.hour, t.minute, t.second).toString(QStringLiteral("hh:mm:ss"));
}

// Gives one "begin-end" text per record in the list's order. A row without a list reads as empty,
// the same as a row whose list holds nothing.
QStringList rowOf(Widget_Playback_TimeCtrl *timeline, int wnd)
{
    QStringList out;
    if (QList<_recfile_info_t> *records = timeline->getAllRecFiles(wnd))
        for (const _recfile_info_t &r : *records)
            out << timeOf(r.detail.begin) + QLatin1Char('-') + timeOf(r.detail.end);
    return out;
}

/** The fisheye requests other than moves the window with that index logged, each with its answer. */
QStringList sentFlags(const kxtest::LogFileCapture &log, int wnd)
{
    // For window 2 the log text 'playback fisheye "mouse lbutton down" wnd: 2 result: 0' becomes
    // "mouse lbutton down=0". The word after the number keeps window 2 from matching window 20,
    // and the optional minus lets a negative result through to the comparison instead of dropping
    // the line.
    const QRegularExpression line(
        QStringLiteral("playback fisheye \"([^\"]*)\" wnd: %1 result: (-?\\d+)").arg(wnd));
    QStringList flags;
    for (const QString &text : log.lines()) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            flags << match.captured(1) + QLatin1Char('=') + match.captured(2);
    }
    return flags;
}

// ---- page mode --------------------------------------------------------------------------------------------

class FisheyePage : public kxtest::PlaybackPageTest
{
protected:
    // The base fixture comes first. The clip is made anew for each test in its own directory, so
    // ffmpeg with libx264 has to be installed where the tests run.
    void SetUp() override
    {
        kxtest::PlaybackPageTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_clip = m_dir.filePath(QStringLiteral("fisheye.h264"));
        // A still fisheye disc, so the window's drawing and the reference show the same picture.
        const int made = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"),
             QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-y"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("testsrc=size=960x480:rate=25"),
             QStringLiteral("-vf"),
             QStringLiteral("loop=loop=-1:size=1:start=0,v360=input=e:output=fisheye:h_fov=180:v_fov=180:"
                            "pitch=-90:w=%1:h=%1")
                 .arg(kClipSize),
             QStringLiteral("-frames:v"),
             QStringLiteral("50"),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-bf"),
             QStringLiteral("0"),
             QStringLiteral("-g"),
             QStringLiteral("25"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-f"),
             QStringLiteral("h264"),
             m_clip});
        // QProcess::execute gives a negative value when the program cannot start or crashes, and
        // its exit code otherwise, so this one check covers a missing ffmpeg and a failed encode.
        // The 50 frames at 25 a second last 2 s, which puts the reference shot at 1.0 s inside the
        // clip.
        ASSERT_EQ(made, 0);
        // Has to be set before a test calls givenPage(), because a page built without the flag has
        // no fisheye window.
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, true);
    }
    // The settings object is shared by the whole process, so the flag is cleared here to keep
    // later tests from inheriting it. The page is taken down first, while the flag still has the
    // value it was built with.
    void TearDown() override
    {
        kxtest::PlaybackPageTest::TearDown();
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, false);
    }

    /** kxplay-tool's drawing of the clip dewarped in mode at size. */
    QImage reference(int mode, QSize size)
    {
        // The name carries only the mode, so a second call with the same mode and another size
        // overwrites the first picture.
        const QString shot = m_dir.filePath(QStringLiteral("reference%1.png").arg(mode));
        QProcess tool;
        tool.start(QStringLiteral(KXPLAY_TOOL),
                   {QStringLiteral("view"), QStringLiteral("--codec"), QStringLiteral("h264"), m_clip,
                    QStringLiteral("--fisheye"), QString::number(mode), QStringLiteral("--size"),
                    QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                    QStringLiteral("--screenshot"), shot, QStringLiteral("--at"), QStringLiteral("1.0")});
        // waitForFinished also returns false when the tool could not be started. Any failure ends
        // as a null image, which the caller has to check before comparing.
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return {};
        // A picture that cannot be loaded stays null through the conversion, so a tool that exits
        // with 0 but writes nothing is caught by the caller's null check too.
        return QImage(shot).convertToFormat(QImage::Format_RGB888);
    }

    /** Clicks the layout button of the panel that sends value; false when no button sends it. */
    static bool pickMode(KXFisheyeModeWidget *panel, int value)
    {
        // The table of values is searched through the panel's static functions, so no button is
        // touched until the value is found. The first match wins if two mountings share a value.
        for (int mount = 0; mount < KXFisheyeModeWidget::MountCount; ++mount)
            for (int position = 0; position < KXFisheyeModeWidget::layoutCount(mount); ++position)
                if (KXFisheyeModeWidget::layoutValue(mount, position) == value) {
                    // The mounting is chosen before its layout, the order in which the test's walk
                    // over the buttons presses them as well.
                    panel->mountButtons().at(mount)->click();
                    panel->layoutButtons(mount).at(position)->click();
                    return true;
                }
        return false;
    }

    // Holds the clip and the reference pictures. It is a member, so it outlives TearDown() and the
    // files go only once the page is down.
    QTemporaryDir m_dir;
    QString m_clip;
};

TEST_F(FisheyePage, TheSelectedWindowPlaysDewarpedAndTheButtonGivesTheGridBack)
{
    // Opened before anything plays, so that the requests sent later by the drag are in the
    // captured lines.
    kxtest::LogFileCapture log;
    ASSERT_TRUE(log.isOpen());
    // Builds "2=<clip path>", so only the channel that is moved into the fisheye window streams
    // the disc.
    ASSERT_TRUE(givenDevsim(
        {"--video-file", std::to_string(kFisheyeChannel) + "=" + m_clip.toStdString(), "--fisheye-frames"}));
    givenPage();
    Widget_Playback_Fisheye *fisheye = page->fisheyeWindow();
    ASSERT_NE(fisheye, nullptr);
    EXPECT_FALSE(page->form()->m_pBtnFisheye->isHidden());
    givenRecordsFound(4);
    for (int i = 0; i < 4; ++i) {
        page->videoByIndex(i)->play();
        ASSERT_TRUE(page->videoByIndex(i)->isPlaying()) << i;
    }
    page->videoByIndex(kFisheyeChannel)->setSelected(true);
    // QAbstractButton::click() does nothing on a disabled button, so the clicks below would pass
    // unnoticed without this wait.
    ASSERT_TRUE(waitFor([&] { return page->form()->m_pBtnFisheye->isEnabled(); }));
    auto *stack = page->findChild<QStackedWidget *>(QStringLiteral("m_pVideosStackedWidget"));
    ASSERT_NE(stack, nullptr);

    // Another maker's device: message 1147 and nothing changes.
    entry->m_nFactoryType = 1;
    page->form()->m_pBtnFisheye->click();
    // Put back directly after the click, so the refusal has to be decided while the click runs.
    // Only the pop-up may come later, which is why its text is waited for. The next click then
    // meets the device as type 0.
    entry->m_nFactoryType = 0;
    EXPECT_TRUE(waitFor([&] { return popupTexts().contains(LoadStringFromID(1147)); }));
    EXPECT_EQ(stack->currentWidget(), page->videosGrid());
    EXPECT_TRUE(page->videoByIndex(kFisheyeChannel)->isPlaying());

    page->form()->m_pBtnFisheye->click();

    // The page gives way; the window took channel 2 with its segment and plays it.
    EXPECT_EQ(stack->currentWidget(), fisheye);
    EXPECT_TRUE(page->timeCtrl()->isHidden());
    EXPECT_TRUE(page->form()->m_pControlBar->isHidden());
    EXPECT_TRUE(page->form()->m_pLayoutLeft->isHidden());
    // Checked without waiting: the grid's windows have to be stopped by the time the click
    // returns, the selected one included.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(page->videoByIndex(i)->isPlaying()) << i;
    Widget_Playback_Video *video = fisheye->videoWindow();
    EXPECT_EQ(video->getChannel(), channels[kFisheyeChannel]);
    // The window takes over the index of the grid window it replaces. Its own timeline therefore
    // holds the segment in row 2, and its log lines carry "wnd: 2", which sentFlags() filters on.
    EXPECT_EQ(video->getWndIndex(), kFisheyeChannel);
    EXPECT_EQ(rowOf(fisheye->timeControl(), kFisheyeChannel),
              QStringList{QStringLiteral("10:00:00-11:00:00")});
    ASSERT_TRUE(video->isPlaying());
    EXPECT_TRUE(video->isFisheye());
    EXPECT_EQ(fisheye->playImage(), QStringLiteral("playback/Pause"));

    // Every layout button of every mounting reaches the window, and the last one the dewarper: the picture
    // is kxplay-tool's dewarping of the clip in that mode.
    KXFisheyeModeWidget *panel = fisheye->modePanel();
    // Each click is checked at once against the panel's table, so a button wired to the wrong
    // value fails with its mounting and position in the message.
    for (int mount = 0; mount < KXFisheyeModeWidget::MountCount; ++mount) {
        panel->mountButtons().at(mount)->click();
        for (int position = 0; position < KXFisheyeModeWidget::layoutCount(mount); ++position) {
            panel->layoutButtons(mount).at(position)->click();
            EXPECT_EQ(int(fisheye->currentFisheyeMode()), KXFisheyeModeWidget::layoutValue(mount, position))
                << mount << "/" << position;
        }
    }
    constexpr int kCeilingPanorama = 3;
    // The walk above ends on whichever layout comes last, so a known mode is chosen again before
    // the picture is compared.
    ASSERT_TRUE(pickMode(panel, kCeilingPanorama));
    Widget_Video *surface = video->videoWidget();
    // Drawn at the surface's present size, because PSNR compares pixel by pixel and needs both
    // pictures equally large.
    const QImage panorama = reference(kCeilingPanorama, surface->size());
    ASSERT_FALSE(panorama.isNull());
    // Keeps the value of the latest try for the failure message, which is put together only after
    // the wait has ended. At the limit of 30 dB the mean squared error is 255 * 255 / 1000, about
    // 65 for 8-bit samples.
    double last = 0;
    EXPECT_TRUE(waitFor([&] {
        return (last = kxdev_test::psnr(kxdev_test::grabWindow(surface), panorama)) >= 30.0;
    })) << "PSNR against kxplay-tool: "
        << last;

    // A drag on the picture: its press and its release are accepted by the dewarper.
    const QPoint from = surface->mapToGlobal(QPoint(surface->width() / 2, surface->height() / 2));
    // 60 pixels to the left of the centre on the same row, so the drag is purely horizontal.
    const QPoint to = from - QPoint(60, 0);
    // The pauses of 0.1 s keep the press, the move and the release apart, so they arrive as
    // separate steps of a drag and not as one jump.
    ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousedown"),
                         QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1"),
                         QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mouseup"),
                         QStringLiteral("1")}));
    // Waiting for two entries lets the release arrive. The exact comparison after it then rejects
    // an extra request, a wrong order and a result other than 0.
    EXPECT_TRUE(waitFor([&] { return sentFlags(log, kFisheyeChannel).size() >= 2; }));
    EXPECT_EQ(sentFlags(log, kFisheyeChannel),
              (QStringList{QStringLiteral("mouse lbutton down=0"), QStringLiteral("mouse lbutton up=0")}));

    // The fisheye button: the window stops and forgets the segment, the grid returns and every window
    // plays again.
    fisheye->form()->fisheyeBtn->click();
    EXPECT_FALSE(video->isPlaying());
    // Asks for the row of the index the window took over, since its segment was put there and not
    // into row 0.
    EXPECT_EQ(fisheye->timeControl()->getAllRecFilesCount(kFisheyeChannel), 0);
    EXPECT_EQ(stack->currentWidget(), page->videosGrid());
    EXPECT_FALSE(page->timeCtrl()->isHidden());
    EXPECT_FALSE(page->form()->m_pControlBar->isHidden());
    EXPECT_FALSE(page->form()->m_pLayoutLeft->isHidden());
    // The four windows were playing before the switch, which is what makes playing again the right
    // state for each of them here.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(page->videoByIndex(i)->isPlaying()) << i;

    // The grid's menu entry takes the same road.
    emit page->videosGrid()->openFisheyeRequest();
    // The signal takes effect before emit returns, so nothing is waited for. Window 2 is still the
    // selected one, which is why the same index comes up again without a new selection.
    EXPECT_EQ(stack->currentWidget(), fisheye);
    EXPECT_TRUE(video->isPlaying());
    EXPECT_EQ(video->getWndIndex(), kFisheyeChannel);
    fisheye->form()->fisheyeBtn->click();
    EXPECT_EQ(stack->currentWidget(), page->videosGrid());
}

TEST_F(FisheyePage, WithoutTheFlagThereIsNoWindowAndNoButton)
{
    // SetUp() has switched the flag on, so it is cleared again before the page is built. Clearing
    // it after givenPage() would test a page that already has its window.
    KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, false);
    givenPage();
    EXPECT_EQ(page->fisheyeWindow(), nullptr);
    EXPECT_TRUE(page->form()->m_pBtnFisheye->isHidden());
}

// ---- face mode --------------------------------------------------------------------------------------------

/** A day search's span as devsim's request log holds it: "yyyy-MM-dd hh:mm:ss..yyyy-MM-dd hh:mm:ss". */
QStringList askedSpans(const QString &requestLog, int channel)
{
    QFile file(requestLog);
    QStringList spans;
    if (!file.open(QIODevice::ReadOnly))
        return spans;
    // Reads a time block at offset o: the year in two bytes, low byte first, then one byte each
    // for month, day, hour, minute and second. The bytes EA 07 0C 0E 09 37 00 give 0x07EA = 2026
    // and so "2026-12-14 09:55:00".
    const auto at = [](const QByteArray &b, int o) {
        const int year = uint8_t(b[o]) | uint8_t(b[o + 1]) << 8;
        return QDateTime(QDate(year, uint8_t(b[o + 2]), uint8_t(b[o + 3])),
                         QTime(uint8_t(b[o + 4]), uint8_t(b[o + 5]), uint8_t(b[o + 6])))
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A line counts only with exactly three fields, 111 or 112 in the first and 101 in the
        // second. The third field is the payload in hex.
        if (parts.size() != 3 || (parts[0] != "111" && parts[0] != "112") || parts[1] != "101")
            continue;
        const QByteArray payload = QByteArray::fromHex(parts[2]);
        // The begin block starts at byte 4 and the end block at byte 12, each 8 bytes long, so 20
        // bytes have to be there before either is read. Byte 0 is the channel asked for.
        if (payload.size() >= 20 && uint8_t(payload[0]) == channel)
            spans << at(payload, 4) + QStringLiteral("..") + at(payload, 12);
    }
    return spans;
}

class FisheyeFace : public kxtest::PlaybackPageSearchTest
{
protected:
    void SetUp() override
    {
        kxtest::PlaybackPageSearchTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_requestLog = m_dir.filePath(QStringLiteral("requests.log"));
    }
    // The window goes first, while the channels and the device it searched are still there. The
    // divisor is reset here as well, because a failed ASSERT leaves a test before its own reset
    // and would speed up the tests that follow.
    void TearDown() override
    {
        m_window.reset();
        kxcommon::setTimeScaleDivisor(1);
        kxtest::PlaybackPageSearchTest::TearDown();
    }

    bool givenRecords(std::vector<std::string> records)
    {
        // 600 minutes is more than the longest record these tests give, which is 60 minutes, so a
        // span is expected back as one segment.
        records.insert(records.end(),
                       {"--record-file-minutes", "600", "--request-log", m_requestLog.toStdString()});
        return givenDevsim(records, 4);
    }
    /** The face-mode window, shown at the size the face page gives it. */
    Widget_Playback_Fisheye *faceWindow()
    {
        // The 1 is a mode other than 0, which makes it a face window. The new window is built
        // before the assignment destroys an old one, so a test that opens several resets m_window
        // in between.
        m_window = std::make_unique<Widget_Playback_Fisheye>(nullptr, 1);
        m_window->setFixedSize(1027, 768);
        m_window->show();
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return m_window.get();
    }

    QTemporaryDir m_dir;
    QString m_requestLog;
    std::unique_ptr<Widget_Playback_Fisheye> m_window;
};

// One snapshot and what it should lead to. The span asked for is T minus 5 minutes to T plus 5
// minutes, and what is drawn is that span cut to the records and to the day of T.
struct FaceCase
{
    const char *why;
    int channel;
    QDateTime t;
    // Both ends carry their date, since the span may begin on the day before T or end on the day
    // after.
    const char *asked;
    QStringList drawn; ///< empty: message 154, nothing plays
};

TEST_F(FisheyeFace, TheSpanAroundTheSnapshotIsAskedDrawnOnItsDayAndPlayed)
{
    // One channel per case.
    ASSERT_TRUE(givenRecords({"--record", "0=2026-12-14T09:40:00..2026-12-14T10:20:00", "--record",
                              "1=2026-12-13T23:00:00..2026-12-13T23:58:00", "--record",
                              "1=2026-12-13T23:58:00..2026-12-14T00:30:00", "--record",
                              "2=2026-12-14T23:50:00..2026-12-15T00:30:00", "--record",
                              "3=2026-12-14T08:00:00..2026-12-14T09:00:00"}));
    const QDate day(2026, 12, 14);
    const FaceCase cases[] = {
        {"a record around T",
         0,
         QDateTime(day, QTime(10, 0, 0), Qt::UTC),
         "2026-12-14 09:55:00..2026-12-14 10:05:00",
         {"09:55:00-10:05:00"}},
        {"just after midnight: the day before is not drawn, the record across midnight from 00:00",
         1,
         QDateTime(day, QTime(0, 2, 0), Qt::UTC),
         "2026-12-13 23:57:00..2026-12-14 00:07:00",
         {"00:00:00-00:07:00"}},
        {"just before midnight: drawn up to the day's end",
         2,
         QDateTime(day, QTime(23, 58, 0), Qt::UTC),
         "2026-12-14 23:53:00..2026-12-15 00:03:00",
         {"23:53:00-23:59:59"}},
        {"no record in the span",
         3,
         QDateTime(day, QTime(10, 0, 0), Qt::UTC),
         "2026-12-14 09:55:00..2026-12-14 10:05:00",
         {}},
    };
    // Case 1 shows both cuts: the record up to 23:58 overlaps the span but lies on the 13th, so it
    // is dropped, and the one from 23:58 to 00:30 is cut to 00:00:00-00:07:00. In case 2 the span
    // ends at 00:03 of the next day, so the segment stops at 23:59:59.
    for (const FaceCase &c : cases) {
        SCOPED_TRACE(c.why);
        Widget_Playback_Fisheye *window = faceWindow();
        // The pop-up texts add up over the cases, so each case looks only at those behind this
        // position.
        const int popupsBefore = popupTexts().size();
        window->searchRecFile(channels[size_t(c.channel)], 0, c.t);
        // Read before the event loop runs again, so no answer can have arrived yet. A span that
        // crosses midnight also counts as a single pending search.
        ASSERT_EQ(window->pendingSearchCount(), 1u);
        EXPECT_TRUE(window->searchTimer()->isActive());
        ASSERT_TRUE(waitFor([&] { return window->pendingSearchCount() == 0; }));
        EXPECT_FALSE(window->searchTimer()->isActive());
        // The log keeps the requests of the whole test. A list of exactly one span holds only
        // because no other case uses this channel.
        EXPECT_EQ(askedSpans(m_requestLog, c.channel), QStringList{QString::fromLatin1(c.asked)});
        EXPECT_EQ(rowOf(window->timeControl(), 0), c.drawn);
        Widget_Playback_Video *video = window->videoWindow();
        if (c.drawn.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return popupTexts().size() > popupsBefore; }));
            EXPECT_EQ(popupTexts().mid(popupsBefore), QStringList{LoadStringFromID(154)});
            EXPECT_FALSE(video->isPlaying());
            EXPECT_EQ(window->playImage(), QStringLiteral("playback/Play"));
        } else {
            EXPECT_TRUE(popupTexts().mid(popupsBefore).isEmpty());
            EXPECT_TRUE(video->isPlaying());
            EXPECT_EQ(window->playImage(), QStringLiteral("playback/Pause"));
            // Playback starts at the snapshot's time and not at the start of the segment: in the
            // first case at 10:00:00, although the segment begins at 09:55:00.
            EXPECT_EQ(video->beginTime(), c.t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            // The play button pauses and resumes, showing what a press would do next.
            window->form()->playBtn->click();
            EXPECT_TRUE(video->isPause());
            EXPECT_EQ(window->playImage(), QStringLiteral("playback/Play"));
            window->form()->playBtn->click();
            EXPECT_EQ(video->getPlayState(), 2) << "normal play again";
            EXPECT_EQ(window->playImage(), QStringLiteral("playback/Pause"));
            // In zoom mode the pointer over the video is the zoom cursor, and no longer once it leaves.
            window->form()->zoomBtn->click();
            ASSERT_TRUE(video->isZoom());
            // The events are made by hand and delivered by sendEvent() before it returns, so the
            // check needs neither a real pointer nor a wait.
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(video, &enter);
            // ASSERT, because the next line dereferences the cursor and would crash on null.
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(video, &leave);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the arrow of the window below";
        }
        // The face page closes its dialog before it opens the next; the window takes its cursor along.
        m_window.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FisheyeFace, TheButtonSetOfEachMode)
{
    struct Case
    {
        // 0 is the page's mode. Any other value is a face window, which is why -1 is tried beside
        // 1 and expects the same buttons.
        long long mode;
        int fisheyeTip;
        // One character per button, with '-' for a hidden one and blanks only as separators. In
        // "sps fs-F s---" the speed button, capture, record and zoom are hidden.
        const char *shown;
    };
    // Buttons in bar order: slow play stop fast single speed fisheye sound capture record zoom.
    const Case cases[] = {{0, 222, "sps fs-F s---"}, {1, 88, "sps fsSF sCRZ"}, {-1, 88, "sps fsSF sCRZ"}};
    for (const Case &c : cases) {
        Widget_Playback_Fisheye window(nullptr, c.mode);
        Ui_Widget_Playback_Fisheye *ui = window.form();
        // The window is never shown here, so isVisible() would be false for each button.
        // isVisibleTo() tells whether the button would appear if the window were shown.
        const auto mark = [&window](QWidget *w, char on) { return w->isVisibleTo(&window) ? on : '-'; };
        const std::string shown{mark(ui->slowBtn, 's'),
                                mark(ui->playBtn, 'p'),
                                mark(ui->stopBtn, 's'),
                                ' ',
                                mark(ui->fastBtn, 'f'),
                                mark(ui->single_stepBtn, 's'),
                                mark(ui->m_pBtnPlayControl, 'S'),
                                mark(ui->fisheyeBtn, 'F'),
                                ' ',
                                mark(ui->soundBtn, 's'),
                                mark(ui->captureBtn, 'C'),
                                mark(ui->recordBtn, 'R'),
                                mark(ui->zoomBtn, 'Z')};
        EXPECT_EQ(shown, c.shown) << c.mode;
        EXPECT_EQ(window.isFaceMode(), c.mode != 0);
        EXPECT_EQ(ui->fisheyeBtn->toolTip(), LoadStringFromID(c.fisheyeTip));
        EXPECT_TRUE(ui->fisheyeWidget->isVisibleTo(&window));
        // These three exist in the form but are hidden in each of the modes tried.
        for (QWidget *w : {static_cast<QWidget *>(ui->pauseBtn), static_cast<QWidget *>(ui->downloadBtn),
                           static_cast<QWidget *>(ui->clipVideoBtn)})
            EXPECT_FALSE(w->isVisibleTo(&window));
    }
    // The speed indicator: codes outside 1 to 10 show normal speed.
    Widget_Playback_Fisheye window(nullptr, 1);
    // Holds the codes on both sides of the valid range: 0 and 11 fall back to the normal picture,
    // while 1 and 10 still have pictures of their own.
    const std::pair<unsigned, const char *> speeds[] = {
        {0, "playback/faster_nor"}, {1, "playback/slower_16"}, {4, "playback/slower_2"},
        {9, "playback/faster_16"},  {10, "playback/Single"},   {11, "playback/faster_nor"}};
    for (const auto &s : speeds) {
        window.updateSpeed(s.first);
        EXPECT_EQ(window.speedImage(), QString::fromLatin1(s.second)) << s.first;
    }
    // rgba() packs alpha, red, green and blue from the top byte down, so 0xFF00FF00 is opaque
    // green and 0xFFFF7800 an opaque orange with red 255 and green 120.
    EXPECT_EQ(Widget_Playback_Fisheye::getRecordFileFillColor(512).rgba(), 0xFF00FF00u);
    EXPECT_EQ(Widget_Playback_Fisheye::getRecordFileFillColor(0x7FFFFFFF).rgba(), 0xFFFF7800u);
}

TEST_F(FisheyeFace, ASearchNeverAnsweredEndsAtItsTimeOut)
{
    ASSERT_TRUE(givenRecords({"--record", "0=2026-12-14T09:40:00..2026-12-14T10:20:00", "--record-silent"}));
    Widget_Playback_Fisheye *window = faceWindow();
    // Set before searchRecFile(), because that call starts the timer and a divisor set later would
    // come too late for it.
    kxcommon::setTimeScaleDivisor(1000); // 90 s become 90 ms
    window->searchRecFile(channels[0], 0, QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), Qt::UTC));
    ASSERT_EQ(window->pendingSearchCount(), 1u);
    EXPECT_TRUE(waitFor([&] { return window->pendingSearchCount() == 0; }));
    // Back to real time as soon as the search has ended, so the checks below and whatever follows
    // run unscaled.
    kxcommon::setTimeScaleDivisor(1);
    EXPECT_FALSE(window->searchTimer()->isActive());
    EXPECT_EQ(channels[0]->getRecordDayID(), nullptr) << "the search was stopped";
    EXPECT_FALSE(window->videoWindow()->isPlaying());
}

TEST_F(FisheyeFace, AWindowClosedMidSearchGetsNoLaterAnswer)
{
    // Answers come one after the other, each late: the first window's answer is due before the second's.
    ASSERT_TRUE(
        givenRecords({"--record", "0=2026-12-14T09:40:00..2026-12-14T10:20:00", "--record-delay", "400"}));
    const QDateTime t(QDate(2026, 12, 14), QTime(10, 0, 0), Qt::UTC);
    {
        // Lives only in this block, so its destructor runs while the search is still pending, with
        // the answer held back by the 400 given to the device.
        Widget_Playback_Fisheye first(nullptr, 1);
        first.searchRecFile(channels[0], 0, t);
        ASSERT_EQ(first.pendingSearchCount(), 1u);
    }
    // The channel has to be free of the first search already when the destructor returns, or the
    // second search would meet its leftovers.
    EXPECT_EQ(channels[0]->getRecordDayID(), nullptr);
    Widget_Playback_Fisheye *second = faceWindow();
    second->searchRecFile(channels[0], 0, t);
    // The same channel is searched again, so an answer meant for the first window could be
    // mistaken for this one's. Exactly one segment in the row shows that the second search got its
    // own result.
    ASSERT_TRUE(waitFor([&] { return second->pendingSearchCount() == 0; }));
    EXPECT_EQ(rowOf(second->timeControl(), 0), QStringList{QStringLiteral("09:55:00-10:05:00")});
    // Keeps the event loop running a little longer, so that something still addressed to the
    // destroyed window would turn up inside this test and not in the next.
    kxdev_test::drainEvents(300);
}

} // namespace
