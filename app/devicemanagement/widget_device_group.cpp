/*
 * Shows the group tree beside a table of the channels below the current group, and lets the
 * operator delete ticked channels or open the channel add dialog. A row reported by the tree
 * travels by showAllchannel to the table's source model, and updatachnTable makes the tree report
 * again. Deletion and adding are answered later by the database, so the page asks its owner to
 * show a wait and to end it through a pair of signals. The group model is shared with the add
 * dialog, so channels stored there land in the same tree.
 */
#include "widget_device_group.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/CheckBoxTableView.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "alarms/KXAlarms.h"
#include "settings/KXEventTypes.h"
#include "widgets/KXHeaderSection.h"
#include "devices/TreeViewLineDelegate.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/kxChannelData.h"
#include "kxDevTableModel.h"
#include "kxDevTreeView.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "widget_channel_add.h"

namespace {

enum Text : int
{
    kTextDeleteInUse = 602,
    kTextDeleteTitle = 603,
    kTextDeleteConfirm = 604,
    kTextAddChannelsTitle = 605,
    kTextAdd = 767,
    kTextDelete = 771,
};
constexpr int kTreeWidth = 200;
constexpr int kTreeMinHeight = 391;
constexpr int kSearchHeight = 22;
constexpr int kGroupButtonWidth = 75;
constexpr int kGroupButtonHeight = 23;
constexpr int kIndentation = 20;

kxTreeModel *groupModel()
{
    const KXItemSources &sources = KXItemSources::get();
    return sources.groupModel ? sources.groupModel() : nullptr;
}

// The modality is set before show(), because Qt ignores a change on a visible window until it is
// hidden and shown again. exec() blocks until the frame closes, so callers can keep the frame on
// the stack.
int runFramed(Dialog_Base &frame)
{
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.activateWindow();
    frame.raise();
    return frame.exec();
}

// The buttons made here share one object name, so a lookup by name cannot tell them apart; use the
// members.
QPushButton *tabButton(int textId, QWidget *parent)
{
    auto *button = new QPushButton(LoadStringFromID(textId), parent);
    button->setObjectName(QStringLiteral("tablebtn"));
    return button;
}

} // namespace

