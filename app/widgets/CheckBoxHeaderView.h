#pragma once

#include <QHeaderView>

class QCheckBox;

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
