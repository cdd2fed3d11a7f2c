/*
 * Shows the client's accounts in a checkable table and runs the dialogs that add, edit and delete
 * them. The buttons and the view's row signals lead to slots that open a modal frame through
 * runFrame(), wait for its result and then work on the shared account model. The view counts rows
 * as displayed while the model counts its own, so row slots convert with modelRow() first. The
 * current user's rights decide which buttons are enabled, and they are read again when that user
 * changes.
 */
#include "Widget_Account_Table.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "AccountTableViews.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "KXCurUserRight.h"
#include "KXUsersRegistration.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "Widget_Account_Add.h"
#include "widgets/Widget_ConfirmBox.h"
#include "kxAccountTableModel.h"
#include "devices/kxTreeModel.h"

namespace {

// Blocks until the frame ends and returns its result code. The frame has no parent window, which
// is why it is kept on top, raised and activated explicitly. Timers and other events still run
// meanwhile, so callers must not assume that the models stayed the same.
int runFrame(QWidget *content, int titleId)
{
    Dialog_Base frame(content, LoadStringFromID(titleId), nullptr, true, 0);
    frame.setWindowStaysOnTopHint(true);
    // Modal before it shows: exec() on a frame already shown would leave it modeless.
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.raise();
    frame.activateWindow();
    return frame.exec();
}

// Any result other than ResultConfirmed counts as a refusal, including closing the frame.
bool confirmed(int textId)
{
    return runFrame(new Widget_ConfirmBox(LoadStringFromID(textId)), 940) == ResultConfirmed;
}

// The editor leaves the shared group tree's items disabled when it edited the current account.
void enableGroupTree()
{
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
        groups->SetItemDisable(false);
}

} // namespace

Widget_Account_Table::Widget_Account_Table(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Account_Table"));
    resize(697, 444);
    setWindowTitle(tr("Form"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout"));
    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_pBtnAdd = new QPushButton(this);
    m_pBtnAdd->setObjectName(QStringLiteral("m_pBtnAdd"));
    m_pBtnDel = new QPushButton(this);
    m_pBtnDel->setObjectName(QStringLiteral("m_pBtnDel"));
    buttons->addWidget(m_pBtnAdd);
    buttons->addWidget(m_pBtnDel);
    top->addLayout(buttons);
    inner->addLayout(top);
    m_tableView = new AccountCheckBoxTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    inner->addWidget(m_tableView);
    outer->addLayout(inner);
    // Init() and CreatConnection() use the buttons and the view, so they must come after those are
    // created.
    Init();
    CreatConnection();
}

void Widget_Account_Table::Init()
{
    // Replaces the names given in the constructor. Both buttons now share one name, so a lookup by
    // object name cannot tell them apart.
    m_pBtnAdd->setObjectName(QStringLiteral("tablebtn"));
    m_pBtnDel->setObjectName(QStringLiteral("tablebtn"));
    m_pBtnAdd->setIcon(
        QIcon(ResFun::GetPngResUrlByName(QStringLiteral("Equipmentmanagement/AddDevice"), true)));
    m_pBtnDel->setIcon(
        QIcon(ResFun::GetPngResUrlByName(QStringLiteral("Equipmentmanagement/DeleteDevice"), true)));
    m_tableView->setDragEnabled(true);
    m_tableView->setShowGrid(false);
    // Without an account model the view stays without a model too; the slots below check for this
    // case themselves.
    if (kxAccountTableModel *accounts = kxAccounts())
        m_tableView->setModelAndDelegate(accounts->getTableModel(), 4, true, -1);
    // Sets the initial button state; later updates arrive through curUserChangeSingal.
    CheckUserRights();
}

void Widget_Account_Table::CreatConnection()
{
    if (kxAccountTableModel *accounts = kxAccounts())
        connect(accounts, &kxAccountTableModel::curUserChangeSingal, this,
                &Widget_Account_Table::CheckUserRights);
    connect(m_pBtnDel, &QPushButton::clicked, this, &Widget_Account_Table::OnDelBtnClicked);
    connect(m_pBtnAdd, &QPushButton::clicked, this, &Widget_Account_Table::OnAddBtnClicked);
    // Queued: the dialogs run after the delegate's mouse event is over, and a deletion does not reset the
    // model under it.
    connect(m_tableView, &AccountCheckBoxTableView::modifyRow, this, &Widget_Account_Table::OnModifyRow,
            Qt::QueuedConnection);
    connect(m_tableView, &AccountCheckBoxTableView::delChnRow, this, &Widget_Account_Table::OnDeleteRow,
            Qt::QueuedConnection);
}

// The cast yields null when there are no rights or they are of another type, and then both buttons
// are disabled.
void Widget_Account_Table::CheckUserRights()
{
    const auto *rights = dynamic_cast<const KXCurUserRight *>(Model_ServiceLocator::getCurUserRight());
    m_pBtnAdd->setEnabled(rights && rights->isPermissionAddUser());
    m_pBtnDel->setEnabled(rights && rights->isPermissionDeleteUser());
}

// Centre of the table in screen coordinates: a 600 by 300 view whose corner is at (100, 200) gives
// (400, 350).
QPoint Widget_Account_Table::getCenterPos() const
{
    const QPoint topLeft = m_tableView->mapToGlobal(QPoint(0, 0));
    return QPoint(topLeft.x() + m_tableView->width() / 2, topLeft.y() + m_tableView->height() / 2);
}

// Sorting or filtering makes the displayed row differ from the model's. If the first visible line
// shows the model's fourth account, view row 0 becomes 3. Without a proxy the row is already the
// model's; a row the proxy does not have gives -1.
int Widget_Account_Table::modelRow(int viewRow) const
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_tableView->model());
    if (!proxy)
        return viewRow;
    return proxy->mapToSource(proxy->index(viewRow, 0)).row();
}

