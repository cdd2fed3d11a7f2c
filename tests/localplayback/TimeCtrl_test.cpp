// The local playback timeline as the operator works it: its buttons and scale clicked and dragged with the
// X pointer, times chosen in the rows, and the scale, bars and pointers read back from X grabs.
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "localplayback/Widget_LocalPlayback_TimeCtrl.h"
#include "settings/GlobalArg.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/TestHome.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/SSToolButton.h"

// Times in failure messages as the operator reads them.
void PrintTo(const QTime &t, std::ostream *os)
{
    *os << (t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")).toStdString() : std::string("null"));
}

namespace {

constexpr int kWidth = 1000;
constexpr int kTickWidth = (kWidth - 200) / 12; // 66 pixels a tick
constexpr int kScaleLeft = 120;
constexpr int kScaleRight = kScaleLeft + 12 * kTickWidth - 1;
constexpr int kWaitMs = 20000;
const QColor kGround(245, 247, 248);
const QColor kRowGround(199, 214, 222);

int secondsOf(const char *time)
{
    return QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() /
           1000;
}

QTime timeOfSecond(int second)
{
    return QTime(0, 0, 0).addSecs(second);
}

DateTime dayTime(int second)
{
    DateTime d;
    d.year = 2026;
    d.month = 12;
    d.day = 14;
    d.hour = uint8_t(second / 3600);
    d.minute = uint8_t(second / 60 % 60);
    d.second = uint8_t(second % 60);
    return d;
}

/** A record file of 2026-12-14 from begin to end, as a play window adds it. */
_recfile_info_t segment(const char *begin, const char *end, const QColor &colour, uint32_t type = 1)
{
    _recfile_info_t rec;
    rec.fillColor = colour;
    rec.detail.begin = dayTime(secondsOf(begin));
    rec.detail.end = dayTime(secondsOf(end));
    rec.detail.type = type;
    return rec;
}

/** The scale as the operator must read it: ticks of minutesPerTick from viewStart seconds, 66 pixels each. */
struct Scale
{
    int viewStart = 0;
    int minutesPerTick = 120;

    int xOf(int second) const
    {
        return kScaleLeft +
               int(std::lround((second - viewStart) * double(kTickWidth) / (minutesPerTick * 60)));
    }
    int xOf(const char *time) const { return xOf(secondsOf(time)); }
    QTime timeAt(int x) const
    {
        return timeOfSecond(viewStart + 60 * minutesPerTick * (x - kScaleLeft) / kTickWidth);
    }
};
const Scale kDay;

int rowMiddle(int row)
{
    return 30 + 25 * row + 10;
}

/** Counts the mouse releases the timeline gets and keeps the last move, so a test waits for its input. */
class MouseWatch : public QObject
{
public:
    int presses = 0;
    int releases = 0;
    int moves = 0;
    QPoint lastMove;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        if (event->type() == QEvent::MouseMove) {
            ++moves;
            lastMove = static_cast<QMouseEvent *>(event)->pos();
        }
        return false;
    }
};

struct Seek
{
    QTime time;
    int window;
};

std::vector<Seek> takeSeeks(QSignalSpy &spy)
{
    std::vector<Seek> seeks;
    for (const QList<QVariant> &args : spy)
        seeks.push_back({args.at(0).toTime(), args.at(1).toInt()});
    spy.clear();
    return seeks;
}

QString text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

class LocalTimeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KXCheckingMode::clear();
        KXCheckingMode::enable();
        makeTimeline();
    }

    void TearDown() override
    {
        m_pointer.stop();
        m_timeline.reset();
        KXCheckingMode::disable();
    }

    void makeTimeline()
    {
        m_timeline.reset();
        m_clicks.clear();
        m_timeline = std::make_unique<Widget_LocalPlayback_TimeCtrl>();
        m_timeline->setSearchChlNum(4);
        m_timeline->setGeometry(40, 40, kWidth, 130);
        m_timeline->installEventFilter(&m_mouse);
        for (SSToolButton *button : m_timeline->findChildren<SSToolButton *>()) {
            QObject::connect(button, &QAbstractButton::clicked, m_timeline.get(),
                             [this, button] { ++m_clicks[button]; });
        }
        m_timeline->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_timeline.get()));
        ASSERT_EQ(m_timeline->tickWidth(), kTickWidth);
    }

    QPoint global(QPoint p) const { return m_timeline->mapToGlobal(p); }
    static QString number(int n) { return QString::number(n); }

    /** The header button whose tooltip is UI text id. */
    SSToolButton *button(int textId) const
    {
        for (SSToolButton *b : m_timeline->findChildren<SSToolButton *>()) {
            if (b->toolTip() == LoadStringFromID(textId))
                return b;
        }
        return nullptr;
    }

    /** Clicks the button times times with the pointer, waits for the clicks and takes the pointer off the
     *  timeline, so that the tooltip does not lie over the grabs. */
    bool clickButton(int textId, int times)
    {
        SSToolButton *b = button(textId);
        if (!b)
            return false;
        const int before = m_clicks[b];
        const QPoint at = kxtest::XPointer::centreOf(b);
        return m_pointer.xdotool({"mousemove", number(at.x()), number(at.y()), "sleep", "0.2", "click",
                                  "--repeat", number(times), "--delay", "15", "1"}) &&
               kxdev_test::waitFor([&] { return m_clicks[b] == before + times; }, kWaitMs) && leave();
    }

    /** The pointer off the timeline, and no tooltip left over it. */
    bool leave()
    {
        return m_pointer.xdotool({"mousemove", "5", "5"}) &&
               kxdev_test::waitFor([] { return !QToolTip::isVisible(); }, kWaitMs);
    }

    /** Runs the operations: '+' the finer zoom, '-' the coarser, '>' later, '<' earlier, a count before one
     *  repeats it ("12>"). */
    bool operate(const std::string &operations)
    {
        const std::map<char, int> textOf = {{'+', 322}, {'-', 319}, {'>', 849}, {'<', 848}};
        int count = 0;
        for (const char c : operations) {
            if (c >= '0' && c <= '9') {
                count = count * 10 + (c - '0');
                continue;
            }
            if (!clickButton(textOf.at(c), std::max(1, count)))
                return false;
            count = 0;
        }
        return true;
    }

    /** Presses at from, moves through the points of path and releases at the last, each step once the
     *  timeline has the one before (so that no two moves reach it as one). The pointer first visits the label
     *  column, so that even a click where it stood is a move there. */
    bool pressMoveRelease(QPoint from, const std::vector<QPoint> &path)
    {
        const QPoint aside = global(QPoint(60, 15));
        const QPoint start = global(from);
        const int presses = m_mouse.presses;
        if (!m_pointer.xdotool({"mousemove", number(aside.x()), number(aside.y()), "sleep", "0.1",
                                "mousemove", number(start.x()), number(start.y()), "sleep", "0.2",
                                "mousedown", "1"}) ||
            !kxdev_test::waitFor([&] { return m_mouse.presses > presses; }, kWaitMs))
            return false;
        QPoint at = from;
        for (const QPoint &p : path) {
            if (p == at)
                continue;
            const QPoint g = global(p);
            if (!m_pointer.xdotool({"mousemove", number(g.x()), number(g.y())}) ||
                !kxdev_test::waitFor([&] { return m_mouse.lastMove == p; }, kWaitMs))
                return false;
            at = p;
        }
        const int releases = m_mouse.releases;
        return m_pointer.xdotool({"mouseup", "1"}) &&
               kxdev_test::waitFor([&] { return m_mouse.releases > releases; }, kWaitMs);
    }
    bool click(QPoint at) { return pressMoveRelease(at, {at}); }
    bool drag(QPoint from, QPoint to) { return pressMoveRelease(from, {to}); }

    /** The timeline as the X server shows it; (0, 0) is its top-left pixel. */
    QImage grab() const
    {
        EXPECT_TRUE(kxdev_test::waitFor([] { return !QToolTip::isVisible(); }, kWaitMs));
        return kxtest::PageShot::take(m_timeline.get()).image;
    }

    /** The columns of row's bar, from..to, whose middle pixel is colour. */
    static std::vector<int> columnsOf(const QImage &shot, int row, const QColor &colour,
                                      int from = kScaleLeft, int to = kWidth - 1)
    {
        std::vector<int> columns;
        for (int x = from; x <= to; ++x) {
            if (shot.pixelColor(x, rowMiddle(row)) == colour)
                columns.push_back(x);
        }
        return columns;
    }

    std::unique_ptr<Widget_LocalPlayback_TimeCtrl> m_timeline;
    kxtest::XPointer m_pointer;
    MouseWatch m_mouse;
    std::map<SSToolButton *, int> m_clicks;
};

