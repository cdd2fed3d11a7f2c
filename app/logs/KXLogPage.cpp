/*
 * Builds the log page and runs its searches, either in the local logs or on a chosen device. The
 * filters, the tree and the device list supply the search terms; a search first stores its own log
 * entry, then starts the query and puts up a waiting dialog. Results come back as an event, pass
 * through showResult into the table model and close the dialog. The current page and the page
 * count are shared by the pager methods, and pageChange brings the pager's widgets in line with
 * them after a change.
 */
#include "KXLogPage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "settings/KXEventTypes.h"
#include "KXLocalLogsModel.h"
#include "KXLog.h"
#include "KXLogRecords.h"
#include "KXRemoteLogObj.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "settings/KXUserTable.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/KxDateTimeEdit.h"
#include "devices/KxTreeView.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"

namespace {

// Does nothing when there is no message helper, so callers need not check for one.
void message(int id)
{
    if (Model_MsgHelper *msg = Msg())
        msg->setMsg(LoadStringFromID(id), 0, true);
}

// The pager's strips hold the four button states drawn for a light page; a button shows the state's tile.
void setPagerImage(SSToolButton *button, const char *name)
{
    constexpr int kTile = 24;
    button->setFixedSize(kTile, kTile);
    button->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(name), true), 3, kTile, 6, 0);
}

} // namespace

