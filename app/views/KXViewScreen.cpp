/*
 * Keeps a growing list of frames, shows as many as the current layout has cells, and binds
 * channels to them by position in that list. Drops end in dropTreeItem, which sends a group
 * through openGroupRequest to openChannels and a single channel through setSelectedFrame to
 * openChannel. The selection decides where a channel lands and which frame the stream actions
 * change. setLayout should run before setChInofs, because it makes the frames that setChInofs
 * fills. Frames added by openChannels stay hidden until a later setLayout, which
 * ChangeScreenLayoutRequest asks for.
 */
#include "KXViewScreen.h"

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include "KXViewFrame.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXDragData.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kNoRightText = 183;
constexpr int kSomeNotOpenedText = 254;
constexpr int kOneNotOpenedText = 282;
constexpr int kMaxFrames = 64;
constexpr int kOwnVendor = 0;
constexpr qint32 kDragGroup = 1;
constexpr qint32 kDragChannel = 3;

const char kSelectedStyle[] = ".KXViewFrame { border:1px solid rgb(255,210,55); }";
const char kUnselectedStyle[] = ".KXViewFrame { border: 1px solid rgb(0, 0, 0); }";
const char kDeselectedStyle[] = "KXViewFrame { border: 1px solid rgb(0, 0, 0);}";

// Own devices are opened on their sub stream in a grid of many cells; other vendors send what they have.
void setDefaultStream(kxChannelData *channel)
{
    const DeviceIteminfo *device = channel->getDevice();
    channel->setStreamType(device && device->m_nFactoryType == kOwnVendor ? 1 : 0);
}

bool mayWatch(const kxChannelData *channel)
{
    return KXChannelRights::allows(KXChannelRight::Liveview, channel);
}

} // namespace

KXViewScreen::KXViewScreen(QWidget *parent) : QFrame(parent)
{
    m_pMenu = new QMenu(this);
    m_pActUnbind = m_pMenu->addAction(LoadStringFromID(558));
    m_pActUnbindAll = m_pMenu->addAction(LoadStringFromID(559));
    m_pMenu->addSeparator();
    m_pActMain = m_pMenu->addAction(LoadStringFromID(560));
    m_pActSub = m_pMenu->addAction(LoadStringFromID(561));
    m_pActMobile = m_pMenu->addAction(LoadStringFromID(562));
    connect(m_pActUnbind, &QAction::triggered, this, &KXViewScreen::OnUnbindClick);
    connect(m_pActUnbindAll, &QAction::triggered, this, &KXViewScreen::OnUnbindAllClick);
    connect(m_pActMain, &QAction::triggered, this, &KXViewScreen::OnMainStreamClick);
    connect(m_pActSub, &QAction::triggered, this, &KXViewScreen::OnSubStreamClick);
    connect(m_pActMobile, &QAction::triggered, this, &KXViewScreen::OnMobileStreamClick);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(18, 27, 35));
    setPalette(look);
    setAutoFillBackground(true);
    setAcceptDrops(true);
}

KXViewScreen::~KXViewScreen() = default;

// Frames are appended and never removed, so a position in m_frames stays the cell index and
// m_pSelected stays valid. The screen owns them as their parent. A new frame is hidden until
// setLayout gives it a cell.
KXViewFrame *KXViewScreen::newFrame()
{
    auto *frame = new KXViewFrame(this);
    frame->hide();
    connect(frame, &KXViewFrame::switchViewFrame, this, &KXViewScreen::doSwitchViewFrame);
    frame->installEventFilter(this);
    m_frames.append(frame);
    return frame;
}

int KXViewScreen::cellCount() const
{
    return m_pLayout ? m_pLayout->count() : 0;
}

void KXViewScreen::setLayout(KXVideoScreenLayout &layout)
{
    m_pLayout = &layout;
    for (KXViewFrame *frame : qAsConst(m_frames))
        frame->hide();
    // Qt refuses a second layout on a widget, so the old one must go first. Deleting it leaves the
    // frames alive, since they are children of the screen and not of the layout.
    delete QWidget::layout();
    auto *grid = new QGridLayout;
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    int rows = 0;
    int cols = 0;
    layout.dimension(rows, cols);
    int cell = 0;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            // A size of 0 marks a position without its own frame. If a 3x3 grid had size 2 at
            // (0,0), 0 at the rest of that block and 1 elsewhere, frame 0 would span the block,
            // frames 1 and 2 would stand at (0,2) and (1,2), and frames 3 to 5 would fill the last
            // row.
            const int span = layout.cellSize(row, col);
            if (span == 0)
                continue;
            while (m_frames.size() <= cell)
                newFrame();
            grid->addWidget(m_frames.at(cell), row, col, span, span);
            ++cell;
        }
    }
    QFrame::setLayout(grid);
    for (int i = 0; i < cell; ++i)
        m_frames.at(i)->show();
}

