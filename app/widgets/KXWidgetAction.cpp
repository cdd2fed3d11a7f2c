/*
 * Wraps a row widget in a menu action and passes icon, text and size on to it.
 */
#include "KXWidgetAction.h"

#include "KXWidgetActionWidget.h"

KXWidgetAction::KXWidgetAction(QObject *parent) : QWidgetAction(parent), m_pWidget(new KXWidgetActionWidget)
{
    setDefaultWidget(m_pWidget);
}

KXWidgetAction::~KXWidgetAction() = default;

// Hides the non-virtual QAction::setIcon(), so a call through a QAction pointer does not reach the
// row; the same holds for setText().
void KXWidgetAction::setIcon(const QIcon &icon)
{
    m_pWidget->setIcon(icon);
}

void KXWidgetAction::setText(const QString &text)
{
    m_pWidget->setText(text);
}

void KXWidgetAction::setActionSize(QSize size)
{
    m_pWidget->setActionSize(size);
}
