#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "kxplay.h"

class QEvent;

/** What the mouse does on a play window's picture, shared by the remote and the local play windows:
 *  digital zoom by a dragged rectangle (nested zooms narrow the shown part of the whole picture) and the
 *  requests for a fisheye stream's dewarper. Positions are render-surface pixels; the owner passes the
 *  surface's current size and sends what the results ask for.
 *  Thread: GUI thread. */
class KXPictureMouse
{
public:
    /** A drag counts once it is this far from its press on both axes. */
    static constexpr int kDragStartPixels = 4;
    /** Moves up to this close to the last point are jitter: x at most, y below. */
    static constexpr int kJitterX = 2;
    static constexpr int kJitterY = 3;
    /** The smallest region a nested zoom may narrow to, in surface pixels of the whole picture. */
    static constexpr int kSmallestRegion = 10;

    enum class ZoomResult
    {
        None,             ///< nothing changed
        SelectionChanged, ///< the dragged rectangle changed: redraw it
        RegionChanged,    ///< a drag ended: show region() (the whole picture when null)
    };

    /** One surface event in zoom mode: presses, moves and releases; others change nothing. */
    ZoomResult zoomEvent(const QEvent *event, QSize surface);
    /** Forgets the selection, the region and the points (zoom off). */
    void reset();

    /** The dewarper's request for one surface event (Qt's indented JSON); empty for an event it does not
     *  take. Presses and moves update the points. The request's "mouse flag" goes to *flag when given. */
    QString fisheyeRequest(const QEvent *event, QSize surface, QString *flag = nullptr);

    QRect selection() const { return m_selection; }
    QRect region() const { return m_region; }
    bool isDragging() const { return m_dragging; }
    QPoint pressPoint() const { return m_pressPoint; }
    QPoint lastPoint() const { return m_lastPoint; }

    /** A rectangle of surface pixels as fractions of the surface; a right or bottom of -1 (a null
     *  rectangle) reaches the picture's edge, so a null rectangle is the whole picture. */
    static kx_rect fractions(const QRect &rect, QSize surface);
    /** The selection to draw over the picture as fractions of the surface, edges as they are: a null
     *  selection draws nothing visible. */
    static kx_rect drawnFractions(const QRect &selection, QSize surface);

private:
    void press(QPoint pos);
    bool move(QPoint pos);
    ZoomResult release(QSize surface);

    bool m_dragging = false;
    QRect m_selection;
    QRect m_region;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
};
