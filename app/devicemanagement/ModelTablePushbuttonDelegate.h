#pragma once

#include <QIcon>
#include <QPoint>
#include <QStyle>
#include <QStyledItemDelegate>

#include <memory>

class QPushButton;
class SSPushButton;

/** The row delegate of the group editor's channel table: the online and recording icons (columns 4 and 5)
 *  and the modify button (column 6, only while a channel settings dialog is registered), drawn through the
 *  style with hidden skinned buttons as its widget, with hover and pressed looks. A left release inside
 *  the modify button emits ModifyChnRow with the view's row. The check box of the check column, where a
 *  model has that column. GUI thread only. */
class ModelTablePushbuttonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kButtonSize = 20;
    static constexpr int kButtonCount = 1;
    static constexpr int kButtonSpacing = 3;
    static constexpr int kOnlineColumn = 4;
    static constexpr int kRecordColumn = 5;
    static constexpr int kModifyColumn = 6;

    explicit ModelTablePushbuttonDelegate(int checkColumn, QObject *parent = nullptr);
    ~ModelTablePushbuttonDelegate() override;

    /** Stores the delete-button column; painting and events do not use it. */
    void setDeletePushButton(int column) { m_deleteColumn = column; }
    int deletePushButton() const { return m_deleteColumn; }
    /** The modify button of a cell. */
    static QRect modifyButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void delChnRow(int row);
    void ModifyChnRow(int row);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    void drawButton(QPainter *painter, const QRect &rect, QStyle::State state, QWidget *widget,
                    const QIcon &icon = QIcon()) const;
    bool checkColumnEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                          const QModelIndex &index);

    const int m_checkColumn;
    int m_deleteColumn = -1;
    int m_buttonState = -1; ///< -1 none, 1 pressed, 0 hovered
    QPoint m_mousePos;
    bool m_passOn = false;
    QIcon m_offlineIcon;
    QIcon m_onlineIcon;
    QIcon m_recordEmptyIcon;
    QIcon m_recordIcon;
    std::unique_ptr<QPushButton> m_plainButton;
    std::unique_ptr<SSPushButton> m_deleteButton;
    std::unique_ptr<SSPushButton> m_editButton;
};
