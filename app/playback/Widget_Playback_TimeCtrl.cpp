/*
 * Turns per-window segment lists into painted bars and mouse gestures into seek times, with
 * KXTimelineScale converting between pixels and seconds. The owner fills the lists and moves the
 * pointers; these calls store state and ask for a repaint, and paintEvent draws from that state.
 * Press, move and release pass a gesture along through shared flags, and release emits
 * SendChangePos or completes a clip. The ruler starts at x 120 and the rows at y 30 with a pitch
 * of 25; painting and hit tests repeat these numbers, so they must change together. Painting also
 * refreshes the mask of rows holding records, which the clip code reads.
 */
#include "Widget_Playback_TimeCtrl.h"

#include <QCheckBox>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettings.h"
#include "KxToolButton.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "Widget_Playback_TimeCtrl_Popup_Menu.h"

// Shared by all timelines: getWndRecTime on one instance sets it and AddWndRecTimeFish on another
// reads it. Constructing a further timeline sets it back to 0.
int Widget_Playback_TimeCtrl::m_iFishWndIndex = 0;

namespace {
// Used for the right margin in resizeEvent; it has to agree with the 12 written out in
// rulerRight().
constexpr int kScales = KXTimelineScale::kTicks;
// Rows repeat every 25 pixels, so a bar of 20 leaves a gap of 5 below it.
constexpr int kRowBarHeight = 20;

const QColor kPointerColor(0, 43, 54);
const QColor kHoverColor(31, 78, 106);

// The clip times are stored as this text and read back with the format "hh:mm:ss", so the two
// formats must stay in step.
QString timeText(const QTime &t)
{
    return QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

// Drops the date, so comparisons made with the result hold within a single day.
QTime timeOfDay(const DateTime &d)
{
    return QTime(d.hour, d.minute, d.second);
}

// Rectangle with both corners inside, as the ruler's geometry is given in pixel columns.
QRect corners(int left, int top, int right, int bottom)
{
    // The two-point constructor counts both corners in: corners(120, 30, 139, 49) is 20 by 20
    // pixels.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
} // namespace

Widget_Playback_TimeCtrl::Widget_Playback_TimeCtrl(QWidget *parent) : QWidget(parent)
{
    m_pPopupMenu = new Widget_Playback_TimeCtrl_Popup_Menu(this);
    m_pPopupMenu->setWindowFlags(Qt::Popup);
    const int *count = GlobalArg::supportPlayBackWnd();
    // A null pointer or a negative number gives zero windows. The size_t casts on this count rely
    // on it never being negative.
    m_iWndCount = count ? std::max(0, *count) : 0;
    m_headColor = m_bodyColor = m_textColor = m_scaleColor = QColor();
    m_clipEnd = m_clipStart = QPoint();
    m_clipEndRect = QRect();
    // Without tracking, move events would arrive only with a button held, and the hover time would
    // not follow the mouse.
    setMouseTracking(true);
    setMinimumHeight(135);
    // The buttons must exist before CreateConnection connects them.
    InitWindows();
    CreateConnection();
}

Widget_Playback_TimeCtrl::~Widget_Playback_TimeCtrl()
{
    // The window states hold plain pointers into the lists, so they go before the lists are freed.
    m_pWndInfo.clear();
    m_segmentLists.clear();
    m_iWndCount = 0;
}

// Sets the start state and creates the child widgets, with one menu button, one check box and one
// segment list per window. The position in each container is the window index, which the slots
// depend on to find the window from the sender.
void Widget_Playback_TimeCtrl::InitWindows()
{
    m_scale = KXTimelineScale();
    m_iHeadHeight = 30;
    m_iLeftWidth = 120;
    m_iRightMargin = 15;
    m_iRowHeight = 25;
    m_iPressWnd = -1;
    m_iFishWndIndex = 0;
    m_iShowNum = 4;
    m_iCurSelWnd = 0;
    m_bSingleWnd = m_bPressHead = m_bPressRows = m_bShowDrag = m_bSyncPointer = false;
    m_bFishMode = m_bFaceMode = m_bClipMode = m_bClipSelected = m_bMoveClipEnd = m_bPressClip = false;
    m_clipRecordMask = m_clipCoverMask = 0;
    m_pFont = std::make_unique<QFont>(QStringLiteral("Arial"), 10);
    m_headColor = m_bodyColor = QColor(245, 247, 248);
    m_textColor = QColor(0, 43, 54);
    m_scaleColor = QColor(175, 188, 195);

    // Holds the address of the member pointer, so the loop below can create the button straight
    // into the member.
    struct HeaderButton
    {
        SSToolButton **button;
        const char *picture;
        int tooltip;
    };
    const HeaderButton buttons[] = {
        {&m_pBtnZoomPlus, "playback/Zoom+Timeline", 322},
        {&m_pBtnZoomMinus, "playback/Zoom-Timeline", 319},
        {&m_pBtnLeft, "playback/LeftTimeline", 848},
        {&m_pBtnRight, "playback/RightTimeline", 849},
    };
    for (const HeaderButton &b : buttons) {
        *b.button = new SSToolButton(this);
        (*b.button)->setToolTip(LoadStringFromID(b.tooltip));
        (*b.button)->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(b.picture), true), 3, 20,
                                    0, 0);
    }

