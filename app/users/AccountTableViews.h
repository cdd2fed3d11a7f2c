#pragma once

#include <QHeaderView>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

class QCheckBox;
class SSPushButton;
class kxAccountTableModel;

/** A table view that tracks the row under the mouse (repainted as hovered). GUI thread only. */
class KXAccountTableView : public QTableView
{
    Q_OBJECT
public:
    explicit KXAccountTableView(QWidget *parent = nullptr);

    void initStyle();
    void changeCursor(Qt::CursorShape shape);
    /** Repaints the old and the new hovered row; -1 for none. */
    void updateRow(int row);
    int hoveredRow() const { return m_hoveredRow; }

signals:
    void pressHandCursorItem(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void repaintRow(int row);

    int m_hoveredRow = -1;
    int m_cursorShape = Qt::ArrowCursor;
    bool m_handCursor = false;
};

/** The account table's header, with a check box in its check-box column that checks or clears every row.
 *  GUI thread only. */
class AccountCheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    AccountCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget *parent = nullptr);
    ~AccountCheckBoxHeaderView() override;

    /** Sets the state without touching the rows. */
    void setCheckState(Qt::CheckState state);
    Qt::CheckState getCheckState() const { return Qt::CheckState(m_state); }
    /** The box, in header coordinates. */
    QRect boxRect() const;

signals:
    /** The operator set the state: the rows take it. */
    void checkStateChange(Qt::CheckState state);
    void checkState(Qt::CheckState state);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int m_checkColumn;
    std::unique_ptr<QCheckBox> m_checkBox;
    int m_state = Qt::Unchecked;
};

/** The account page's table: the account model through a sort proxy, the header's check box, and the row
 *  check boxes and buttons of kxAccountTableBtnDelegate. GUI thread only. */
class AccountCheckBoxTableView : public KXAccountTableView
{
    Q_OBJECT
public:
    explicit AccountCheckBoxTableView(QWidget *parent = nullptr);

    /** proxy's source must be the account model. */
    void setModelAndDelegate(QAbstractItemModel *proxy, int checkColumn, bool hideDelete, int column);
    AccountCheckBoxHeaderView *getHeaderView() const { return m_header; }
    kxAccountTableModel *accountModel() const;

signals:
    void delChnRow(int row);
    void modifyRow(int row);

public slots:
    void checkStateChange(Qt::CheckState state);
    void headerCheckBoxChange(Qt::CheckState state);
    void sortByColumnRes(int column);
    void ShowCurrentChannel();

private:
    AccountCheckBoxHeaderView *m_header;
    bool m_hideDelete = true;
    int m_column = -1;
};

/** Paints and handles the row check box and the edit and delete buttons of the account table. The delete
 *  button is inert on the rows the model marks undeletable (the super user, the current account).
 *  GUI thread only. */
class kxAccountTableBtnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kButtonColumn = 3;
    static constexpr int kButtonSize = 20;
    static constexpr int kButtonCount = 2;
    static constexpr int kButtonSpacing = 3;

    explicit kxAccountTableBtnDelegate(int checkColumn, QObject *parent = nullptr);
    ~kxAccountTableBtnDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    void setDeletePushButton(int value) { m_deleteValue = value; }
    /** Button i (0 edit, 1 delete) of a cell. */
    static QRect buttonRect(const QRect &cell, int i);

signals:
    void delChnRow(int row);
    void modifyRow(int row);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    bool checkColumnEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                          const QModelIndex &index);

    int m_checkColumn;
    int m_mouseState = -1;
    QPoint m_mousePos;
    bool m_handled = false;
    std::unique_ptr<SSPushButton> m_editButton;
    std::unique_ptr<SSPushButton> m_deleteButton;
    int m_deleteValue = 0;
};
