/*
 * Lists the devices with face support as tiles and slides to a device's face page on a double
 * click. The list widget maps each tile to a device id, enables or disables the tiles as links
 * come and go, and emits the id of a double-clicked one. The outer page turns that id into a
 * device, keeps at most one face page, which it reuses while the same device is asked for, and
 * animates between list and page. Work passes by id and the device is looked up again each time,
 * so an id the model no longer knows is ignored. The list page has to stay at index 0 of the
 * stack, because the end of a slide decides by that index.
 */
#include "KXFaceIDEx.h"

#include <QEvent>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "KXFaceID.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/DeviceIteminfo.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFlowlayout.h"
#include "widgets/ResFun.h"

namespace {
constexpr int kTextTitle = 804;

/** Connected: logged in and not lost since (the link state turns before the loss is announced). */
bool connected(const DeviceIteminfo *device)
{
    // Both tests are needed: with m_bOnline still true but m_nLinkState at 1, the device already
    // counts as lost.
    return device->m_bOnline && device->m_nLinkState == 0;
}

/** A tile opens the device's face page only when the page can reach the device's face engine. */
bool usable(const DeviceIteminfo *device)
{
    return connected(device) && device->faceLinkUp();
}

// Null when there is no device model, so callers need a single check for both a missing model and
// an unknown id.
DeviceIteminfo *deviceById(quint64 id)
{
    KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
    return devices ? devices->getDevItemByID(id) : nullptr;
}
} // namespace

// ---- tile -----------------------------------------------------------------------------------------

KXFaceDevItem::KXFaceDevItem(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("KXFaceDevItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(165, 127);
    // The flow places tiles by their size hint: the tile keeps the size of its form.
    setMinimumSize(165, 127);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(2);
    box->setContentsMargins(2, 2, 2, 2);
    m_pLabPic = new QLabel(this);
    m_pLabPic->setObjectName(QStringLiteral("m_pLabPic"));
    m_pLabPic->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_pLabPic->setMinimumSize(0, 0);
    m_pLabPic->setAlignment(Qt::AlignCenter);
    m_pLabName = new QLabel(QStringLiteral("DevName"), this);
    m_pLabName->setObjectName(QStringLiteral("m_pLabName"));
    m_pLabName->setMinimumHeight(20);
    m_pLabName->setAlignment(Qt::AlignCenter);
    box->addWidget(m_pLabPic);
    box->addWidget(m_pLabName);
    m_pLabPic->setPixmap(QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("faceID/face_dev"), true)));
}

KXFaceDevItem::~KXFaceDevItem() = default;

void KXFaceDevItem::setDevName(const QString &name)
{
    m_pLabName->setText(name);
}

// ---- device list ----------------------------------------------------------------------------------

KXFaceDevWidget::KXFaceDevWidget(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("KXFaceDevWidget"));
    m_pFlowLayout = new KXFlowlayout(this, 22, 18, 18);
    setLayout(m_pFlowLayout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

KXFaceDevWidget::~KXFaceDevWidget() = default;

// The device must not be null and must not have a tile yet: tileOf returns the first match, so a
// second tile for the same id would not be updated. A device that is offline still gets its tile,
// only disabled.
void KXFaceDevWidget::addTile(DeviceIteminfo *device)
{
    auto *tile = new KXFaceDevItem(this);
    tile->setDevName(device->m_strName);
    tile->installEventFilter(this);
    m_items.insert(tile, device->m_nDevID);
    m_pFlowLayout->addWidget(tile);
    tile->setEnabled(usable(device));
    // The face channel opens (and comes back) on its own, after the login the status change tells of.
    const quint64 id = device->m_nDevID;
    // The tile is the context object, so deleting it also ends this connection. The lambda holds
    // the id and not the device pointer, and takes the same path as a login or a lost link.
    connect(device, &DeviceIteminfo::faceLinkStatus, tile, [this, id] { OnDevConnectStatusChange(id); });
}

void KXFaceDevWidget::OnAddDevsForFaceID()
{
    KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
    if (!devices)
        return;
    for (DeviceIteminfo *device : devices->getSupportFaceOPDev())
        addTile(device);
}

// The map is keyed by tile for the double click, so finding a tile by id walks through the
// entries. Null when the device has no tile.
KXFaceDevItem *KXFaceDevWidget::tileOf(quint64 id) const
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.value() == id)
            return it.key();
    }
    return nullptr;
}

