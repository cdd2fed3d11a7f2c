// Downloads of a marked time span: the size of a span over made-up segments, the page's clip button and a
// span marked by dragging over two timeline rows (xdotool), both windows downloading at once from a devsim
// recording found by the page's own search and read back by ffprobe, a refused window, and a dialog closed
// while its sessions run.
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackPageSearchFixture.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_DownloadRecord_Cut.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "devices/kxChannelData.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include "ui_Widget_Playback.h"

namespace {

// Upper limit in milliseconds (three minutes) for a download to get going or finish. qWaitFor
// returns as soon as its condition holds, so a quick run does not pay for it.
constexpr int kRunWaitMs = 180000;

// The day is fixed and matches the --record arguments given to devsim further down, as well as the
// name of the day folder.
DateTime at(int h, int m, int s)
{
    DateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    t.hour = uint8_t(h);
    t.minute = uint8_t(m);
    t.second = uint8_t(s);
    return t;
}

QDateTime qat(int h, int m, int s)
{
    return QDateTime(QDate(2026, 12, 14), QTime(h, m, s));
}

// `bytes` is the size of the whole segment; the size tests check which part of it falls to a span.
_recfile_info_t segment(DateTime begin, DateTime end, uint32_t bytes)
{
    _recfile_info_t r;
    r.detail.begin = begin;
    r.detail.end = end;
    r.detail.size = bytes;
    return r;
}

QString text(int id)
{
    return LoadStringFromID(id);
}

QString labelText(QWidget *dialog, const char *name)
{
    auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// ---- the size of a span -----------------------------------------------------------------------------

TEST(DownloadCutSize, SharesOutEachSegmentByTheSecondsInsideTheSpan)
{
    // Chosen for round shares: over a 20-minute segment (1200 s) it comes to 1000000 bytes per
    // second, so ten minutes inside the span are worth 600000000 bytes. It still fits in uint32_t.
    const uint32_t big = 1200000000;
    struct Case
    {
        const char *why;
        QList<_recfile_info_t> segments;
        QDateTime begin, end;
        double mb;
    };
    // In "covers the span" 900 of 3600 seconds lie inside, a quarter of the size. The segments
    // before and after the span miss it by one second on either side and must add nothing, while
    // one that shares both ends with the span counts in full.
    const Case cases[] = {
        {"overlaps the span's start",
         {segment(at(9, 50, 0), at(10, 10, 0), big)},
         qat(10, 0, 0),
         qat(10, 30, 0),
         600000000 / 1048576.0},
        {"overlaps the span's end",
         {segment(at(10, 20, 0), at(10, 40, 0), big)},
         qat(10, 0, 0),
         qat(10, 30, 0),
         600000000 / 1048576.0},
        {"covers the span",
         {segment(at(10, 0, 0), at(11, 0, 0), big)},
         qat(10, 15, 0),
         qat(10, 30, 0),
         300000000 / 1048576.0},
        {"inside, ends included",
         {segment(at(10, 0, 0), at(10, 30, 0), 1048576)},
         qat(10, 0, 0),
         qat(10, 30, 0),
         1.0},
        {"before and after the span",
         {segment(at(9, 0, 0), at(9, 59, 59), big), segment(at(10, 30, 1), at(11, 0, 0), big)},
         qat(10, 0, 0),
         qat(10, 30, 0),
         0.0},
        {"several segments add up",
         {segment(at(9, 50, 0), at(10, 10, 0), big), segment(at(10, 10, 0), at(10, 20, 0), 1048576),
          segment(at(10, 20, 0), at(10, 40, 0), big)},
         qat(10, 0, 0),
         qat(10, 30, 0),
         (600000000.0 + 1048576 + 600000000.0) / 1048576.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // getSelectFileSize takes a pointer to a mutable list, and the cases are const, so it
        // works on a copy.
        QList<_recfile_info_t> list = c.segments;
        EXPECT_NEAR(Widget_Playback_DownloadRecord_Cut::getSelectFileSize(&list, c.begin, c.end), c.mb, 1e-6);
    }
}

TEST(DownloadCutSize, ShowsTheSpanAndItsSizeInMegaOrGigabytes)
{
    struct Case
    {
        double mb;
        const char *shown;
    };
    // The switch to gigabytes comes above 1000 M, yet the divisor is 1024: 1000.0 still shows as
    // M, while 1000.01 / 1024 = 0.9766 shows as "0.98G".
    const Case cases[] = {{572.2045, "572.20M"}, {1000.0, "1000.00M"}, {1000.01, "0.98G"}, {0, "0.00M"}};
    Widget_Playback_DownloadRecord_Cut dialog;
    KXDownload_Cut cut;
    cut.beginTime = at(10, 0, 0);
    cut.endTime = at(10, 30, 5);
    for (const Case &c : cases) {
        dialog.InitDownloadTimeAndSize(cut, c.mb);
        EXPECT_EQ(labelText(&dialog, "m_pLabSelectSize"), QLatin1String(c.shown)) << c.mb;
    }
    EXPECT_EQ(labelText(&dialog, "m_pLabStartTime"), QStringLiteral("2026-12-14 10:00:00"));
    EXPECT_EQ(labelText(&dialog, "m_pLabEndTime"), QStringLiteral("2026-12-14 10:30:05"));
}

} // namespace

// ---- against devsim -------------------------------------------------------------------------------------

namespace kxtest {

using kxdev_test::ffprobe;
using kxdev_test::filesBelow;

// Downloads from a simulated device into a temporary folder. A test first calls givenSearchedPage,
// as the dialog needs the channels and file lists found by that search; then it either opens the
// dialog through the page's clip button or builds one with givenDialog.
class DownloadByTime : public PlaybackPageSearchTest
{
protected:
    void SetUp() override
    {
        PlaybackPageSearchTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_records = m_home.filePath(QStringLiteral("records"));
        ASSERT_TRUE(QDir().mkpath(m_records));
        // Points the recording folder at the temporary one, so the tests can count the files below
        // it and nothing lands among real recordings.
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), m_records);
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/RecordType"), 2);
    }
    void TearDown() override
    {
        // The dialog goes before the base fixture is torn down, because its cuts carry the file
        // lists obtained from the page's timeline.
        dialog.reset();
        PlaybackPageSearchTest::TearDown();
    }

    /** devsim recording channels 0 and 1 from 10:00 to 10:40 in ten-minute files, searched by the page
     *  into windows 0 and 1 of the four-window layout. */
    void givenSearchedPage(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--record-file-minutes",
                                      "10",
                                      "--record",
                                      "0=2026-12-14T10:00:00..2026-12-14T10:40:00",
                                      "--record",
                                      "1=2026-12-14T10:00:00..2026-12-14T10:40:00"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(givenDevsim(args, 2));
        givenPage();
        ASSERT_TRUE(tickAndWaitForMarks(0));
        ASSERT_TRUE(tickAndWaitForMarks(1));
        ASSERT_TRUE(search());
        // Forty minutes in ten-minute files make four per window.
        ASSERT_EQ(page->timeCtrl()->getAllRecFilesCount(0), 4);
        ASSERT_EQ(page->timeCtrl()->getAllRecFilesCount(1), 4);
        ASSERT_EQ(page->timeCtrl()->searchChlNum(), 4) << "both rows on the timeline";
    }
    /** The dialog over the span of windows 0 and 1, as the page builds it, shown on its own. */
    void givenDialog(QTime begin, QTime end)
    {
        dialog = std::make_unique<Widget_Playback_DownloadRecord_Cut>();
        // Each window gets its own cut with the same span but its own channel and file list. Both
        // are handed over before InitDownloadWnd is called.
        for (int wnd : {0, 1}) {
            KXDownload_Cut cut;
            cut.window = wnd;
            // getDateTime is fed text, so the time goes through kFormat first.
            cut.beginTime = Model_ServiceLocator::getDateTime(QDateTime(testDay(), begin).toString(kFormat));
            cut.endTime = Model_ServiceLocator::getDateTime(QDateTime(testDay(), end).toString(kFormat));
            cut.channel = page->getVideoChannel(wnd);
            cut.recFiles = page->timeCtrl()->getAllRecFiles(wnd);
            dialog->SetCutInfo(cut);
        }
        dialog->InitDownloadWnd();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Finds a button by its visible text, and returns null if none matches. In these tests 833 is
    // the button that starts the downloads and 834 the one that stops them.
    static QPushButton *button(QWidget *dialog, int textId)
    {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == text(textId))
                return b;
        return nullptr;
    }
    // The widgets are numbered from 1 and the windows from 0, so window wnd belongs to bar wnd +
    // 1.
    static QProgressBar *bar(QWidget *dialog, int n)
    {
        return dialog->findChild<QProgressBar *>(QStringLiteral("progressBar_%1").arg(n));
    }
    // Named after the day of the recording, not the day of the test run.
    QString dayFolder() const { return QDir(m_records).filePath(QStringLiteral("Download Record/20261214")); }

    /** Runs check on the time-span dialog once the page has opened it modally, then closes its frame. */
    static void whenDialogOpens(QTimer &poll, std::function<void(Widget_Playback_DownloadRecord_Cut *)> check)
    {
        // The click that opens the dialog does not return until the dialog closes, so the checks
        // have to run from a timer inside its event loop. The timer is captured by reference and
        // must outlive the connection; `check` is copied.
        QObject::connect(&poll, &QTimer::timeout, [&poll, check] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // The dialog's content sits inside a Dialog_Base frame, and it is the frame that
                // is shown and closed. Until a visible one turns up, the timer simply tries again.
                auto *frame = qobject_cast<Dialog_Base *>(w);
                auto *content = frame ? frame->findChild<Widget_Playback_DownloadRecord_Cut *>() : nullptr;
                if (!content || !frame->isVisible())
                    continue;
                // Stopped before the checks, since these may run the event loop themselves and
                // would be entered a second time.
                poll.stop();
                check(content);
                // Ends the modal loop so that the blocked click returns. It is reached even when
                // an ASSERT leaves `check` early, as that returns from the lambda alone.
                frame->reject();
                return;
            }
        });
        poll.start(20);
    }
    static void xdotool(const QStringList &args)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), args);
        // qWaitFor keeps the event loop turning while the tool runs, so the page handles the mouse
        // events as they come in. A plain blocking wait would hold them up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(tool.exitCode(), 0);
        QCoreApplication::processEvents();
    }
    // Returns arguments rather than running anything, so that several steps can be joined into one
    // xdotool call. The short sleep gives the move time to arrive before the next step, such as a
    // button press.
    static QStringList moveTo(QPoint global)
    {
        return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                QStringLiteral("sleep"), QStringLiteral("0.2")};
    }
    static QStringList clickAt(QWidget *w)
    {
        return moveTo(w->mapToGlobal(w->rect().center())) +
               QStringList{QStringLiteral("click"), QStringLiteral("1")};
    }
    /** The x of the timeline whose time is nearest to t. */
    int timelineX(QTime t) const
    {
        // Tries the pixels from 120 to the right edge and keeps the one with the smallest gap in
        // seconds. On a tie the leftmost stays; -1 comes back if no pixel maps to a time.
        int best = -1;
        int bestGap = INT_MAX;
        for (int x = 120; x < page->timeCtrl()->width(); ++x) {
            QTime shown(0, 0, 0);
            if (!page->timeCtrl()->GetCurTimeByPos(x, shown))
                continue;
            const int gap = std::abs(shown.secsTo(t));
            if (gap < bestGap) {
                bestGap = gap;
                best = x;
            }
        }
        return best;
    }

    static inline const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QTemporaryDir m_home;
    QString m_records;
    std::unique_ptr<Widget_Playback_DownloadRecord_Cut> dialog;
};

