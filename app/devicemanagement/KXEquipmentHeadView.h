#pragma once

#include <QCheckBox>
#include <QHeaderView>

#include <memory>

/** A header view with a three-state check box in one section (the others sort as usual). A press on the
 *  box toggles it between none and all and emits checkStateChange; a press elsewhere in that section
 *  changes nothing. The owner feeds the rows' combined state back through onCheckStateChangeToTable.
 *  GUI thread only. */
class KXEquipmentHeadView : public QHeaderView
{
    Q_OBJECT
public:
    KXEquipmentHeadView(int checkColumn, Qt::Orientation orientation, QWidget *parent = nullptr);
    ~KXEquipmentHeadView() override;

    /** The box of a section in the header's coordinates: 3 pixels after the section's start, 9 down,
     *  13 x 13. */
    QRect checkBoxRect(int column) const;
    int checkState() const { return m_checkState; }

public slots:
    /** The rows' combined state (0 none, 1 some, 2 all checked). */
    void onCheckStateChangeToTable(int state);

signals:
    /** The operator toggled the box: 0 none, 2 all. */
    void checkStateChange(int state);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_checkColumn;
    std::unique_ptr<QCheckBox> m_checkBox;
    int m_checkState = 0;
};
