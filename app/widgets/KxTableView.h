#pragma once

#include <QTableView>

#include "KxTableModel.h"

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
