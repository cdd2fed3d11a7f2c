/*
 * Shows the views of the selected plan as tiles and carries out adding, editing and deleting them.
 * m_tiles maps each task tile to a shared reference to the same view object that stands in the
 * plan's list, so an edit through a tile reaches other holders of that view. OnSelPlanChanged sets
 * the plan and rebuilds the tiles; until it has run with a plan, addTask does nothing. Mouse
 * events arrive through eventFilter and button clicks through ModifyOrDelRsp, and both lead to
 * addTask, editTask or deleteTask.
 */
#include "KXCruisePlanWidget.h"

#include <QLabel>
#include <QMouseEvent>

#include "AddCruiseTaskDialog.h"
#include "KXCruisePlan.h"
#include "KXCruisePlanTable.h"
#include "KXCruiseTaskWidget.h"
#include "settings/KXView.h"
#include "settings/KXViewTable.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFlowlayout.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

constexpr int kTooManyTasksText = 554;
constexpr int kAddTaskTitle = 555;
constexpr int kEditTaskTitle = 556;
constexpr int kDeleteTaskText = 557;
constexpr int kTipsText = 312;
constexpr int kSaveFailedText = 17;
constexpr int kAddFailedText = 1019;
constexpr int kNewTaskSeconds = 10;
constexpr int kNewTaskLayout = 1;
const QSize kPictureSize(165, 127);

/** Runs the task dialog on view in a frame titled by text titleId; true when it saved into view. */
bool runTaskDialog(KXView *view, const QStringList &names, int titleId)
{
    auto *content = new AddCruiseTaskDialog(view);
    content->setTaskNames(names);
    Dialog_Base frame(content, LoadStringFromID(titleId));
    frame.activateWindow();
    frame.raise();
    return frame.exec() == ResultAccepted;
}

} // namespace

KXCruisePlanWidget::KXCruisePlanWidget(QWidget *parent) : QFrame(parent)
{
    m_pFlow = new KXFlowlayout(this, 22, 18, 18);
    m_pAddTile = new KXCruiseTaskWidget(ResFun::GetPngResUrlByName(QStringLiteral("cruise/AddPlan"), true),
                                        false, this);
    m_pAddTile->setObjectName(QStringLiteral("m_pAddTile"));
    m_pAddTile->setWidgetSize(kPictureSize, false);
    m_pFlow->addWidget(m_pAddTile);
    m_pAddTile->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A queued signal stores a copy of its argument until delivery, for which Qt must know the
    // argument's type by name.
    qRegisterMetaType<QWidget *>("QWidget*");
    // Queued because a deletion usually starts from a click on the tile's own delete button.
    // Deleting the tile directly would destroy the sender while its signal is still being handled.
    connect(
        this, &KXCruisePlanWidget::removeTaskWidget, this,
        [](QWidget *tile) {
            tile->setParent(nullptr);
            delete tile;
        },
        Qt::QueuedConnection);
}

KXCruisePlanWidget::~KXCruisePlanWidget() = default;

QList<KXCruiseTaskWidget *> KXCruisePlanWidget::taskTiles() const
{
    QList<KXCruiseTaskWidget *> tiles;
    // The order comes from the layout, since m_tiles is sorted by tile address and says nothing
    // about position.
    for (int i = 0; i < m_pFlow->count(); ++i) {
        auto *tile = qobject_cast<KXCruiseTaskWidget *>(m_pFlow->itemAt(i)->widget());
        if (tile && tile != m_pAddTile)
            tiles << tile;
    }
    return tiles;
}

void KXCruisePlanWidget::setAddBtnVisble(bool visible)
{
    m_pAddTile->setVisible(visible);
}

KXCruiseTaskWidget *KXCruisePlanWidget::addTaskTile(const QSharedPointer<KXView> &view)
{
    auto *tile =
        new KXCruiseTaskWidget(Model_ServiceLocator::getViewPicPathEx(view->m_nScreenIndex), true, this);
    // The picture gets 127 - 35 = 92 pixels of height. With the bar's minimum height of 35 the
    // whole tile comes to 127 again, level with the add tile.
    tile->setWidgetSize(QSize(kPictureSize.width(), kPictureSize.height() - 35), false);
    // The layout pictures are drawn light for the live view's dark grid: they show on its colour here too.
    if (auto *picture = tile->findChild<QLabel *>(QStringLiteral("m_pLabPic")))
        picture->setStyleSheet(QStringLiteral("background-color: rgb(18, 27, 35);"));
    connect(tile, &KXCruiseTaskWidget::ModifyOrDelReq, this, &KXCruisePlanWidget::ModifyOrDelRsp);
    tile->setNameText(view->m_strName);
    tile->installEventFilter(this);
    m_pFlow->addWidget(tile);
    m_tiles.insert(tile, view);
    return tile;
}

void KXCruisePlanWidget::OnSelPlanChanged(KXCruisePlan *plan)
{
    // The tiles can be deleted directly here. One that deleteTask has queued for deletion has
    // already left m_tiles, so it is not deleted twice.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        m_pFlow->removeWidget(it.key());
        it.key()->setParent(nullptr);
        delete it.key();
    }
    m_tiles.clear();
    m_pPlan = plan;
    if (!plan) {
        m_pAddTile->hide();
        return;
    }
    m_pAddTile->show();
    for (const QSharedPointer<KXView> &view : qAsConst(plan->m_listViews))
        addTaskTile(view);
}