// How a text centred in a rectangle must look in the given font, in the grab's own ink and ground.
QImage textAsDrawn(const QSize &size, const QString &text, const QFont &font, const QColor &ink,
                   const QColor &ground)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return image;
}

// Whether the grab shows text centred in rect in font: the same glyphs at the same pixels.
::testing::AssertionResult showsText(const QImage &shot, const QRect &rect, const QString &text,
                                     const QFont &font)
{
    const QImage area = shot.copy(rect).convertToFormat(QImage::Format_RGB32);
    const kxtest::TextContrast seen = kxtest::textContrast(area, 1);
    const QImage want = textAsDrawn(rect.size(), text, font, seen.text, seen.background);
    int differing = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor a = area.pixelColor(x, y), b = want.pixelColor(x, y);
            const int distance =
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            differing += distance > 24;
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ from \"" << text.toStdString() << "\" at " << rect.x() << ","
           << rect.y() << " (" << kxtest::describe(seen).toStdString() << ")";
}

// A scale label centred on x.
::testing::AssertionResult showsLabel(const QImage &shot, int x, const QString &label)
{
    QFont font;
    font.setPixelSize(10);
    return showsText(shot, QRect(x - 15, 12, 31, 10), label, font);
}

// The label of row.
::testing::AssertionResult showsRowLabel(const QImage &shot, int row, const QString &label)
{
    return showsText(shot, QRect(0, 30 + 25 * row, 120, 20), label, QFont(QStringLiteral("Arial"), 10));
}

