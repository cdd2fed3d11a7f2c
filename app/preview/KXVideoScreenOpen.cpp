// Opening channels in the grid: one, a list, a group, the device of device-login mode, a saved view, drops.
#include "KXVideoScreen.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXDragData.h"
#include "KXPreview.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideoFrame.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"

namespace {

constexpr int kOfflineText = 164;
constexpr int kNoRightText = 183;
constexpr int kSomeOfflineText = 37;
constexpr int kOfflineOrNoRightText = 182;
constexpr int kSomeNotOpenedText = 254;
constexpr int kOneNotOpenedText = 282;
constexpr int kOwnVendor = 0;

// Zero means account login. Anything else is device login, where channels come from one device and
// share the page's stream type.
bool accountLogin()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

bool hasLiveRight(const kxChannelData *channel)
{
    return KXChannelRights::allows(KXChannelRight::Liveview, channel);
}

// A channel lost while shown counts as offline although a cell still holds it. Asleep does not
// count, so openChannel accepts a sleeping channel; getCanPlayChs drops it only on request.
bool isOffline(const kxChannelData *channel)
{
    const int status = channel->getPreviewStatus();
    return status == kxChannelData::Offline || status == kxChannelData::LostWhileShown;
}

// Own devices open their sub stream in a grid of many cells; other vendors have only what they send.
int accountStreamType(const kxChannelData *channel)
{
    // Gives 1 for an own device, and 0 for another vendor or a channel without a device.
    const DeviceIteminfo *entry = channel->getDevice();
    return entry && entry->m_nFactoryType == kOwnVendor ? 1 : 0;
}

// Under account login the stream is picked for each channel by its device; under device login the
// page-wide setting holds for all.
int pageStreamType(const kxChannelData *channel)
{
    return accountLogin() ? accountStreamType(channel) : KXPreview::s_streamType;
}

void popup(const QString &text)
{
    Msg() << text;
}

} // namespace

QByteArray KXVideoScreen::encodeGroupTreeDrag(int kind, quint64 id)
{
    // The cast to signed keeps the bit pattern, and dropEvent casts back to quint64, so an id
    // above the signed range survives the round trip.
    return KXDragData::encodeTreeItem(kind, qint64(id));
}

// Answers 2 for a channel that IsDigtalChannel accepts from the device's type, channel counts and
// channel number. Other channels, null ones and those without a device get 1.
int KXVideoScreen::getPlayStreamType(kxChannelData *channel)
{
    const DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    if (!entry)
        return 1;
    const bool digital = IsDigtalChannel(entry->m_nDevType, unsigned(entry->m_nChannelNum),
                                         unsigned(entry->m_nAnalogChNum), int(channel->getChNo()));
    return digital ? 2 : 1;
}

// Filters chs in place and keeps its order. withoutRight is added to, not reset, so the caller
// must start it at zero. Offline and sleeping channels are dropped without being counted.
void KXVideoScreen::getCanPlayChs(QList<kxChannelData *> &chs, int &withoutRight, bool dropAsleep)
{
    QList<kxChannelData *> kept;
    for (kxChannelData *channel : qAsConst(chs)) {
        if (!channel)
            continue;
        // Set before the checks, so a channel that is filtered out also takes over the page's
        // stream type.
        channel->setStreamType(quint64(KXPreview::s_streamType));
        if (isOffline(channel) || (dropAsleep && channel->getPreviewStatus() == kxChannelData::Asleep))
            continue;
        if (hasLiveRight(channel))
            kept.append(channel);
        else
            ++withoutRight;
    }
    chs = kept;
}

// Returns the channels that may open, in their given order, and reports the rest in one message. A
// negative streamType means that each channel's device decides. Of five channels with one offline
// and one without the right, three are returned and the message uses the combined text.
QList<kxChannelData *> KXVideoScreen::sortForOpening(const QList<kxChannelData *> &chs, int streamType)
{
    QList<kxChannelData *> open;
    QList<kxChannelData *> notOpened;
    int offline = 0;
    int withoutRight = 0;
    for (kxChannelData *channel : chs) {
        channel->setStreamType(quint64(streamType < 0 ? accountStreamType(channel) : streamType));
        // Offline is tested before the right, so a channel that fails both is counted once, as
        // offline. The two counts therefore add up to the size of notOpened.
        if (isOffline(channel)) {
            notOpened.append(channel);
            ++offline;
        } else if (hasLiveRight(channel)) {
            open.append(channel);
        } else {
            notOpened.append(channel);
            ++withoutRight;
        }
    }
    reportNotOpened(notOpened, offline, withoutRight);
    return open;
}