// Creates and arranges the widgets without visible texts, which Init adds. Everything ends up
// owned by page, directly or through a layout or a tab.
void Ui_KXLogPage::setupUi(QFrame *page)
{
    page->setObjectName(QStringLiteral("KXLogPage"));
    page->resize(1024, 768);
    page->setWindowTitle(QStringLiteral("Form"));
    auto *outer = new QVBoxLayout(page);
    outer->setSpacing(2);
    outer->setContentsMargins(2, 2, 2, 2);

    // Filters, times and buttons.
    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, 0);
    filters->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *grid = new QGridLayout;
    auto label = [page](const char *name) {
        auto *l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto combo = [page](const char *name) {
        auto *c = new KXXPComboBox(page);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    m_pLabUser = label("m_pLabUser");
    m_pComUser = combo("m_pComUser");
    m_pLabMainType = label("m_pLabMainType");
    m_pComMainType = combo("m_pComMainType");
    m_pLabSubType = label("m_pLabSubType");
    m_pComSubType = combo("m_pComSubType");
    grid->addWidget(m_pLabUser, 0, 0);
    grid->addWidget(m_pComUser, 0, 1);
    grid->addWidget(m_pLabMainType, 1, 0);
    grid->addWidget(m_pComMainType, 1, 1);
    grid->addWidget(m_pLabSubType, 2, 0);
    grid->addWidget(m_pComSubType, 2, 1);
    filters->addLayout(grid, 1);
    auto *right = new QVBoxLayout;
    auto *times = new QGridLayout;
    auto dateEdit = [page](const char *name) {
        auto *d = new KxDateTimeEdit(page);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        return d;
    };
    m_pLabStart = label("m_pLabStart");
    m_pDateStart = dateEdit("m_pDateStart");
    m_pLabEnd = label("m_pLabEnd");
    m_pDateEnd = dateEdit("m_pDateEnd");
    times->addWidget(m_pLabStart, 0, 0);
    times->addWidget(m_pDateStart, 0, 1);
    times->addWidget(m_pLabEnd, 1, 0);
    times->addWidget(m_pDateEnd, 1, 1);
    right->addLayout(times);
    auto *buttons = new QHBoxLayout;
    auto button = [page](const char *name) {
        auto *b = new QPushButton(page);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(25);
        return b;
    };
    m_pBtnSearch = button("m_pBtnSearch");
    m_pBtnBackup = button("m_pBtnBackup");
    m_pBtnImport = button("m_pBtnImport");
    buttons->addWidget(m_pBtnSearch);
    buttons->addWidget(m_pBtnBackup);
    buttons->addWidget(m_pBtnImport);
    right->addLayout(buttons);
    filters->addLayout(right, 1);
    // The filter grid and the block beside it were added with stretch 1. Giving the leading spacer
    // 1 as well shares the row among three parts, the left one empty.
    filters->setStretch(0, 1);
    outer->addLayout(filters);

    // Tabs and table.
    auto *middle = new QHBoxLayout;
    middle->setSpacing(5);
    m_pTabWidget = new QTabWidget(page);
    m_pTabWidget->setObjectName(QStringLiteral("m_pTabWidget"));
    m_pTabWidget->setTabPosition(QTabWidget::West);
    m_pTabWidget->setTabShape(QTabWidget::Rounded);
    m_pTabWidget->setElideMode(Qt::ElideNone);
    m_pTabWidget->setUsesScrollButtons(true);
    m_pTabWidget->setTabsClosable(false);
    m_pTabWidget->setMovable(false);
    m_pTabWidget->setDocumentMode(false);
    // Created without a parent because addTab hands the widget to the tab widget.
    m_pTabLocalLog = new QWidget;
    m_pTabLocalLog->setObjectName(QStringLiteral("m_pTabLocalLog"));
    auto *localLayout = new QVBoxLayout(m_pTabLocalLog);
    localLayout->setSpacing(2);
    localLayout->setContentsMargins(5, 0, 0, 0);
    m_pTreeGrp = new KxTreeView(m_pTabLocalLog);
    m_pTreeGrp->setObjectName(QStringLiteral("m_pTreeGrp"));
    localLayout->addWidget(m_pTreeGrp);
    // Tabs have no title; Init gives them an icon and a tooltip. The order matters: the page's
    // methods take tab 0 as the local logs and any other as device logs.
    m_pTabWidget->addTab(m_pTabLocalLog, QString());
    m_pTabRemoteLog = new QWidget;
    m_pTabRemoteLog->setObjectName(QStringLiteral("m_pTabRemoteLog"));
    auto *remoteLayout = new QVBoxLayout(m_pTabRemoteLog);
    remoteLayout->setSpacing(0);
    remoteLayout->setContentsMargins(5, 0, 0, 0);
    m_pListDev = new QListWidget(m_pTabRemoteLog);
    m_pListDev->setObjectName(QStringLiteral("m_pListDev"));
    remoteLayout->addWidget(m_pListDev);
    m_pTabWidget->addTab(m_pTabRemoteLog, QString());
    m_pTableLog = new QTableView(page);
    m_pTableLog->setObjectName(QStringLiteral("m_pTableLog"));
    // Stretches of 1 and 4 give the table about four fifths of the width.
    middle->addWidget(m_pTabWidget, 1);
    middle->addWidget(m_pTableLog, 4);
    outer->addLayout(middle);

    // Pager.
    auto *pager = new QHBoxLayout;
    pager->setContentsMargins(0, 0, 0, 3);
    pager->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto tool = [page](const char *name) {
        auto *b = new SSToolButton(page);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_pLabItems = label("m_pLabItems");
    m_pBtnFrist = tool("m_pBtnFrist");
    m_pBtnPrev = tool("m_pBtnPrev");
    m_pEditPage = new QLineEdit(page);
    m_pEditPage->setObjectName(QStringLiteral("m_pEditPage"));
    m_pEditPage->setMinimumHeight(23);
    m_pEditPage->setMaximumWidth(50);
    m_pLabPages = label("m_pLabPages");
    m_pBtnNext = tool("m_pBtnNext");
    m_pBtnLast = tool("m_pBtnLast");
    // The order of this list is the order on screen, from left to right.
    for (QWidget *w : std::initializer_list<QWidget *>{m_pLabItems, m_pBtnFrist, m_pBtnPrev, m_pEditPage,
                                                       m_pLabPages, m_pBtnNext, m_pBtnLast})
        pager->addWidget(w);
    outer->addLayout(pager);
}

KXLogPage::KXLogPage(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    // Init must run before CreateConnect, which connects the timer that Init creates.
    Init();
    CreateConnect();
}

KXLogPage::~KXLogPage()
{
    // The waiting dialog is made without the page as its parent, so it would outlive the page if
    // not deleted here.
    stopWaitForDialg();
    // The search object stops its query before the model and the records go.
    delete m_pRemote;
    m_pRemote = nullptr;
    // The tree lets go of the proxy before the proxy is deleted. The proxy has no parent, and is
    // null when there was no group model.
    m_ui.m_pTreeGrp->setModel(nullptr);
    delete m_pProxy;
    // The page owns the accounts that Init fetched for the user filter.
    qDeleteAll(m_accounts);
}

void KXLogPage::Init()
{
    m_ui.m_pLabUser->setText(LoadStringFromID(809));
    m_ui.m_pLabStart->setText(LoadStringFromID(810));
    m_ui.m_pLabMainType->setText(LoadStringFromID(811));
    m_ui.m_pLabEnd->setText(LoadStringFromID(812));
    m_ui.m_pLabSubType->setText(LoadStringFromID(813));
    m_ui.m_pBtnSearch->setText(LoadStringFromID(764));
    m_ui.m_pBtnBackup->setText(LoadStringFromID(814));
    m_ui.m_pBtnImport->setText(LoadStringFromID(815));
    m_ui.m_pLabItems->setText(LoadStringFromID(816));
    setPagerImage(m_ui.m_pBtnFrist, "logs/pager_first");
    setPagerImage(m_ui.m_pBtnPrev, "logs/pager_prev");
    setPagerImage(m_ui.m_pBtnNext, "logs/pager_next");
    setPagerImage(m_ui.m_pBtnLast, "logs/pager_last");
    // Shows the pager's starting state; each later change of page or page count calls this again.
    pageChange();
    // The button is kept out of view although CreateConnect connects it.
    m_ui.m_pBtnImport->hide();
    m_ui.m_pTabWidget->setIconSize(QSize(48, 48));
    m_ui.m_pTabWidget->setTabToolTip(0, LoadStringFromID(470));
    m_ui.m_pTabWidget->setTabToolTip(1, LoadStringFromID(471));
    m_ui.m_pTabWidget->setCurrentIndex(0);
    // Icons are otherwise changed only by a click on a tab, so the first state has to be set by
    // hand.
    setTabIcons(0);
    m_ui.m_pTabWidget->tabBar()->setObjectName(QStringLiteral("LogTabBar"));

    fillLocalMainKinds();

    // Position 0 stands for no particular account: OnSearchLocalLog then passes null. Account
    // names follow from position 1.
    m_ui.m_pComUser->addItem(LoadStringFromID(14));
    m_accounts = KXUserTable().getAllUsers();
    for (const KXUser *account : m_accounts)
        m_ui.m_pComUser->addItem(account->m_strName);

    const QDate today = QDate::currentDate();
    m_ui.m_pDateStart->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    // Together with the start at midnight this preselects the whole current day.
    m_ui.m_pDateEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // Stays off until showResult receives at least one record.
    m_ui.m_pBtnBackup->setEnabled(false);

    QTableView *table = m_ui.m_pTableLog;
    table->verticalHeader()->hide();
    m_pModel = new KXLocalLogsModel(this);
    // The model has to be set before the column widths below, since the header has no sections to
    // size without it.
    table->setModel(m_pModel);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignVCenter);
    // The delegate gets the table as its parent because the view does not take ownership. It draws
    // a line under each row, which is why the grid is switched off next.
    table->setItemDelegate(new QLineDelegate(table));
    table->setShowGrid(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setColumnWidth(0, 50);
    for (int column = 1; column <= 5; ++column)
        table->setColumnWidth(column, 130);

    KxTreeView *tree = m_ui.m_pTreeGrp;
    tree->setFocusPolicy(Qt::ClickFocus);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without a group model the tree stays empty and m_pProxy null; doTreeItemClicked checks for
    // that.
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel()) {
        m_pProxy = new kxTreeModelProxy(true);
        m_pProxy->setRexType(kxTreeModelProxy::RexChannelsByName);
        m_pProxy->setSourceModel(groups);
        m_pProxy->setDynamicSortFilter(true);
        tree->setModel(m_pProxy);
        tree->setProxyModel(m_pProxy);
    }
    tree->setFrameShadow(QFrame::Sunken);
    tree->setIndentation(20);
    tree->setAllColumnsShowFocus(true);
    tree->setHeaderHidden(true);
    tree->setAnimated(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setMouseTracking(true);
    tree->resizeColumnToContents(0);

    InitRemoteLogDevList();
    m_pRemote = new KXRemoteLogObj(this);
    m_pTimer = new QTimer(this);
    // One shot per waiting dialog: the timer is started with the dialog and stopped when it
    // closes.
    m_pTimer->setSingleShot(true);
}

void KXLogPage::CreateConnect()
{
    connect(m_ui.m_pBtnSearch, &QPushButton::clicked, this, &KXLogPage::searchBtnOnClicked);
    connect(m_ui.m_pBtnBackup, &QPushButton::clicked, this, &KXLogPage::backupBtnOnClicked);
    connect(m_ui.m_pBtnImport, &QPushButton::clicked, this, &KXLogPage::importBtnOnClicked);
    connect(m_ui.m_pTreeGrp, &QTreeView::clicked, this, &KXLogPage::doTreeItemClicked);
    // The activated signal comes only from a choice by the user. Refilling the combo boxes in code
    // therefore does not run these handlers and does not drop the chosen group or channel.
    connect(m_ui.m_pComMainType, QOverload<int>::of(&QComboBox::activated), this,
            &KXLogPage::logTypeCurrentIndexChangedRes);
    connect(m_ui.m_pComSubType, QOverload<int>::of(&QComboBox::activated), this,
            &KXLogPage::subTypeCurrentIndexChangedRes);
    connect(m_ui.m_pBtnFrist, &QToolButton::clicked, this, &KXLogPage::firstPage);
    connect(m_ui.m_pBtnNext, &QToolButton::clicked, this, &KXLogPage::nextPage);
    connect(m_ui.m_pBtnPrev, &QToolButton::clicked, this, &KXLogPage::prevPage);
    connect(m_ui.m_pBtnLast, &QToolButton::clicked, this, &KXLogPage::lastPage);
    // This signal carries the clicked tab, which the handlers use instead of asking the widget for
    // its current one, as that may not have changed yet.
    connect(m_ui.m_pTabWidget, &QTabWidget::tabBarClicked, this, &KXLogPage::tabSwitched);
    if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel()) {
        // The list shows only devices that are online, so it is rebuilt when a device is deleted
        // and when a connection changes.
        connect(devices, &KXEquipmentModel::delDevForVMSOpReq, this, &KXLogPage::InitRemoteLogDevList);
        connect(devices, &KXEquipmentModel::devConnectStatusChange, this, &KXLogPage::InitRemoteLogDevList);
    }
    // A timeout closes just the dialog; the query is not cancelled, and a result that comes later
    // is still shown by customEvent.
    connect(m_pTimer, &QTimer::timeout, this, &KXLogPage::stopWaitForDialg);
}

void KXLogPage::setTabIcons(int tab)
{
    auto icon = [](const char *name) {
        return QIcon(ResFun::GetPngResUrlByName(QString::fromLatin1(name), true));
    };
    m_ui.m_pTabWidget->setTabIcon(0, icon(tab == 0 ? "Log/LocalLog_hover" : "Log/LocalLog"));
    m_ui.m_pTabWidget->setTabIcon(1, icon(tab == 0 ? "Log/RemoteLog" : "Log/RemoteLog_hover"));
}

// The position in this combo box is the main kind itself (0 alarm, 1 operation, 2 system), passed
// on as it is to the header, the sub-kind list and the search. Reordering the texts would change
// what is searched. The method only appends, so both boxes must be empty before it.
void KXLogPage::fillLocalMainKinds()
{
    for (int id : {472, 473, 474})
        m_ui.m_pComMainType->addItem(LoadStringFromID(id));
    m_ui.m_pComMainType->setCurrentIndex(0);
    m_ui.m_pComSubType->addItems(KXLog::getLogSubTypeList(0));
}

void KXLogPage::tabSwitched(int tab)
{
    // A click on the bar beside the tabs reports -1.
    if (tab < 0)
        return;
    setTabIcons(tab);
    SetMainTypeForIndex(tab);
    SetVisbleForIndex(tab);
}

void KXLogPage::SetMainTypeForIndex(int tab)
{
    m_ui.m_pComMainType->clear();
    m_ui.m_pComSubType->clear();
    if (tab != 0) {
        // Pairs of text id and the kind sent to the device. The kind travels as item data because
        // it differs from the position: text 472 stands at position 3 but carries kind 2.
        static const int kEntries[][2] = {{14, 255}, {474, 0}, {475, 1}, {472, 2},
                                          {476, 3},  {477, 4}, {478, 5}, {1004, 7}};
        for (const auto &entry : kEntries)
            m_ui.m_pComMainType->addItem(LoadStringFromID(entry[0]), entry[1]);
        // Device logs have no sub-kinds here, so that box stays empty; SetVisbleForIndex hides it.
        return;
    }
    fillLocalMainKinds();
}

// A device search uses neither an account nor a sub-kind, so those filters show only on the local
// tab.
void KXLogPage::SetVisbleForIndex(int tab)
{
    const bool local = tab == 0;
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui.m_pLabUser, m_ui.m_pComUser, m_ui.m_pLabSubType,
                                                       m_ui.m_pComSubType})
        w->setVisible(local);
}

