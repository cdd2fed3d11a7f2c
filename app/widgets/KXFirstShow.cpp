#include "KXFirstShow.h"

#include <QLayout>
#include <QWidget>

void kxShowChildrenMadeOnShow(QWidget *widget)
{
    // Made while the widget is already being shown, they would otherwise wait for a queued show.
    if (QLayout *layout = widget->layout())
        layout->activate();
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}