    m_pRectType.assign(size_t(m_iWndCount), -1);
    m_pWndInfo.assign(size_t(m_iWndCount), _WndInfo());
    m_segmentLists.clear();
    // Each list is allocated on its own, so the plain pointer in the window state stays valid when
    // m_segmentLists grows and moves its elements.
    for (_WndInfo &info : m_pWndInfo) {
        m_segmentLists.push_back(std::make_unique<QList<_recfile_info_t>>());
        info.segments = m_segmentLists.back().get();
    }
    const QIcon menuIcon(ResFun::GetPngResUrlByName(QStringLiteral("menubutton"), true));
    for (int i = 0; i < m_iWndCount; ++i) {
        auto *button = new KxToolButton(this);
        button->setIcon(menuIcon);
        button->setIconSize(QSize(10, 10));
        connect(button, qOverload<KxToolButton *>(&KxToolButton::clicked), this,
                &Widget_Playback_TimeCtrl::popupMenuResponse);
        m_menuButtons.append(button);
        button->hide();
    }
    m_curTime = QTime(0, 0, 0);
    m_pointerPicture = QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("playback/Pointer"), true));
    for (int i = 0; i < m_iWndCount; ++i) {
        auto *box = new QCheckBox(this);
        box->setFixedSize(15, 15);
        box->hide();
        m_checkBoxes.append(box);
        // The clicked signal comes from the operator and not from setChecked, so clearing the
        // boxes in code does not alter the cover mask.
        connect(box, &QCheckBox::clicked, this, &Widget_Playback_TimeCtrl::checkFillRectCount);
    }
}

void Widget_Playback_TimeCtrl::CreateConnection()
{
    // The slot names run opposite to the buttons: minus calls btnZoomIn, which lowers the level,
    // and plus calls btnZoomOut, which raises it. Likewise the left button calls btnNext, which
    // steps back.
    connect(m_pBtnZoomMinus, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnZoomIn);
    connect(m_pBtnZoomPlus, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnZoomOut);
    connect(m_pBtnLeft, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnNext);
    connect(m_pBtnRight, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnForward);
    connect(m_pPopupMenu, &Widget_Playback_TimeCtrl_Popup_Menu::RecTypeChanged, this,
            &Widget_Playback_TimeCtrl::setRectType);
}

// ---- record lists -------------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::AddWndRecTime(int wnd, _recfile_info_t rec)
{
    if (wnd < 0 || wnd >= m_iWndCount)
        return;
    // Nothing is sorted here. SetPointerPos and mouseReleaseEvent take the first and last entries
    // as the bounds of the recording, so callers must add segments in time order.
    m_pWndInfo[size_t(wnd)].segments->append(rec);
    update();
}

void Widget_Playback_TimeCtrl::ClearWndRecFile(int wnd)
{
    if (wnd < 0 || wnd >= m_iWndCount)
        return;
    m_pWndInfo[size_t(wnd)].segments->clear();
    update();
}

int Widget_Playback_TimeCtrl::GetWndRecFileNum(int wnd) const
{
    return getAllRecFilesCount(wnd);
}

int Widget_Playback_TimeCtrl::getAllRecFilesCount(int wnd) const
{
    if (wnd < 0 || wnd >= m_iWndCount)
        return 0;
    return int(m_pWndInfo[size_t(wnd)].segments->size());
}

QList<_recfile_info_t> *Widget_Playback_TimeCtrl::getAllRecFiles(int wnd) const
{
    if (wnd < 0 || wnd >= m_iWndCount)
        return nullptr;
    return m_pWndInfo[size_t(wnd)].segments;
}

_WndInfo *Widget_Playback_TimeCtrl::getWndRecTime(int wnd)
{
    if (wnd < 0 || wnd >= m_iWndCount)
        return nullptr;
    // A rejected index returns earlier and leaves the remembered window as it was.
    m_iFishWndIndex = wnd;
    return &m_pWndInfo[size_t(wnd)];
}