QString hhmm(int minutes)
{
    return QString::asprintf("%02d:%02d", minutes / 60 % 24, minutes % 60);
}

} // namespace

TEST_F(LocalTimeline, ButtonsZoomAndScrollTheScaleWithinTheDay)
{
    // From the day view: '+' finer, '-' coarser, '>' later, '<' earlier.
    struct Case
    {
        const char *why;
        std::string operations;
        int level;
        QTime start;
        int firstTick;
    };
    const Case cases[] = {
        {"the day view", "", 0, QTime(0, 0), 0},
        {"the day view neither scrolls nor zooms coarser", "><-", 0, QTime(0, 0), 0},
        // Twelve hour-long ticks end by 24:00 from 12:00 at the latest, so 13:00 is reached a level finer.
        {"13:00 kept when the ticks of the new level start there", "3+52>-", 2, QTime(13, 0), 26},
        {"a finer level keeps a view that starts on a whole tick", "2+26>+", 3, QTime(13, 0), 52},
        {"18:00 in half hours, coarser: the last twelve hours", "2+36>-", 1, QTime(12, 0), 12},
        {"10:35 in five minutes, coarser: down to a whole ten minutes", "5+127>-", 4, QTime(10, 30), 63},
        {"23:00 in five minutes, coarser: twelve ticks still end at 24:00", "5+276>-", 4, QTime(22, 0), 132},
        {"later stops at the end of the day", "+14>", 1, QTime(12, 0), 12},
        {"earlier stops at 00:00", "2+3>5<", 2, QTime(0, 0), 0},
        {"no level finer than five minutes", "6+", 5, QTime(0, 0), 0},
    };
    constexpr int kMinutesPerTick[] = {120, 60, 30, 15, 10, 5};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        makeTimeline();
        ASSERT_TRUE(operate(c.operations));
        EXPECT_EQ(m_timeline->zoomLevel(), c.level);
        EXPECT_EQ(m_timeline->minutesPerTick(), kMinutesPerTick[c.level]);
        EXPECT_EQ(m_timeline->viewStart(), c.start);
        EXPECT_EQ(m_timeline->firstTick(), c.firstTick);
        EXPECT_EQ(m_timeline->endTick(), c.firstTick + 12);
        EXPECT_EQ(m_timeline->GetStartSecondTime(), c.start.msecsSinceStartOfDay() / 1000);

        // The thirteen labels from the view's start to its end, 24:00 written 00:00.
        const QImage shot = grab();
        const int start = c.start.hour() * 60 + c.start.minute();
        for (int i = 0; i <= 12; ++i)
            EXPECT_TRUE(
                showsLabel(shot, kScaleLeft + i * kTickWidth, hhmm(start + i * kMinutesPerTick[c.level])));
    }
}

