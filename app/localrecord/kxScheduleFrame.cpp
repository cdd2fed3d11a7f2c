/*
 * Puts an hour scale and day names around the week board and passes plan and layer calls through
 * to it. The board holds the plan; the frame keeps just the texts and the margins. The day column
 * computed by fitDayColumn() sets both the layout margin and the origin of the painted scale, and
 * columnWidth() and rowHeight() repeat the board's own arithmetic, so that ticks and grid lines
 * meet.
 */
#include "kxScheduleFrame.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/CXmlLanguage.h"

namespace {
constexpr int kCells = KXLocalRecordStrategy::kCellsPerDay;
constexpr int kDays = KXLocalRecordStrategy::kDays;
constexpr int kTextSunday = 1417; // to 1423 for Saturday
constexpr int kTextHour = 1424;
constexpr int kHourBaseline = 15;
constexpr int kHourShift = 4;
constexpr int kDayRaise = 5;
// A glyph may reach left of its pen position ("T"): the names start one pixel in.
constexpr int kDayIndent = 1;
// Room between a day name and the board's edge.
constexpr int kDayGap = 2;
} // namespace

kxScheduleFrame::kxScheduleFrame(QWidget *parent) : QFrame(parent)
{
    for (int day = 0; day < kDays; ++day)
        m_dayLabels << LoadStringFromID(kTextSunday + day);
    m_hourFormat = LoadStringFromID(kTextHour);
    auto *layout = new QVBoxLayout(this);
    m_board = new kxScheduleBoard(3, this);
    m_board->setObjectName(QStringLiteral("ScheduleBoard"));
    layout->addWidget(m_board);
    // Needs the day names and the layout, so it comes after both.
    fitDayColumn();
    connect(m_board, &kxScheduleBoard::ChangeSchedule, this, &kxScheduleFrame::ChangeScheduleReq);
}

void kxScheduleFrame::setData(const quint8 *plan)
{
    // No changed flag is lent to the board; edits are reported through ChangeScheduleReq alone.
    m_board->setData(plan, nullptr);
}

quint8 *kxScheduleFrame::getData()
{
    return m_board->getDataPointer();
}

void kxScheduleFrame::SetRecordType(int type)
{
    // Any value but the alarm one selects the normal layer, so no stray number reaches the board
    // as a bit index.
    m_board->SetRecType(type == LocalScheduleAlarm ? LocalScheduleAlarm : LocalScheduleNormal);
}

QString kxScheduleFrame::hourLabel(int hour) const
{
    return m_hourFormat.arg(hour);
}

void kxScheduleFrame::fitDayColumn()
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &name : m_dayLabels)
        widest = std::max(widest, metrics.horizontalAdvance(name));
    // A widest name of 40 pixels gives 1 + 40 + 2 = 43; one of 20 gives 23 and falls back to the
    // margin of 30.
    m_dayColumn = std::max(kScaleMargin, kDayIndent + widest + kDayGap);
    // The zero right and bottom margins let the board reach the frame's edge, which columnWidth()
    // and rowHeight() rely on.
    if (layout())
        layout()->setContentsMargins(m_dayColumn, kScaleMargin, 0, 0);
    update();
}

void kxScheduleFrame::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // A style sheet's font reaches the frame after construction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitDayColumn();
}

float kxScheduleFrame::columnWidth() const
{
    // The board is width() - m_dayColumn wide and subtracts one pixel itself: 511 with a column of
    // 30 gives 480 / 48 = 10.
    return float(width() - m_dayColumn - 1) / kCells;
}

float kxScheduleFrame::rowHeight() const
{
    return float(height() - kScaleMargin - 1) / kDays;
}

QRect kxScheduleFrame::dayLabelRect(int row) const
{
    // The name sits just above the lower line of its row, hence row + 1: with rows 30 high, row 0
    // has its line at y = 60 and its baseline at 55.
    const int y = int((row + 1) * rowHeight() + kScaleMargin);
    return QFontMetrics(font()).boundingRect(m_dayLabels.value(row)).translated(kDayIndent, y - kDayRaise);
}

QRect kxScheduleFrame::hourLabelRect(int tick) const
{
    const int x = int(tick * 4 * columnWidth() + m_dayColumn);
    // A long tick spans four half-hour cells, so tick 3 stands at cell 12 and reads hour 6.
    return QFontMetrics(font()).boundingRect(hourLabel(tick * 2)).translated(x - kHourShift, kHourBaseline);
}

void kxScheduleFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_labelColour);
    const float column = columnWidth();
    for (int i = 0; i <= kCells; ++i) {
        const int x = int(i * column + m_dayColumn);
        if (i % 4 != 0) {
            painter.drawLine(x, 25, x, kScaleMargin);
            continue;
        }
        painter.drawLine(x, 20, x, kScaleMargin);
        // The closing tick at 24:00 is drawn without a number.
        if (i < kCells)
            painter.drawText(QPoint(x - kHourShift, kHourBaseline), hourLabel(i / 2));
    }
    const float row = rowHeight();
    for (int r = 1; r <= kDays; ++r) {
        const int y = int(r * row + kScaleMargin);
        painter.drawText(QPoint(kDayIndent, y - kDayRaise), m_dayLabels.at(r - 1));
        painter.drawLine(0, y, m_dayColumn, y);
    }
}
