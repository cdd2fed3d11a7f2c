#pragma once

#include <QStyledItemDelegate>

/** Draws list and table items without the focus frame, with the item's picture taken from role
 *  Qt::UserRole + 2 (a QPixmap, QColor swatch, QIcon or QImage) instead of the decoration role. */
class KxItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kDecorationRole = Qt::UserRole + 2;

    KxItemDelegate();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

protected:
    /** The same drawing with the picture taken from another role. */
    KxItemDelegate(int decorationRole, QObject *parent);

private:
    const int m_decorationRole = kDecorationRole;
};
