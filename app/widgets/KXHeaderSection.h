#pragma once

#include <QHeaderView>
#include <QStyle>

#include <algorithm>

/** The width a header section needs to show its whole title with the sort arrow beside it, at least
 *  minimum: a fixed width chosen for one language or font cuts a longer title.
 *  Thread: GUI thread only. */
inline int sectionWidthForTitle(const QHeaderView *header, int logical, int minimum)
{
    const QAbstractItemModel *model = header->model();
    if (!model)
        return minimum;
    const QString title = model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
    const QStyle *style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = header->isSortIndicatorShown()
                          ? style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin
                          : 0;
    return std::max(minimum, header->fontMetrics().horizontalAdvance(title) + 2 * margin + arrow + 2);
}