void Widget_Account_Table::OnAddBtnClicked()
{
    // There is no account to edit yet, hence the null user and row -1.
    runFrame(new Widget_Account_Add(true, nullptr, -1, nullptr), 942);
    enableGroupTree();
}

void Widget_Account_Table::OnModifyRow(int row)
{
    kxAccountTableModel *accounts = kxAccounts();
    // Converted before the dialog opens, because the editor receives the account together with its
    // row in the model, not in the view.
    const int source = modelRow(row);
    KXUser *user = accounts ? accounts->GetUserByRow(source) : nullptr;
    if (!user)
        return;
    if (runFrame(new Widget_Account_Add(false, user, source, nullptr), 513) == ResultConfirmed)
        Msg() << LoadStringFromID(514);
    // Reached whether the edit was confirmed or cancelled, since the tree is shared and has to be
    // usable again in both cases.
    enableGroupTree();
}

void Widget_Account_Table::OnDeleteRow(int row)
{
    kxAccountTableModel *accounts = kxAccounts();
    // Taken once, before the question. The view may be sorted anew while it is open, and
    // converting the view row again afterwards could then point to a different account.
    const int source = modelRow(row);
    const KXUser *user = accounts ? accounts->GetUserByRow(source) : nullptr;
    if (!user || !confirmed(512))
        return;
    // The same account still sits in that row: the model did not change while the question was open.
    if (accounts->GetUserByRow(source) == user)
        accounts->deleteUserInfo(source);
}

// Deletes the checked accounts, unlike OnDeleteRow(), which takes a single row. An empty table and
// a table with nothing checked each get their own message before the question is asked.
void Widget_Account_Table::OnDelBtnClicked()
{
    kxAccountTableModel *accounts = kxAccounts();
    if (!accounts || accounts->rowCount() == 0) {
        Msg() << LoadStringFromID(937);
        return;
    }
    // The header sums up the row boxes. A partly checked state passes as well, so one checked
    // account is enough.
    if (m_tableView->getHeaderView()->getCheckState() == Qt::Unchecked) {
        Msg() << LoadStringFromID(938);
        return;
    }
    if (!confirmed(939))
        return;
    // A false result means that the model reported a failure, which the user is told about here.
    if (!accounts->deleteUsersInfo())
        Msg() << LoadStringFromID(941);
    // The receiver gets screen coordinates, so it can place itself over the table without knowing
    // this widget.
    const QPoint centre = getCenterPos();
    emit StartWaitForDialgRequest(centre.x(), centre.y());
}
