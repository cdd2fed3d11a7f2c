/*
 * Draws a week plan as a grid and lets a left drag invert a block of its cells. A changed plan,
 * layer or size goes through redraw(), which renders the grid into a cached pixmap, and painting
 * copies that pixmap and lays the drag rectangle over it. Drawing and hit testing share the cell
 * figures from updateGeometryFigures(), so after a size change these must be computed before
 * redraw() runs.
 */
#include "kxScheduleBoard.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kCells = KXLocalRecordStrategy::kCellsPerDay;
constexpr int kDays = KXLocalRecordStrategy::kDays;
} // namespace

kxScheduleBoard::kxScheduleBoard(unsigned options, QWidget *parent) : QFrame(parent)
{
    Q_UNUSED(options);
    updateGeometryFigures();
    redraw();
}

void kxScheduleBoard::setData(const quint8 *plan, bool *changed)
{
    // A null plan keeps the present cells, but the changed pointer below is replaced all the same.
    if (plan)
        std::memcpy(m_plan, plan, kPlanBytes);
    m_changed = changed;
    redraw();
}

void kxScheduleBoard::SetRecType(LocalScheduleType type)
{
    m_recordType = type;
    redraw();
}

// Widths and steps divide size minus one, so that the closing line still falls inside the widget:
// 481 pixels give 480 / 48 = 10 per cell and the line after cell 47 at x = 480, the last pixel
// column.
void kxScheduleBoard::updateGeometryFigures()
{
    m_width = width();
    m_height = height();
    m_cellWidth = float(m_width - 1) / kCells;
    m_rowStep = float(m_height - 1) / kDays;
    m_cellHeight = float(m_height) / kDays;
}

void kxScheduleBoard::redraw()
{
    // At least 1 x 1, because a painter cannot open a null pixmap while the widget has no size.
    m_picture = QPixmap(std::max(m_width, 1), std::max(m_height, 1));
    m_picture.fill(QColor(0, 0, 0, 0));
    QPainter painter(&m_picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_recordType == LocalScheduleNormal ? m_normalColour : m_alarmColour);
    const quint8 bit = quint8(1u << m_recordType);
    // Sizes are rounded but positions truncated, so a 10.6 pixel cell is painted 11 wide.
    const int cellW = int(m_cellWidth + 0.5f);
    const int cellH = int(m_cellHeight + 0.5f);
    for (int d = 0; d < kDays; ++d) {
        for (int j = 0; j < kCells; ++j) {
            if (!(m_plan[d * kCells + j] & bit))
                continue;
            // QRect(x, y, w, h) ends at x + w - 1, y + h - 1.
            painter.drawRect(QRect(int(j * m_cellWidth), int(d * m_rowStep), cellW, cellH));
        }
    }
    // The lines come after the fills, which would otherwise cover them.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(m_minorLineColour);
    for (int i = 0; i <= kCells; ++i) {
        // Every fourth line is left to the next loop: both colours are translucent and would blend
        // if drawn on top of one another.
        if (i % 4 != 0) {
            const int x = int(i * m_cellWidth);
            painter.drawLine(x, 0, x, m_height - 1);
        }
    }
    painter.setPen(m_majorLineColour);
    for (int i = 0; i <= kCells / 4; ++i) {
        const int x = int(i * 4 * m_cellWidth);
        painter.drawLine(x, 0, x, m_height - 1);
    }
    for (int k = 0; k <= kDays; ++k) {
        const int y = int(k * m_rowStep);
        painter.drawLine(0, y, m_width - 1, y);
    }
    painter.end();
    update();
}

bool kxScheduleBoard::dragShown() const
{
    return m_dragging && (m_press.x() || m_press.y() || m_current.x() || m_current.y());
}

void kxScheduleBoard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
    if (!dragShown())
        return;
    const int left = std::min(m_press.x(), m_current.x());
    const int top = std::min(m_press.y(), m_current.y());
    const int w = std::abs(m_current.x() - m_press.x());
    const int h = std::abs(m_current.y() - m_press.y());
    painter.setPen(QPen(QColor(0, 85, 225, 255), 1, Qt::SolidLine));
    painter.setBrush(QColor(0, 85, 255, 85));
    // A one pixel pen widens the outline by a pixel, so a drag from x = 10 to 30 covers 10 to 29.
    painter.drawRect(QRect(left, top, w, h).adjusted(0, 0, -1, -1));
}

void kxScheduleBoard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateGeometryFigures();
    redraw();
}

void kxScheduleBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Both ends start at the press, so a click without a move toggles the single cell under it.
    m_press = m_current = event->pos();
    event->accept();
}

void kxScheduleBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_current = event->pos();
    // The plan is unchanged during a drag, so the cached pixmap is reused and just the overlay
    // moves.
    update();
    event->accept();
}

void kxScheduleBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_current = event->pos();
    // Must run before the points are reset below, since the block is derived from them.
    toggleDraggedBlock();
    m_dragging = false;
    m_press = m_current = QPoint();
    redraw();
    // Directly connected slots run before the changed flag is set, and they get the live plan, not
    // a copy.
    emit ChangeSchedule(m_plan);
    if (m_changed)
        *m_changed = true;
    event->accept();
}

void kxScheduleBoard::toggleDraggedBlock()
{
    // (0, 0) on both ends is the "no drag" mark of the points, so a click exactly there toggles nothing.
    if (m_press.isNull() && m_current.isNull())
        return;
    // A board one pixel wide or high has a zero step, which the divisions below cannot take.
    if (m_cellWidth <= 0 || m_rowStep <= 0)
        return;
    const float minX = std::min(m_press.x(), m_current.x());
    const float maxX = std::max(m_press.x(), m_current.x());
    const float minY = std::min(m_press.y(), m_current.y());
    const float maxY = std::max(m_press.y(), m_current.y());
    // The range is half open and clamped, as a drag may end outside the board. With cells 10 wide
    // and rows 30 high, a drag from (25, 10) to (47, 65) gives columns 2 to 4 and rows 0 to 2.
    const int firstRow = std::max(0, int(minY / m_rowStep));
    const int endRow = std::min(kDays, int(maxY / m_rowStep + 1));
    const int firstCol = std::max(0, int(minX / m_cellWidth));
    const int endCol = std::min(kCells, int(maxX / m_cellWidth + 1));
    const quint8 bit = quint8(1u << m_recordType);
    for (int d = firstRow; d < endRow; ++d)
        for (int j = firstCol; j < endCol; ++j)
            m_plan[d * kCells + j] ^= bit;
}
