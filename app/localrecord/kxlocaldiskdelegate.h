#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QStyledItemDelegate>

#include <memory>

class SSPushButton;

/** The item delegate of the save-path table: a check box in column 0, a double click on the path in
 *  column 2 and an edit button drawn in column 3, with hover and pressed looks. What a path change means
 *  is the page's business: the delegate only reports the row. GUI thread only. */
class kxlocaldiskdelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCheckColumn = 0;
    static constexpr int kPathColumn = 2;
    static constexpr int kEditColumn = 3;
    static constexpr int kButtonWidth = 20;
    static constexpr int kButtonHeight = 20;

    explicit kxlocaldiskdelegate(QObject *parent = nullptr);
    ~kxlocaldiskdelegate() override;

    /** The edit button of a column-3 cell: kButtonWidth x kButtonHeight, centred. */
    static QRect buttonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    /** Only for enabled items. Column 3 takes every event but a press (which also selects the row); a
     *  left press and then a left release, both inside the button of one row, emit ModifyPath. Column 2:
     *  a double click emits ChangePath. Column 0 of a user-checkable item: a left press on the check
     *  indicator toggles the check state through setData (checked becomes unchecked, anything else
     *  checked). */
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void ModifyPath(int row);
    void ChangePath(int row);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    bool editButtonEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    bool checkEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;

    std::unique_ptr<SSPushButton> m_button; ///< the drawn button's style source; never shown
    int m_buttonState = -1;                 ///< -1 none, 0 hovered, 1 pressed
    QPoint m_mousePos;
    QPersistentModelIndex m_pressed; ///< the cell whose button took the last left press
};
