/*
 * Shows the whole map picture in a small panel and lets a rectangle on it choose the part to view.
 * m_view holds that rectangle in panel pixels and is the state everything shares: setInputParam
 * resizes and shifts it, dragging moves it, and both then repaint the panel and emit
 * updateEditEmapRequest so that a listener can read viewRect. saveEmapobjectPos uses its corner to
 * turn a position in the view into one on the map. The panel is a plain QWidget, so its painting
 * and mouse handling are done in this class's event filter.
 */
#include "widget_emap_thumbnails_preview.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QToolButton>

#include <cmath>

#include "KXEmap.h"
#include "KXEmapObject.h"
#include "KXEmapObjectTable.h"
#include "Widget_emap_Object.h"
#include "widgets/ResFun.h"

widget_emap_thumbnails_preview::widget_emap_thumbnails_preview(QWidget *parent) : QWidget(parent)
{
    buildForm();
}

// Loads the picture but leaves m_view empty; init, setViewRect or setInputParam gives it a size.
widget_emap_thumbnails_preview::widget_emap_thumbnails_preview(KXEmap *map, QWidget *parent) : QWidget(parent)
{
    buildForm();
    m_map = map;
    if (map)
        m_picture.load(map->Path);
}

widget_emap_thumbnails_preview::~widget_emap_thumbnails_preview() = default;

void widget_emap_thumbnails_preview::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("widget_emap_thumbnails_preview"));
    setWindowTitle(QStringLiteral("Form"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(230, 180);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button and the panel need 15 + 210 = 225 of the 230 pixels. The spacer takes the rest,
    // and all the freed width when the panel is hidden, which keeps the button at the right edge.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("emapHideShowBtn"));
    m_button->setFixedSize(15, 45);
    m_button->setIconSize(QSize(15, 44));
    m_button->setCheckable(true);
    m_button->setChecked(true);
    layout->addWidget(m_button);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("m_Fullwidget"));
    m_panel->setFixedSize(kPanelWidth, kPanelHeight);
    layout->addWidget(m_panel);
    m_panel->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &widget_emap_thumbnails_preview::showPanel);
    m_button->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("emap/collapse"), true)));
    setStyle();
}

void widget_emap_thumbnails_preview::setStyle()
{
    m_panel->setObjectName(QStringLiteral("EMapFullwidget"));
}

void widget_emap_thumbnails_preview::init(KXEmap *map)
{
    m_selected = nullptr;
    m_map = map;
    m_view = QRectF(0, 0, width(), height());
    // Dropped first so that a null map or a failed load does not leave the previous map's picture
    // on show.
    m_picture = QPixmap();
    if (map)
        m_picture.load(map->Path);
}

// Unlike init, this keeps the loaded picture, the rectangle and the selection.
void widget_emap_thumbnails_preview::setPicLable(KXEmap *map)
{
    m_map = map;
    update();
}

void widget_emap_thumbnails_preview::setInputParam(double w, double h, double dx, double dy)
{
    const double pw = m_panel->width();
    const double ph = m_panel->height();
    // Zero width and height reset the rectangle to the whole panel; dx and dy are ignored then.
    if (std::fabs(w) < 1e-11 && std::fabs(h) < 1e-11) {
        m_view = QRectF(0, 0, pw, ph);
        m_panel->update();
        emit updateEditEmapRequest();
        return;
    }
    // Sizes that are not both positive leave the rectangle as it is, yet the signal below is still
    // sent.
    if (w > 1e-11 && h > 1e-11) {
        if (w != m_view.width()) {
            // Growing past the right edge moves the rectangle left. With x = 100 and w = 150 on a
            // 210 wide panel, 250 exceeds 209, so x becomes 59.
            if (m_view.x() + w > pw - 1) {
                if (pw - 1 - w < 1e-11) {
                    // setX keeps the right edge and so changes the width; the width must be set
                    // after it.
                    m_view.setX(0);
                    m_view.setWidth(pw);
                } else {
                    m_view.moveLeft(pw - 1 - w);
                    m_view.setWidth(w);
                }
            } else {
                m_view.setWidth(w);
            }
        }
        if (h != m_view.height()) {
            if (m_view.y() + h > ph - 1) {
                if (ph - 1 - h < 1e-9) {
                    m_view.setY(0);
                    m_view.setHeight(ph);
                } else {
                    m_view.moveTop(ph - 1 - h);
                    m_view.setHeight(h);
                }
            } else {
                m_view.setHeight(h);
            }
        }
        // The shift comes after the resize because its limits depend on the new width. With x =
        // 100, width 60 and dx = 80 the right edge would be 240, so x stops at 149.
        if (dx > 1e-9) {
            if (m_view.x() + m_view.width() + dx > pw - 1) {
                const double x = pw - 1 - m_view.width();
                // A full-width rectangle gives 209 - 210 = -1 here, which becomes 0.
                m_view.moveLeft(x < 1e-7 ? 0 : x);
            } else {
                m_view.moveLeft(m_view.x() + dx);
            }
        } else if (dx < -1e-9) {
            const double x = m_view.x() + dx;
            m_view.moveLeft(x < 1e-8 ? 0 : x);
        }
        if (dy > 1e-8) {
            if (m_view.y() + m_view.height() + dy > ph - 1) {
                const double y = ph - 1 - m_view.height();
                m_view.moveTop(y < 1e-7 ? 0 : y);
            } else {
                m_view.moveTop(m_view.y() + dy);
            }
        } else if (dy < -1e-9) {
            const double y = m_view.y() + dy;
            m_view.moveTop(y < m_panel->y() ? 0 : y);
        }
    }
    emit updateEditEmapRequest();
    m_panel->update();
}

