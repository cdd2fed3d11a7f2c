/*
 * Arranges items in wrapping rows, with the height depending on the width. Qt asks heightForWidth
 * for the height and later calls setGeometry; both run doLayout, the first without moving
 * anything, so the answer and the real placement agree. Spacing is resolved for each item through
 * gap, which falls back from the stored value to the parent and then to the item's own style. The
 * layout owns its items until takeAt hands them out.
 */
#include "KXFlowlayout.h"

#include <QWidget>

#include <algorithm>

KXFlowlayout::KXFlowlayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

KXFlowlayout::~KXFlowlayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting a widget's item
    // doesn't delete the widget, which belongs to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KXFlowlayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

Qt::Orientations KXFlowlayout::expandingDirections() const
{
    return {};
}

// Big enough for the largest single item, not for a whole row: minimums of 40x20 and 60x10 with
// margins of 9 give 78x38.
QSize KXFlowlayout::minimumSize() const
{
    QSize size(-1, -1);
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const int m = contentsMargins().left();
    return size + QSize(2 * m, 2 * m);
}

void KXFlowlayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QLayoutItem *KXFlowlayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// The caller owns the returned item; an index out of range gives null, as Qt expects.
QLayoutItem *KXFlowlayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int KXFlowlayout::count() const
{
    return m_items.size();
}

bool KXFlowlayout::hasHeightForWidth() const
{
    return true;
}

int KXFlowlayout::heightForWidth(int width) const
{
    // A height of 0 does no harm, because doLayout never reads the height of the rectangle.
    return doLayout(QRect(0, 0, width, 0), true);
}

QSize KXFlowlayout::sizeHint() const
{
    return minimumSize();
}

int KXFlowlayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int KXFlowlayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

// A layout's parent is either a widget or an enclosing layout, which makes the cast below valid.
// The result -1 means there is no uniform spacing to use.
int KXFlowlayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject *owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(pm, nullptr, widget);
    }
    return static_cast<QLayout *>(owner)->spacing();
}

int KXFlowlayout::gap(QLayoutItem *item, int stored, QStyle::PixelMetric pm,
                      Qt::Orientation orientation) const
{
    if (stored >= 0)
        return stored;
    const int smart = smartSpacing(pm);
    if (smart != -1)
        return smart;
    // Reached when neither the constructor nor the parent gave a spacing. Spacers and nested
    // layouts have no widget to ask and get 0.
    QWidget *widget = item->widget();
    if (!widget)
        return 0;
    return widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
}

// Example with width 100, no margins, gaps of 10 and 5, and three items of 40x20: they land at
// (0,0), (50,0) and, since 100 + 40 crosses the edge, (0,25). The height returned is 45.
int KXFlowlayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const int x0 = rect.x() + left;
    const int rightEdge = rect.right() - right;
    int x = x0;
    int y = rect.y() + top;
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        const int hGap = gap(item, m_hSpace, QStyle::PM_LayoutHorizontalSpacing, Qt::Horizontal);
        const int vGap = gap(item, m_vSpace, QStyle::PM_LayoutVerticalSpacing, Qt::Vertical);
        const QSize hint = item->sizeHint();
        // The first item of a row stays on it however wide, so no row is ever left empty.
        if (rowHeight > 0 && x + hint.width() > rightEdge) {
            x = x0;
            y += rowHeight + vGap;
            rowHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + hGap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added; an empty layout returns
    // just the two margins.
    return y + rowHeight - rect.y() + bottom;
}