void KXViewScreen::setChInofs(const QMap<kxChannelData *, qint64> &channels)
{
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        // Compared as 64-bit values before the cast to int; an index without a frame is skipped.
        if (it.value() >= 0 && it.value() < m_frames.size())
            m_frames.at(int(it.value()))->setChannel(it.key());
    }
}

void KXViewScreen::getChInfos(QMap<qint64, ViewChInfo> &cells) const
{
    // Frames past the layout's cells keep their channels while hidden, so this limit keeps them
    // out of the result.
    const int count = std::min(cellCount(), int(m_frames.size()));
    for (int i = 0; i < count; ++i) {
        const kxChannelData *channel = m_frames.at(i)->channel();
        if (!channel)
            continue;
        ViewChInfo info;
        info.m_nChID = channel->getID();
        info.m_nStream = channel->getStreamType();
        cells.insert(i, info);
    }
}

// With a selection the channel goes there, replacing what the frame held. Without one it goes to
// the first free frame, or to the last frame when none is free, and that frame becomes the
// selection. The stream type is reset before the rights check, so it changes even for a refused
// channel.
void KXViewScreen::openChannel(kxChannelData *channel)
{
    if (!channel)
        return;
    setDefaultStream(channel);
    if (m_frames.isEmpty())
        return;
    if (!mayWatch(channel)) {
        Msg() << LoadStringFromID(kNoRightText);
        return;
    }
    if (m_pSelected) {
        // Clears the first frame that already holds the channel, so that it moves instead of being
        // bound twice. If that is the selected frame itself, it is emptied and then bound again.
        for (KXViewFrame *frame : qAsConst(m_frames)) {
            if (frame->channel() == channel) {
                frame->setChannel(nullptr);
                break;
            }
        }
        m_pSelected->setChannel(channel);
        return;
    }
    KXViewFrame *target = m_frames.last();
    for (KXViewFrame *frame : qAsConst(m_frames)) {
        if (!frame->channel()) {
            target = frame;
            break;
        }
    }
    target->setChannel(channel);
    setSelectedFrame(target);
}

// Splits the group's channels by right before binding, so refused ones take no frame and lead to
// one message in all: a single one is named, several share a general text. The layout request goes
// out even when no channel was allowed.
void KXViewScreen::openGroupRequest(kxItemData *group)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!group || !model)
        return;
    QList<kxChannelData *> allowed;
    QList<kxChannelData *> denied;
    for (kxChannelData *channel : model->getAllChannel(group)) {
        setDefaultStream(channel);
        (mayWatch(channel) ? allowed : denied).append(channel);
    }
    if (denied.size() == 1)
        Msg() << (LoadStringFromID(kOneNotOpenedText) + denied.first()->itemName() + QLatin1Char(' ') +
                  LoadStringFromID(kNoRightText));
    else if (denied.size() > 1)
        Msg() << (LoadStringFromID(kSomeNotOpenedText) + LoadStringFromID(kNoRightText));
    openChannels(allowed, -1, true);
}

void KXViewScreen::openChannels(const QList<kxChannelData *> &channels, int layoutIndex, bool emitRequest)
{
    if (!channels.isEmpty() && !m_frames.isEmpty()) {
        // The cursor only moves forward, and a frame just bound counts as taken for the next
        // channel. With four frames of which 0 and 2 are bound, three channels go to 1, 3 and a
        // new frame 4, and the request carries 5 when no layout is named.
        int cursor = 0;
        for (kxChannelData *channel : channels) {
            while (cursor < m_frames.size() && m_frames.at(cursor)->channel())
                ++cursor;
            if (cursor >= kMaxFrames)
                break;
            if (cursor == m_frames.size())
                newFrame();
            m_frames.at(cursor)->setChannel(channel);
        }
    }
    int count = 0;
    for (const KXViewFrame *frame : qAsConst(m_frames))
        count += frame->channel() ? 1 : 0;
    KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
    if (layoutIndex >= 0 && layoutIndex < layouts->count() && layouts->getLayout(layoutIndex))
        count = layouts->getLayout(layoutIndex)->count();
    if (emitRequest)
        emit ChangeScreenLayoutRequest(count);
}

void KXViewScreen::dropItem(const QModelIndex &sourceIndex, const QPoint &pos)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    // Only indexes of the group model itself pass: one from a proxy model would not fit its
    // lookups, and an invalid index has a null model.
    if (!model || sourceIndex.model() != model)
        return;
    dropTreeItem(model->objectPointFromIndex(sourceIndex), model->objectTypeFromIndex(sourceIndex), pos);
}