TEST_F(LocalTimeline, DraggingTheScaleNeverLeavesTheDay)
{
    const int w = kTickWidth;
    struct Case
    {
        const char *why;
        std::string operations;
        int fromX;
        std::vector<int> moves; // pointer x after each move of the drag
        int startSecond;        // the time at the scale's left end afterwards
        QTime viewStart;
    };
    const int h = 3600;
    const Case cases[] = {
        {"the day view does not move", "", 700, {400}, 0, QTime(0, 0)},
        {"at 00:00 a drag to the right stays there", "+", 300, {450, 600}, 0, QTime(0, 0)},
        {"3.5 ticks to the left in one move", "+", 700, {700 - 3 * w - w / 2}, 3 * h + h / 2, QTime(4, 0)},
        {"11 ticks and more to the left end the view at 24:00", "+1>", 905, {125}, 12 * h, QTime(12, 0)},
        {"at the end of the day a drag to the left keeps it", "+12>", 500, {300}, 12 * h, QTime(12, 0)},
        {"back from the end by 3.5 ticks", "+12>", 200, {200 + 3 * w + w / 2}, 8 * h + h / 2, QTime(9, 0)},
        {"from 00:30, over 00:00 it stops there", "+", 300, {300 - w / 2, 300 - w / 2 + 50}, 0, QTime(0, 0)},
        {"from 01:30, 4.5 ticks right at once", "+", 300, {201, 501}, 0, QTime(0, 0)},
        {"a tick's width to the right: the tick before", "2+4>", 300, {300 + w}, 3 * h / 2, QTime(1, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        makeTimeline();
        ASSERT_TRUE(operate(c.operations));
        std::vector<QPoint> path;
        for (const int x : c.moves)
            path.push_back(QPoint(x, 15));
        ASSERT_TRUE(pressMoveRelease(QPoint(c.fromX, 15), path));
        EXPECT_EQ(m_timeline->GetStartSecondTime(), c.startSecond);
        EXPECT_EQ(m_timeline->viewStart(), c.viewStart);
        EXPECT_GE(m_timeline->GetStartSecondTime(), 0);
        EXPECT_LE(m_timeline->GetStartSecondTime() + 720 * m_timeline->minutesPerTick(), 86400);
        // The time under the pointer, as the scale now lies.
        const Scale now{m_timeline->GetStartSecondTime(), m_timeline->minutesPerTick()};
        QTime t(0, 0, 0);
        ASSERT_TRUE(m_timeline->GetCurTimeByPos(c.moves.back(), t));
        EXPECT_EQ(t, now.timeAt(c.moves.back()));
        // At either end of the day the text over the scale follows the pointer.
        if (m_timeline->firstTick() == 0 || m_timeline->endTick() == 24 * 60 / m_timeline->minutesPerTick()) {
            EXPECT_EQ(m_timeline->hoverText(), t.toString(QStringLiteral("hh:mm:ss")));
        }
    }
}

TEST_F(LocalTimeline, ReleaseInARowChoosesTheTimeUnderThePointerForItsWindow)
{
    m_timeline->AddWndRecTime(0, segment("02:00:00", "03:00:00", Qt::green));
    m_timeline->AddWndRecTime(0, segment("04:00:00", "06:00:00", Qt::green));
    m_timeline->AddWndRecTime(1, segment("08:00:00", "10:00:00", Qt::green));
    m_timeline->AddWndRecTime(3, segment("12:00:00", "20:00:00", Qt::green));
    QSignalSpy spy(m_timeline.get(), &Widget_LocalPlayback_TimeCtrl::SendChangePos);
    struct Case
    {
        const char *why;
        QPoint from, to;
        int window; // -1: nothing chosen
    };
    const int x1 = kDay.xOf("01:00:00"), x3 = kDay.xOf("03:30:00"), x5 = kDay.xOf("05:00:00"),
              x7 = kDay.xOf("07:00:00"), x9 = kDay.xOf("09:00:00"), x16 = kDay.xOf("16:00:00");
    const Case cases[] = {
        {"a click in a segment", {x5, rowMiddle(0)}, {x5, rowMiddle(0)}, 0},
        {"a drag along the row: where it is released", {kDay.xOf("02:30:00"), 40}, {x5 + 7, 40}, 0},
        {"between two segments", {x3, 40}, {x3, 40}, 0},
        {"before the first segment: only the last end bounds it", {x1, 40}, {x1, 40}, 0},
        {"window 3 in the last row", {x16, 120}, {x16, 120}, 3},
        {"the gap under a bar is the row's", {x9, 76}, {x9, 79}, 1},
        {"after the last segment's end", {x7, 40}, {x7, 40}, -1},
        {"released over another row", {x5, rowMiddle(0)}, {x9, rowMiddle(1)}, -1},
        {"a row without segments", {x9, rowMiddle(2)}, {x9, rowMiddle(2)}, -1},
        {"released on the scale strip", {x5, 40}, {x5, 20}, -1},
        {"released in the label column", {x5, 40}, {100, 40}, -1},
        {"released right of the scale", {x5, 40}, {kScaleRight + 5, 40}, -1},
        {"pressed on the scale strip", {x5, 20}, {x5, 40}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(drag(c.from, c.to));
        const std::vector<Seek> seeks = takeSeeks(spy);
        if (c.window < 0) {
            EXPECT_TRUE(seeks.empty()) << seeks.front().window;
            continue;
        }
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].window, c.window);
        EXPECT_EQ(seeks[0].time, kDay.timeAt(c.to.x()));
    }

    // A finer scale: the time under the pointer on it.
    ASSERT_TRUE(operate("+4>"));
    const Scale hours{4 * 3600, 60};
    ASSERT_TRUE(click(QPoint(hours.xOf("05:10:00"), 40)));
    const std::vector<Seek> seeks = takeSeeks(spy);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].time, hours.timeAt(hours.xOf("05:10:00")));
    EXPECT_EQ(seeks[0].window, 0);
}