// Clears the highlight and both pointers together, so that the next local search is not limited by
// a group or channel the tree no longer shows as selected.
void KXLogPage::clearChoice()
{
    m_ui.m_pTreeGrp->clearSelection();
    m_pGroup = nullptr;
    m_pChannel = nullptr;
}

void KXLogPage::logTypeCurrentIndexChangedRes(int index)
{
    // The device kinds have no sub-kind list to refill.
    if (m_ui.m_pTabWidget->currentIndex() != 0)
        return;
    // Operation and system logs start without a group or channel; going back to alarms (0) keeps
    // the present choice.
    if (index == 1 || index == 2)
        clearChoice();
    const QSignalBlocker blocker(m_ui.m_pComSubType);
    m_ui.m_pComSubType->clear();
    m_ui.m_pComSubType->addItems(KXLog::getLogSubTypeList(index));
}

void KXLogPage::subTypeCurrentIndexChangedRes(int index)
{
    // Operations on devices, log searches, backups and accounts belong to no group or channel.
    if (m_ui.m_pComMainType->currentIndex() == 1 &&
        (index == 0 || index == 1 || index == 10 || index == 11 || index == 12))
        clearChoice();
}

// Remembers the clicked group or channel for the next local search; items of other types leave the
// choice as it was.
void KXLogPage::doTreeItemClicked(QModelIndex index)
{
    if (!index.isValid() || !m_pProxy)
        return;
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!groups)
        return;
    // The view works with the proxy's indexes, and the group model understands only its own, so
    // the index is translated first.
    kxItemData *item = groups->objectPointFromIndex(m_pProxy->mapToSource(index));
    if (!item)
        return;
    // Type 3 is a channel and type 2 a group; the casts below rely on that.
    if (item->getTreeItemType() == 3) {
        auto *channel = static_cast<kxChannelData *>(item);
        m_pChannel = channel;
        if (kxGroupData *group = groups->getGroupByGrpID(channel->getGroupID()))
            m_pGroup = group;
    } else if (item->getTreeItemType() == 2) {
        m_pGroup = static_cast<kxGroupData *>(item);
        // Choosing a group drops a channel chosen earlier, which could belong to another group.
        m_pChannel = nullptr;
    }
}

