/*
 * Builds the page, gives the tree its filtered model and connects the two sides. A map chosen on
 * the tiles arrives in openEmapEditRsp, which puts a new configuration page on the stack and
 * connects that page's own region requests to the same slot, so maps can nest to any depth. Going
 * back shows the earlier view, takes the asking page off the stack and deletes it through a queued
 * signal. Channel ids travel both ways: from a tree click to the open pages, and from a pressed
 * object to the tree selection.
 */
#include "KXEmapPage.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "KXConfigEmapWidget.h"
#include "KXEmapTreeView.h"
#include "KXSelMapWidget.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "shell/Model_ServiceLocator.h"

KXEmapPage::KXEmapPage(QWidget *parent) : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KXEmapPage"));
    setWindowTitle(QStringLiteral("Form"));
    resize(999, 723);
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(5);
    row->setContentsMargins(2, 2, 2, 2);
    m_pTreeView = new KXEmapTreeView(this);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    // Stretch 1 here against 4 for the stack gives the tree about a fifth of the width.
    row->addWidget(m_pTreeView, 1);
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("m_pStackedWidget"));
    row->addWidget(m_pStackedWidget, 4);
    m_pSelMapPage = new QWidget(m_pStackedWidget);
    m_pSelMapPage->setObjectName(QStringLiteral("m_pSelMapPage"));
    auto *column = new QVBoxLayout(m_pSelMapPage);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_pSelMapPage);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 790, 717);
    auto *inner = new QVBoxLayout(contents);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    m_pSelMapWidget = new KXSelMapWidget(contents);
    m_pSelMapWidget->setObjectName(QStringLiteral("m_pSelMapWidget"));
    inner->addWidget(m_pSelMapWidget);
    scroll->setWidget(contents);
    column->addWidget(scroll);
    // Added first, so the tiles have index 0, which pressTreeChannel takes to mean that no map is
    // showing.
    m_pStackedWidget->addWidget(m_pSelMapPage);
    m_pStackedWidget->setCurrentIndex(0);
    Init();
    CreateConnect();
}

KXEmapPage::~KXEmapPage() = default;

void KXEmapPage::Init()
{
    // Owned by the page, so both live as long as the tree view.
    m_proxy = new kxTreeModelProxy(true, this);
    m_proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    m_proxy->setSourceModel(Model_ServiceLocator::getGroupModel());
    m_proxy->setDynamicSortFilter(true);
    m_proxy->update();
    m_pTreeView->setModel(m_proxy);
    m_pTreeView->setProxyModel(m_proxy);
    m_pTreeView->setParent1(this);
    m_pTreeView->setItemDelegate(new KXEmapModelDelege(this));
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
}

void KXEmapPage::CreateConnect()
{
    connect(m_pSelMapWidget, &KXSelMapWidget::openEmapEdit, this, &KXEmapPage::openEmapEditRsp);
    // A queued connection stores its arguments until delivery and needs their type known to Qt's
    // meta type system.
    qRegisterMetaType<QWidget *>("QWidget*");
    // Queued because the page to delete is the one whose back signal is still being handled;
    // deleting it directly would destroy an object with its own code on the call stack.
    connect(
        this, &KXEmapPage::removeConfigWidget, this,
        [](QWidget *widget) {
            widget->setParent(nullptr);
            delete widget;
        },
        Qt::QueuedConnection);
    connect(m_pTreeView, &KXEmapTreeView::clicked, this, &KXEmapPage::pressTreeChannel);
}

void KXEmapPage::openEmapEditRsp(KXEmap *pEmap, QWidget *prevWidget)
{
    // The map a hot region leads to may have been deleted since: there is nothing to open.
    if (!pEmap)
        return;
    // The new page has not been laid out yet, so the stack's size stands in for the size it is
    // about to get.
    const int width = m_pStackedWidget->width();
    const int height = m_pStackedWidget->height();
    auto *page = new KXConfigEmapWidget(this);
    page->m_pPrevWidget = prevWidget ? prevWidget : m_pSelMapPage;
    page->initEditEmapWidget(pEmap, width, height);
    connect(page, &KXConfigEmapWidget::onBackReq, this, &KXEmapPage::goBackPrevWidgetRsp);
    connect(page, &KXConfigEmapWidget::openRegionReq, this, &KXEmapPage::openEmapEditRsp);
    // Every open page is connected, including those covered by another, so a tree click reaches
    // them all.
    connect(this, &KXEmapPage::onTreeChannelSig, page, &KXConfigEmapWidget::onTreeChannelClicked);
    connect(page, &KXConfigEmapWidget::pressEmapObjSig, this, &KXEmapPage::pressObjectResponse);
    m_pStackedWidget->addWidget(page);
    m_pStackedWidget->setCurrentWidget(page);
}

void KXEmapPage::goBackPrevWidgetRsp(QWidget *widget)
{
    // Null when the slot is called directly instead of through a signal; the view then changes but
    // no page is removed.
    auto *asking = qobject_cast<QWidget *>(sender());
    if (!widget || m_pStackedWidget->indexOf(widget) < 0)
        return;
    // The target is shown before the asking page is removed, so the stack does not have to pick a
    // new current page itself. With tiles, A and B at 0, 1 and 2, going back from B to A leaves 0
    // and 1.
    m_pStackedWidget->setCurrentWidget(widget);
    if (!asking || m_pStackedWidget->indexOf(asking) < 0)
        return;
    // This only takes the page out of the stack without deleting it, so the signal below has to
    // follow.
    m_pStackedWidget->removeWidget(asking);
    emit removeConfigWidget(asking);
}

void KXEmapPage::pressTreeChannel(const QModelIndex &index)
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!groups || !m_proxy)
        return;
    // The view hands out proxy indexes, while the group model understands only its own.
    const QModelIndex source = m_proxy->mapToSource(index);
    if (groups->objectTypeFromIndex(source) != kxItemData::Channel)
        return;
    kxItemData *item = groups->objectPointFromIndex(source);
    if (item && m_pStackedWidget->currentIndex() != 0)
        emit onTreeChannelSig(item->getID());
}

void KXEmapPage::pressObjectResponse(quint64 channelID)
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    kxChannelData *channel = groups ? groups->getChForID(channelID) : nullptr;
    if (!channel || !m_proxy)
        return;
    // A channel hidden by the filter has no proxy index; its parents are then invalid as well and
    // nothing is expanded.
    const QModelIndex index = m_proxy->mapFromSource(groups->getModelIndex(channel));
    const QModelIndex parent = index.parent();
    const QModelIndex grandparent = parent.parent();
    // Opens the two levels above the channel from the outside in, so that its row is visible when
    // it is selected.
    if (grandparent.isValid() && !m_pTreeView->isExpanded(grandparent))
        m_pTreeView->expand(grandparent);
    if (parent.isValid() && !m_pTreeView->isExpanded(parent))
        m_pTreeView->expand(parent);
    // Setting the current index does not emit clicked, so the selection does not come back through
    // pressTreeChannel.
    m_pTreeView->setCurrentIndex(index);
}
