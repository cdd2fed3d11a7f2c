/*
 * Shows the device tree and the group tree side by side and carries ticked channels from one to
 * the other in two steps. The button makes DestTree queue the channels with this widget as
 * receiver, and a wait request goes out. The database answer comes back as an event, and only
 * customEvent then puts the stored channels into the shared group model and ends the wait. Rows
 * dragged within DestTree go straight to the group model's dragItemRes.
 */
#include "widget_channel_add.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "widgets/CXmlLanguage.h"
#include "devices/KXChannelRightTable.h"
#include "settings/KXEventTypes.h"
#include "devices/KXPlayBackModelDelege.h"
#include "devices/KxTreeView.h"
#include "settings/QDataBaseEvent.h"
#include "devices/TreeViewLineDelegate.h"
#include "devices/kxChannelData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "kxaddChannelTreeView.h"

namespace {

constexpr int kTextAdd = 767;
constexpr int kDeviceTreeMode = 2;
constexpr int kIndentation = 20;

// Null when no source function is set or when it has no model to give, so callers check the
// result.
kxTreeModel *groupModel()
{
    const KXItemSources &sources = KXItemSources::get();
    return sources.groupModel ? sources.groupModel() : nullptr;
}

kxRealDevTreeModel *deviceModel()
{
    const KXItemSources &sources = KXItemSources::get();
    return sources.realDevModel ? sources.realDevModel() : nullptr;
}

} // namespace

widget_channel_add::widget_channel_add(QWidget *parent)
    : Widget_DialogBase(parent), SourceTree(new KxTreeView(this)), ImportChannels(new QPushButton(this)),
      DestTree(new kxaddChannelTreeView(this)), m_sourceProxy(new kxTreeModelProxy(true, this)),
      m_destProxy(new kxTreeModelProxy(true, this))
{
    setObjectName(QStringLiteral("widget_channel_add"));
    resize(510, 622);
    setMinimumHeight(622);
    SourceTree->setObjectName(QStringLiteral("SourceTree"));
    ImportChannels->setObjectName(QStringLiteral("tablebtn"));
    ImportChannels->setText(LoadStringFromID(kTextAdd));
    DestTree->setObjectName(QStringLiteral("DestTree"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(SourceTree);
    layout->addWidget(ImportChannels);
    layout->addWidget(DestTree);

    kxRealDevTreeModel *devices = deviceModel();
    if (devices)
        devices->initDeviceModel();
    m_sourceProxy->setRexType(kxTreeModelProxy::RexAllButRoot);
    m_sourceProxy->setSourceModel(devices);
    SourceTree->setModel(m_sourceProxy);
    SourceTree->setProxyModel(m_sourceProxy);
    SourceTree->setItemDelegate(new KXPlayBackModelDelege(kDeviceTreeMode, SourceTree));
    SourceTree->setHeaderHidden(true);

    kxTreeModel *groups = groupModel();
    m_destProxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    m_destProxy->setDynamicSortFilter(true);
    m_destProxy->setSourceModel(groups);
    m_destProxy->update();
    DestTree->setModel(m_destProxy);
    // DestTree must get the same proxy as model and as mapping proxy. With two different ones its
    // indexes would map to nothing, and adding and dragging would silently stop working.
    DestTree->setProxyModel(m_destProxy);
    DestTree->setItemDelegate(new TreeViewLineDelegate(DestTree));
    DestTree->setHeaderHidden(true);
    DestTree->setFrameShadow(QFrame::Sunken);
    DestTree->setIndentation(kIndentation);
    DestTree->setAllColumnsShowFocus(true);
    DestTree->setAnimated(true);
    DestTree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    DestTree->setAcceptDrops(true);
    DestTree->setDragEnabled(true);
    DestTree->setDragDropMode(QAbstractItemView::DragDrop);
    // Qt's own indicator is off because the view marks the drop place in the group model instead.
    DestTree->setDropIndicatorShown(false);
    DestTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, move events come only while a button is held, and the row mark would not
    // follow the mouse.
    DestTree->setMouseTracking(true);

    connect(ImportChannels, &QPushButton::clicked, this, [this] { DestTree->addChildChannels(this); });
    connect(DestTree, &kxaddChannelTreeView::StartWaitForDialg, this, [this] {
        const QPoint centre = getCenterPos();
        emit StartWaitForDialgRequest(centre.x(), centre.y());
    });
    if (groups)
        connect(DestTree, &kxaddChannelTreeView::dragInModReq, groups, &kxTreeModel::dragItemRes);
}

widget_channel_add::~widget_channel_add() = default;

// For a 510 x 622 widget whose corner is at (100, 100) on the screen this gives (355, 411).
QPoint widget_channel_add::getCenterPos() const
{
    return mapToGlobal(QPoint(0, 0)) + QPoint(width() / 2, height() / 2);
}

void widget_channel_add::customEvent(QEvent *event)
{
    if (event->type() != kxEventType(KXEvDbGroupChannel) || !dynamic_cast<QDataBaseEvent *>(event))
        return;
    // A channel without a row would sit in the tree under id 0, and take the rights of whatever row gets it.
    const QList<kxChannelData *> stored = DestTree->keepStoredChannels();
    if (kxTreeModel *groups = groupModel(); groups && !stored.isEmpty())
        groups->addChannel(stored);
    KXChannelRightTable().InsertForAddChannels(stored);
    // addChildChannels reads these ticks, so leaving them set would queue the same channels again
    // when another group is chosen.
    if (kxRealDevTreeModel *devices = deviceModel())
        devices->ClearCheck();
    SourceTree->viewport()->update();
    // Sent even when no channel was stored, since the wait has to end after a failed insert too.
    emit StopWaitForDialgRequest();
}
