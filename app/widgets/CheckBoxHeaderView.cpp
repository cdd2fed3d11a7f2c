/*
 * Draws a check box into one section of a table header and turns presses on it into state changes.
 * Both ways of changing the state store it in m_state and repaint the section before they signal.
 * The QCheckBox is never shown here; it lends its look to the painting.
 */
#include "CheckBoxHeaderView.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

// The box square in header coordinates: 13 pixels from y 9, 3 pixels into its section.
constexpr int kBoxTop = 9;
constexpr int kBoxSize = 13;

} // namespace

CheckBoxHeaderView::CheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn), m_checkBox(new QCheckBox())
{
    m_checkBox->setObjectName(QStringLiteral("HeadercheckBox"));
    setSortIndicatorShown(true);
    setSectionsClickable(true);
}

CheckBoxHeaderView::~CheckBoxHeaderView()
{
    delete m_checkBox;
}

QRect CheckBoxHeaderView::boxRect() const
{
    // Widths are added in visual order, so the box follows its column when sections are moved.
    // With sections 100 and 80 wide before it, left is 3 + 100 + 80 = 183.
    const int visual = visualIndex(m_checkColumn);
    int left = 3;
    for (int v = 0; v < visual; ++v)
        left += sectionSize(logicalIndex(v));
    return QRect(left, kBoxTop, kBoxSize, kBoxSize);
}

void CheckBoxHeaderView::setCheckState(Qt::CheckState state)
{
    if (state == m_state)
        return;
    m_state = state;
    updateSection(m_checkColumn);
    emit checkState(state);
}

void CheckBoxHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int logical = logicalIndexAt(event->pos().x());
    if (logical != m_checkColumn || !boxRect().contains(event->pos())) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    // A partially checked box becomes Checked, like an unchecked one. The base class does not see
    // this press, so it causes no sort.
    m_state = m_state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    updateSection(m_checkColumn);
    emit checkStateChange(m_state);
    emit checkState(m_state);
}

void CheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    option.initFrom(m_checkBox);
    option.rect = QRect(rect.left() + 3, kBoxTop, kBoxSize, kBoxSize);
    // Set by hand, so the box is drawn enabled whatever state initFrom took from the unshown
    // widget.
    option.state |= QStyle::State_Enabled;
    option.state |= m_state == Qt::Checked     ? QStyle::State_On
                    : m_state == Qt::Unchecked ? QStyle::State_Off
                                               : QStyle::State_NoChange;
    painter->save();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, m_checkBox);
    painter->restore();
}