// Goes the whole way by mouse: clip button, a drag across two rows, clip button again, then the
// download inside the modal dialog. The values seen there are copied into locals and compared
// after the dialog has closed.
TEST_F(DownloadByTime, ClipMarksOverTwoRowsDownloadBothWindowsAtOnce)
{
    givenSearchedPage();
    Widget_Playback_TimeCtrl *timeline = page->timeCtrl();
    QAbstractButton *clip = page->form()->m_pBtnClipVideo;
    ASSERT_TRUE(clip->isVisible());
    ASSERT_TRUE(clip->isEnabled());
    EXPECT_EQ(clip->toolTip(), text(41));

    // The finest zoom, the view moved on to the hour of the recording.
    for (int k = 0; k < 5; ++k)
        timeline->btnZoomOut();
    // Stops at the first view that starts at or after ten; the assertion that follows makes sure
    // it landed exactly on the hour.
    while (timeline->startTime() < QTime(10, 0, 0))
        timeline->btnForward();
    ASSERT_EQ(timeline->startTime(), QTime(10, 0, 0));

    xdotool(clickAt(clip));
    EXPECT_TRUE(page->m_bClipMode);
    EXPECT_EQ(clip->toolTip(), text(224));

    // Pressed over row 0 at the start, let go over row 1 at the end.
    const int x0 = timelineX(QTime(10, 20, 10));
    const int x1 = timelineX(QTime(10, 20, 40));
    // timelineX gives -1 when no pixel maps to a time, and the drag would then start off the
    // timeline.
    ASSERT_GT(x0, 0);
    // The drag is one xdotool call with a stop in between, so the timeline sees real movement
    // while the button is down. Height 42 lies on row 0 and 67 on row 1.
    xdotool(moveTo(timeline->mapToGlobal(QPoint(x0, 42))) +
            QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
            moveTo(timeline->mapToGlobal(QPoint((x0 + x1) / 2, 60))) +
            moveTo(timeline->mapToGlobal(QPoint(x1, 67))) +
            QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    // Despite its name the value is used as a bit mask with one bit per row: 0b11 stands for rows
    // 0 and 1.
    ASSERT_EQ(timeline->GetCutCheckCount(), 0b11);
    // The marks rarely fall on the exact second aimed at. From here on the times read back are the
    // reference for labels, size and length.
    const QTime begin = timeline->getCutStartTime();
    const QTime end = timeline->getCutEndTime();
    // A pixel of the finest zoom is a few seconds wide.
    ASSERT_LE(std::abs(begin.secsTo(QTime(10, 20, 10))), 3) << begin.toString().toStdString();
    ASSERT_LE(std::abs(end.secsTo(QTime(10, 20, 40))), 3) << end.toString().toStdString();
    const int seconds = begin.secsTo(end);

    // The second click opens the dialog; inside it both windows download at once.
    QString shownBegin, shownEnd, shownSize, expectedSize, title1, title2, folderLabel;
    // These start as true, so the later EXPECT_FALSE also fails if the dialog never opened and the
    // lambda did not run.
    bool box3 = true, box4 = true;
    int runningTogether = 0;
    QString files[2];
    Widget_Playback_DownloadRecord_Cut::WindowState states[2] = {};
    bool full[2] = {};
    QTimer poll;
    whenDialogOpens(poll, [&](Widget_Playback_DownloadRecord_Cut *d) {
        shownBegin = labelText(d, "m_pLabStartTime");
        shownEnd = labelText(d, "m_pLabEndTime");
        shownSize = labelText(d, "m_pLabSelectSize");
        folderLabel = labelText(d, "m_pLabDownload");
        title1 = d->findChild<QGroupBox *>(QStringLiteral("groupBox_1"))->title();
        title2 = d->findChild<QGroupBox *>(QStringLiteral("groupBox_2"))->title();
        box3 = d->findChild<QGroupBox *>(QStringLiteral("groupBox_3"))->isVisible();
        box4 = d->findChild<QGroupBox *>(QStringLiteral("groupBox_4"))->isVisible();
        // The Part's share of each window's file that holds the span.
        double mb = 0;
        for (int wnd : {0, 1})
            for (const _recfile_info_t &r : *timeline->getAllRecFiles(wnd)) {
                // The file's times are put on the test day to be comparable with the marks.
                const QDateTime b = QDateTime(
                    testDay(), QTime(r.detail.begin.hour, r.detail.begin.minute, r.detail.begin.second));
                const QDateTime e =
                    QDateTime(testDay(), QTime(r.detail.end.hour, r.detail.end.minute, r.detail.end.second));
                // One file per window holds the whole span, the one from 10:20 to 10:30. A span of
                // 30 seconds takes 30 / 600 of its size, and the shares of both windows are added
                // up.
                if (b <= QDateTime(testDay(), begin) && QDateTime(testDay(), end) <= e)
                    mb += double(r.detail.size) * seconds / double(b.secsTo(e));
            }
        // The cast drops the fraction of a byte before the division, so the expected text is
        // worked out from whole bytes.
        expectedSize = QString::asprintf("%0.2fM", double(quint64(mb)) / 1048576.0);
        button(d, 833)->click();
        // Counted straight after the click, before the event loop runs again. Downloads started
        // one after the other would give 1 here.
        for (int wnd : {0, 1})
            runningTogether += d->windowState(wnd) == Widget_Playback_DownloadRecord_Cut::Running;
        ASSERT_TRUE(QTest::qWaitFor([d] { return !d->isDownloading(); }, kRunWaitMs));
        for (int wnd : {0, 1}) {
            // Read while the dialog still exists, because path, state and bar belong to it.
            files[wnd] = d->filePath(wnd);
            states[wnd] = d->windowState(wnd);
            full[wnd] = bar(d, wnd + 1)->value() == 100;
        }
    });
    xdotool(clickAt(clip)); // returns when the frame has been closed
    // Matters when the dialog did not open: the timer would otherwise go on looking for it with a
    // lambda that refers to this test's locals.
    poll.stop();

    EXPECT_FALSE(page->m_bClipMode);
    EXPECT_EQ(clip->toolTip(), text(41));
    EXPECT_EQ(timeline->GetCutCheckCount(), 0) << "the marks are dropped";
    EXPECT_EQ(shownBegin, QStringLiteral("2026-12-14 ") + begin.toString(QStringLiteral("hh:mm:ss")));
    EXPECT_EQ(shownEnd, QStringLiteral("2026-12-14 ") + end.toString(QStringLiteral("hh:mm:ss")));
    EXPECT_EQ(shownSize, expectedSize);
    EXPECT_EQ(folderLabel, QStringLiteral("Download directory:"));
    EXPECT_EQ(title1, QStringLiteral("Window 1"));
    EXPECT_EQ(title2, QStringLiteral("Window 2"));
    EXPECT_FALSE(box3);
    EXPECT_FALSE(box4);
    EXPECT_EQ(runningTogether, 2) << "both sessions run in parallel";
    for (int wnd : {0, 1}) {
        SCOPED_TRACE(wnd);
        EXPECT_EQ(states[wnd], Widget_Playback_DownloadRecord_Cut::Done);
        EXPECT_TRUE(full[wnd]) << "100 %";
        ASSERT_FALSE(files[wnd].isEmpty());
        EXPECT_EQ(QFileInfo(files[wnd]).absolutePath(), dayFolder());
        const kxdev_test::Probe probe = ffprobe(files[wnd]);
        EXPECT_EQ(probe.codec, QStringLiteral("h264"));
        // ffprobe's length must match the marked span, not the ten-minute file it was cut from.
        EXPECT_NEAR(probe.seconds, seconds, 1.0);
    }
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(Model_ServiceLocator::getPlaybackVideoPath().isNull()) << "cleared when the dialog went";
}

// With one window on the page the cut applies to the selected window. The test covers two kinds of
// marks: none set, which is refused, and marks dragged from right to left, which are accepted.
TEST_F(DownloadByTime, OneRowTimelineCutsTheCurrentWindowAndRefusesEqualMarks)
{
    givenSearchedPage();
    // Leaves the four-window layout that givenSearchedPage searched in; the next two assertions
    // confirm the changed timeline and that window 0 is the selected one.
    page->SetScreenLayout(0);
    Widget_Playback_TimeCtrl *timeline = page->timeCtrl();
    ASSERT_NE(timeline->searchChlNum(), 4);
    ASSERT_EQ(timeline->GetCurSelWnd_(), 0);
    QAbstractButton *clip = page->form()->m_pBtnClipVideo;
    clip->click();
    ASSERT_TRUE(page->m_bClipMode);
    // Nothing marked: both marks read the same.
    clip->click();
    EXPECT_EQ(popupTexts().last(), text(1179));
    EXPECT_TRUE(page->m_bClipMode) << "clip mode stays on";

    for (int k = 0; k < 5; ++k)
        timeline->btnZoomOut();
    while (timeline->startTime() < QTime(10, 0, 0))
        timeline->btnForward();
    // x0 belongs to the later time, so the drag below runs backwards.
    const int x0 = timelineX(QTime(10, 20, 40));
    const int x1 = timelineX(QTime(10, 20, 10));
    xdotool(moveTo(timeline->mapToGlobal(QPoint(x0, 42))) +
            QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
            moveTo(timeline->mapToGlobal(QPoint(x1, 44))) +
            QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    // The timeline keeps the marks in the order they were dragged. Putting them in order happens
    // on the way to the dialog, which the labels confirm below.
    ASSERT_GT(timeline->getCutStartTime(), timeline->getCutEndTime()) << "marked from right to left";
    QString title, shownBegin, shownEnd;
    bool box2 = true;
    QTimer poll;
    whenDialogOpens(poll, [&](Widget_Playback_DownloadRecord_Cut *d) {
        title = d->findChild<QGroupBox *>(QStringLiteral("groupBox_1"))->title();
        box2 = d->findChild<QGroupBox *>(QStringLiteral("groupBox_2"))->isVisible();
        shownBegin = labelText(d, "m_pLabStartTime");
        shownEnd = labelText(d, "m_pLabEndTime");
    });
    // Read before the click, as closing the dialog drops the marks. The names are swapped on
    // purpose: the end mark is the earlier one here.
    const QString earlier = timeline->getCutEndTime().toString(QStringLiteral("hh:mm:ss"));
    const QString later = timeline->getCutStartTime().toString(QStringLiteral("hh:mm:ss"));
    clip->click(); // returns when the frame has been closed
    poll.stop();
    // The string has a placeholder for the window number, which counts from 1.
    EXPECT_EQ(title, text(314).arg(1));
    EXPECT_FALSE(box2);
    EXPECT_EQ(shownBegin, QStringLiteral("2026-12-14 ") + earlier) << "the earlier mark begins the cut";
    EXPECT_EQ(shownEnd, QStringLiteral("2026-12-14 ") + later);
    EXPECT_FALSE(page->m_bClipMode);
}

// devsim turns down channel 1, the one in window 1. The test checks that this failure stays with
// its window: the other finishes, and the dialog comes to rest ready for another run.
TEST_F(DownloadByTime, ARefusedWindowFailsWhileTheOtherFinishes)
{
    givenSearchedPage({"--download-refuse-channel", "1"});
    givenDialog(QTime(10, 5, 0), QTime(10, 5, 30));
    button(dialog.get(), 833)->click();
    // Waits for the run as a whole, so the refused window has to count as ended too; otherwise the
    // dialog would stay downloading until the limit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isDownloading(); }, kRunWaitMs));
    EXPECT_EQ(dialog->windowState(0), Widget_Playback_DownloadRecord_Cut::Done);
    EXPECT_EQ(bar(dialog.get(), 1)->value(), 100);
    EXPECT_EQ(dialog->windowState(1), Widget_Playback_DownloadRecord_Cut::Failed);
    EXPECT_EQ(bar(dialog.get(), 2)->value(), 0);
    EXPECT_EQ(bar(dialog.get(), 2)->text(), text(1363));
    EXPECT_TRUE(dialog->filePath(1).isEmpty());
    // The span of 10:05:00 to 10:05:30 lies within a single recorded file and is 30 seconds long.
    EXPECT_NEAR(ffprobe(dialog->filePath(0)).seconds, 30.0, 1.0);
    // Counts everything below the recording folder, so a partial or empty file of window 1 would
    // show up as a second one.
    EXPECT_EQ(filesBelow(m_records).size(), 1) << "nothing left of the refused window";
    // With nothing running, start is available again and stop is not.
    EXPECT_TRUE(button(dialog.get(), 833)->isEnabled());
    EXPECT_FALSE(button(dialog.get(), 834)->isEnabled());
    // Only the downloaded window's file can be revealed.
    const auto revealOf = [this](int n) {
        return dialog->findChild<QGroupBox *>(QStringLiteral("groupBox_%1").arg(n))
            ->findChild<QPushButton *>();
    };
    EXPECT_TRUE(revealOf(1)->isEnabled());
    EXPECT_FALSE(revealOf(2)->isEnabled());

    // As the operator sees it: the two windows' boxes with their bars, the span and its size.
    const PageShot shot = PageShot::take(dialog.get());
    // The pictures go next to the test program instead of into the temporary folder, so they can
    // still be looked at after the run.
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList faults =
        shot.check(dir, QStringLiteral("download-by-time"),
                   {QStringLiteral("groupBox_1"), QStringLiteral("groupBox_2"),
                    QStringLiteral("progressBar_1"), QStringLiteral("progressBar_2"),
                    QStringLiteral("m_pLabStartTime"), QStringLiteral("m_pLabSelectSize")});
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_TRUE(shot.named(QStringLiteral("groupBox_3")).isEmpty());
    const QList<ShotWidget> span = shot.named(QStringLiteral("m_pLabStartTime"));
    // The assertion comes first because first() on an empty list is not allowed.
    ASSERT_EQ(span.size(), 1);
    EXPECT_GE(textContrast(shot.region(span.first().globalRect)).ratio, 3.0);
}

// Covers the two ways a click on start can end without a session: no window ticked, and a ticked
// window whose device has no login. In both cases the dialog must be idle again right after the
// click.
TEST_F(DownloadByTime, UnstartedWindowsEndTheRunAndChecksComeFirst)
{
    givenSearchedPage();
    givenDialog(QTime(10, 5, 0), QTime(10, 5, 30));
    // Unticked windows: nothing to download.
    for (int n : {1, 2})
        dialog->findChild<QGroupBox *>(QStringLiteral("groupBox_%1").arg(n))->setChecked(false);
    button(dialog.get(), 833)->click();
    EXPECT_EQ(popupTexts().last(), text(1180));
    EXPECT_FALSE(dialog->isDownloading());

    // A device logged out: no session starts, the window is failed and the dialog is not left downloading.
    dialog->findChild<QGroupBox *>(QStringLiteral("groupBox_1"))->setChecked(true);
    DeviceIteminfo *device = channels.at(0)->getDevice();
    devBase *const loggedIn = device->m_pDev;
    // Takes the device pointer away for the length of one click to play a logged-out device. It is
    // put back before the checks, so the rest of the test and the teardown find the device as it
    // was.
    device->m_pDev = nullptr;
    button(dialog.get(), 833)->click();
    device->m_pDev = loggedIn;
    // Checked without waiting: the window has to be marked as failed within the click itself, as
    // no session exists that could report it later.
    EXPECT_FALSE(dialog->isDownloading());
    EXPECT_EQ(dialog->windowState(0), Widget_Playback_DownloadRecord_Cut::Failed);
    EXPECT_NE(bar(dialog.get(), 1)->value(), 100);
    EXPECT_TRUE(button(dialog.get(), 833)->isEnabled());
    EXPECT_EQ(popupTexts().last(), text(1363));
}

// Ends a run in two ways, first with the stop button and then by destroying the dialog while data
// is still coming in.
TEST_F(DownloadByTime, ClosingWhileSessionsRunStopsThemAndNothingReachesTheDialogLater)
{
    // The delay per frame slows devsim down, so that the one-minute span is still loading when the
    // test steps in.
    givenSearchedPage({"--download-frame-delay-ms", "5"});
    givenDialog(QTime(10, 5, 0), QTime(10, 6, 0));
    button(dialog.get(), 833)->click();
    // Both bars must have moved before the stop, which shows that two sessions were delivering and
    // not merely starting.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return bar(dialog.get(), 1)->value() > 0 && bar(dialog.get(), 2)->value() > 0; },
        kRunWaitMs));
    button(dialog.get(), 834)->click();
    // Again without waiting: once the click returns, the run is over and the bar is back at 0.
    EXPECT_FALSE(dialog->isDownloading());
    EXPECT_EQ(bar(dialog.get(), 1)->value(), 0);
    EXPECT_TRUE(button(dialog.get(), 833)->isEnabled());

    // Started again and closed half way: the sessions stop with it, and what they had posted goes with it.
    button(dialog.get(), 833)->click();
    // Any progress will do here; what counts is that a session is active when the dialog is
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar(dialog.get(), 1)->value() > 0; }, kRunWaitMs));
    dialog.reset();
    EXPECT_TRUE(Model_ServiceLocator::getPlaybackVideoPath().isNull());
    // Delivers what is still queued. Qt discards events posted to a destroyed object, so a notice
    // aimed at the dialog is gone, while one that reached it by another route would show up as a
    // crash here.
    QCoreApplication::sendPostedEvents();
}

} // namespace kxtest
