/*
 * Shows a picture tile and turns its mouse events into signals carrying the tile's id. The tile
 * filters its own events: enter and leave set the hover state and request a repaint, and painting
 * picks the picture from that state. The id and the pictures are set separately, after
 * construction.
 */
#include "HomeToolButton.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

HomeToolButton::HomeToolButton(QWidget *parent) : QWidget(parent)
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("HomeToolButtonText"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_label);
    layout->addSpacing(5);
    installEventFilter(this);
}

// Until this runs, the signals carry the id -1.
void HomeToolButton::setTextAndID(const QString &text, int id)
{
    m_id = id;
    m_label->setText(text);
}

QString HomeToolButton::text() const
{
    return m_label->text();
}

void HomeToolButton::setStatusIcon(const QString &normal, const QString &hover, const QString &third,
                                   const QString &fourth)
{
    m_normal = normal;
    m_hoverPath = hover;
    m_third = third;
    m_fourth = fourth;
    // A picture that fails to load has size 0 x 0, which collapses the tile to nothing.
    setFixedSize(QPixmap(normal).size());
}

bool HomeToolButton::eventFilter(QObject *watched, QEvent *event)
{
    // While disabled, m_hover keeps its last value.
    if (watched == this && !m_disabled) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hover = 1;
            emit mouseEnter(m_id);
            update();
            break;
        case QEvent::Leave:
            m_hover = 0;
            emit mouseLeave(m_id);
            update();
            break;
        case QEvent::MouseButtonPress:
            emit mouseClicked(m_id);
            break;
        default:
            break;
        }
    }
    // The base returns false, so the tile's normal handlers still get the event.
    return QWidget::eventFilter(watched, event);
}

void HomeToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(m_hover == 1 ? m_hoverPath : m_normal));
}