QStringList KXCruisePlanWidget::taskNames(const KXView *except) const
{
    QStringList names;
    // The view being edited is passed as except, so its own current name is not among the names
    // handed to the dialog.
    for (const QSharedPointer<KXView> &view : m_tiles) {
        if (view.data() != except)
            names << view->m_strName;
    }
    return names;
}

void KXCruisePlanWidget::addTask()
{
    if (!m_pPlan)
        return;
    // The flow also counts the add tile, hence the + 1. With 14 tasks the count is 15 and a task
    // may be added; with 15 it is 16 and the request is refused.
    if (m_pFlow->count() >= kMaxTasks + 1) {
        Msg() << LoadStringFromID(kTooManyTasksText);
        return;
    }
    // Nothing is stored or listed until the dialog is accepted, so after a cancel the view simply
    // goes with this last reference.
    QSharedPointer<KXView> view(new KXView);
    view->m_nTime = kNewTaskSeconds;
    view->m_nScreenIndex = kNewTaskLayout;
    if (!runTaskDialog(view.data(), taskNames(nullptr), kAddTaskTitle))
        return;
    // Set before the view is stored, because delPlanViewCells finds the views of a plan by their
    // CruisePlanID.
    view->m_nCruisePlanID = m_pPlan->m_nID;
    KXViewTable table;
    if (!table.addView(*view)) {
        Msg() << LoadStringFromID(kAddFailedText);
        return;
    }
    // The view's row and its cells are stored in two steps. When the second fails, both are
    // deleted again, cells first, so that no view without its full set of cells stays behind.
    if (!table.addViewChs(*view)) {
        KXCruisePlanTable().delViewCells(view->m_nID);
        table.delView(view->m_nID);
        Msg() << LoadStringFromID(kAddFailedText);
        return;
    }
    // Tile and plan list get the view only after both steps succeeded, and they share the one
    // object.
    addTaskTile(view);
    m_pPlan->m_listViews.append(view);
}

void KXCruisePlanWidget::editTask(KXCruiseTaskWidget *tile)
{
    const QSharedPointer<KXView> view = m_tiles.value(tile);
    if (!view)
        return;
    // Copied before the dialog runs, because the dialog writes into the shared view itself. A
    // failed save assigns the copy back into the same object, so other holders see the old values
    // again too.
    const KXView stored(*view);
    if (!runTaskDialog(view.data(), taskNames(view.data()), kEditTaskTitle))
        return;
    KXViewTable table;
    // The cells are tried only when the row was stored, so a failure of modViewChs means the row
    // already has the new values.
    if (!table.modView(*view) || !table.modViewChs(*view)) {
        // The tour must not show what is not stored: the view goes back to its stored form, and its row
        // too when only the cells failed.
        *view = stored;
        table.modView(*view);
        Msg() << LoadStringFromID(kSaveFailedText);
        return;
    }
    tile->setLabDrawPic(Model_ServiceLocator::getViewPicPathEx(view->m_nScreenIndex));
    tile->setNameText(view->m_strName);
}

void KXCruisePlanWidget::deleteTask(KXCruiseTaskWidget *tile)
{
    // This reference keeps the view alive while it is taken out of the plan's list and the map
    // below.
    const QSharedPointer<KXView> view = m_tiles.value(tile);
    if (!view || !m_pPlan)
        return;
    Dialog_Base confirm(new Widget_ConfirmBox(LoadStringFromID(kDeleteTaskText)),
                        LoadStringFromID(kTipsText));
    confirm.activateWindow();
    if (confirm.exec() != ResultConfirmed)
        return;
    const qint64 id = view->m_nID;
    // Walks backwards because removeAt shifts the later entries, which have been checked by then.
    // Matching by id takes out each entry that stands for this stored view.
    for (int i = m_pPlan->m_listViews.size() - 1; i >= 0; --i) {
        if (m_pPlan->m_listViews.at(i)->m_nID == id)
            m_pPlan->m_listViews.removeAt(i);
    }
    KXCruisePlanTable().delViewCells(id);
    KXViewTable().delView(id);
    // From here on the tile is unknown: ModifyOrDelRsp and eventFilter ignore it during the time
    // it still waits for its deletion.
    m_tiles.remove(tile);
    m_pFlow->removeWidget(tile);
    // The tile remains a child of this widget until the queued deletion, so it would otherwise
    // stay visible outside the flow.
    tile->hide();
    emit removeTaskWidget(tile);
    // A tour that holds the view keeps it until it lets go; otherwise it goes with the last reference here.
}

void KXCruisePlanWidget::ModifyOrDelRsp(bool bMod)
{
    // sender() is set only while a signal is being delivered; a direct call finds no tile and does
    // nothing.
    auto *tile = qobject_cast<KXCruiseTaskWidget *>(sender());
    if (!tile || !m_tiles.contains(tile))
        return;
    if (bMod)
        editTask(tile);
    else
        deleteTask(tile);
}

bool KXCruisePlanWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested first, which makes the cast to QMouseEvent valid. A double click on
    // the add tile is kept out of the second branch, since the add tile has no view to edit.
    if (event->type() == QEvent::MouseButtonPress && watched == m_pAddTile &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        addTask();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched != m_pAddTile &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *tile = qobject_cast<KXCruiseTaskWidget *>(watched);
        if (tile && m_tiles.contains(tile))
            editTask(tile);
    }
    // Handled events are passed on as well, so the tiles still get their normal mouse processing.
    return false;
}
