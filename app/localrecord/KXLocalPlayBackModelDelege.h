#pragma once

#include "widgets/KxItemDelegate.h"

/** The item delegate of the local playback page's channel tree: a check box on the rows whose check role
 *  (366) holds a check state, toggled by a left press on it; rows answering "UnShowCheckBox" have none.
 *  The picture comes from the icon role (367): a pixmap, colour, icon or image. No focus frame. What a
 *  check means is the tree model's business. GUI thread only. */
class KXLocalPlayBackModelDelege : public KxItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCheckRole = 366;
    static constexpr int kDecorationRole = 367;

    explicit KXLocalPlayBackModelDelege(QObject *parent = nullptr);

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    /** Only for valid, enabled, user-checkable items with a check value: mouse buttons other than the
     *  left one are refused; a left press on the indicator writes the opposite check (unchecked becomes
     *  checked, anything else unchecked) with the check role. The base delegate then decides. */
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
