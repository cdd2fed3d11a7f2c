/*
 * Shows the plan service's plans as rows with widgets of their own and passes adding, renaming and
 * deleting on to the service. A map from row widget to plan ties the two together; lookups,
 * deletion and the event filter all go through it. A new row appears only after the service has
 * accepted the plan.
 */
#include "KXCruisePlanList.h"

#include <QMouseEvent>

#include "KXCruisePlan.h"
#include "KXCruisePlanListItem.h"
#include "KXCruisePlans.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXModifyNameDialog.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kAddPlanTitle = 553;
constexpr int kRenamePlanTitle = 144;
constexpr int kRenameFailedText = 141;
constexpr int kAddFailedText = 1019;


} // namespace

KXCruisePlanList::KXCruisePlanList(QWidget *parent)
    : QListWidget(parent), m_pService(Model_ServiceLocator::getCruisePlans())
{
    setViewMode(QListView::ListMode);
    // Without the service the list stays empty, and adding and renaming return at once.
    if (!m_pService)
        return;
    for (KXCruisePlan *plan : qAsConst(m_pService->m_listPlan))
        m_plans.insert(addCruisePlanItemSub(plan->m_strName, plan->m_bDefault), plan);
}

KXCruisePlanList::~KXCruisePlanList() = default;

KXCruisePlanListItem *KXCruisePlanList::addCruisePlanItemSub(const QString &name, bool bDefault)
{
    auto *item = new QListWidgetItem(this);
    // The item does not take its height from the row widget, so it is fixed at 30 pixels here.
    item->setData(Qt::SizeHintRole, QSize(0, 30));
    auto *row = new KXCruisePlanListItem(name, item, this, bDefault);
    connect(row, &KXCruisePlanListItem::modifyItemReq, this, &KXCruisePlanList::ModifyItemRsp);
    connect(row, &KXCruisePlanListItem::stateChangeReq, this, &KXCruisePlanList::StateChangeReq);
    // The row widget covers its item and receives the mouse events in place of the list, so the
    // filter is what makes a row current.
    row->installEventFilter(this);
    setItemWidget(item, row);
    return row;
}

QStringList KXCruisePlanList::planNames(const KXCruisePlan *except) const
{
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        const KXCruisePlan *plan = m_plans.value(rowAt(i));
        // Plans are compared by pointer, so a renamed plan may keep its own name.
        if (plan && plan != except)
            names << plan->m_strName;
    }
    return names;
}

void KXCruisePlanList::addCruisePlanItem()
{
    if (!m_pService)
        return;
    const QString name = KXModifyNameDialog::ask(kAddPlanTitle, planNames(nullptr), QString());
    if (name.isNull())
        return;
    auto *plan = new KXCruisePlan;
    plan->m_strName = name;
    if (!m_pService->addPlan(plan)) {
        // A refused plan still belongs to this method. An accepted one is only referenced from the
        // map and must not be deleted here.
        delete plan;
        Msg() << LoadStringFromID(kAddFailedText);
        return;
    }
    m_plans.insert(addCruisePlanItemSub(plan->m_strName, false), plan);
}

void KXCruisePlanList::ModifyItemRsp(KXCruisePlanListItem *row)
{
    if (!row)
        row = qobject_cast<KXCruisePlanListItem *>(sender());
    KXCruisePlan *plan = m_plans.value(row);
    if (!plan || !m_pService)
        return;
    const QString name = KXModifyNameDialog::ask(kRenamePlanTitle, planNames(plan), plan->m_strName);
    if (name.isNull() || name == plan->m_strName)
        return;
    const QString stored = plan->m_strName;
    // The service gets the plan object itself, so the new name has to be in it before the call and
    // is taken back on failure.
    plan->m_strName = name;
    if (!m_pService->modPlan(plan)) {
        plan->m_strName = stored;
        Msg() << LoadStringFromID(kRenameFailedText);
        return;
    }
    row->setPlanName(name);
}

void KXCruisePlanList::selAllPlan(bool checked)
{
    for (int i = 0; i < count(); ++i) {
        if (KXCruisePlanListItem *row = rowAt(i))
            row->setCheckBoxState(checked);
    }
}

void KXCruisePlanList::delSelItem()
{
    // Works on a copy of the keys because the loop removes entries from the map.
    const QList<KXCruisePlanListItem *> rows = m_plans.keys();
    for (KXCruisePlanListItem *row : rows) {
        if (!row->getCheckBoxState())
            continue;
        // Leaves the map before the service deletes the plan, so a row change during the removal
        // cannot look up a deleted plan.
        KXCruisePlan *plan = m_plans.take(row);
        if (m_pService && plan)
            m_pService->delPlan(plan->m_nID);
        QListWidgetItem *item = row->listItem();
        removeItemWidget(item);
        // takeItem hands ownership to the caller, hence the delete. The loop variable hides the
        // list's own row(), so the call needs this.
        delete takeItem(this->row(item));
    }
}

KXCruisePlan *KXCruisePlanList::getPlanForItem() const
{
    QListWidgetItem *item = currentItem();
    if (!item)
        return nullptr;
    return m_plans.value(qobject_cast<KXCruisePlanListItem *>(itemWidget(item)));
}

KXCruisePlanListItem *KXCruisePlanList::rowAt(int row) const
{
    QListWidgetItem *listed = item(row);
    return listed ? qobject_cast<KXCruisePlanListItem *>(itemWidget(listed)) : nullptr;
}

bool KXCruisePlanList::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<KXCruisePlanListItem *>(watched);
    // Rows not in the map, such as one still being built or one just deleted, get the default
    // handling.
    if (!row || !m_plans.contains(row))
        return QListWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            // Sets the current item, which emits currentRowChanged only if the row differs;
            // switchCruisePlan is sent on every left press.
            setCurrentItem(itemAt(viewport()->mapFromGlobal(press->globalPos())));
            emit switchCruisePlan(m_plans.value(row));
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            ModifyItemRsp(row);
        break;
    case QEvent::Enter:
        row->ShowOrHideOpBtn(true);
        break;
    case QEvent::Leave:
        row->ShowOrHideOpBtn(false);
        break;
    default:
        break;
    }
    // Nothing is consumed, so the row's check box and buttons still get their events.
    return false;
}