// The target is the window last asked for through getWndRecTime, so that call has to come first.
// Fisheye mode and the current window are set even when info is null.
void Widget_Playback_TimeCtrl::AddWndRecTimeFish(_WndInfo *info)
{
    m_bFishMode = true;
    m_iCurSelWnd = m_iFishWndIndex;
    if (!info || m_iCurSelWnd < 0 || m_iCurSelWnd >= m_iWndCount)
        return;
    _WndInfo &mine = m_pWndInfo[size_t(m_iCurSelWnd)];
    mine.carried = info->carried;
    mine.showPointer = info->showPointer;
    mine.carriedColor = info->carriedColor;
    mine.pointerTime = info->pointerTime;
    // Segments are added to those already present, so a second call with the same info doubles
    // them. The pointer comparison keeps a window from appending its own list to itself.
    if (info->segments && info->segments != mine.segments)
        mine.segments->append(*info->segments);
    update();
}

bool Widget_Playback_TimeCtrl::holdsSegments(int wnd) const
{
    return getAllRecFilesCount(wnd) > 0;
}

// ---- windows and pointers -----------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::setSearchChlNum(int n)
{
    // The heights are the 30-pixel header plus 25 per row: 30 + 4 * 25 = 130 and 30 + 25 = 55.
    // Choosing 4 resets the current window to 0; another number keeps it.
    m_iShowNum = n;
    if (n == 4) {
        m_iCurSelWnd = 0;
        m_bSingleWnd = false;
        setFixedHeight(130);
    } else {
        m_bSingleWnd = true;
        setFixedHeight(55);
    }
}

void Widget_Playback_TimeCtrl::setCurSelWnd(int wnd)
{
    // Stored without a range check; painting and seeking test the index where they use it.
    m_iCurSelWnd = wnd;
    update();
}

int Widget_Playback_TimeCtrl::GetCurSelWnd_() const
{
    return m_iCurSelWnd;
}

int Widget_Playback_TimeCtrl::GetCurSelWnd(QPoint p) const
{
    // Returns a row, not necessarily a window: in the one-row view, row 0 stands for the current
    // window and the caller has to map it. Row 1 covers y 55 to 79, so y 80 already belongs to row
    // 2.
    for (int i = 0; i < m_iWndCount; ++i) {
        if (corners(120, 30 + 25 * i, rulerRight(), 54 + 25 * i).contains(p))
            return i;
    }
    return -1;
}

void Widget_Playback_TimeCtrl::ShowPointer(int wnd, bool show, bool sync)
{
    if (sync)
        m_bSyncPointer = show;
    else if (wnd >= 0 && wnd < m_iWndCount)
        m_pWndInfo[size_t(wnd)].showPointer = show ? 1 : 0;
    update();
}

void Widget_Playback_TimeCtrl::SetPointerPos(int wnd, int h, int m, int s, bool sync)
{
    // Applies to the common pointer too, so a synchronous caller must still pass an index in
    // range.
    if (wnd < 0 || wnd >= m_iWndCount)
        return;
    if (sync) {
        m_syncTime = QTime(h, m, s);
    } else {
        const QList<_recfile_info_t> &segments = *m_pWndInfo[size_t(wnd)].segments;
        if ((m_bFaceMode || m_bFishMode) && !segments.isEmpty()) {
            const DateTime &end = segments.last().detail.end;
            // With a last segment ending at 10:15:30, the time 10:15:29 moves the pointer, while
            // 10:15:30 to 10:15:59 emit the signal and leave the pointer where it was.
            if (end.hour == h && end.minute == m && end.second <= s) {
                emit RecfileOutOfBounds(wnd);
                return;
            }
        }
        m_pWndInfo[size_t(wnd)].pointerTime = QTime(h, m, s);
    }
    update();
}

void Widget_Playback_TimeCtrl::SetFaceModeState(bool on)
{
    m_bFaceMode = on;
}

// ---- time and position --------------------------------------------------------------------------------

int Widget_Playback_TimeCtrl::GetStartSecondTime() const
{
    return m_scale.startSecond();
}

int Widget_Playback_TimeCtrl::ChangeTimeToPos(int h, int m, int s) const
{
    return m_scale.timeToPos(h, m, s);
}

int Widget_Playback_TimeCtrl::timeToPos(QTime t) const
{
    return ChangeTimeToPos(t.hour(), t.minute(), t.second());
}

bool Widget_Playback_TimeCtrl::GetCurTimeByPos(int x, QTime &t) const
{
    // The fixed y of 1 makes this a test of x alone. With a division of 60 pixels the ruler spans
    // x 120 to 839, which is 720 columns.
    if (!corners(120, 0, rulerRight(), height() - 1).contains(QPoint(x, 1)))
        return false;
    // The offset is added to what t already holds, so callers pass midnight to get a time of day.
    t = t.addSecs(m_scale.secondAt(x - 120));
    return true;
}