void KXVideoScreen::reportNotOpened(const QList<kxChannelData *> &notOpened, int offline, int withoutRight)
{
    if (notOpened.isEmpty())
        return;
    // A single channel is named; for several, a general text stands in for the list.
    QString text = notOpened.size() == 1
                       ? LoadStringFromID(kOneNotOpenedText) + notOpened.first()->itemName() + QLatin1Char(' ')
                       : LoadStringFromID(kSomeNotOpenedText);
    // The list is not empty, so at least one count is above zero. A zero on one side means that
    // the other reason covers every channel.
    if (offline == 0)
        text += LoadStringFromID(kNoRightText);
    else if (withoutRight == 0)
        text += LoadStringFromID(kSomeOfflineText);
    else
        text += LoadStringFromID(kOfflineOrNoRightText);
    popup(text);
}

// Opens one channel in the selected cell, or in a free one when nothing is selected, and tells the
// user why if it cannot. The right is checked before the connection, so a user without it reads
// about the right even when the channel is offline.
void KXVideoScreen::openChannel(kxChannelData *ch)
{
    if (!ch)
        return;
    // A restore still running could later put a saved channel into the cell chosen here, so a
    // user's own action ends it.
    stopRestore();
    ch->setStreamType(quint64(pageStreamType(ch)));
    if (!hasLiveRight(ch)) {
        popup(LoadStringFromID(kNoRightText));
        return;
    }
    if (isOffline(ch)) {
        popup(LoadStringFromID(kOfflineText));
        return;
    }
    if (m_cells.isEmpty())
        return;
    if (m_selected) {
        // The selected cell is used even when it is busy; its channel is replaced.
        m_selected->setChannel(ch, true);
    } else {
        PreviewVideoFrame *target = nullptr;
        for (int i = 0; i < shownCount() && i < m_cells.size() && !target; ++i) {
            if (!channelOf(m_cells.at(i)))
                target = m_cells.at(i);
        }
        // With no free cell found, the one after the first shownCount() cells is taken, or the
        // last cell if there is none. With sixteen cells, four shown and those busy, the channel
        // goes to index 4, whatever that cell holds.
        if (!target)
            target = m_cells.size() > shownCount() ? m_cells.at(shownCount()) : m_cells.last();
        target->setChannel(ch, true);
        // Selecting the cell also makes it the target of the next openChannel, until the selection
        // changes.
        setSelectedVideo(target);
    }
    syncGroupTree();
    updatePageInfo();
}

// Puts the channels into free cells in order and adds cells up to cellLimit(); channels beyond
// that are left out. Null channels and those already open somewhere are skipped, so a list can be
// opened again without duplicates.
void KXVideoScreen::openChannels(QList<kxChannelData *> chs, int widgetNum, bool bSend)
{
    stopRestore();
    if (chs.isEmpty() || m_cells.isEmpty())
        return;
    const int limit = cellLimit();
    // Moves forward only. The cells before it have been found taken, so one pass over the grid
    // serves the whole list.
    int search = 0;
    for (kxChannelData *channel : qAsConst(chs)) {
        if (!channel || PreviewMap::getPreviewVideo(channel))
            continue;
        while (search < m_cells.size() && channelOf(m_cells.at(search)))
            ++search;
        if (search == m_cells.size()) {
            if (m_cells.size() >= limit)
                break;
            // The new cell must end up at index search, which the next statement uses. It stays
            // hidden until a layout shows it.
            newCell()->hide();
        }
        m_cells.at(search)->setChannel(channel, true);
    }
    updatePageInfo();
    // Counts every cell with a channel, not just those filled by this call: three open before and
    // two added now ask for a layout of five.
    int used = 0;
    for (const PreviewVideoFrame *cell : qAsConst(m_cells))
        used += channelOf(cell) != nullptr;
    if (!bSend)
        return;
    KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
    // widgetNum is an index into the layout list, not a number of cells. Outside the list, as with
    // the -1 other methods pass, the number of used cells decides.
    if (widgetNum < 0 || widgetNum >= layouts->count())
        emit ChangeScreenLayoutRequest(used);
    else
        emit ChangeScreenLayoutRequest(layouts->getLayout(widgetNum)->count());
}

void KXVideoScreen::openGroupRequest(kxItemData *item)
{
    stopRestore();
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!item || !model)
        return;
    // The first -1 lets each channel's device choose the stream; the second lets the number of
    // used cells choose the layout.
    openChannels(sortForOpening(model->getAllChannel(item), -1), -1, true);
}

void KXVideoScreen::openAllPreview()
{
    DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin();
    if (!entry)
        return;
    openChannels(sortForOpening(entry->m_lstChannels, KXPreview::s_streamType), -1, true);
    // Under device login a camera has its cell selected straight away. Otherwise the selection is
    // cleared, so that the next openChannel looks for a free cell instead of replacing one.
    if (!accountLogin() && entry->isIPCDevice())
        setSelectedVideo(m_cells.value(0));
    else
        setSelectedVideo(nullptr);
}

