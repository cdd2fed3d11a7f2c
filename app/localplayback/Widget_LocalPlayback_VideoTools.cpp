// The local play window's tools on its picture: digital zoom.
#include "Widget_LocalPlayback_Video.h"

#include <QCursor>
#include <QPixmap>

#include "devices/devBase.h"
#include "playback/Widget_Video.h"
#include "widgets/ResFun.h"

void Widget_LocalPlayback_Video::zoom()
{
    if (!m_bZoom) {
        m_bZoom = true;
        const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
        m_pVideo->setCursor(QCursor(icon, icon.width() / 2, icon.height() / 2));
        return;
    }
    m_bZoom = false;
    m_bDragging = false;
    m_selection = QRect();
    m_zoomRegion = QRect();
    m_pressPoint = QPoint();
    m_lastPoint = QPoint();
    if (m_session) {
        const kx_rect whole{0.0f, 0.0f, 1.0f, 1.0f};
        devBase::setLoaclPlayZoomRect(m_vendor, m_session, &whole);
    }
    m_pVideo->unsetCursor();
}