int Widget_Playback_TimeCtrl::compareTime(const DateTime &a, const DateTime &b)
{
    return KXTimelineScale::compareTime(a, b);
}

bool Widget_Playback_TimeCtrl::IsValidTime(int wnd, QTime t) const
{
    // holdsSegments also rejects an index out of range, so it must be evaluated before the list is
    // reached.
    return holdsSegments(wnd) && KXTimelineScale::isValidTime(*m_pWndInfo[size_t(wnd)].segments, t);
}

int Widget_Playback_TimeCtrl::segmentPriority(uint32_t recordType)
{
    return KXTimelineScale::segmentPriority(recordType);
}

// ---- zoom and view ------------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::ZoomChange()
{
    // The zoom slots change the level field first and then call this, so setZoomLevel receives the
    // level already stored.
    m_scale.setZoomLevel(m_scale.zoomLevel);
}

void Widget_Playback_TimeCtrl::btnZoomOut()
{
    if (m_scale.zoomLevel >= KXTimelineScale::kMaxZoomLevel)
        return;
    ++m_scale.zoomLevel;
    ZoomChange();
    update();
    // m_curTime is the time of the last click on the rows, or midnight before one; it does not
    // follow the play pointer.
    if (m_bSyncPointer || m_bSingleWnd)
        AutoGoToMovPos();
}

void Widget_Playback_TimeCtrl::btnZoomIn()
{
    if (m_scale.zoomLevel <= 0)
        return;
    --m_scale.zoomLevel;
    ZoomChange();
    update();
}

void Widget_Playback_TimeCtrl::btnNext()
{
    // stepBack reports whether the view moved, so nothing is repainted at the limit.
    if (m_scale.stepBack())
        update();
}

void Widget_Playback_TimeCtrl::btnForward()
{
    if (m_scale.stepForward())
        update();
}

void Widget_Playback_TimeCtrl::AutoGoToMovPos()
{
    m_scale.bringIntoView(m_curTime);
    update();
}

// ---- clip selection -----------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::setVideoClipModel(bool on)
{
    m_bClipMode = on;
    update();
}

void Widget_Playback_TimeCtrl::setVideoClipArgument()
{
    m_clipRecordMask = m_clipCoverMask = 0;
    m_bClipMode = m_bClipSelected = m_bMoveClipEnd = m_bPressClip = false;
    m_strCutStart.clear();
    m_strCutEnd.clear();
    // The point (0, 0) marks that no end has been set. A real end cannot match it, because
    // clamping keeps x at 120 or more.
    m_clipEnd = QPoint(0, 0);
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        const bool blocked = box->blockSignals(true);
        box->setChecked(false);
        box->hide();
        box->blockSignals(blocked);
    }
    update();
}

int Widget_Playback_TimeCtrl::GetCutCheckCount() const
{
    // With rows 0 to 2 covered (binary 0111) and records in rows 0 and 2 (0101), the result is
    // 0101, that is 5. The record bits date from the last paint in clip mode.
    return m_clipCoverMask & m_clipRecordMask & 0x0F;
}

QTime Widget_Playback_TimeCtrl::getCutStartTime() const
{
    return QTime::fromString(m_strCutStart, QStringLiteral("hh:mm:ss"));
}

QTime Widget_Playback_TimeCtrl::getCutEndTime() const
{
    return QTime::fromString(m_strCutEnd, QStringLiteral("hh:mm:ss"));
}

void Widget_Playback_TimeCtrl::getVideoClipFillRectCount(int y)
{
    // Coverage grows from the top row down, wherever the drag began. At y 30, 30 / 25 = 1 gives
    // mask 1; at y 100, n is 4 and the mask is 15. The limit of 8 keeps the mask within its eight
    // bits.
    const int n = std::clamp(y / m_iRowHeight, 0, 8);
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        const bool blocked = box->blockSignals(true);
        box->setChecked(false);
        box->blockSignals(blocked);
    }
    m_clipCoverMask = uint8_t((1u << n) - 1u);
}

void Widget_Playback_TimeCtrl::setVideoClipValidPoint(QPoint &p) const
{
    const QRect area = corners(120, 30, width() - 83, 125);
    if (area.contains(p, true))
        return;
    // std::clamp needs its lower bound not to exceed the upper. At a width of 150 the right limit
    // would be 67, so the max lifts it to 120.
    p.setX(std::clamp(p.x(), 120, std::max(120, width() - 83)));
    p.setY(std::clamp(p.y(), 30, 125));
}

