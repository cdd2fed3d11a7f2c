/*
 * Stacks a title widget over a content widget in a layout without margins and turns pointer entry
 * and exit into a signal. Both widgets are remembered, so a resize can put back one that has left
 * the layout.
 */
#include "KxDockWidget.h"

#include <QVBoxLayout>

KxDockWidget::KxDockWidget(QWidget *parent) : QFrame(parent), m_pLayout(new QVBoxLayout(this))
{
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
}

void KxDockWidget::setTitleBarWidget(QWidget *title)
{
    // removeWidget only ends the layout's control; the old title keeps its parent and visibility.
    if (m_pTitle)
        m_pLayout->removeWidget(m_pTitle);
    m_pTitle = title;
    if (title)
        m_pLayout->insertWidget(0, title);
}

void KxDockWidget::setWidget(QWidget *content)
{
    if (m_pContent)
        m_pLayout->removeWidget(m_pContent);
    m_pContent = content;
    if (content)
        m_pLayout->addWidget(content);
}

void KxDockWidget::enterEvent(QEvent *event)
{
    emit hide(false);
    QFrame::enterEvent(event);
}

void KxDockWidget::leaveEvent(QEvent *event)
{
    emit hide(true);
    QFrame::leaveEvent(event);
}

void KxDockWidget::resizeEvent(QResizeEvent *event)
{
    // Added again so that a title or content taken out of the frame (the tab of a maximised list) returns.
    if (m_pTitle && m_pLayout->indexOf(m_pTitle) < 0)
        m_pLayout->insertWidget(0, m_pTitle);
    // indexOf gives -1 for a widget the layout no longer holds.
    if (m_pContent && m_pLayout->indexOf(m_pContent) < 0)
        m_pLayout->addWidget(m_pContent);
    QFrame::resizeEvent(event);
}