void KXLogPage::InitRemoteLogDevList()
{
    m_ui.m_pListDev->clear();
    // The map's keys are the list's items, which clear() has just deleted, so the two must be
    // emptied together. A device selected before a rebuild has to be selected again.
    m_devices.clear();
    KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
    if (!devices)
        return;
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    for (DeviceIteminfo *device : devices->getSupportRemoteLogOPDev()) {
        if (!device->m_bOnline)
            continue;
        // A general icon serves as fallback; the icon of the group node whose id equals the
        // device's id replaces it when there is one.
        QIcon icon = Model_ServiceLocator::getGrpIconForStatus(0);
        if (groups)
            if (kxGroupData *node = groups->getGroupByGrpID(device->m_nDevID))
                icon = node->icon(364);
        // Passing the list to the constructor adds the item to it and makes the list its owner.
        auto *item = new QListWidgetItem(icon, device->m_strName, m_ui.m_pListDev);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setSizeHint(QSize(item->sizeHint().width(), 30));
        m_devices.insert(item, device);
    }
}

void KXLogPage::searchBtnOnClicked()
{
    const bool local = m_ui.m_pTabWidget->currentIndex() == 0;
    // The new columns become visible with the next reset of the model, so the table keeps its
    // present headings until the result arrives.
    m_pModel->updateHeaderData(m_ui.m_pComMainType->currentIndex(), local);
    KXLog *log = KXLog::instance();
    // Nothing is searched unless the entry for this search was stored.
    if (!log || !log->LogSearchOperation())
        return;
    // The dialog appears only when a query is really under way; a refused search would otherwise
    // leave it up until the timeout.
    if (!(local ? OnSearchLocalLog() : OnSearchRemoteLog()))
        return;
    startWaitForDialg(nullptr);
}

