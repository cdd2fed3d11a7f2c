#pragma once

#include <QAbstractTableModel>
#include <QTableView>

/** Base of table models whose hovered row is painted differently; the view keeps hoverRow current. */
class KxTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit KxTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int hoverRow = -1; ///< the row under the pointer, -1 for none
};

/** A table view that tells its KxTableModel which row is under the pointer, through moves, the wheel,
 *  leaving and entering the header, and repaints the rows concerned. GUI thread only. */
class KxTableView : public QTableView
{
    Q_OBJECT
public:
    explicit KxTableView(QWidget *parent = nullptr);

    void updateRow(int row);
    int hoverRow() const { return m_hoverRow; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KxTableModel *hoverModel() const;
    void repaintRow(int row);

    int m_hoverRow = -1;
};
