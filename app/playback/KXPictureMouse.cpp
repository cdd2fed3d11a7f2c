/*
 * Turns surface mouse events into either a zoom region or a dewarper request. On the zoom path a
 * press starts a drag, accepted moves shape m_selection, and the release turns it into m_region,
 * which later drags narrow further. The fisheye path builds one JSON text per event and leaves the
 * drag flag, selection and region alone. Both paths share the press point and the last point.
 */
#include "KXPictureMouse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

KXPictureMouse::ZoomResult KXPictureMouse::zoomEvent(const QEvent *event, QSize surface)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        press(static_cast<const QMouseEvent *>(event)->localPos().toPoint());
        return ZoomResult::None;
    case QEvent::MouseMove:
        return move(static_cast<const QMouseEvent *>(event)->localPos().toPoint())
                   ? ZoomResult::SelectionChanged
                   : ZoomResult::None;
    case QEvent::MouseButtonRelease:
        return release(surface);
    default:
        return ZoomResult::None;
    }
}

void KXPictureMouse::reset()
{
    m_dragging = false;
    m_selection = QRect();
    m_region = QRect();
    m_pressPoint = QPoint();
    m_lastPoint = QPoint();
}

void KXPictureMouse::press(QPoint pos)
{
    m_pressPoint = pos;
    m_lastPoint = pos;
    m_dragging = true;
}

bool KXPictureMouse::move(QPoint pos)
{
    if (!m_dragging)
        return false;
    const int dx = std::abs(pos.x() - m_pressPoint.x());
    const int dy = std::abs(pos.y() - m_pressPoint.y());
    // Both axes must pass: a drag of 50 by 3 pixels selects nothing. Coming back near the press
    // later in a drag keeps the last accepted rectangle.
    if (dx < kDragStartPixels || dy < kDragStartPixels)
        return false;
    // Both conditions must hold to drop a move, so 3 pixels on either axis is enough to be taken.
    if (std::abs(pos.x() - m_lastPoint.x()) <= kJitterX && std::abs(pos.y() - m_lastPoint.y()) < kJitterY)
        return false;
    m_lastPoint = pos;
    // Works for every drag direction: from (100, 80) to (40, 120) gives left 40, top 80, width 60,
    // height 40.
    m_selection = QRect(std::min(m_pressPoint.x(), pos.x()), std::min(m_pressPoint.y(), pos.y()), dx, dy);
    return true;
}

KXPictureMouse::ZoomResult KXPictureMouse::release(QSize surface)
{
    // A release without its press (zoom turned on while a button was down) selects nothing.
    if (!m_dragging)
        return ZoomResult::None;
    m_dragging = false;
    // No move was accepted, so this was a click: it drops the zoom and returns to the whole
    // picture. An accepted move is at least 4 pixels from the press on both axes and cannot end up
    // here.
    if (m_lastPoint == m_pressPoint) {
        m_selection = QRect();
        m_region = QRect();
        return ZoomResult::RegionChanged;
    }
    const int w = surface.width();
    const int h = surface.height();
    if (m_selection.isNull()) {
        m_region = QRect();
    } else if (m_region.isNull()) {
        // The first zoom is drawn on the whole picture, so its surface pixels need no mapping.
        m_region = m_selection;
    } else if (w > 0 && h > 0) {
        // The selection was drawn on the zoomed view: map it into the whole picture.
        const float sx = float(m_region.width()) / float(w);
        const float sy = float(m_region.height()) / float(h);
        // On an 800 by 600 surface with region (200, 150) sized 400 by 300, both scales are 0.5; a
        // selection at (100, 100) sized 200 by 120 becomes (250, 200) sized 100 by 60.
        const QRect narrowed(m_region.left() + int(float(m_selection.left()) * sx),
                             m_region.top() + int(float(m_selection.top()) * sy),
                             int(float(m_selection.width()) * sx), int(float(m_selection.height()) * sy));
        // A smaller result is dropped and the current region stays, though the caller is still
        // told to show it.
        if (narrowed.width() >= kSmallestRegion && narrowed.height() >= kSmallestRegion)
            m_region = narrowed;
    }
    m_selection = QRect();
    return ZoomResult::RegionChanged;
}

kx_rect KXPictureMouse::fractions(const QRect &rect, QSize surface)
{
    // At least 1, so that an empty surface does not divide by zero.
    const float w = float(std::max(1, surface.width()));
    const float h = float(std::max(1, surface.height()));
    // QRect's right is left + width - 1, hence -1 for a null rectangle. A rectangle 400 wide from
    // 0 on an 800 wide surface ends at 399 / 800, just under one half.
    return kx_rect{float(rect.left()) / w, float(rect.top()) / h,
                   rect.right() == -1 ? 1.0f : float(rect.right()) / w,
                   rect.bottom() == -1 ? 1.0f : float(rect.bottom()) / h};
}

kx_rect KXPictureMouse::drawnFractions(const QRect &selection, QSize surface)
{
    const float w = float(std::max(1, surface.width()));
    const float h = float(std::max(1, surface.height()));
    // No special case for -1 here: a null selection ends at -1 / w, left of its own start at 0.
    return kx_rect{float(selection.left()) / w, float(selection.top()) / h, float(selection.right()) / w,
                   float(selection.bottom()) / h};
}

QString KXPictureMouse::fisheyeRequest(const QEvent *event, QSize surface, QString *flag)
{
    QJsonObject request;
    // Releases, double clicks and wheel turns do not read their own position; they report the last
    // press or move.
    QPoint point = m_lastPoint;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        point = static_cast<const QMouseEvent *>(event)->localPos().toPoint();
        m_pressPoint = point;
        m_lastPoint = point;
        request.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse lbutton down"));
        break;
    case QEvent::MouseButtonRelease:
        // The dewarper knows a release only by this flag; it must see every drag end.
        request.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse lbutton up"));
        break;
    case QEvent::MouseButtonDblClick: {
        // Another button still yields a request, with an empty flag.
        const Qt::MouseButton button = static_cast<const QMouseEvent *>(event)->button();
        request.insert(QStringLiteral("mouse flag"),
                       button == Qt::LeftButton    ? QStringLiteral("mouse lbutton dbclick")
                       : button == Qt::RightButton ? QStringLiteral("mouse rbutton dbclick")
                                                   : QString());
        break;
    }
    case QEvent::MouseMove:
        point = static_cast<const QMouseEvent *>(event)->localPos().toPoint();
        m_lastPoint = point;
        request.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse move"));
        break;
    case QEvent::Wheel:
        request.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse wheel"));
        request.insert(QStringLiteral("mouse delta"),
                       static_cast<const QWheelEvent *>(event)->angleDelta().y());
        break;
    default:
        return QString();
    }
    // Events that are not taken have returned above, so *flag keeps its old value for them.
    if (flag)
        *flag = request.value(QStringLiteral("mouse flag")).toString();
    const int w = surface.width();
    const int h = surface.height();
    // Positions are not clamped: x 200 on an 800 wide surface gives 0.25, and a drag beyond the
    // surface gives values below 0 or above 1.
    request.insert(QStringLiteral("mouse x"), double(w > 0 ? float(point.x()) / float(w) : 0.0f));
    request.insert(QStringLiteral("mouse y"), double(h > 0 ? float(point.y()) / float(h) : 0.0f));
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented));
}