widget_device_group::widget_device_group(QWidget *parent)
    : QWidget(parent), m_SearchOrg(new QLineEdit(this)), m_pTreeView(new kxDevTreeView(this)),
      m_pAddGroup(tabButton(kTextAdd, this)), m_pDeleteGroup(tabButton(kTextDelete, this)),
      addbtn(tabButton(kTextAdd, this)), delbtn(tabButton(kTextDelete, this)),
      m_chTableView(new CheckBoxTableView(this)), m_proxy(new kxTreeModelProxy(false, this))
{
    setObjectName(QStringLiteral("widget_device_group"));
    resize(980, 474);
    m_SearchOrg->setObjectName(QStringLiteral("m_SearchOrg"));
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_chTableView->setObjectName(QStringLiteral("m_chTableView"));
    m_SearchOrg->setMinimumSize(kTreeWidth, kSearchHeight);
    m_SearchOrg->setMaximumWidth(kTreeWidth);
    m_pTreeView->setMinimumSize(kTreeWidth, kTreeMinHeight);
    m_pTreeView->setMaximumWidth(kTreeWidth);
    for (QPushButton *button : {m_pAddGroup, m_pDeleteGroup})
        button->setFixedSize(kGroupButtonWidth, kGroupButtonHeight);
    for (QPushButton *button : {addbtn, delbtn})
        button->setMinimumWidth(kGroupButtonWidth);

    auto *grid = new QGridLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(m_SearchOrg);
    left->addWidget(m_pTreeView);
    auto *groupButtons = new QHBoxLayout;
    groupButtons->addWidget(m_pAddGroup);
    groupButtons->addWidget(m_pDeleteGroup);
    left->addLayout(groupButtons);
    // The left column spans both grid rows, so the tree stands beside the channel buttons in row 0
    // and the table in row 1.
    grid->addLayout(left, 0, 0, 2, 1);
    auto *channelButtons = new QHBoxLayout;
    channelButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    channelButtons->addWidget(addbtn);
    channelButtons->addWidget(delbtn);
    grid->addLayout(channelButtons, 0, 1);
    grid->addWidget(m_chTableView, 1, 1);
    // The tab offers browsing and the channel settings only; these controls stay wired for later use.
    for (QWidget *hidden :
         {static_cast<QWidget *>(m_SearchOrg), static_cast<QWidget *>(addbtn), static_cast<QWidget *>(delbtn),
          static_cast<QWidget *>(m_pAddGroup), static_cast<QWidget *>(m_pDeleteGroup)})
        hidden->hide();

    kxTreeModel *groups = groupModel();
    m_proxy->setRexType(kxTreeModelProxy::RexGroupsByName);
    m_proxy->setDynamicSortFilter(true);
    m_proxy->setSourceModel(groups);
    m_proxy->update();
    m_pTreeView->setModel(m_proxy);
    // The view needs the proxy twice: as its model, and here for mapping its indexes back to the
    // group model.
    m_pTreeView->setProxyModel(m_proxy);
    m_pTreeView->setItemDelegate(new TreeViewLineDelegate(m_pTreeView));
    m_pTreeView->setHeaderHidden(true);
    // Enabling sorting also sorts at once by the header's current sort section; as the header is
    // hidden, the operator cannot click another order.
    m_pTreeView->setSortingEnabled(true);
    m_pTreeView->setFrameShadow(QFrame::Sunken);
    m_pTreeView->setIndentation(kIndentation);
    m_pTreeView->setAllColumnsShowFocus(true);
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTreeView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTreeView->setAcceptDrops(false);
    m_pTreeView->setDragEnabled(false);
    // setDragDropMode() sets the drag and accept flags again itself, so this last call decides. To
    // allow dragging, change the mode and not just the two flags above.
    m_pTreeView->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_pTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTreeView->setMouseTracking(true);
    m_pTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Must follow setModel(), since it expands the rows that are there now.
    m_pTreeView->expandAll();

    if (kxDevTableModel *table = kxDevTableModel::getDevTableModel()) {
        // The model has to be set before the widths below, as the header has no sections to resize
        // until then.
        m_chTableView->setModelAndDelegate(table->getTableModel(), kxDevTableModel::kCheckColumn, true, -1);
        QHeaderView *header = m_chTableView->horizontalHeader();
        header->resizeSection(0, sectionWidthForTitle(header, 0, 20));
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        header->resizeSection(1, 120);
        header->resizeSection(2, 120);
        header->resizeSection(3, 180);
    }

    connect(m_SearchOrg, &QLineEdit::textChanged, this, &widget_device_group::SearchOrg);
    // Without a group model there is nobody to carry out a move, so the request stays unconnected.
    if (groups)
        connect(m_pTreeView, &kxDevTreeView::dragInModReq, groups, &kxTreeModel::dragInModRes);
    connect(m_pDeleteGroup, &QPushButton::clicked, m_pTreeView, &kxDevTreeView::delCurGroup);
    connect(m_pAddGroup, &QPushButton::clicked, m_pTreeView, &kxDevTreeView::addChildGroup);
    // The view may show the table through a proxy, so the source model is looked up at each report
    // and skipped when there is none.
    connect(m_pTreeView, &kxDevTreeView::showAllchannel, m_chTableView,
            [this](QList<kxChannelData *> channels) {
                if (kxDevTableModel *table = kxDevTableModel::getProxySourceModel(m_chTableView->model()))
                    table->updataChannelInfo(channels);
            });
    connect(this, &widget_device_group::updatachnTable, m_pTreeView, &kxDevTreeView::clickTreeitem);
    connect(delbtn, &QPushButton::clicked, this, &widget_device_group::deleteCheckedChannels);
    connect(addbtn, &QPushButton::clicked, this, &widget_device_group::openChannelAdd);
}