// Called by paintEvent for each row. In clip mode it records in m_clipRecordMask whether the row's
// window holds segments, and outside clip mode it hides the row's box. The bit follows the row, so
// in the one-row view bit 0 stands for the current window.
void Widget_Playback_TimeCtrl::displayCheckBox(int row, QPoint, QPoint)
{
    const int wnd = m_bSingleWnd || m_iShowNum != 4 ? m_iCurSelWnd : row;
    if (wnd < 0 || wnd >= m_iWndCount || row < 0 || row >= m_checkBoxes.size())
        return;
    if (m_bClipMode) {
        if (holdsSegments(wnd))
            m_clipRecordMask = uint8_t(m_clipRecordMask | (1u << row));
        else
            m_clipRecordMask = uint8_t(m_clipRecordMask & ~(1u << row));
    } else {
        m_checkBoxes[row]->hide();
    }
}

void Widget_Playback_TimeCtrl::checkFillRectCount(bool checked)
{
    // Finds the box through sender(), so a direct call finds none and changes nothing. The limit
    // of 8 matches the width of the mask.
    const int k = m_checkBoxes.indexOf(qobject_cast<QCheckBox *>(sender()));
    if (k < 0 || k >= 8)
        return;
    if (checked)
        m_clipCoverMask = uint8_t(m_clipCoverMask | (1u << k));
    else
        m_clipCoverMask = uint8_t(m_clipCoverMask & ~(1u << k));
    update();
}

void Widget_Playback_TimeCtrl::setVideoClipFillRect(QPainter &painter)
{
    if (m_clipRecordMask == 0 || m_clipEnd == QPoint(0, 0))
        return;
    painter.drawPixmap(m_clipStart.x() - 4, 25, m_pointerPicture);
    painter.drawPixmap(m_clipEnd.x() - 4, 25, m_pointerPicture);
    // mousePressEvent tests this rectangle to decide whether the end marker was grabbed, so the
    // marker can be caught where it was last painted.
    m_clipEndRect = corners(m_clipEnd.x() - 4, 25, m_clipEnd.x() + 4, 29);

    QColor pen(230, 184, 175);
    pen.setAlpha(80);
    QColor brush(0, 120, 217);
    brush.setAlpha(100);
    painter.setPen(pen);
    painter.setBrush(brush);
    // Negative when the clip was dragged leftwards; left and right below are put in order for
    // drawing.
    m_iClipWidth = m_clipEnd.x() - m_clipStart.x();
    const int left = std::min(m_clipStart.x(), m_clipEnd.x());
    const int right = std::max(m_clipStart.x(), m_clipEnd.x());
    for (int k = 0; k < 4; ++k) {
        // A row is filled when it is both covered by the drag and holds records. For row 1 the
        // band runs from y 55 to 79.
        if (m_clipCoverMask & m_clipRecordMask & (1u << k))
            painter.drawRect(corners(left, 30 + 25 * k, right - 1, 29 + 25 * (k + 1)));
    }
    if (m_bMoveClipEnd) {
        painter.setBrush(QColor(230, 184, 175));
        painter.drawRect(corners(right - 1, 30, right + 1, 129));
    }
}

// ---- record-type menu ---------------------------------------------------------------------------------

Widget_Playback_TimeCtrl_Popup_Menu *Widget_Playback_TimeCtrl::getPopupMenu() const
{
    return m_pPopupMenu;
}

int Widget_Playback_TimeCtrl::rectType(int wnd) const
{
    return wnd >= 0 && wnd < m_iWndCount ? m_pRectType[size_t(wnd)] : -1;
}

// Receives the menu's choice. The bars are drawn from the whole list whatever the type; the choice
// is kept for rectType() and for the next opening of the menu.
void Widget_Playback_TimeCtrl::setRectType(int index, int type)
{
    if (index < 0 || index >= m_iWndCount)
        return;
    m_pRectType[size_t(index)] = type;
    update();
}

void Widget_Playback_TimeCtrl::popupMenuResponse(KxToolButton *button)
{
    const QPoint cursor = QCursor::pos();
    QRect place = m_pPopupMenu->geometry();
    // Puts the menu's lower left corner one pixel above the cursor, so it opens upwards.
    place.moveBottomLeft(QPoint(cursor.x(), cursor.y() - 1));
    m_pPopupMenu->move(place.topLeft());
    const int k = m_menuButtons.indexOf(button);
    if (k < 0)
        return;
    // There are as many buttons as stored types, so k is valid for both. The menu gets its window
    // and current type before it is shown.
    m_pPopupMenu->setIndex(k, m_pRectType[size_t(k)]);
    m_pPopupMenu->show();
}