TEST_F(LocalTimeline, OneRowShowsAndChoosesForTheSelectedWindow)
{
    m_timeline->AddWndRecTime(0, segment("01:00:00", "23:00:00", Qt::green));
    m_timeline->AddWndRecTime(6, segment("08:00:00", "12:00:00", Qt::red));
    m_timeline->setSearchChlNum(1);
    m_timeline->setCurSelWnd(6);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return m_timeline->height() == 55; }, kWaitMs));
    EXPECT_EQ(m_timeline->rowsShown(), 1);

    const QImage shot = grab();
    EXPECT_EQ(shot.height(), 55);
    EXPECT_EQ(shot.pixelColor(kDay.xOf("10:00:00"), rowMiddle(0)), QColor(Qt::red)) << "window 7's segment";
    EXPECT_EQ(shot.pixelColor(kDay.xOf("04:00:00"), rowMiddle(0)), kRowGround) << "not window 1's";
    EXPECT_TRUE(showsRowLabel(shot, 0, QStringLiteral("Window 07")));

    QSignalSpy spy(m_timeline.get(), &Widget_LocalPlayback_TimeCtrl::SendChangePos);
    ASSERT_TRUE(click(QPoint(kDay.xOf("09:00:00"), 40)));
    std::vector<Seek> seeks = takeSeeks(spy);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].window, 6);
    EXPECT_EQ(seeks[0].time, kDay.timeAt(kDay.xOf("09:00:00")));

    ASSERT_TRUE(click(QPoint(kDay.xOf("14:00:00"), 40)));
    EXPECT_TRUE(takeSeeks(spy).empty()) << "after window 7's end, though window 1 records on";

    m_timeline->setCurSelWnd(2);
    ASSERT_TRUE(click(QPoint(kDay.xOf("09:00:00"), 40)));
    EXPECT_TRUE(takeSeeks(spy).empty()) << "a selected window without segments";
}