widget_device_group::~widget_device_group() = default;

// The centre of the table, not of the page, so a wait dialog placed there covers the channel list.
// For a 700 x 400 table it is the global place of its local point (350, 200).
QPoint widget_device_group::getCenterPos() const
{
    return m_chTableView->mapToGlobal(QPoint(m_chTableView->width() / 2, m_chTableView->height() / 2));
}

void widget_device_group::SearchOrg(const QString &)
{
    // FixedString takes the text literally, so a typed "a.b" needs a real dot, and upper and lower
    // case count as equal.
    m_proxy->setRegExp(QRegExp(m_SearchOrg->text(), Qt::CaseInsensitive, QRegExp::FixedString));
    m_proxy->update();
    // Rows that the filter lets back in may return collapsed, which would hide a match below them.
    m_pTreeView->expandAll();
}

void widget_device_group::deleteCheckedChannels()
{
    kxDevTableModel *table = kxDevTableModel::getProxySourceModel(m_chTableView->model());
    // Only a fully unchecked header stops the deletion; a partly checked one passes, so one ticked
    // row among many is enough.
    if (!table || table->rowCount() == 0 ||
        m_chTableView->getHeaderView()->checkStateValue() == Qt::Unchecked)
        return;
    // Asked once, before the dialog runs its event loop, so the question shown and the closing
    // step after it rest on the same answer.
    const bool inUse = table->hasChInUse();
    Dialog_Base frame(new Widget_ConfirmBox(LoadStringFromID(inUse ? kTextDeleteInUse : kTextDeleteConfirm)),
                      LoadStringFromID(kTextDeleteTitle));
    if (runFramed(frame) != ResultConfirmed)
        return;
    // Channels in use are closed before deleteChannelsInfo() runs, while the table still holds
    // them and their devices can be reached. The alarms are told first, then the device drops the
    // channel.
    if (inUse) {
        for (kxChannelData *channel : table->getInUseChannels()) {
            if (KXAlarms *alarms = KXAlarms::instance())
                alarms->processDelGroupChannel(channel);
            if (DeviceIteminfo *device = channel->getDevice()) {
                // Declared inside the loop, so the call for each channel starts with true whatever
                // an earlier call did with the variable.
                bool announce = true;
                device->delChannel(channel->getChNo(), announce);
            }
        }
    }
    // This page is passed as the receiver of the answer, which customEvent turns into the end of
    // the wait.
    table->deleteChannelsInfo(this);
    // With no ids under deletion there is no answer to wait for, and a wait started now would have
    // nothing to end it.
    if (table->deletingIds().isEmpty())
        return;
    const QPoint centre = getCenterPos();
    emit StartWaitForDialgRequest(centre.x(), centre.y());
}

void widget_device_group::openChannelAdd()
{
    auto *content = new widget_channel_add;
    // Connected before runFramed(), which returns only after the dialog has closed; the page
    // passes the dialog's wait signals on as its own.
    connect(content, &widget_channel_add::StartWaitForDialgRequest, this,
            &widget_device_group::StartWaitForDialgRequest);
    connect(content, &widget_channel_add::StopWaitForDialgRequest, this,
            &widget_device_group::StopWaitForDialgRequest);
    Dialog_Base frame(content, LoadStringFromID(kTextAddChannelsTitle));
    runFramed(frame);
}

// The event's content is not looked at, so the wait ends whether the deletion worked or not. The
// add dialog names itself as receiver, so its answers do not come here but reach the page as its
// stop signal.
void widget_device_group::customEvent(QEvent *event)
{
    if (event->type() == kxEventType(KXEvDbGroupChannel))
        emit StopWaitForDialgRequest();
}
