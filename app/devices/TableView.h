#pragma once

#include <QDrag>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

class kxDevTableModelBase;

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
