/*
 * Draws recorded segments as coloured bars under a time scale, in one row for the selected window
 * or in four rows, and turns clicks on the rows into seek requests. Segments and pointers are
 * stored per window, while m_scale converts between times and pixels and holds the zoom and scroll
 * position. Press, move and release share the m_pressed flags, m_pressedRow and m_dragX; a release
 * on a usable time emits SendChangePos. Changes of state call update(), and the drawing itself
 * happens later in paintEvent().
 */
#include "Widget_LocalPlayback_TimeCtrl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "settings/GlobalArg.h"
#include "settings/KXAppSettings.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {
// Columns 0 to 119 hold the window labels. Offsets from m_scale count from this column, so the
// painting adds it and the mouse code subtracts it.
constexpr int kScaleLeft = 120;
constexpr int kRowsTop = 30;
// A bar takes 20 of these 25 pixels, which leaves a gap of 5; row 2 starts at 30 + 25 * 2 = 80.
constexpr int kRowPitch = 25;
constexpr int kBarHeight = 20;
constexpr int kButtonSize = 20;

const QColor kBackground(245, 247, 248);
const QColor kTickLine(199, 214, 222);
const QColor kRowLabel(0, 43, 54);
// Darker than the scale's pale blue-grey of the row bars: on the light strip it reads at 6:1.
const QColor kScaleLabel(80, 94, 102);
const QColor kHover(31, 78, 106);

// A rectangle given by its first and last pixel columns and rows, as the timeline's geometry is.
QRect corners(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Drops the date. Fields outside the range of a day, such as hour 24, give an invalid QTime, which
// mouseReleaseEvent() treats as no end.
QTime timeOfDay(const DateTime &d)
{
    return QTime(d.hour, d.minute, d.second);
}

// The end of the window's last segment as a time of day; null without segments.
QTime lastEnd(const QList<_recfile_info_t> &segments)
{
    // Takes the segment added last, so it relies on segments arriving in time order;
    // AddWndRecTime() appends without sorting.
    return segments.isEmpty() ? QTime() : timeOfDay(segments.last().detail.end);
}
} // namespace

Widget_LocalPlayback_TimeCtrl::Widget_LocalPlayback_TimeCtrl(QWidget *parent)
    : QWidget(parent), m_labelFont(QStringLiteral("Arial"), 10)
{
    const int *count = GlobalArg::supportPlayBackWnd();
    // A null or negative count gives no windows at all, and the per-window calls then find no
    // valid one.
    m_windows.resize(count ? std::max(0, *count) : 0);
    m_pointerPicture = QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("playback/Pointer"), true));
    // Moves must arrive with no button held, both for the hover time and because
    // mouseReleaseEvent() takes its position from the last move.
    setMouseTracking(true);
    setMinimumHeight(135);

    struct Button
    {
        SSToolButton **button;
        const char *picture;
        int tooltip;
        void (Widget_LocalPlayback_TimeCtrl::*slot)();
    };
    // Each entry carries the address of the member it fills. resizeEvent() uses all four members
    // without a null test, so none may be left out here.
    const Button buttons[] = {
        {&m_pBtnNext, "playback/LeftTimeline", 848, &Widget_LocalPlayback_TimeCtrl::btnNext},
        {&m_pBtnForward, "playback/RightTimeline", 849, &Widget_LocalPlayback_TimeCtrl::btnForward},
        {&m_pBtnZoomOut, "playback/Zoom+Timeline", 322, &Widget_LocalPlayback_TimeCtrl::btnZoomOut},
        {&m_pBtnZoomIn, "playback/Zoom-Timeline", 319, &Widget_LocalPlayback_TimeCtrl::btnZoomIn},
    };
    for (const Button &b : buttons) {
        auto *button = new SSToolButton(this);
        button->setToolTip(LoadStringFromID(b.tooltip));
        button->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(b.picture), true), 3,
                               kButtonSize, 0, 0);
        connect(button, &QToolButton::clicked, this, b.slot);
        *b.button = button;
    }
}

Widget_LocalPlayback_TimeCtrl::~Widget_LocalPlayback_TimeCtrl() = default;