bool KXLogPage::OnSearchLocalLog()
{
    // Null means that no account was picked.
    KXUser *account = nullptr;
    if (m_ui.m_pComUser->currentIndex() > 0) {
        const QString name = m_ui.m_pComUser->currentText();
        for (KXUser *candidate : m_accounts) {
            if (candidate->m_strName == name) {
                account = candidate;
                break;
            }
        }
        // A name without a matching account ends the search, instead of letting it run for all
        // accounts with null.
        if (!account)
            return false;
    }
    const QDateTime start = m_ui.m_pDateStart->dateTime(), end = m_ui.m_pDateEnd->dateTime();
    // Equal times are refused too, so the range is never empty or reversed.
    if (start >= end) {
        message(484);
        return false;
    }
    KXLog::getLogs(account, m_pGroup, m_pChannel, m_ui.m_pComSubType->currentIndex(), start, end,
                   m_ui.m_pComMainType->currentIndex(), this);
    return true;
}

bool KXLogPage::OnSearchRemoteLog()
{
    const QDateTime start = m_ui.m_pDateStart->dateTime(), end = m_ui.m_pDateEnd->dateTime();
    if (start >= end) {
        message(484);
        return false;
    }
    // Reads the kind stored with the entry, not its position; the first entry, for example, gives
    // 255.
    const int kind = m_ui.m_pComMainType->currentData().toInt();
    QListWidgetItem *item = m_ui.m_pListDev->currentItem();
    DeviceIteminfo *device = item ? m_devices.value(item).data() : nullptr;
    // Covers both no selected item and an item whose device is no longer available.
    if (!device) {
        message(485);
        return false;
    }
    // A device that refuses the query is told at once instead of after the waiting dialog's bound.
    if (!m_pRemote->OnSearchLog(start, end, kind, device)) {
        message(485);
        return false;
    }
    return true;
}