TEST_F(LocalTimeline, SharedPointerChoosesTheTimeForEveryWindow)
{
    m_timeline->AddWndRecTime(0, segment("02:00:00", "03:00:00", Qt::green));
    m_timeline->AddWndRecTime(1, segment("08:00:00", "18:30:00", Qt::green));
    m_timeline->ShowPointer(0, true, true);
    QSignalSpy spy(m_timeline.get(), &Widget_LocalPlayback_TimeCtrl::SendChangePos);
    struct Case
    {
        const char *why;
        QPoint at;
        bool chosen;
    };
    const Case cases[] = {
        {"a row without segments, before the latest end", {kDay.xOf("05:00:00"), rowMiddle(3)}, true},
        {"a window's row after its own end", {kDay.xOf("18:00:00"), rowMiddle(0)}, true},
        {"after the latest end of all windows", {kDay.xOf("19:00:00"), rowMiddle(1)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(click(c.at));
        const std::vector<Seek> seeks = takeSeeks(spy);
        ASSERT_EQ(seeks.size(), c.chosen ? 1u : 0u);
        if (c.chosen) {
            EXPECT_EQ(seeks[0].window, -1);
            EXPECT_EQ(seeks[0].time, kDay.timeAt(c.at.x()));
        }
    }

    // A finer scale comes to show the time chosen last (18:00) by the tenth tick at the latest.
    ASSERT_TRUE(click(QPoint(kDay.xOf("18:00:00"), 40)));
    ASSERT_EQ(takeSeeks(spy).size(), 1u);
    ASSERT_TRUE(operate("+"));
    EXPECT_EQ(m_timeline->viewStart(), QTime(9, 0));
    ASSERT_TRUE(operate("+"));
    EXPECT_EQ(m_timeline->viewStart(), QTime(13, 30));
}

TEST_F(LocalTimeline, SegmentsAreDrawnAtTheirTimesWithoutOverlapping)
{
    const QColor green(0, 255, 0), red(255, 0, 0), yellow(255, 255, 0), blue(0, 0, 255), violet(158, 51, 255),
        orange(255, 120, 0);
    // Row 0: records one after another, one of zero width.
    m_timeline->AddWndRecTime(0, segment("01:00:00", "03:00:00", green));
    m_timeline->AddWndRecTime(0, segment("04:00:00", "06:00:00", red, 2));
    m_timeline->AddWndRecTime(0, segment("08:00:00", "08:00:30", blue));
    // Row 1: a later record starting inside the earlier one, then one inside both (left out).
    m_timeline->AddWndRecTime(1, segment("10:00:00", "12:00:00", green));
    m_timeline->AddWndRecTime(1, segment("11:00:00", "14:00:00", red, 2));
    m_timeline->AddWndRecTime(1, segment("10:30:00", "13:00:00", yellow));
    // Rows 2 and 3: a record of zero width (two columns) and one from its end on, whose first column lies on
    // the second of the two: a lower ranked type leaves the alarm that column, a higher one covers both.
    m_timeline->AddWndRecTime(2, segment("08:00:00", "08:00:30", blue, 2));
    m_timeline->AddWndRecTime(2, segment("08:00:30", "09:00:00", violet));
    m_timeline->AddWndRecTime(3, segment("08:00:00", "08:00:30", blue));
    m_timeline->AddWndRecTime(3, segment("08:00:30", "09:00:00", violet, 2));
    m_timeline->AddWndRecTime(3, segment("11:00:00", "13:00:00", orange));
    // Window 4 has no row among four.
    m_timeline->AddWndRecTime(4, segment("00:00:00", "23:00:00", yellow));

    const QImage shot = grab();
    struct Case
    {
        const char *why;
        int row;
        QColor colour;
        std::vector<int> columns; // first and last; none: not drawn
    };
    const auto span = [](const char *begin, const char *end) {
        return std::vector<int>{kDay.xOf(begin), kDay.xOf(end)};
    };
    const int x8 = kDay.xOf("08:00:00");
    const Case cases[] = {
        {"a record from its begin to its end", 0, green, span("01:00:00", "03:00:00")},
        {"the next one", 0, red, span("04:00:00", "06:00:00")},
        {"zero width: two columns", 0, blue, {x8, x8 + 1}},
        {"the earlier of two overlapping ones up to the later's start",
         1,
         green,
         {kDay.xOf("10:00:00"), kDay.xOf("12:00:00") - 1}},
        {"the later one from the earlier's end", 1, red, span("12:00:00", "14:00:00")},
        {"one inside both is not drawn", 1, yellow, {}},
        {"the alarm keeps its first column", 2, blue, {x8, x8}},
        {"the lower ranked record after it", 2, violet, {x8 + 1, kDay.xOf("09:00:00")}},
        {"the higher ranked record covers the lower one", 3, blue, {}},
        {"the higher ranked record from the lower's begin", 3, violet, {x8, kDay.xOf("09:00:00")}},
        {"a later record of the row", 3, orange, span("11:00:00", "13:00:00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<int> columns = columnsOf(shot, c.row, c.colour);
        if (c.columns.empty()) {
            EXPECT_TRUE(columns.empty()) << columns.size() << " columns from x " << columns.front();
            continue;
        }
        ASSERT_FALSE(columns.empty());
        EXPECT_EQ(columns.front(), c.columns[0]);
        EXPECT_EQ(columns.back(), c.columns[1]);
        EXPECT_EQ(int(columns.size()), c.columns[1] - c.columns[0] + 1) << "one unbroken bar";
        // The bar is 20 pixel rows high; the gap below it shows the strip's ground.
        const int x = (c.columns[0] + c.columns[1]) / 2;
        EXPECT_EQ(shot.pixelColor(x, 30 + 25 * c.row), c.colour);
        EXPECT_EQ(shot.pixelColor(x, 30 + 25 * c.row + 19), c.colour);
        EXPECT_EQ(shot.pixelColor(x, 30 + 25 * c.row + 21), kGround);
    }
    EXPECT_EQ(shot.pixelColor(kDay.xOf("07:00:00"), rowMiddle(0)), kRowGround) << "between records";
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(columnsOf(shot, r, yellow).empty()) << "window 4's record in row " << r;

    // On the hours from 12:00: the morning's records are not drawn, one begun before the view starts at the
    // scale's left end.
    ASSERT_TRUE(operate("+12>"));
    const Scale afternoon{12 * 3600, 60};
    const QImage later = grab();
    for (const QColor &colour : {green, red, blue})
        EXPECT_TRUE(columnsOf(later, 0, colour).empty()) << colour.name().toStdString();
    EXPECT_TRUE(columnsOf(later, 1, green).empty()) << "ends where the view begins";
    const std::vector<int> rest = columnsOf(later, 1, red);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(), kScaleLeft);
    EXPECT_EQ(rest.back(), afternoon.xOf("14:00:00"));
    const std::vector<int> begunBefore = columnsOf(later, 3, orange);
    ASSERT_FALSE(begunBefore.empty());
    EXPECT_EQ(begunBefore.front(), kScaleLeft);
    EXPECT_EQ(begunBefore.back(), afternoon.xOf("13:00:00"));
}

TEST_F(LocalTimeline, PointersAreDrawnAtTheirTimes)
{
    m_timeline->AddWndRecTime(1, segment("00:30:00", "23:00:00", Qt::green));
    m_timeline->SetPointerPos(1, 6, 0, 0, false);
    m_timeline->ShowPointer(1, true, false);
    m_timeline->SetPointerPos(2, 9, 0, 0, false); // not shown
    EXPECT_EQ(m_timeline->pointerTime(1), QTime(6, 0));
    EXPECT_TRUE(m_timeline->pointerShown(1));
    EXPECT_FALSE(m_timeline->pointerShown(2));

    // A window's pointer: a black line down its own row only.
    const auto blackRows = [](const QImage &shot, int x) {
        std::vector<int> rows;
        for (int r = 0; r < 4; ++r) {
            if (shot.pixelColor(x, rowMiddle(r)) == QColor(Qt::black))
                rows.push_back(r);
        }
        return rows;
    };
    QImage shot = grab();
    const int x6 = kDay.xOf("06:00:00");
    EXPECT_EQ(blackRows(shot, x6), std::vector<int>{1});
    EXPECT_EQ(shot.pixelColor(x6 - 1, rowMiddle(1)), QColor(Qt::green)) << "one column wide";
    EXPECT_EQ(shot.pixelColor(x6, 30 + 25 + 2), QColor(Qt::black)) << "from the row's top";
    EXPECT_TRUE(blackRows(shot, kDay.xOf("09:00:00")).empty()) << "a hidden pointer";

    // Out of the view, no pointer; the finer scale from 12:00 shows none at 06:00.
    ASSERT_TRUE(operate("+12>"));
    shot = grab();
    for (int x = kScaleLeft; x <= kScaleRight; ++x)
        ASSERT_TRUE(blackRows(shot, x).empty()) << "x " << x;
    ASSERT_TRUE(operate("12<-"));

    // While a row is pressed and dragged a red pointer follows the pointer in that row.
    const QPoint from(kDay.xOf("10:00:00"), rowMiddle(1)), to(kDay.xOf("14:00:00"), rowMiddle(1));
    const QPoint start = global(from), end = global(to);
    const int moves = m_mouse.moves;
    ASSERT_TRUE(m_pointer.xdotool({"mousemove", number(start.x()), number(start.y()), "sleep", "0.2",
                                   "mousedown", "1", "mousemove", number(end.x()), number(end.y())}));
    ASSERT_TRUE(
        kxdev_test::waitFor([&] { return m_mouse.moves > moves && m_mouse.lastMove == to; }, kWaitMs));
    shot = grab();
    EXPECT_EQ(shot.pixelColor(to.x(), rowMiddle(1)), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(to.x(), rowMiddle(0)), QColor(Qt::red)) << "in the pressed row only";
    const int releases = m_mouse.releases;
    ASSERT_TRUE(m_pointer.xdotool({"mouseup", "1"}));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return m_mouse.releases > releases; }, kWaitMs));
    ASSERT_TRUE(leave());
    EXPECT_NE(grab().pixelColor(to.x(), rowMiddle(1)), QColor(Qt::red)) << "gone with the release";

    // The shared pointer: one white line over every row, instead of the windows' own.
    m_timeline->SetPointerPos(0, 15, 0, 0, true);
    m_timeline->ShowPointer(0, true, true);
    shot = grab();
    const int x15 = kDay.xOf("15:00:00");
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(shot.pixelColor(x15, rowMiddle(r)), QColor(Qt::white)) << "row " << r;
    EXPECT_TRUE(blackRows(shot, x6).empty());
}