// Does nothing for a device without a tile, so it can be called for any deleted device. The tile
// leaves the layout and the map before it is deleted, so neither keeps a dangling pointer.
void KXFaceDevWidget::delWidgetForDevDel(quint64 id)
{
    KXFaceDevItem *tile = tileOf(id);
    if (!tile)
        return;
    m_pFlowLayout->removeWidget(tile);
    m_items.remove(tile);
    delete tile;
}

void KXFaceDevWidget::OnDevConnectStatusChange(quint64 id)
{
    DeviceIteminfo *device = deviceById(id);
    if (!device)
        return;
    KXFaceDevItem *tile = tileOf(id);
    if (!tile) {
        // A device gets its first tile here once it is connected and reports face support; until
        // then its status changes leave the list as it is.
        if (device->m_bSupportFaceOP && connected(device)) {
            addTile(device);
            // A tile added after the page showed would otherwise wait for the next resize to be placed.
            tile = tileOf(id);
            tile->show();
        }
        return;
    }
    // The link is tested first, so a lost device keeps its tile, greyed out, whatever its support
    // flag says. Only a connected device without face support loses its tile. A connected one with
    // support but no face channel yet stays disabled until faceLinkStatus leads here again.
    if (!connected(device))
        tile->setEnabled(false);
    else if (!device->m_bSupportFaceOP)
        delWidgetForDevDel(id);
    else
        tile->setEnabled(device->faceLinkUp());
}

bool KXFaceDevWidget::eventFilter(QObject *obj, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto *tile = qobject_cast<KXFaceDevItem *>(obj);
        // The filter sees events before the tile handles them, so the enabled state has to be
        // tested here to keep a greyed tile from opening.
        if (tile && tile->isEnabled() && m_items.contains(tile))
            emit openFaceIDOPReq(m_items.value(tile));
    }
    // The event is never consumed; the tile still gets its normal handling.
    return false;
}

// ---- page -----------------------------------------------------------------------------------------

KXFaceIDEx::KXFaceIDEx(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("KXFaceIDEx"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1024, 728);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(2);
    outer->setContentsMargins(4, 4, 4, 4);
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("m_pStackedWidget"));
    outer->addWidget(m_pStackedWidget);

    m_pDevPage = new QWidget(m_pStackedWidget);
    m_pDevPage->setObjectName(QStringLiteral("m_pDevPage"));
    auto *pageBox = new QVBoxLayout(m_pDevPage);
    pageBox->setSpacing(0);
    pageBox->setContentsMargins(0, 0, 0, 0);
    m_pLabFaceDevTitle =
        new QLabel(QStringLiteral("Please select a device to operate (double click)"), m_pDevPage);
    m_pLabFaceDevTitle->setObjectName(QStringLiteral("m_pLabFaceDevTitle"));
    m_pLabFaceDevTitle->setMinimumHeight(44);
    pageBox->addWidget(m_pLabFaceDevTitle);
    auto *scroll = new QScrollArea(m_pDevPage);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    // Lets the contents follow the width of the viewport, so the flow layout can wrap the tiles
    // anew on a resize.
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget(scroll);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *contentsBox = new QVBoxLayout(contents);
    contentsBox->setSpacing(0);
    contentsBox->setContentsMargins(0, 0, 0, 0);
    m_pFaceDevWidget = new KXFaceDevWidget(contents);
    contentsBox->addWidget(m_pFaceDevWidget);
    scroll->setWidget(contents);
    pageBox->addWidget(scroll);
    // Added first and therefore index 0, which OnSwitchPage relies on.
    m_pStackedWidget->addWidget(m_pDevPage);

    m_pFaceDevWidget->OnAddDevsForFaceID();
    m_pLabFaceDevTitle->setText(LoadStringFromID(kTextTitle));

    connect(m_pFaceDevWidget, &KXFaceDevWidget::openFaceIDOPReq, this, &KXFaceIDEx::openFaceIDOP);
    if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel()) {
        connect(devices, &KXEquipmentModel::delDevForVMSOpReq, this, &KXFaceIDEx::delDevForFaceIDRsp);
        connect(devices, &KXEquipmentModel::devConnectStatusChange, this,
                &KXFaceIDEx::OnDevConnectStatusChange);
    }
}

KXFaceIDEx::~KXFaceIDEx() = default;