// ---- segments and pointers ----------------------------------------------------------------------------

void Widget_LocalPlayback_TimeCtrl::AddWndRecTime(int wnd, _recfile_info_t rec)
{
    if (!validWindow(wnd))
        return;
    m_windows[wnd].segments.append(rec);
    update();
}

void Widget_LocalPlayback_TimeCtrl::ClearWndRecFile(int wnd)
{
    if (!validWindow(wnd))
        return;
    m_windows[wnd].segments.clear();
    update();
}

int Widget_LocalPlayback_TimeCtrl::GetWndRecFileNum(int wnd) const
{
    return validWindow(wnd) ? m_windows[wnd].segments.size() : 0;
}

void Widget_LocalPlayback_TimeCtrl::SetPointerPos(int wnd, int h, int m, int s, bool shared)
{
    if (!validWindow(wnd))
        return;
    if (shared)
        m_sharedPointerTime = QTime(h, m, s);
    else
        m_windows[wnd].pointerTime = QTime(h, m, s);
    update();
}

void Widget_LocalPlayback_TimeCtrl::ShowPointer(int wnd, bool show, bool shared)
{
    if (shared)
        m_sharedPointerShown = show;
    else if (validWindow(wnd))
        m_windows[wnd].pointerShown = show;
    update();
}

QTime Widget_LocalPlayback_TimeCtrl::pointerTime(int wnd) const
{
    return validWindow(wnd) ? m_windows[wnd].pointerTime : QTime();
}

bool Widget_LocalPlayback_TimeCtrl::pointerShown(int wnd) const
{
    return validWindow(wnd) && m_windows[wnd].pointerShown;
}

void Widget_LocalPlayback_TimeCtrl::setSearchChlNum(int rows)
{
    // Any value but 4 means one row. The heights follow from the row geometry: 30 + 4 * 25 = 130
    // and 30 + 25 = 55.
    m_rowsShown = rows == 4 ? 4 : 1;
    setFixedHeight(m_rowsShown == 4 ? 130 : 55);
}

void Widget_LocalPlayback_TimeCtrl::setCurSelWnd(int wnd)
{
    m_selectedWnd = wnd;
}

bool Widget_LocalPlayback_TimeCtrl::IsValidTime(int wnd, QTime t) const
{
    return validWindow(wnd) && KXTimelineScale::isValidTime(m_windows[wnd].segments, t);
}

int Widget_LocalPlayback_TimeCtrl::compareTime(const DateTime &a, const DateTime &b)
{
    return KXTimelineScale::compareTime(a, b);
}

// ---- time and position --------------------------------------------------------------------------------

int Widget_LocalPlayback_TimeCtrl::GetStartSecondTime() const
{
    return m_scale.startSecond();
}

int Widget_LocalPlayback_TimeCtrl::ChangeTimeToPos(int h, int m, int s) const
{
    return m_scale.timeToPos(h, m, s);
}

// t is read as well as written: the offset is added to it, so callers start it at 00:00:00. A null
// time would stay null, and a sum past midnight wraps. For x outside the scale, t is left alone
// and the result is false.
bool Widget_LocalPlayback_TimeCtrl::GetCurTimeByPos(int x, QTime &t) const
{
    if (x < kScaleLeft || x > scaleRight())
        return false;
    t = t.addSecs(m_scale.secondAt(x - kScaleLeft));
    return true;
}

// Gives a row on the screen, not a window number; with one row shown, mouseReleaseEvent() maps row
// 0 to the selected window. For y = 62, row 0 covers 30 to 54 and row 1 covers 55 to 79, so the
// result is 1.
int Widget_LocalPlayback_TimeCtrl::GetCurSelWnd(QPoint p) const
{
    for (int r = 0; r < m_windows.size(); ++r) {
        const int top = kRowsTop + kRowPitch * r;
        if (corners(kScaleLeft, top, scaleRight(), top + kRowPitch - 1).contains(p))
            return r;
    }
    return -1;
}

bool Widget_LocalPlayback_TimeCtrl::inScaleStrip(QPoint p) const
{
    return corners(kScaleLeft, 0, scaleRight(), kRowsTop - 1).contains(p);
}