void KXLogPage::startWaitForDialg(QWidget *pParent)
{
    // With a dialog already up the call changes nothing, so its time limit is not extended either.
    if (m_pWaiting)
        return;
    m_pWaiting = new WaitingDialog(pParent, 1);
    m_pWaiting->Start();
    m_pTimer->start(kWaitMs);
    // Modality takes effect when a window is shown, so it is set before show(). It blocks the
    // page, and with it a second search, while this one is waited for.
    m_pWaiting->setWindowModality(Qt::ApplicationModal);
    m_pWaiting->show();
}

// Reached from the result, the timeout and the destructor, so it must bear being called with no
// dialog up.
void KXLogPage::stopWaitForDialg()
{
    if (!m_pWaiting)
        return;
    // A timer left running would close the dialog of a later search too early.
    m_pTimer->stop();
    m_pWaiting->setParent(nullptr);
    m_pWaiting->Stop();
    // The member is null before the deletion starts, so a call made during it finds no dialog to
    // delete again.
    delete std::exchange(m_pWaiting, nullptr);
}

// Hands the records to the model, which deletes the previous ones, and starts the table at page 1.
// Shared by the search result and the import.
void KXLogPage::showResult(const QList<KXLogBaseClass *> &logs, bool setCurrentPage)
{
    if (setCurrentPage)
        m_nCurPage = 1;
    m_pModel->setLogs(logs);
    m_pModel->onePageLogs(1);
    m_ui.m_pLabItems->setText(LoadStringFromID(483).arg(logs.size()));
    if (logs.isEmpty()) {
        // An empty result still counts as one page, which keeps the pager at "1" of "/1".
        m_nPageCount = 1;
        m_ui.m_pBtnBackup->setEnabled(false);
    } else {
        // Rounds up: with 30 rows to a page, 61 records give (61 + 29) / 30 = 3 pages and 60 give
        // 89 / 30 = 2. The page size must equal the model's, or the last pages would be blank or
        // out of reach.
        m_nPageCount = (logs.size() + m_nPageSize - 1) / m_nPageSize;
        m_ui.m_pBtnBackup->setEnabled(true);
    }
    pageChange();
}

