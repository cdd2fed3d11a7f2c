/*
 * Lays out a menu row as an icon button beside a label and keeps a dynamic property that follows
 * the pointer, for style sheets to select on. Enter and leave events both go through
 * switchHover(), which restyles the row only when the value changes.
 */
#include "KXWidgetActionWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

namespace {
const char kHover[] = "hover";
}

KXWidgetActionWidget::KXWidgetActionWidget(QFrame *parent) : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KXWidgetActionWidget"));
    resize(240, 40);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(16);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pBtnIcon = new QPushButton(this);
    m_pBtnIcon->setObjectName(QStringLiteral("m_pBtnIcon"));
    m_pBtnIcon->setIconSize(QSize(40, 40));
    layout->addWidget(m_pBtnIcon);
    m_pLabText = new QLabel(this);
    m_pLabText->setObjectName(QStringLiteral("m_pLabText"));
    layout->addWidget(m_pLabText);
    // Set from the start, so a selector on the value false matches before the pointer first
    // enters.
    setProperty(kHover, false);
}

KXWidgetActionWidget::~KXWidgetActionWidget() = default;

void KXWidgetActionWidget::setIcon(const QIcon &icon)
{
    m_pBtnIcon->setIcon(icon);
}

void KXWidgetActionWidget::setText(const QString &text)
{
    m_pLabText->setText(text);
}

void KXWidgetActionWidget::setActionSize(QSize size)
{
    const int h = size.height();
    m_pBtnIcon->setIconSize(QSize(h, h));
    // Must come before the label is sized, which reads the button's new width. A size of 240 x 40
    // gives a 40 x 40 icon and a 200 x 40 label.
    m_pBtnIcon->setFixedSize(h, h);
    // The layout's spacing is not taken off: the label runs to the row's right edge or past it.
    m_pLabText->setFixedSize(size.width() - m_pBtnIcon->width(), h);
}

bool KXWidgetActionWidget::switchHover(bool hover)
{
    // A repeated event skips the costly restyling, and false tells the caller that nothing
    // changed.
    if (property(kHover).toBool() == hover)
        return false;
    setProperty(kHover, hover);
    // Property selectors are matched at polish time only.
    style()->unpolish(this);
    style()->polish(this);
    update();
    return true;
}

void KXWidgetActionWidget::enterEvent(QEvent *event)
{
    // The base class sees the event only when the hover state really changed.
    if (switchHover(true))
        QFrame::enterEvent(event);
}

void KXWidgetActionWidget::leaveEvent(QEvent *event)
{
    if (switchHover(false))
        QFrame::leaveEvent(event);
}