bool Widget_LocalPlayback_TimeCtrl::inRowsArea(QPoint p) const
{
    return corners(kScaleLeft, kRowsTop, scaleRight(), kRowsTop - 1 + kRowPitch * m_windows.size())
        .contains(p);
}

// ---- zoom and scroll ----------------------------------------------------------------------------------

void Widget_LocalPlayback_TimeCtrl::ZoomChange()
{
    // The zoom buttons write the level field first and this passes it back through setZoomLevel(),
    // so the two steps belong together.
    m_scale.setZoomLevel(m_scale.zoomLevel);
}

void Widget_LocalPlayback_TimeCtrl::btnZoomOut()
{
    if (m_scale.zoomLevel >= KXTimelineScale::kMaxZoomLevel)
        return;
    ++m_scale.zoomLevel;
    ZoomChange();
    update();
    // Brings the time of the last click on the rows, m_movedToTime, into view, not the shared
    // pointer's own time.
    if (m_sharedPointerShown)
        AutoGoToMovPos();
}

void Widget_LocalPlayback_TimeCtrl::btnZoomIn()
{
    if (m_scale.zoomLevel <= 0)
        return;
    --m_scale.zoomLevel;
    ZoomChange();
    update();
}

void Widget_LocalPlayback_TimeCtrl::btnForward()
{
    if (m_scale.stepForward())
        update();
}

void Widget_LocalPlayback_TimeCtrl::btnNext()
{
    // This is the button with the left arrow, so it steps back; the repaint is skipped when the
    // scale reports no step.
    if (m_scale.stepBack())
        update();
}

void Widget_LocalPlayback_TimeCtrl::AutoGoToMovPos()
{
    m_scale.bringIntoView(m_movedToTime);
    update();
}

// ---- painting -----------------------------------------------------------------------------------------

void Widget_LocalPlayback_TimeCtrl::paintEvent(QPaintEvent *)
{
    // The order of drawing is the stacking order: labels and empty bars, then the scale and the
    // hover time, then the segments over the bars, and the pointers on top.
    QPainter painter(this);
    const int w = width() - 1;
    painter.fillRect(corners(0, 0, w, kRowsTop), kBackground);
    painter.fillRect(corners(0, kRowsTop, w, height() - 1), kBackground);

    const KXAppSettings *settings = KXAppSettings::instance();
    QColor barBackground = kTickLine;
    // The green style wins when both flags are set; without settings the tick line's colour is
    // used.
    if (settings && settings->flag(KXAppSettings::customerGreenStyle))
        barBackground = QColor(211, 229, 218);
    else if (settings && settings->flag(KXAppSettings::customerDarkStyle))
        barBackground = QColor(65, 67, 69);
    const QString windowText = LoadStringFromID(313);
    painter.setFont(m_labelFont);
    painter.setPen(kRowLabel);
    for (int r = 0; r < m_rowsShown; ++r) {
        const int top = kRowsTop + kRowPitch * r;
        // With one row the label follows the selected window: m_selectedWnd 2 is shown as 03.
        const int number = (m_rowsShown == 4 ? r : m_selectedWnd) + 1;
        painter.drawText(corners(0, top, kScaleLeft - 1, top + kBarHeight - 1), Qt::AlignCenter,
                         QStringLiteral("%1 %2").arg(windowText).arg(number, 2, 10, QLatin1Char('0')));
        painter.fillRect(corners(kScaleLeft, top, w, top + kBarHeight - 1), barBackground);
    }

    QFont scaleFont;
    scaleFont.setPixelSize(10);
    painter.setFont(scaleFont);
    const QVector<KXTimelineScale::Tick> ticks = m_scale.ticks();
    for (int i = 0; i < ticks.size(); ++i) {
        const int x = kScaleLeft + ticks[i].x;
        painter.setPen(QPen(kScaleLabel, 2));
        painter.drawText(corners(x - 15, 12, x + 15, 21), Qt::AlignCenter, ticks[i].text);
        if (i > 0) {
            painter.setPen(kTickLine);
            painter.drawLine(x, 24, x, 29);
        }
    }

    painter.setPen(kHover);
    painter.drawText(corners(m_mousePos.x() - 30, 0, m_mousePos.x() + 29, 9), Qt::AlignCenter, m_hoverText);

    for (int r = 0; r < m_rowsShown; ++r)
        paintSegments(painter, r);
    paintPointers(painter);
}