// Gives channel n of the device the cell n, so positions follow the device's channel order and do
// not close up over channels that cannot play.
void KXVideoScreen::openDevAllPreview(bool bdevAuto)
{
    DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin();
    if (!entry || entry->m_lstChannels.isEmpty() || !entry->m_lstChannels.first() ||
        !entry->m_lstChannels.first()->getDevice())
        return;
    // A separate copy, because getCanPlayChs shortens the list it is given while the index in the
    // full list is the cell number.
    const QList<kxChannelData *> all = entry->m_lstChannels;
    QList<kxChannelData *> playable = all;
    int withoutRight = 0;
    getCanPlayChs(playable, withoutRight, bdevAuto);
    if (withoutRight > 0)
        popup(LoadStringFromID(kNoRightText));
    for (int number = 0; number < all.size(); ++number) {
        // The grid grows only for the first m_nChannelNum channels; later ones need a cell that
        // already exists. With 4 cells, 8 announced channels and 10 in the list, cells 4 to 7 are
        // added and channels 8 and 9 are passed over. The test below also covers a cell that could
        // not be made.
        if (number < entry->m_nChannelNum && number >= m_cells.size())
            ensureCell(number);
        if (number >= m_cells.size())
            continue;
        // A channel that cannot play is still assigned to its cell, but with the flag false.
        m_cells.at(number)->setChannel(all.at(number), playable.contains(all.at(number)));
    }
    updatePageInfo();
    emit ChangeScreenLayoutRequest(entry->m_nChannelNum);
    setSelectedVideo(m_cells.value(0));
}

// The map's value is the index of the cell that takes the channel. No cells are added here, so the
// layout has to be in place before; entries without a cell or without the live right are passed
// over silently.
void KXVideoScreen::openChannelsForView(QMap<kxChannelData *, qint64> map)
{
    stopRestore();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        PreviewVideoFrame *cell = m_cells.value(int(it.value()));
        if (it.key() && cell && it.value() >= 0 && hasLiveRight(it.key()))
            cell->setChannel(it.key(), true);
    }
}

PreviewVideoFrame *KXVideoScreen::visibleCellAt(const QPoint &globalPos) const
{
    for (PreviewVideoFrame *cell : m_cells) {
        // Hidden cells are excluded because their rectangles may still contain the point, for
        // instance under an enlarged cell.
        if (isCellVisible(cell) && cell->rect().contains(cell->mapFromGlobal(globalPos)))
            return cell;
    }
    return nullptr;
}

namespace {

// Only drags of this process's own widgets carry our formats; another client could offer the same names.
bool isOwnGroupTreeDrag(const QDropEvent *event)
{
    return event->mimeData()->hasFormat(QLatin1String(KXVideoScreen::kGroupTreeDragFormat)) &&
           KXDragData::isOwnDrop(event);
}

} // namespace

void KXVideoScreen::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void KXVideoScreen::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isOwnGroupTreeDrag(event)) {
        event->ignore();
        return;
    }
    // The action is set explicitly and then accepted, so the drop is a move whatever action the
    // drag source proposed.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Finds the dropped channel or group and opens it. The event is accepted before its content is
// decoded, so data that cannot be used ends quietly, with any running restore already stopped.
void KXVideoScreen::dropEvent(QDropEvent *event)
{
    if (!isOwnGroupTreeDrag(event)) {
        event->ignore();
        return;
    }
    stopRestore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Converted to global coordinates because visibleCellAt maps the point into each cell in turn.
    const QPoint cursor = mapToGlobal(event->pos());
    kxChannelData *channel = nullptr;
    if (!accountLogin()) {
        DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin();
        bool ok = false;
        // In device-login mode the drag's text is the channel's row in the device's list. Text
        // that is not a number clears ok, and the bounds are checked before the row is used.
        const int row = event->mimeData()->text().toInt(&ok);
        if (!entry || !ok || row < 0 || row >= entry->m_lstChannels.size())
            return;
        channel = entry->m_lstChannels.at(row);
    } else {
        kxTreeModel *model = Model_ServiceLocator::getGroupModel();
        qint32 kind = 0;
        qint64 id = 0;
        const QByteArray data = event->mimeData()->data(QLatin1String(kGroupTreeDragFormat));
        if (!model || !KXDragData::decodeTreeItem(data, &kind, &id))
            return;
        // A group fills free cells wherever it is dropped, so the pointer position plays no part.
        // The selection is cleared afterwards.
        if (kind == kxItemData::Group) {
            if (kxGroupData *group = model->getGroupByGrpID(quint64(id))) {
                openGroupRequest(group);
                setSelectedVideo(nullptr);
            }
            return;
        }
        if (kind != kxItemData::Channel)
            return;
        channel = model->getChForID(quint64(id));
        if (!channel || !channel->getDevice())
            return;
    }
    if (!channel)
        return;
    // Selecting the cell under the pointer first is what makes openChannel put the channel there.
    // Dropped elsewhere, the channel goes by openChannel's usual choice.
    if (PreviewVideoFrame *cell = visibleCellAt(cursor))
        setSelectedVideo(cell);
    openChannel(channel);
    emit curVideoStatusChanged(m_selected);
}