// Opens the page for a device, or slides back to the existing one with its state kept when the
// same device is chosen again. For another device the old one's m_bOpenFaceIDOP is cleared and its
// page deleted first, so one device at most is marked as open from here.
void KXFaceIDEx::openFaceIDOP(quint64 id)
{
    DeviceIteminfo *device = deviceById(id);
    if (!device)
        return;
    if (device != m_pDev || !m_pFaceID) {
        if (m_pDev)
            m_pDev->m_bOpenFaceIDOP = false;
        dropFacePage();
        m_pDev = device;
        m_nDevId = id;
        device->m_bOpenFaceIDOP = true;
        m_pFaceID = new KXFaceID(device, this);
        connect(m_pFaceID, &KXFaceID::goBackMainWidget, this, &KXFaceIDEx::goBackMainRsp);
        m_pStackedWidget->addWidget(m_pFaceID);
    }
    OnSwitchPage(m_pDevPage, m_pFaceID, -1);
}

void KXFaceIDEx::dropFacePage()
{
    if (!m_pFaceID)
        return;
    // removeWidget only takes the page out of the stack without deleting it, hence the explicit
    // delete below.
    m_pStackedWidget->removeWidget(m_pFaceID);
    disconnect(m_pFaceID, &KXFaceID::goBackMainWidget, this, &KXFaceIDEx::goBackMainRsp);
    // A slide still running holds the page in its animation: it ends with the page.
    if (m_pAnimGroup)
        m_pAnimGroup->stop();
    delete m_pFaceID;
    m_pFaceID = nullptr;
}

// The face page is only slid away, not deleted, so it can be reopened as it was left.
void KXFaceIDEx::goBackMainRsp()
{
    if (m_pFaceID)
        OnSwitchPage(m_pFaceID, m_pDevPage, 1);
}

// The tile goes in every case, the face page only if it belongs to the deleted device: with device
// 7 open, deleting device 5 removes just a tile.
void KXFaceIDEx::delDevForFaceIDRsp(quint64 id)
{
    m_pFaceDevWidget->delWidgetForDevDel(id);
    if (!m_pFaceID || m_nDevId != id)
        return;
    dropFacePage();
    m_pDev = nullptr;
    m_nDevId = 0;
    m_pStackedWidget->setCurrentWidget(m_pDevPage);
    // The deletion may interrupt a slide and leave the list page partly or wholly outside the
    // stack; making it current does not move it if it already was, so its place is restored here.
    m_pDevPage->setGeometry(m_pStackedWidget->rect());
}

// Only the tiles follow the link state; a face page that is open stays open when its device is
// lost.
void KXFaceIDEx::OnDevConnectStatusChange(quint64 id)
{
    m_pFaceDevWidget->OnDevConnectStatusChange(id);
}

// Slides from out and to in, side by side. Direction -1 moves left: at a width of 1000, from runs
// from x 0 to -1000 while to runs from 1000 to 0. Direction 1 mirrors this for the way back.
void KXFaceIDEx::OnSwitchPage(QWidget *from, QWidget *to, int direction)
{
    const QRect start = from->geometry();
    const int w = start.width();
    const int h = start.height();
    // Deleting a group that is still running does not emit finished, so an interrupted slide does
    // not change the current page.
    delete m_pAnimGroup; // owns the previous two animations
    m_pAnimGroup = nullptr;
    m_pAnimOut = new QPropertyAnimation(from, "geometry");
    m_pAnimOut->setDuration(kSlideMs);
    m_pAnimOut->setStartValue(start);
    m_pAnimOut->setEndValue(QRect(direction * w, 0, w, h));
    // The stack keeps pages that are not current hidden, so the incoming one must be shown to be
    // visible during the slide.
    to->show();
    m_pAnimIn = new QPropertyAnimation(to, "geometry");
    m_pAnimIn->setDuration(kSlideMs);
    m_pAnimIn->setStartValue(QRect(-direction * w, 0, w, h));
    m_pAnimIn->setEndValue(start);
    m_pAnimGroup = new QParallelAnimationGroup(this);
    m_pAnimGroup->addAnimation(m_pAnimOut);
    m_pAnimGroup->addAnimation(m_pAnimIn);
    connect(m_pAnimGroup, &QParallelAnimationGroup::finished, this, [this] {
        // The stack's current page changes only now, so index 0 means the slide started from the
        // list and the face page becomes current. In the other case, or when the face page is
        // gone, the list does.
        if (m_pStackedWidget->currentIndex() == 0 && m_pFaceID)
            m_pStackedWidget->setCurrentWidget(m_pFaceID);
        else
            m_pStackedWidget->setCurrentWidget(m_pDevPage);
    });
    m_pAnimGroup->start();
}