void KXLogPage::customEvent(QEvent *event)
{
    // The cast below is valid only for this event type, so others are turned away first.
    if (event->type() != QEvent::Type(KXEvLogEntries))
        return;
    // takeLogs passes the records out of the event and showResult on to the model.
    showResult(static_cast<QlogEvent *>(event)->takeLogs(), true);
    stopWaitForDialg();
}

// Of three pages, page 1 enables only the forward buttons, page 2 all four and page 3 only the
// back ones. With a single page all four are off.
void KXLogPage::pageChange()
{
    m_ui.m_pLabPages->setText(QStringLiteral("/%1").arg(m_nPageCount));
    m_ui.m_pEditPage->setText(QString::number(m_nCurPage));
    bool back = true, forward = true;
    if (m_nCurPage == 1) {
        back = false;
        forward = m_nPageCount >= 2;
    } else {
        forward = m_nCurPage != m_nPageCount;
    }
    m_ui.m_pBtnFrist->setEnabled(back);
    m_ui.m_pBtnPrev->setEnabled(back);
    m_ui.m_pBtnNext->setEnabled(forward);
    m_ui.m_pBtnLast->setEnabled(forward);
}

// Does not check the page itself; the callers keep it between 1 and the page count.
void KXLogPage::showPage(int page)
{
    m_nCurPage = page;
    m_pModel->onePageLogs(page);
    pageChange();
    // The view could otherwise stay scrolled down from the page before.
    m_ui.m_pTableLog->scrollToTop();
}

void KXLogPage::firstPage()
{
    showPage(1);
}

void KXLogPage::lastPage()
{
    showPage(m_nPageCount);
}

void KXLogPage::nextPage()
{
    // Does nothing on the last page, even if called while the button is enabled.
    if (m_nCurPage + 1 > 0 && m_nCurPage + 1 <= m_nPageCount)
        showPage(m_nCurPage + 1);
}

void KXLogPage::prevPage()
{
    if (m_nCurPage - 1 > 0 && m_nCurPage - 1 <= m_nPageCount)
        showPage(m_nCurPage - 1);
}

void KXLogPage::keyPressEvent(QKeyEvent *event)
{
    // A line edit passes Enter on to its parent, so a page number typed in the pager's field ends
    // up here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        bool ok = false;
        const int page = m_ui.m_pEditPage->text().toInt(&ok, 10);
        // With three pages, "2" is shown, while "0", "4" and "x" bring the message and leave the
        // current page alone.
        if (ok && page >= 1 && page <= m_nPageCount)
            showPage(page);
        else
            message(195);
    }
    // Lets the parent widget see the key as well, including a handled Enter.
    event->ignore();
}

void KXLogPage::LogRightCheck()
{
    const KXUserRights *rights = Model_ServiceLocator::getCurUserRight();
    // Without a rights object the access counts as denied.
    const bool allowed = rights && rights->isPermissionLogOP();
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_ui.m_pComUser, m_ui.m_pComMainType, m_ui.m_pComSubType, m_ui.m_pDateStart, m_ui.m_pDateEnd,
             m_ui.m_pBtnSearch, m_ui.m_pBtnBackup, m_ui.m_pBtnImport, m_ui.m_pTabWidget})
        w->setEnabled(allowed);
}

QLineDelegate::QLineDelegate(QTableView *table) : QStyledItemDelegate(table), m_pTable(table)
{
    QStyleOptionViewItem option;
    // The style supplies the colour and the table the line style, so the lines look like the
    // table's own grid. Width 0 gives a pen one pixel wide at any scaling.
    const QColor colour(QRgb(table->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, table)));
    m_pen = QPen(colour, 0, table->gridStyle(), Qt::SquareCap, Qt::BevelJoin);
}

void QLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    // Without this flag the base class draws no focus frame around a single cell; the option is
    // const, hence the copy.
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);
    const QPen previous = painter->pen();
    painter->setPen(m_pen);
    // Drawn after the base class, whose background would otherwise cover the line.
    painter->drawLine(copy.rect.bottomLeft(), copy.rect.bottomRight());
    // The view uses the same painter for the next cells, so the pen is put back.
    painter->setPen(previous);
}