TEST_F(LocalTimeline, LabelsAndButtonsReadOnTheStrip)
{
    // Hover over the rows, so that the text of the time under the pointer is drawn too.
    const int x = kDay.xOf("11:00:00");
    const QPoint at = global(QPoint(x, 40));
    ASSERT_TRUE(m_pointer.xdotool({"mousemove", number(at.x()), number(at.y())}));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return !m_timeline->hoverText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(m_timeline->hoverText(), kDay.timeAt(x).toString(QStringLiteral("hh:mm:ss")));
    const kxtest::PageShot shot = kxtest::PageShot::take(m_timeline.get());

    struct Label
    {
        QString text;
        QRect rect;
    };
    QList<Label> labels;
    for (int r = 0; r < 4; ++r)
        labels << Label{QStringLiteral("Window %1").arg(r + 1, 2, 10, QLatin1Char('0')),
                        QRect(0, 30 + 25 * r, 120, 20)};
    for (int i = 0; i <= 12; ++i)
        labels << Label{hhmm(i * 120), QRect(kScaleLeft + i * kTickWidth - 15, 12, 31, 10)};
    labels << Label{m_timeline->hoverText(), QRect(x - 30, 0, 60, 10)};
    for (const Label &label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        const kxtest::TextContrast c = kxtest::weighText(shot.image.copy(label.rect));
        EXPECT_GE(c.inkPixels, kxtest::kMinTextPixels);
        EXPECT_GE(c.ratio, kxtest::kMinTextContrast) << kxtest::describe(c).toStdString();
    }
    EXPECT_EQ(LoadStringFromID(313), QStringLiteral("Window"));
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(showsRowLabel(shot.image, r, labels[r].text));

    // The four buttons with their pictures and tooltips; nothing the timeline names is missing.
    for (const int id : {848, 849, 322, 319}) {
        SSToolButton *b = button(id);
        ASSERT_NE(b, nullptr) << "tooltip " << id;
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->size(), QSize(20, 20));
        EXPECT_EQ(b->y(), 5);
    }
    EXPECT_EQ(button(848)->x(), 80);
    EXPECT_EQ(button(849)->x(), kWidth - 1 - 65);
    EXPECT_EQ(button(322)->x(), kWidth - 1 - 41);
    EXPECT_EQ(button(319)->x(), kWidth - 1 - 17);
    const QStringList faults =
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/localplayback"), QStringLiteral("timeline"), {},
                   kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << text(faults).toStdString();
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << text(KXCheckingMode::report()).toStdString();
}