void KXViewScreen::dropTreeItem(kxItemData *item, int kind, const QPoint &pos)
{
    if (!item)
        return;
    if (kind == kxItemData::Group || kind == kxItemData::RootGroup) {
        openGroupRequest(item);
        setSelectedFrame(nullptr);
        return;
    }
    if (kind != kxItemData::Channel)
        return;
    auto *channel = qobject_cast<kxChannelData *>(item);
    if (!channel || !channel->getDevice())
        return;
    for (KXViewFrame *frame : qAsConst(m_frames)) {
        // Hidden frames keep their old geometry, so without the visibility test one from a larger
        // layout could catch the drop. When no frame contains pos, an earlier selection stays and
        // takes the channel.
        if (frame->isVisible() && frame->geometry().contains(pos)) {
            setSelectedFrame(frame);
            break;
        }
    }
    openChannel(channel);
}

void KXViewScreen::setSelectedFrame(KXViewFrame *frame)
{
    if (frame == m_pSelected)
        return;
    if (!frame) {
        // m_pSelected cannot be null here, since the equality test above has already returned when
        // both are null.
        m_pSelected->setStyleSheet(QLatin1String(kDeselectedStyle));
        m_pSelected = nullptr;
        return;
    }
    if (m_pSelected)
        m_pSelected->setStyleSheet(QLatin1String(kUnselectedStyle));
    m_pSelected = frame;
    frame->setStyleSheet(QLatin1String(kSelectedStyle));
}

void KXViewScreen::OnUnbindClick()
{
    if (m_pSelected && m_pSelected->channel())
        m_pSelected->setChannel(nullptr);
}

void KXViewScreen::OnUnbindAllClick()
{
    for (KXViewFrame *frame : qAsConst(m_frames))
        frame->setChannel(nullptr);
}

void KXViewScreen::setSelectedStream(quint64 stream)
{
    if (!m_pSelected || !m_pSelected->channel())
        return;
    kxChannelData *channel = m_pSelected->channel();
    channel->setStreamType(stream);
    m_pSelected->setChannel(channel);
}

void KXViewScreen::OnMainStreamClick()
{
    setSelectedStream(0);
}

void KXViewScreen::OnSubStreamClick()
{
    setSelectedStream(1);
}

void KXViewScreen::OnMobileStreamClick()
{
    setSelectedStream(2);
}

void KXViewScreen::doSwitchViewFrame(KXViewFrame *from, KXViewFrame *to)
{
    if (!from || !to || from->channel() == to->channel())
        return;
    // Both channels are read before either frame changes; otherwise the second call would write
    // back the channel just moved.
    kxChannelData *moved = from->channel();
    kxChannelData *former = to->channel();
    to->setChannel(moved);
    from->setChannel(former);
}

bool KXViewScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto *frame = qobject_cast<KXViewFrame *>(watched); frame && m_frames.contains(frame))
            setSelectedFrame(frame);
    }
    return QFrame::eventFilter(watched, event);
}

// A press on a frame gets here only if the frame leaves it unaccepted. By then eventFilter has
// made that frame the selection, so the menu acts on the frame that was clicked.
void KXViewScreen::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const bool bound = m_pSelected && m_pSelected->channel();
        m_pActMain->setEnabled(bound);
        m_pActSub->setEnabled(bound);
        m_pActMobile->setEnabled(bound);
        // The stream already in use is disabled: with 0 only sub and mobile stay enabled, and a
        // value other than 0 or 1 counts as mobile.
        if (bound) {
            const quint64 stream = m_pSelected->channel()->getStreamType();
            (stream == 1 ? m_pActSub : stream == 0 ? m_pActMain : m_pActMobile)->setEnabled(false);
        }
        m_pActUnbind->setEnabled(true);
        m_pActUnbindAll->setEnabled(true);
        m_pMenu->popup(event->globalPos());
    }
    event->ignore();
}

namespace {

void acceptTreeDrag(QDragMoveEvent *event)
{
    if (KXDragData::isOwnDrop(event) &&
        event->mimeData()->hasFormat(QLatin1String(KXViewScreen::treeFormat()))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

void KXViewScreen::dragEnterEvent(QDragEnterEvent *event)
{
    acceptTreeDrag(event);
}

void KXViewScreen::dragMoveEvent(QDragMoveEvent *event)
{
    acceptTreeDrag(event);
}

void KXViewScreen::dropEvent(QDropEvent *event)
{
    qint32 kind = 0;
    qint64 id = 0;
    // Items travel by kind and id, and only from widgets of this process.
    if (!KXDragData::isOwnDrop(event) || !event->mimeData()->hasFormat(QLatin1String(treeFormat())) ||
        !KXDragData::decodeTreeItem(event->mimeData()->data(QLatin1String(treeFormat())), &kind, &id)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!model)
        return;
    const QPoint pos = mapFromGlobal(QCursor::pos());
    if (kind == kDragGroup) {
        kxGroupData *group = model->getGroupByGrpID(quint64(id));
        // An unknown group id gives a null item, and dropTreeItem returns on that before it looks
        // at the kind 0.
        dropTreeItem(group, group ? group->getTreeItemType() : 0, pos);
    } else if (kind == kDragChannel) {
        dropTreeItem(model->getChForID(quint64(id)), kxItemData::Channel, pos);
    }
}
