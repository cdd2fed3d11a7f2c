#pragma once

#include <QDrag>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>

class QCheckBox;
class kxChannelData;
class kxDevTableModelBase;

/** Sorts by the type of the cell values: date-times chronologically, numbers and bools by value, anything
 *  else as text by the locale; a cell without a value sorts after every other. */
class TableViewSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TableViewSortProxy(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}

    /** Whether left < right for the numeric and boolean types; false for any other type. */
    static bool compareVariant(const QVariant &left, const QVariant &right);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

/** Single-row table of channels: the hovered row goes to the source model (always as a source row), and
 *  a press-and-move on a row drags its channel's id as "table-item-drag". The view's model is a proxy
 *  over a kxDevTableModelBase, or that model itself. GUI thread only. */
class TableView : public QTableView
{
    Q_OBJECT
public:
    explicit TableView(QWidget *parent = nullptr);

    void initStyle();
    /** Moves the hovered mark to a source row (-1: none). */
    void updateRow(int sourceRow);
    int hoverRow() const { return m_hoverRow; }
    void changeCursor(Qt::CursorShape shape);
    void setModelAndDelegate(QAbstractItemModel *model, bool hideDelete, int keptColumn);
    /** The channel model behind the view's model; null when there is none. */
    kxDevTableModelBase *sourceTableModel() const;
    QDrag *lastDrag() const { return m_drag; }

signals:
    void pressHandCursorItem(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

    void installRowDelegate(int checkColumn, bool hideDelete, int keptColumn);
    int sourceRowAt(const QPoint &pos) const;

private:
    void repaintSourceRow(int sourceRow);

    int m_hoverRow = -1;
    bool m_pressed = false;
    int m_keptColumn = -1;
    bool m_hideDelete = false;
    QPointer<QDrag> m_drag;
    bool m_pointingHand = false;
    int m_cursorShape = 0;
    QPersistentModelIndex m_pressIndex;
    QPersistentModelIndex m_handIndex;
};

/** A header whose check column shows a check box for all rows. A press on the box toggles it and emits;
 *  any other press is the normal header press (sorting) and emits nothing. */
class CheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    CheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget *parent = nullptr);
    ~CheckBoxHeaderView() override;

    Qt::CheckState checkStateValue() const { return m_state; }
    /** Stores a different state, repaints the box and emits checkState; an equal state does nothing. */
    void setCheckState(Qt::CheckState state);
    /** The box's square in header coordinates. */
    QRect boxRect() const;

signals:
    /** The operator toggled the box. */
    void checkStateChange(Qt::CheckState state);
    /** The box's state changed, by a press or from the rows. */
    void checkState(Qt::CheckState state);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int m_checkColumn;
    QCheckBox *m_checkBox;
    Qt::CheckState m_state = Qt::Unchecked;
};

/** The group editor's channel table: the header box and the rows' boxes kept in step, sorting on header
 *  clicks, and the row buttons of device management when it offers them. */
class CheckBoxTableView : public TableView
{
    Q_OBJECT
public:
    static constexpr int kCheckColumn = 7;

    explicit CheckBoxTableView(QWidget *parent = nullptr);

    void setModelAndDelegate(QAbstractItemModel *model, int checkColumn, bool hideDelete, int keptColumn);
    CheckBoxHeaderView *getHeaderView() const { return m_header; }

public slots:
    void checkStateChange(Qt::CheckState state);
    void headerCheckBoxChange(Qt::CheckState state);
    void sortByColumnRes(int column);

private:
    CheckBoxHeaderView *m_header;
};