// ---- painting -----------------------------------------------------------------------------------------

int Widget_Playback_TimeCtrl::shownRows() const
{
    // Fisheye mode forces a single row even when four were asked for.
    return m_iShowNum == 4 && !m_bFishMode ? 4 : 1;
}

int Widget_Playback_TimeCtrl::windowOfRow(int row) const
{
    return m_iShowNum == 4 ? row : m_iCurSelWnd;
}

// Paints from back to front: backgrounds, ruler text, row bars, hover time, segments, pointers,
// then the clip. The clip colours are translucent and need the segments already beneath them.
void Widget_Playback_TimeCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(corners(0, 0, w - 1, 30), m_headColor);
    painter.fillRect(corners(0, 30, w - 1, h - 1), m_bodyColor);

    QFont scaleFont;
    scaleFont.setPixelSize(10);
    painter.setFont(scaleFont);
    painter.setPen(QPen(m_scaleColor, 2));
    for (const KXTimelineScale::Tick &tick : m_scale.ticks()) {
        const int x = 120 + tick.x;
        painter.drawText(corners(x - 15, 12, x + 15, 21), Qt::AlignCenter, tick.text);
    }

    const KXAppSettings *settings = KXAppSettings::instance();
    QColor barColor(199, 214, 222);
    if (settings && settings->flag(KXAppSettings::customerGreenStyle))
        barColor = QColor(211, 229, 218);
    else if (settings && settings->flag(KXAppSettings::customerDarkStyle))
        barColor = QColor(65, 67, 69);
    const int rows = shownRows();
    const QString windowText = LoadStringFromID(313);
    for (int r = 0; r < rows; ++r) {
        const int y = 30 + 25 * r;
        // Labels count from 1: row 2 of the four-row view shows 03, and in the one-row view window
        // 4 shows 05.
        const int n = m_iShowNum == 4 ? r + 1 : m_iCurSelWnd + r + 1;
        painter.setFont(*m_pFont);
        painter.setPen(m_textColor);
        painter.drawText(corners(0, y, 119, y + 19), Qt::AlignCenter,
                         QStringLiteral("%1 %2").arg(windowText).arg(n, 2, 10, QLatin1Char('0')));
        painter.fillRect(corners(120, y, w - 1, y + kRowBarHeight - 1), barColor);
        // Draws nothing; it brings the record mask up to date before setVideoClipFillRect reads it
        // at the end of this paint.
        displayCheckBox(r, QPoint(), QPoint());
    }

    painter.setPen(QPen(kHoverColor, 1));
    painter.setFont(*m_pFont);
    painter.drawText(corners(m_mousePos.x() - 30, 0, m_mousePos.x() + 29, 9), Qt::AlignCenter, m_strTip);

    for (int r = 0; r < rows; ++r)
        paintSegments(painter, r);
    paintPointers(painter);
    if (m_bClipMode && m_bClipSelected)
        setVideoClipFillRect(painter);
}

void Widget_Playback_TimeCtrl::paintSegments(QPainter &painter, int row)
{
    const int wnd = windowOfRow(row);
    if (wnd < 0 || wnd >= m_iWndCount)
        return;
    const int y = 30 + 25 * row;
    // Bars come in ruler coordinates and are shifted by 120. They are painted in the order given,
    // so a later bar covers an earlier one where they overlap.
    for (const KXTimelineScale::Bar &bar : m_scale.bars(*m_pWndInfo[size_t(wnd)].segments))
        painter.fillRect(corners(bar.left + 120, y, bar.right + 120, y + kRowBarHeight - 1), bar.colour);
}

void Widget_Playback_TimeCtrl::paintPointers(QPainter &painter)
{
    const int lastColumn = rulerRight();
    // The common pointer replaces the pointers of the single windows, hence the return at the end
    // of this branch.
    if (m_bSyncPointer) {
        const int x = timeToPos(m_syncTime);
        if (m_syncTime.isValid() && x >= 0 && x + 120 < lastColumn)
            DrawPointerImage(&painter, x + 120, 32, height() - 3, kPointerColor);
        if (m_bShowDrag)
            DrawPointer(&painter, m_iDragX + 120, 30, height() - 1, Qt::red, false);
        return;
    }
    const int rows = shownRows();
    for (int row = 0; row < rows; ++row) {
        const int wnd = m_iShowNum == 4 ? row : m_iCurSelWnd;
        if (wnd < 0 || wnd >= m_iWndCount || !m_pWndInfo[size_t(wnd)].showPointer)
            continue;
        const int x = timeToPos(m_pWndInfo[size_t(wnd)].pointerTime);
        // A pointer outside the visible part of the day is skipped. In row 0 the line runs from y
        // 32 to 32 + 21 - 5 = 48, inside the bar's 30 to 49.
        if (x >= 0 && x + 120 < lastColumn)
            DrawPointerImage(&painter, x + 120, 30 + 25 * row + 2, 21, kPointerColor);
    }
    if (m_bShowDrag)
        DrawPointer(&painter, m_iDragX + 120, 30 + 25 * m_iPressWnd + 2, 21, Qt::red, true);
}