void Widget_LocalPlayback_TimeCtrl::paintSegments(QPainter &painter, int row)
{
    const int wnd = windowOfRow(row);
    if (!validWindow(wnd))
        return;
    const int top = kRowsTop + kRowPitch * row;
    for (const KXTimelineScale::Bar &bar : m_scale.bars(m_windows[wnd].segments))
        painter.fillRect(corners(kScaleLeft + bar.left, top, kScaleLeft + bar.right, top + kBarHeight - 1),
                         bar.colour);
}

void Widget_LocalPlayback_TimeCtrl::paintPointers(QPainter &painter)
{
    // By the sum in resizeEvent() this equals 119 + kTicks * tickWidth, the last column of the
    // scale. A time scrolled out of view gives an x outside the limits and gets no pointer.
    const int scaleEnd = width() - 1 - m_rightMargin;
    const auto inView = [scaleEnd](int x) { return x >= 0 && x + kScaleLeft < scaleEnd; };
    // In this mode one white pointer serves all rows and the windows' own pointers are not drawn.
    // During a drag the red pointer follows the mouse while the white one keeps its time.
    if (m_sharedPointerShown) {
        const int x = ChangeTimeToPos(m_sharedPointerTime.hour(), m_sharedPointerTime.minute(),
                                      m_sharedPointerTime.second());
        if (inView(x))
            DrawPointer(&painter, x + kScaleLeft, kRowsTop + 2, height() - 3, Qt::white);
        if (m_pointerDrag)
            DrawPointer(&painter, m_dragX + kScaleLeft, kRowsTop + 2, height() - 3, Qt::red);
        return;
    }
    for (int r = 0; r < m_rowsShown; ++r) {
        const int wnd = windowOfRow(r);
        if (!validWindow(wnd) || !m_windows[wnd].pointerShown)
            continue;
        const QTime &t = m_windows[wnd].pointerTime;
        const int x = ChangeTimeToPos(t.hour(), t.minute(), t.second());
        // In row 0 the line runs from y 32 to 32 + 21 - 5 = 48, inside the bar's 30 to 49.
        if (inView(x))
            DrawPointer(&painter, x + kScaleLeft, kRowsTop + kRowPitch * r + 2, 21, Qt::black);
    }
    if (m_pointerDrag)
        DrawPointer(&painter, m_dragX + kScaleLeft, kRowsTop + kRowPitch * m_pressedRow + 2, 21, Qt::red);
}

void Widget_LocalPlayback_TimeCtrl::DrawPointer(QPainter *painter, int x, int y, int h, QColor c)
{
    painter->setPen(QPen(c, 1));
    painter->drawLine(x, y, x, y + h - 5);
    painter->drawPixmap(QRect(x - 4, y - 5, 9, 5), m_pointerPicture);
}

// ---- mouse --------------------------------------------------------------------------------------------

void Widget_LocalPlayback_TimeCtrl::setCursorShape(Qt::CursorShape shape)
{
    // Mouse moves come here one after another, so a shape already set is not set again.
    if (m_cursorShape == int(shape))
        return;
    m_cursorShape = int(shape);
    setCursor(shape);
}

void Widget_LocalPlayback_TimeCtrl::refreshHoverText(QPoint p)
{
    QTime t(0, 0, 0);
    m_hoverText = GetCurTimeByPos(p.x(), t)
                      ? QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second())
                      : QString();
}

void Widget_LocalPlayback_TimeCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    if (inScaleStrip(p))
        m_pressedOnScale = true;
    if (!inRowsArea(p))
        return;
    m_pressedInRows = true;
    // The shared pointer spans all rows, so the pressed row matters only for separate pointers.
    if (!m_sharedPointerShown) {
        m_pressedRow = GetCurSelWnd(p);
        if (m_pressedRow < 0)
            return;
    }
    m_pointerDrag = true;
    m_dragX = p.x() - kScaleLeft;
    update();
}

