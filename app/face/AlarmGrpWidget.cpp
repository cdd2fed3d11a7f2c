/*
 * Shows a pop-up list of face groups with check boxes and reports the IDs of the checked ones. Row
 * 0 stands for all groups; the rows after it come from the device's groups and are rebuilt on each
 * update. A hash maps each item to its ID, and the click slot keeps row 0 and the group rows in
 * step.
 */
#include "AlarmGrpWidget.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"

namespace {
constexpr int kTextAll = 230;
constexpr int kRowHeight = 30;
} // namespace

AlarmGrpWidget::AlarmGrpWidget(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("AlarmGrpWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(218, 451);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_pListAlarmGrp = new QListWidget(this);
    m_pListAlarmGrp->setObjectName(QStringLiteral("m_pListAlarmGrp"));
    column->addWidget(m_pListAlarmGrp);
    setWindowFlags(Qt::Popup);
    // Made first, so it takes row 0 and stays there; its -1 is not handed out, as
    // getCheckedItems() starts at row 1.
    m_groupIds.insert(makeItem(LoadStringFromID(kTextAll)), -1);
    connect(m_pListAlarmGrp, &QListWidget::itemClicked, this, &AlarmGrpWidget::OnListItemClicked);
}

AlarmGrpWidget::~AlarmGrpWidget() = default;

QListWidgetItem *AlarmGrpWidget::makeItem(const QString &text)
{
    auto *item = new QListWidgetItem(text, m_pListAlarmGrp);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, kRowHeight));
    item->setCheckState(Qt::Checked);
    return item;
}

void AlarmGrpWidget::updateAlarmGrpItem(const QMap<qint64, QJsonObject> &groups)
{
    while (m_pListAlarmGrp->count() > 1) {
        // takeItem() hands over ownership, hence the delete; the hash entry goes first so that no
        // key points at a freed item.
        QListWidgetItem *item = m_pListAlarmGrp->takeItem(1);
        m_groupIds.remove(item);
        delete item;
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        m_groupIds.insert(makeItem(it.value().value(QStringLiteral("Name")).toString()), it.key());
}

void AlarmGrpWidget::getCheckedItems(QList<qint64> &ids) const
{
    for (int row = 1; row < m_pListAlarmGrp->count(); ++row) {
        QListWidgetItem *item = m_pListAlarmGrp->item(row);
        if (item->checkState() == Qt::Checked)
            ids.append(m_groupIds.value(item));
    }
}

void AlarmGrpWidget::OnListItemClicked(QListWidgetItem *item)
{
    QListWidgetItem *all = m_pListAlarmGrp->item(0);
    if (!item || !all)
        return;
    if (item != all) {
        // With groups A, B and C checked, clearing B stops the scan at B and clears the all item;
        // checking B again restores it.
        bool every = true;
        for (int row = 1; row < m_pListAlarmGrp->count() && every; ++row)
            every = m_pListAlarmGrp->item(row)->checkState() == Qt::Checked;
        m_allState = every ? Qt::Checked : Qt::Unchecked;
        all->setCheckState(m_allState);
        return;
    }
    // A click on the all item's text leaves its box as it was; only a toggled box reaches the groups.
    const Qt::CheckState state = all->checkState();
    if (state == m_allState)
        return;
    // setCheckState() does not emit itemClicked, so this loop does not re-enter the slot.
    for (int row = 1; row < m_pListAlarmGrp->count(); ++row)
        m_pListAlarmGrp->item(row)->setCheckState(state);
    m_allState = state;
}