void Widget_Playback_TimeCtrl::DrawPointer(QPainter *painter, int x, int y, int len, QColor c, bool arrow)
{
    painter->setPen(QPen(c, 1));
    painter->drawLine(x, y, x, y + len - 5);
    if (arrow) {
        painter->drawLine(x - 3, y + 3, x, y);
        painter->drawLine(x + 3, y + 3, x, y);
    }
}

void Widget_Playback_TimeCtrl::DrawPointerImage(QPainter *painter, int x, int y, int len, QColor c)
{
    painter->setPen(QPen(c, 1));
    painter->drawLine(x, y, x, y + len - 5);
    // The picture is 9 wide and centred on x, and its 5 rows end just above the line.
    painter->drawPixmap(QRect(x - 4, y - 5, 9, 5), m_pointerPicture);
}

// ---- mouse --------------------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::setCursorShape(Qt::CursorShape shape)
{
    // Move events ask for a shape continually, so an unchanged one is dropped. The initial -1
    // matches no shape, so the first request gets through.
    if (m_iCursorShape == int(shape))
        return;
    m_iCursorShape = int(shape);
    setCursor(shape);
}

void Widget_Playback_TimeCtrl::refreshHoverText(QPoint p)
{
    QTime t(0, 0, 0);
    m_strTip = GetCurTimeByPos(p.x(), t) ? timeText(t) : QString();
}

void Widget_Playback_TimeCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    const int last = rulerRight();
    // The strict test leaves out the border pixels, here and in the other header and row tests of
    // the mouse handlers.
    if (corners(120, 0, last, 29).contains(p, true))
        m_bPressHead = true;
    if (m_bClipMode) {
        m_bPressClip = true;
        // With a clip already present, a press on its end marker resumes moving that end. A press
        // elsewhere drops the clip, and the release then emits ResetVideoClipRequest.
        if (m_bClipSelected) {
            m_bClipSelected = false;
            m_clipEnd = QPoint(0, 0);
            if (m_clipEndRect.contains(p))
                m_bClipSelected = m_bMoveClipEnd = true;
            else
                m_strCutStart = m_strTip;
        } else {
            m_bClipSelected = true;
            m_bMoveClipEnd = false;
            m_clipStart = p;
            setVideoClipValidPoint(m_clipStart);
            // The start time is the hover text, so it comes from the last mouse move and not from
            // this press.
            m_strCutStart = m_strTip;
        }
    }
    if (corners(120, 30, last, 30 + 25 * m_iWndCount - 1).contains(p, true)) {
        m_bPressRows = true;
        // The common pointer can be dragged over any row; otherwise the pressed row is remembered,
        // and release seeks only within it.
        if (!m_bSyncPointer) {
            m_iPressWnd = GetCurSelWnd(p);
            if (m_iPressWnd < 0)
                return;
        }
        m_bShowDrag = true;
        m_iDragX = p.x() - 120;
        update();
    }
}

void Widget_Playback_TimeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    m_mousePos = p;
    const int last = rulerRight();
    if (corners(120, 0, last, 29).contains(p, true)) {
        setCursorShape(Qt::OpenHandCursor);
        // At zoom level 0 dragging the header does not scroll, and the hover time is refreshed
        // instead.
        if (m_bPressHead && m_scale.zoomLevel != 0) {
            const int dx = p.x() - m_lastMousePos.x();
            m_scale.dragBy(dx);
            // While the ruler scrolls along with the mouse the hover text is left alone. Once the
            // view stands at the end it is dragged towards, the mouse moves over a still ruler and
            // the text has to be refreshed.
            if (dx > 0 ? m_scale.firstTick == 0 : m_scale.endTick >= m_scale.ticksPerDay)
                refreshHoverText(p);
        } else {
            refreshHoverText(p);
        }
    } else if (corners(120, 30, last, 30 + 25 * m_iWndCount - 1).contains(p, true)) {
        setCursorShape(Qt::PointingHandCursor);
        if (m_bPressRows) {
            m_iDragX = p.x() - 120;
            // Leaving the pressed row hides the drag pointer, and coming back shows it again.
            if (!m_bSyncPointer)
                m_bShowDrag = GetCurSelWnd(p) == m_iPressWnd;
        }
        refreshHoverText(p);
    } else {
        setCursorShape(Qt::ArrowCursor);
        // Leaving the ruler area cancels the press for good: coming back does not resume the drag,
        // and release will not seek.
        m_bPressRows = false;
        m_bShowDrag = false;
        refreshHoverText(p);
    }
    if (m_bPressClip) {
        m_clipEnd = p;
        setVideoClipValidPoint(m_clipEnd);
        // Moving just the end marker changes the time span and keeps the rows already covered.
        if (!m_bMoveClipEnd)
            getVideoClipFillRectCount(m_clipEnd.y());
    }
    // Must follow the header branch, which measures its drag step against the previous position.
    m_lastMousePos = m_mousePos;
    update();
}