// Needed after setViewRect, which stores the rectangle without a repaint or a signal.
void widget_emap_thumbnails_preview::restorLastStatus()
{
    emit updateEditEmapRequest();
    m_panel->update();
}

void widget_emap_thumbnails_preview::saveEmapobjectPos(double x, double y, Widget_emap_Object *widget)
{
    if (!widget || !widget->getEmapObject())
        return;
    // Only the pair (0, 0) is skipped; (0, 5) is stored.
    if (std::fabs(x) < 1e-14 && std::fabs(y) < 1e-14)
        return;
    if (x < -1e-14 || y < -1e-14)
        return;
    KXEmapObject *object = widget->getEmapObject();
    // With the rectangle's corner at (60, 40), a position of (10, 5) is stored as (70, 45).
    object->CoordinateX = x + m_view.x();
    object->CoordinateY = y + m_view.y();
    KXEmapObjectTable().modifyEmapObject(*object);
}

void widget_emap_thumbnails_preview::showPanel(bool)
{
    // The panel's visibility decides, not the button's checked state.
    if (m_panel->isVisible()) {
        m_panel->hide();
        m_button->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("emap/expand"), true)));
    } else {
        m_panel->show();
        m_panel->update();
        m_button->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("emap/collapse"), true)));
    }
}

// Call it only during the panel's paint event, since Qt allows painting on a widget only then. The
// picture is stretched to the panel without keeping its proportions, and the frame is drawn last
// so that it stays on top.
void widget_emap_thumbnails_preview::paintPanel()
{
    const int pw = m_panel->width();
    const int ph = m_panel->height();
    QPainter painter(m_panel);
    if (!m_picture.isNull())
        painter.drawPixmap(QRect(0, 0, pw, ph), m_picture);
    QPen pen(Qt::black);
    pen.setWidth(5);
    painter.setPen(pen);
    painter.setBrush(QBrush(QColor(137, 52, 242, 76)));
    painter.drawRect(m_view);
    painter.drawLine(0, 0, pw - 1, 0);
    painter.drawLine(pw - 1, ph - 1, pw - 1, 0);
    painter.drawLine(pw - 1, ph - 1, 0, ph - 1);
    painter.drawLine(0, 0, 0, ph - 1);
}

bool widget_emap_thumbnails_preview::handleMouse(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->localPos().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        if (m_view.contains(pos)) {
            m_press = pos;
            event->accept();
        }
    } else if (event->type() == QEvent::MouseMove) {
        if (m_view.contains(pos)) {
            double dx = pos.x() - m_press.x();
            double dy = pos.y() - m_press.y();
            const double pw = m_panel->width();
            const double ph = m_panel->height();
            // Each axis is blocked on its own, and a step that would cross the edge is dropped
            // whole, not shortened. With x = 150, width 50 and dx = 15, 215 exceeds 210 and x
            // stays at 150.
            if ((dx > 0 && m_view.x() + dx + m_view.width() > pw) || (dx < 0 && m_view.x() + dx < 0))
                dx = 0;
            if ((dy > 0 && m_view.y() + dy + m_view.height() > ph) || (dy < 0 && m_view.y() + dy < 0))
                dy = 0;
            m_view.translate(dx, dy);
            m_panel->update();
            emit updateEditEmapRequest();
            // The next move is measured from here, so each step is applied once.
            m_press = pos;
            event->accept();
        }
    } else {
        return true;
    }
    // True for the rectangle that init sets, at the origin with the navigator's own size. Ignoring
    // the event makes Qt offer it to the parent widget although the filter returns true.
    if (qFuzzyIsNull(m_view.x()) && qFuzzyIsNull(m_view.y()) &&
        qFuzzyCompare(m_view.width(), double(width())) && qFuzzyCompare(m_view.height(), double(height()))) {
        m_press = QPoint(0, 0);
        event->ignore();
    }
    return true;
}

bool widget_emap_thumbnails_preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_panel)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        if (!m_panel->isHidden())
            paintPanel();
        // Returning true keeps the panel's own paint handler from running after this drawing.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return m_panel->isHidden() || handleMouse(event);
    default:
        return QWidget::eventFilter(watched, event);
    }
}

KX_emap_Curwindow::KX_emap_Curwindow(QWidget *parent) : QWidget(parent) {}

// The map is kept as a plain pointer and is not deleted here.
KX_emap_Curwindow::KX_emap_Curwindow(KXEmap *map, QWidget *parent) : QWidget(parent), m_map(map) {}

void KX_emap_Curwindow::setStyle()
{
    setObjectName(QStringLiteral("KXEmapCurWindow"));
}
