#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTime>
#include <QVector>
#include <QWidget>

#include "playback/KXTimelineScale.h"
#include "playback/_recfile_info_t.h"
#include "shell/DateTime.h"

class QPainter;
class SSToolButton;

/** The time bar under the local playback windows: a scale of 12 ticks over a window of the day (24 hours
 *  down to 1 hour in six zoom levels), one row per play window with its record files as coloured bars, and
 *  a play pointer per window. A click or drag in a row chooses a time for that window (SendChangePos).
 *  Holds copies of the segments; no device or file work.
 *  Thread: GUI thread only. */
class Widget_LocalPlayback_TimeCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_LocalPlayback_TimeCtrl(QWidget *parent = nullptr);
    ~Widget_LocalPlayback_TimeCtrl() override;

    /** Appends a copy of rec to window wnd's segments; repaints. Nothing for an index out of range. */
    void AddWndRecTime(int wnd, _recfile_info_t rec);
    /** Deletes window wnd's segments; repaints. */
    void ClearWndRecFile(int wnd);
    int GetWndRecFileNum(int wnd) const;
    /** The window's own pointer, or the one pointer over all rows (shared), at h:m:s; repaints. */
    void SetPointerPos(int wnd, int h, int m, int s, bool shared);
    void ShowPointer(int wnd, bool show, bool shared);
    /** 4 rows (windows 0 to 3) or 1 row (the selected window); fixed height 130 or 55. */
    void setSearchChlNum(int rows);
    /** The window the single row shows; no repaint. */
    void setCurSelWnd(int wnd);
    /** Whether t lies at or after the window's first segment's begin, or (before it) at or before its last
     *  segment's begin; false for a window without segments. */
    bool IsValidTime(int wnd, QTime t) const;
    /** -1, 0 or 1 by year, month, day, hour, minute, second. */
    static int compareTime(const DateTime &a, const DateTime &b);

    /** The time at the scale's left end (x = 120), in seconds of the day. */
    int GetStartSecondTime() const;
    /** x of a time, relative to the scale's left end. */
    int ChangeTimeToPos(int h, int m, int s) const;
    /** For 120 <= x <= 12 W + 119 adds the time under x to t (callers pass 00:00:00) and returns true. */
    bool GetCurTimeByPos(int x, QTime &t) const;
    /** The row under p, or -1. */
    int GetCurSelWnd(QPoint p) const;

    // What the scale shows now (tests and the page read them).
    int zoomLevel() const { return m_scale.zoomLevel; }
    int minutesPerTick() const { return m_scale.minutesPerTick; }
    int firstTick() const { return m_scale.firstTick; }
    int endTick() const { return m_scale.endTick; }
    QTime viewStart() const { return m_scale.viewStart; }
    int tickWidth() const { return m_scale.tickWidth; }
    int rowsShown() const { return m_rowsShown; }
    /** "hh:mm:ss" of the time under the mouse, empty off the scale. */
    QString hoverText() const { return m_hoverText; }
    /** The window's pointer time and whether it is shown. */
    QTime pointerTime(int wnd) const;
    bool pointerShown(int wnd) const;

signals:
    /** The operator chose time tm for window wndIndex (-1: all windows, with the shared pointer). */
    void SendChangePos(QTime tm, int wndIndex);

public slots:
    void btnNext();
    void btnForward();
    void btnZoomOut();
    void btnZoomIn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct WindowRow
    {
        QList<_recfile_info_t> segments;
        bool pointerShown = false;
        QTime pointerTime = QTime(0, 0, 0);
    };

    void ZoomChange();
    void AutoGoToMovPos();
    void DrawPointer(QPainter *painter, int x, int y, int h, QColor c);
    bool validWindow(int wnd) const { return wnd >= 0 && wnd < m_windows.size(); }
    int scaleRight() const { return 12 * m_scale.tickWidth + 119; }
    bool inScaleStrip(QPoint p) const;
    bool inRowsArea(QPoint p) const;
    int windowOfRow(int row) const { return m_rowsShown == 4 ? row : m_selectedWnd; }
    void setCursorShape(Qt::CursorShape shape);
    void refreshHoverText(QPoint p);
    void paintSegments(QPainter &painter, int row);
    void paintPointers(QPainter &painter);

    QVector<WindowRow> m_windows;
    KXTimelineScale m_scale;
    int m_rightMargin = 80;
    int m_rowsShown = 4;
    int m_selectedWnd = 0;
    bool m_sharedPointerShown = false;
    QTime m_sharedPointerTime = QTime(0, 0, 0);
    QPoint m_mousePos;
    QPoint m_prevMousePos;
    bool m_pressedOnScale = false;
    bool m_pressedInRows = false;
    bool m_pointerDrag = false;
    int m_pressedRow = -1;
    int m_dragX = 0;
    QTime m_movedToTime;
    QString m_hoverText;
    int m_cursorShape = 2;
    QFont m_labelFont;
    QPixmap m_pointerPicture;
    SSToolButton *m_pBtnNext = nullptr;
    SSToolButton *m_pBtnForward = nullptr;
    SSToolButton *m_pBtnZoomOut = nullptr;
    SSToolButton *m_pBtnZoomIn = nullptr;
};