void Widget_LocalPlayback_TimeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    m_mousePos = p;
    if (inScaleStrip(p)) {
        setCursorShape(Qt::OpenHandCursor);
        // At zoom level 0 a drag does not move the scale; the hover time is refreshed instead.
        if (m_pressedOnScale && m_scale.zoomLevel != 0) {
            m_scale.dragBy(p.x() - m_prevMousePos.x());
            // Inside the day the time under the mouse stays the same while the scale moves with it.
            if (m_scale.firstTick == 0 || m_scale.endTick >= m_scale.ticksPerDay)
                refreshHoverText(p);
        } else {
            refreshHoverText(p);
        }
    } else if (inRowsArea(p)) {
        setCursorShape(Qt::PointingHandCursor);
        if (m_pressedInRows) {
            m_dragX = p.x() - kScaleLeft;
            // Off the pressed row the red pointer disappears, and it returns when the mouse comes
            // back, as m_pressedInRows stays set meanwhile.
            if (!m_sharedPointerShown)
                m_pointerDrag = GetCurSelWnd(p) == m_pressedRow;
        }
        refreshHoverText(p);
    } else {
        setCursorShape(Qt::ArrowCursor);
        // Leaving both the scale strip and the rows cancels the press, so coming back and
        // releasing over the rows seeks nowhere.
        m_pressedInRows = false;
        m_pointerDrag = false;
        refreshHoverText(p);
    }
    m_prevMousePos = p;
    update();
}

void Widget_LocalPlayback_TimeCtrl::mouseReleaseEvent(QMouseEvent *)
{
    const QPoint p = m_mousePos;
    if (m_pressedInRows && inRowsArea(p)) {
        QTime t(0, 0, 0);
        GetCurTimeByPos(p.x(), t);
        if (m_sharedPointerShown) {
            m_movedToTime = t;
            // The limit is the latest end among all windows: with ends at 10:00 and 12:30, a
            // release at 11:00 is sent and one at 12:30 is not. Without segments nothing is sent.
            QTime latest;
            for (const WindowRow &row : qAsConst(m_windows)) {
                const QTime end = lastEnd(row.segments);
                if (end.isValid() && (!latest.isValid() || latest < end))
                    latest = end;
            }
            if (latest.isValid() && t < latest)
                emit SendChangePos(t, -1);
        } else if (GetCurSelWnd(p) == m_pressedRow) {
            m_movedToTime = t;
            // With one row shown, only row 0 stands for a window, the selected one. Otherwise -1
            // remains, no end is found and nothing is sent.
            int wnd = -1;
            if (m_rowsShown == 4)
                wnd = m_pressedRow;
            else if (m_pressedRow == 0)
                wnd = m_selectedWnd;
            const QTime end = validWindow(wnd) ? lastEnd(m_windows[wnd].segments) : QTime();
            // Only the end is checked, so a time in a gap between two segments is still sent.
            if (end.isValid() && t < end)
                emit SendChangePos(t, wnd);
        }
    }
    setCursorShape(Qt::ArrowCursor);
    m_pressedOnScale = m_pressedInRows = m_pointerDrag = false;
    update();
}

void Widget_LocalPlayback_TimeCtrl::leaveEvent(QEvent *)
{
    m_hoverText.clear();
    update();
}

void Widget_LocalPlayback_TimeCtrl::resizeEvent(QResizeEvent *)
{
    const int w = width() - 1;
    m_scale.tickWidth = KXTimelineScale::tickWidthFor(width());
    // The space left at the right once kTicks ticks are laid out from column 120. At a width of
    // 1000 with 860 pixels of ticks it is 999 - 119 - 860 = 20.
    m_rightMargin = w - 119 - KXTimelineScale::kTicks * m_scale.tickWidth;
    m_pBtnNext->setGeometry(80, 5, kButtonSize, kButtonSize);
    m_pBtnForward->setGeometry(w - 65, 5, kButtonSize, kButtonSize);
    m_pBtnZoomOut->setGeometry(w - 41, 5, kButtonSize, kButtonSize);
    m_pBtnZoomIn->setGeometry(w - 17, 5, kButtonSize, kButtonSize);
}