TEST_F(LocalTimeline, IsValidTimeBetweenTheFirstAndLastBegin)
{
    EXPECT_FALSE(m_timeline->IsValidTime(0, QTime(12, 0))) << "a window without segments";
    EXPECT_FALSE(m_timeline->IsValidTime(-1, QTime(12, 0)));
    EXPECT_FALSE(m_timeline->IsValidTime(16, QTime(12, 0)));
    // Window 0 in time order, window 1 with its first file beginning after its last one.
    m_timeline->AddWndRecTime(0, segment("08:00:00", "09:00:00", Qt::green));
    m_timeline->AddWndRecTime(0, segment("10:00:00", "11:00:00", Qt::green));
    m_timeline->AddWndRecTime(1, segment("14:00:00", "15:00:00", Qt::green));
    m_timeline->AddWndRecTime(1, segment("06:00:00", "07:00:00", Qt::green));
    EXPECT_EQ(m_timeline->GetWndRecFileNum(0), 2);
    struct Case
    {
        int window;
        QTime t;
        bool valid;
    };
    const Case cases[] = {
        {0, QTime(0, 0), true},       {0, QTime(8, 0), true},   {0, QTime(12, 0), true},
        {0, QTime(23, 59, 59), true}, {1, QTime(5, 0), true},   {1, QTime(6, 0), true},
        {1, QTime(6, 0, 1), false},   {1, QTime(10, 0), false}, {1, QTime(13, 59, 59), false},
        {1, QTime(14, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "window " << c.window << " at " << c.t.toString().toStdString());
        EXPECT_EQ(m_timeline->IsValidTime(c.window, c.t), c.valid);
    }
    m_timeline->ClearWndRecFile(0);
    EXPECT_EQ(m_timeline->GetWndRecFileNum(0), 0);
    EXPECT_FALSE(m_timeline->IsValidTime(0, QTime(8, 0)));
}

// One application for the binary, with the play windows' count and the string table the client sets up at
// start. Listing the tests (at build time) needs neither.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    kxtest::TestHome home(kxtest::TestHome::HomeOnly);
    if (!home.isValid())
        return 2;
    // The timeline paints with the raster engine. Without the GL integration Qt does not load Mesa's driver,
    // which, unloaded again at exit, leaves LeakSanitizer an allocation it cannot place or suppress.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    *GlobalArg::supportPlayBackWnd() = 16;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    const int result = RUN_ALL_TESTS();
    UnInitXmlLanguage();
    return result;
}
