/*
 * Turns scripted times into segments, pixels and mouse events for one timeline widget.
 * makeTimeline has to run first, because xOf, the grabs and the mouse helpers dereference the
 * widget it creates, which TearDown destroys. Times travel as seconds of the day: secondsOf parses
 * them, segment splits them into a date, and xOf maps them to a pixel from the widget's current
 * width and m_scaleMinutes.
 */
#include "TimelineFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>

#include <cmath>

namespace kxtest {

const QColor TimelineTest::kBarColour(199, 214, 222);
const QColor TimelineTest::kPointerColour(0, 43, 54);

int secondsOf(const char *time)
{
    const QTime t = QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss"));
    // Text that does not parse, "24:00:00" included, gives an invalid QTime and so 0, the same as
    // midnight.
    return t.msecsSinceStartOfDay() / 1000;
}

_recfile_info_t segment(const char *begin, const char *end, uint32_t type, const QColor &colour)
{
    const auto at = [](const char *time) {
        const int s = secondsOf(time);
        DateTime d;
        d.year = 2026;
        d.month = 12;
        d.day = 14;
        // "13:45:30" arrives as 49530: 49530 / 3600 = 13, 825 % 60 = 45, 49530 % 60 = 30.
        d.hour = uint8_t(s / 3600);
        d.minute = uint8_t(s / 60 % 60);
        d.second = uint8_t(s % 60);
        return d;
    };
    _recfile_info_t rec;
    rec.fillColor = colour;
    rec.detail.length = 28;
    rec.detail.begin = at(begin);
    rec.detail.end = at(end);
    rec.detail.type = type;
    return rec;
}

void TimelineTest::makeTimeline(int width)
{
    m_timeline = std::make_unique<Widget_Playback_TimeCtrl>();
    m_timeline->setSearchChlNum(4);
    m_timeline->resize(width, 130);
    m_timeline->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_timeline.get()));
    ASSERT_EQ(m_timeline->width(), width);
}

void TimelineTest::TearDown()
{
    m_timeline.reset();
}

int TimelineTest::divisionWidth(int width)
{
    // A width of 920 gives 720 / 12 = 60. Below 212 the quotient is no longer positive, and the
    // floor of 1 keeps xOf from dividing by zero.
    return std::max(1, (width - 200) / 12);
}

int TimelineTest::xOf(int seconds, int viewStart) const
{
    const double perPixel = m_scaleMinutes * 60.0 / divisionWidth(m_timeline->width());
    return kRulerLeft + int(std::lround((seconds - viewStart) / perPixel));
}

QImage TimelineTest::grab() const
{
    return m_timeline->grab().toImage();
}

QColor TimelineTest::pixel(int x, int y) const
{
    return grab().pixelColor(x, y);
}

void TimelineTest::moveTo(QPoint p, Qt::MouseButtons buttons)
{
    // QTest's move warps the real pointer, whose event arrives later; a sent event arrives now.
    QMouseEvent move(QEvent::MouseMove, p, m_timeline->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_timeline.get(), &move);
}

void TimelineTest::click(QPoint p)
{
    moveTo(p);
    QTest::mousePress(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, p);
}

void TimelineTest::drag(QPoint from, QPoint to)
{
    moveTo(from);
    QTest::mousePress(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, from);
    moveTo((from + to) / 2, Qt::LeftButton);
    moveTo(to, Qt::LeftButton);
    QTest::mouseRelease(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace kxtest
