/*
 * Fills a list widget with channel rows and keeps their icons current. In device-login mode the
 * constructor adds the rows, a drag carries the row number out, and a right click runs prepareMenu
 * before the menu opens. Otherwise the list starts empty and addItemByDev supplies check-box rows,
 * which getChNo reads back. The row number stands for the channel throughout, so rows have to stay
 * in the order they were added.
 */
#include "PreviewDevList.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLog.h"
#include "devices/KXDevParamWrap.h"
#include "KXVideoScreen.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "devices/kxChannelData.h"
#include "devices/kxRealDevTreeModel.h"

namespace {

constexpr int kRowHeight = 30;
// Role of kxChannelData::icon: the channel's preview status, and its online flag.
constexpr int kPreviewStatusIconRole = 360;
constexpr int kOnlineIconRole = 1;

bool deviceLoginMode()
{
    return Model_ServiceLocator::kx_nLoginType != 0;
}

} // namespace

PreviewDevList::PreviewDevList(QWidget *parent) : QListWidget(parent)
{
    setIconSize(QSize(24, 24));
    if (deviceLoginMode())
        m_pDevice = Model_ServiceLocator::getDevForDevLogin();
    if (m_pDevice) {
        // Both limits count: the loop stops at the smaller of the stated channel number and the
        // list's size, so at() stays in range.
        for (int i = 0; i < m_pDevice->m_nChannelNum && i < m_pDevice->m_lstChannels.size(); ++i) {
            kxChannelData *channel = m_pDevice->m_lstChannels.at(i);
            auto *row = new QListWidgetItem(channel->icon(kPreviewStatusIconRole), channel->itemName());
            // Without ItemIsDragEnabled the base class starts no drag of its own; mouseMoveEvent
            // builds the drag instead.
            row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            row->setSizeHint(QSize(0, kRowHeight));
            addItem(row);
            connect(channel, &kxChannelData::updateListItemIcon, this, &PreviewDevList::updateItemIcon);
        }
    }

    const bool hdSd = m_pDevice && m_pDevice->m_pParamWrap && m_pDevice->m_pParamWrap->isUseHDAndSD();
    m_pMenu = new QMenu(this);
    m_pActions = new QActionGroup(this);
    // The group owns the actions and the menu only lists them, so the same three objects serve
    // every row.
    m_pActMain = new QAction(hdSd ? QStringLiteral("HD") : LoadStringFromID(238), m_pActions);
    m_pActSub = new QAction(hdSd ? QStringLiteral("SD") : LoadStringFromID(243), m_pActions);
    m_pActMobile = new QAction(LoadStringFromID(240), m_pActions);
    for (QAction *action : {m_pActMain, m_pActSub, m_pActMobile})
        m_pMenu->addAction(action);
    m_pActMobile->setVisible(false);
}

PreviewDevList::~PreviewDevList() = default;

void PreviewDevList::updateItemIcon(int chNo)
{
    if (!m_pDevice || chNo < 0 || chNo >= m_pDevice->m_lstChannels.size())
        return;
    // The list may hold more channels than there are rows. With 4 rows and 8 channels, number 6
    // passes the check above but has no item.
    QListWidgetItem *row = item(chNo);
    if (!row)
        return;
    kxChannelData *channel = m_pDevice->m_lstChannels.at(chNo);
    KXDebugLog::write("updateItemIcon name: %s chNo: %d status: %d", qPrintable(row->text()), chNo,
                      channel->getPreviewStatus());
    row->setIcon(channel->icon(kPreviewStatusIconRole));
}

void PreviewDevList::addItemByDev(DeviceIteminfo *device)
{
    kxRealDevTreeModel *tree = Model_ServiceLocator::getRealDevModel();
    if (!device || !tree)
        return;
    tree->initDeviceModel();
    QList<kxChannelData *> nodes;
    tree->getChsForRealDev(device->m_nDevID, nodes, -1);
    for (kxChannelData *node : nodes) {
        auto *row = new QListWidgetItem(node->icon(kOnlineIconRole), node->itemName());
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // A check box is drawn only once a check state is set, even though the flags allow
        // checking.
        row->setCheckState(Qt::Unchecked);
        row->setSizeHint(QSize(0, kRowHeight));
        addItem(row);
        connect(node, &kxChannelData::updateListItemIcon, this, &PreviewDevList::updateItemIcon);
    }
}

void PreviewDevList::getChNo(QList<int> &out) const
{
    for (int i = 0; i < count(); ++i) {
        // Rows without a check state report Unchecked, so the constructor's rows are not
        // collected. Earlier contents of out are kept.
        if (item(i)->checkState() == Qt::Checked)
            out.append(i);
    }
}

void PreviewDevList::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        // Kept for mouseMoveEvent, which measures the drag distance from here and takes the row
        // from here.
        m_pressPos = event->pos();
        m_pPressItem = itemAt(event->pos());
    }
}

void PreviewDevList::mouseMoveEvent(QMouseEvent *event)
{
    if (!deviceLoginMode())
        return;
    QListWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes. With a start distance of 10, moving 6 across and 3
    // down is still a click, and 6 and 4 starts the drag.
    if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Uses the press position, not the current one, since the pointer may already be over another
    // row.
    const QModelIndex index = indexAt(m_pressPos);
    if (!index.isValid())
        return;
    // The drag names the channel by its row; the data carries its kind and row, never an address.
    auto *data = new QMimeData;
    data->setData(QLatin1String(KXVideoScreen::kGroupTreeDragFormat),
                  KXVideoScreen::encodeGroupTreeDrag(kxItemData::Channel, quint64(index.row())));
    data->setText(QString::number(index.row()));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap picture(ResFun::GetPngResUrlByName(QStringLiteral("model/ch_online"), true));
    if (!picture.isNull())
        drag->setPixmap(picture.scaledToWidth(20));
    // exec returns only when the drag has ended, and the drag swallows the button release. The
    // view's state is therefore reset by hand, or it would still act as if the button were held.
    drag->exec(Qt::MoveAction);
    setState(NoState);
}

bool PreviewDevList::prepareMenu(int row)
{
    if (!deviceLoginMode() || !m_pDevice || row < 0 || row >= m_pDevice->m_lstChannels.size())
        return false;
    kxChannelData *channel = m_pDevice->m_lstChannels.at(row);
    DeviceIteminfo *owner = channel->getDevice();
    // Mobile stream is offered only if all the conditions hold. The owner and its m_pParamWrap are
    // tested before the call that goes through them.
    const bool mobile = IsDigtalChannel(m_pDevice->m_nDevType, unsigned(m_pDevice->m_nChannelNum),
                                        unsigned(m_pDevice->m_nAnalogChNum), unsigned(channel->getChNo())) &&
                        m_pDevice->m_nFactoryType == 0 && owner && owner->m_pParamWrap &&
                        owner->m_pParamWrap->isSupportMobileStream(channel->getChNo());
    m_pActMobile->setVisible(mobile);
    const quint64 type = channel->getStreamType();
    // The stream in use is greyed out. Type 0 disables main and leaves sub and mobile enabled;
    // type 2 enables main and sub and disables mobile.
    m_pActMain->setEnabled(type != 0);
    m_pActSub->setEnabled(type != 1);
    m_pActMobile->setEnabled(type == 0 || type == 1);
    return true;
}

void PreviewDevList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !prepareMenu(index.row()))
        return;
    // popup returns at once, so the entries must be ready before it; the choice arrives later
    // through the actions.
    m_pMenu->popup(mapToGlobal(event->pos()));
}