void Widget_Playback_TimeCtrl::mouseReleaseEvent(QMouseEvent *)
{
    // Takes the position of the last move event, not the one carried by the release.
    const QPoint p = m_mousePos;
    if (m_bPressRows && corners(120, 30, rulerRight(), 30 + 25 * m_iWndCount - 1).contains(p, true)) {
        QTime t(0, 0, 0);
        GetCurTimeByPos(p.x(), t);
        if (m_bSyncPointer) {
            m_curTime = t;
            QTime latest(0, 0, 0);
            for (const _WndInfo &info : m_pWndInfo) {
                if (!info.segments->isEmpty())
                    latest = std::max(latest, timeOfDay(info.segments->last().detail.end));
            }
            // The seek is sent with index -1 and needs at least one window reaching past t. With
            // recordings ending at 10:00 and 14:30, 12:00 is sent and 15:00 is not. Clip mode
            // suppresses seeks.
            if (t < latest && !m_bClipMode)
                emit SendChangePos(t, -1);
        } else if (GetCurSelWnd(p) == m_iPressWnd) {
            m_curTime = t;
            int wnd = -1;
            if (m_iShowNum == 4)
                wnd = m_iPressWnd;
            else if (m_iPressWnd == 0)
                wnd = m_iCurSelWnd;
            if (holdsSegments(wnd)) {
                const QList<_recfile_info_t> &segments = *m_pWndInfo[size_t(wnd)].segments;
                const QTime begin = timeOfDay(segments.first().detail.begin);
                const QTime end = timeOfDay(segments.last().detail.end);
                // Both bounds are exclusive: for 08:00:00 to 09:30:00, the time 08:00:00 is not
                // sent and 08:00:01 is. Gaps between segments are not examined, so a time inside
                // one is sent too.
                if (begin < t && t < end && !m_bClipMode)
                    emit SendChangePos(t, wnd);
            }
        }
    }
    setCursorShape(Qt::ArrowCursor);
    m_bPressHead = m_bPressRows = m_bShowDrag = false;
    update();
    if (m_bClipMode) {
        QTime t(0, 0, 0);
        // When the clip end lies outside the ruler, the previous end time stays.
        if (GetCurTimeByPos(m_clipEnd.x(), t))
            m_strCutEnd = timeText(t);
    }
    // This does not depend on clip mode, so an ordinary seek click also emits it when no clip is
    // selected.
    if (!m_bClipSelected)
        emit ResetVideoClipRequest();
    m_bMoveClipEnd = false;
    m_bPressClip = false;
}

void Widget_Playback_TimeCtrl::leaveEvent(QEvent *)
{
    m_strTip.clear();
    update();
}

void Widget_Playback_TimeCtrl::resizeEvent(QResizeEvent *)
{
    const int w = width();
    m_iLeftWidth = 120;
    // Below 212 pixels the ruler keeps one pixel per division rather than none: every conversion divides by
    // it.
    m_scale.tickWidth = KXTimelineScale::tickWidthFor(w);
    // For a width of 800 and twelve divisions of 50 pixels, this gives 799 - 600 - 119 = 80.
    m_iRightMargin = (w - 1) - kScales * m_scale.tickWidth - 119;
    m_pBtnLeft->setGeometry(86, 5, 20, 20);
    m_pBtnRight->setGeometry(w - 69, 5, 20, 20);
    m_pBtnZoomPlus->setGeometry(w - 45, 5, 20, 20);
    m_pBtnZoomMinus->setGeometry(w - 21, 5, 20, 20);
    for (int i = 0; i < m_menuButtons.size(); ++i)
        m_menuButtons[i]->setGeometry(120, 30 + 25 * i, 0, 25);
    // The clip is kept in pixels, which no longer match the same times once the division width
    // changes.
    emit ResetVideoClipRequest();
}
