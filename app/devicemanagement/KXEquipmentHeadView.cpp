/*
 * Paints a check box into one header section and keeps its state in m_checkState. A press inside
 * the box flips the state and signals it to the owner. The owner's row changes come back through
 * onCheckStateChangeToTable, which stores and repaints but emits nothing, so the two directions
 * cannot loop.
 */
#include "KXEquipmentHeadView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr int kBoxLeft = 3;
constexpr int kBoxTop = 9;
constexpr int kBoxSize = 13;
} // namespace

KXEquipmentHeadView::KXEquipmentHeadView(int checkColumn, Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn), m_checkBox(std::make_unique<QCheckBox>())
{
    m_checkBox->setObjectName(QStringLiteral("HeadercheckBox"));
    m_checkBox->hide();
    setSortIndicatorShown(true);
    setSectionsClickable(true);
}

KXEquipmentHeadView::~KXEquipmentHeadView() = default;

QRect KXEquipmentHeadView::checkBoxRect(int column) const
{
    // Adds the widths of the sections before the column: column 0 starts at 3, and column 1 after
    // a 40 pixel section at 43.
    int left = kBoxLeft;
    for (int section = 0; section < column; ++section)
        left += sectionSize(section);
    return QRect(left, kBoxTop, kBoxSize, kBoxSize);
}

void KXEquipmentHeadView::onCheckStateChangeToTable(int state)
{
    m_checkState = state;
    updateSection(m_checkColumn);
}

void KXEquipmentHeadView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    if (logicalIndex != m_checkColumn) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        return;
    }
    // The base class does not draw this section, so it shows neither a title nor a sort arrow.
    QStyleOptionButton box;
    box.rect = checkBoxRect(logicalIndex);
    box.state = QStyle::State_Enabled;
    if (m_checkState == Qt::Checked)
        box.state |= QStyle::State_On;
    else if (m_checkState == Qt::PartiallyChecked)
        box.state |= QStyle::State_NoChange;
    else
        box.state |= QStyle::State_Off;
    style()->drawControl(QStyle::CE_CheckBox, &box, painter, m_checkBox.get());
    painter->restore();
}

void KXEquipmentHeadView::mousePressEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->pos().x());
    if (section != m_checkColumn || !checkBoxRect(section).contains(event->pos())) {
        // Outside the box the press only does what a header press does; the rows keep their states.
        QHeaderView::mousePressEvent(event);
        return;
    }
    // The base class does not see this press, so it starts no sort. Partly checked turns into
    // Checked, as unchecked does.
    m_checkState = m_checkState == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    updateSection(m_checkColumn);
    emit checkStateChange(m_checkState);
}
