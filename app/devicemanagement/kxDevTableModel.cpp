/*
 * Keeps a flat list of borrowed channel items and serves it to a table view, with a sort proxy and
 * a row delegate made on request. updataChannelInfo replaces the list, and the destroyed signal of
 * a listed channel removes its row. Check marks are stored in the channels themselves, and
 * analyseDataChange sums them up as one state for the header. A deletion takes the row out and
 * disconnects the channel first, then asks the group tree model to delete it. Row actions arrive
 * as view rows and are mapped through the proxy to rows of this model.
 */
#include "kxDevTableModel.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMutex>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "alarms/KXAlarms.h"
#include "KXChannelModifyDialog.h"
#include "ModelTablePushbuttonDelegate.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/TableViewSortProxy.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"

namespace {

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter; // 132
// Numbers of the item flags the table gives: the check column may be checked by the user.
constexpr int kCheckColumnFlags = 57;
constexpr int kCellFlags = 45;

enum Text : int
{
    kTextDeleteTitle = 56,
    kTextDeleteConfirm = 22,
    kTextNoDevice = 61,
    kTextNumber = 157,
    kTextDeleteInUse = 283,
    kTextGroup = 722,
    kTextName = 723,
    kTextOnline = 724,
    kTextRecord = 725,
    kTextDevice = 746,
    kTextModify = 817,
    kTextModifyTitle = 1173,
};

// The holder of the single model. The mutex covers making and deleting it; gone stays set after
// the deletion, so a late getDevTableModel call gets null instead of a second model.
struct Instance
{
    QMutex mutex;
    kxDevTableModel *model = nullptr;
    bool gone = false;
};

Instance &instance()
{
    static Instance s;
    return s;
}

void destroyInstance()
{
    Instance &s = instance();
    QMutexLocker lock(&s.mutex);
    delete s.model;
    s.model = nullptr;
    s.gone = true;
}

// Null when no groupModel function is set or when that function returns null; the deleting methods
// then still drop their rows and skip the tree.
kxTreeModel *groupModel()
{
    const KXItemSources &sources = KXItemSources::get();
    return sources.groupModel ? sources.groupModel() : nullptr;
}

// Modality is set before show because Qt applies no change of it to a visible window. The frame's
// result code is passed on, which confirmed compares with ResultConfirmed.
int runFramed(Dialog_Base &frame)
{
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.activateWindow();
    frame.raise();
    return frame.exec();
}

bool confirmed(int textId)
{
    Dialog_Base frame(new Widget_ConfirmBox(LoadStringFromID(textId)), LoadStringFromID(kTextDeleteTitle));
    return runFramed(frame) == ResultConfirmed;
}

} // namespace

kxDevTableModel::kxDevTableModel(QObject *parent) : kxDevTableModelBase(parent)
{
    // The labels are read once, in the order of the Column values, and their number is the column
    // count: seven ids give columns 0 to 6. A new column needs its label at the matching place.
    for (int id : {kTextNumber, kTextGroup, kTextDevice, kTextName, kTextOnline, kTextRecord, kTextModify})
        m_labels << LoadStringFromID(id);
}

kxDevTableModel *kxDevTableModel::getDevTableModel()
{
    Instance &s = instance();
    QMutexLocker lock(&s.mutex);
    if (!s.model && !s.gone) {
        s.model = new kxDevTableModel;
        // Gone with the application object, while the channel items it names may still be reached.
        qAddPostRoutine(destroyInstance);
    }
    return s.model;
}

QAbstractItemModel *kxDevTableModel::getTableModel()
{
    // Deleting the earlier proxy takes the model away from a view that still shows it, so the
    // caller has to set the returned one. m_proxy may be null here, which delete accepts.
    delete m_proxy.data();
    m_proxy = new TableViewSortProxy(this);
    m_proxy->setSourceModel(this);
    m_proxy->setDynamicSortFilter(true);
    return m_proxy;
}

kxDevTableModel *kxDevTableModel::getProxySourceModel(QAbstractItemModel *proxy)
{
    auto *sorted = qobject_cast<QAbstractProxyModel *>(proxy);
    return sorted ? qobject_cast<kxDevTableModel *>(sorted->sourceModel()) : nullptr;
}

QModelIndex kxDevTableModel::getSourceIndex(const QModelIndex &index)
{
    // One proxy layer is undone. An index of a plain model comes back unchanged, so callers can
    // pass a view or a source index and then check the model of the result.
    if (!index.model())
        return QModelIndex();
    auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model());
    return proxy ? proxy->mapToSource(index) : index;
}

kxItemData *kxDevTableModel::channelAt(const QModelIndex &index)
{
    const QModelIndex source = getSourceIndex(index);
    if (!source.isValid() || !qobject_cast<const kxDevTableModel *>(source.model()))
        return nullptr;
    return static_cast<kxDevTableModel *>(const_cast<QAbstractItemModel *>(source.model()))
        ->getChnByRow(source.row());
}

kxItemData *kxDevTableModel::objectPointFromProxyIndex(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid())
        return nullptr;
    const QModelIndex source =
        m_proxy && proxyIndex.model() == m_proxy ? m_proxy->mapToSource(proxyIndex) : proxyIndex;
    return source.model() == this ? getChnByRow(source.row()) : nullptr;
}

kxChannelData *kxDevTableModel::objectPointFromIndex(const QModelIndex &sourceIndex) const
{
    return sourceIndex.isValid() && sourceIndex.model() == this ? getChnByRow(sourceIndex.row()) : nullptr;
}

QModelIndex kxDevTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= columnCount())
        return QModelIndex();
    kxChannelData *channel = m_rows.at(row);
    const QModelIndex made = createIndex(row, column, channel);
    // Making an index has a side effect although the method is const: the channel is told of each
    // index made for its row, in whatever column.
    channel->setTableModelIndex(made);
    return made;
}

int kxDevTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int kxDevTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_labels.size();
}

QVariant kxDevTableModel::headerData(int section, Qt::Orientation, int role) const
{
    // Both orientations get the same labels. A section past the last label has no value, and a
    // negative one gives an empty string.
    if (role != Qt::DisplayRole || section >= m_labels.size())
        return QVariant();
    return section < 0 ? QString() : m_labels.at(section);
}

QVariant kxDevTableModel::data(const QModelIndex &index, int role) const
{
    kxChannelData *channel = objectPointFromIndex(index);
    if (!channel)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return kCentred;
    // Beside the alignment, a column answers to one role: the text columns to DisplayRole, online
    // and record to their own roles. These two therefore show no text by themselves and need a
    // delegate that asks for kOnlineRole and kRecordRole. ColModify falls to the default and has
    // no value.
    switch (index.column()) {
    case ColNumber:
        return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    case ColGroup:
        return role == Qt::DisplayRole ? QVariant(channel->getGroupName()) : QVariant();
    case ColDevice:
        return role == Qt::DisplayRole ? QVariant(channel->getDevName()) : QVariant();
    case ColName:
        return role == Qt::DisplayRole ? QVariant(channel->itemName()) : QVariant();
    case ColOnline:
        return role == kOnlineRole ? QVariant(channel->isOnline()) : QVariant();
    case ColRecord:
        // Recording on the device or by the local recorder.
        return role == kRecordRole ? QVariant(channel->getRecordState() != 0 || channel->isLocalRecording())
                                   : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags kxDevTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemFlags(QFlag(index.column() == kCheckColumn ? kCheckColumnFlags : kCellFlags));
}

bool kxDevTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !value.isValid() || !index.isValid())
        return false;
    kxItemData *channel = channelAt(index);
    if (!channel)
        return false;
    // Value 0 unchecks and 2 checks. Value 1, partially checked, matches neither branch and leaves
    // the channel as it is, while the header state is still counted anew.
    if (value.toInt() == Qt::Unchecked)
        channel->setTableCheckState(Qt::Unchecked);
    else if (value.toInt() == Qt::Checked)
        channel->setTableCheckState(Qt::Checked);
    analyseDataChange();
    return true;
}

void kxDevTableModel::analyseDataChange()
{
    int checked = 0;
    for (const kxChannelData *channel : qAsConst(m_rows)) {
        if (channel->getTableCheckState() == Qt::Checked)
            ++checked;
    }
    Qt::CheckState state = Qt::PartiallyChecked;
    // Zero is tested first, so an empty table reports Unchecked although 0 also equals its row
    // count. With three rows, one checked gives PartiallyChecked and three give Checked.
    if (checked == 0)
        state = Qt::Unchecked;
    else if (checked == m_rows.size())
        state = Qt::Checked;
    emit dataChangeToheader(state);
}

void kxDevTableModel::checkStateChange(Qt::CheckState state)
{
    // The reset makes attached views read the rows again. dataChangeToheader is not emitted, so a
    // header that caused this call gets no state sent back.
    beginResetModel();
    for (kxChannelData *channel : qAsConst(m_rows))
        channel->setTableCheckState(state);
    endResetModel();
}

void kxDevTableModel::watch(kxChannelData *channel)
{
    // UniqueConnection keeps a single connection for a channel that is watched already, so its
    // destruction calls the slot once.
    connect(channel, &QObject::destroyed, this, &kxDevTableModel::onChannelDestroyed, Qt::UniqueConnection);
}

void kxDevTableModel::onChannelDestroyed(QObject *channel)
{
    // The channel part of the object is gone already: compare addresses only.
    int row = -1;
    for (int i = 0; i < m_rows.size() && row < 0; ++i) {
        if (static_cast<QObject *>(m_rows.at(i)) == channel)
            row = i;
    }
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void kxDevTableModel::updataChannelInfo(QList<kxChannelData *> list)
{
    // The old channels are disconnected before the list is replaced; otherwise one that is no
    // longer shown would still call onChannelDestroyed. Null entries are dropped, so the loops
    // over m_rows can use each entry without a check.
    beginResetModel();
    for (kxChannelData *channel : qAsConst(m_rows))
        disconnect(channel, &QObject::destroyed, this, nullptr);
    list.removeAll(nullptr);
    m_rows = list;
    for (kxChannelData *channel : qAsConst(m_rows))
        watch(channel);
    endResetModel();
    analyseDataChange();
}

kxChannelData *kxDevTableModel::getChnByRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

void kxDevTableModel::deleteChannelInfo(int row)
{
    // A row outside the list, such as -1 from an indexOf that found nothing, ends here without a
    // reset.
    kxChannelData *channel = getChnByRow(row);
    if (!channel)
        return;
    beginResetModel();
    // The row and its connection go before the tree deletes the channel. With the connection still
    // up, the destruction of the channel would start a row removal inside this reset.
    m_rows.removeAt(row);
    disconnect(channel, &QObject::destroyed, this, nullptr);
    if (kxTreeModel *groups = groupModel())
        groups->delChannel(channel->getID());
    endResetModel();
    analyseDataChange();
}

bool kxDevTableModel::channelInUse(kxChannelData *channel)
{
    DeviceIteminfo *device = channel ? channel->getDevice() : nullptr;
    if (!device)
        return false;
    // delChannel takes the flag by reference: it goes in as false here and is read back as the
    // answer. deleteChannelOfRow passes true in the same place when it goes on to delete.
    bool inUse = false;
    device->delChannel(channel->getChNo(), inUse);
    return inUse;
}

bool kxDevTableModel::hasChInUse()
{
    // The list is built anew by each call and holds QPointers, since a channel may be destroyed
    // before getInUseChannels reads it; that method leaves out those that have gone.
    m_inUse.clear();
    for (kxChannelData *channel : qAsConst(m_rows)) {
        if (channel->getTableCheckState() == Qt::Checked && channel->getDevice() && channelInUse(channel))
            m_inUse << channel;
    }
    return !m_inUse.isEmpty();
}

QList<kxChannelData *> kxDevTableModel::getInUseChannels() const
{
    QList<kxChannelData *> channels;
    for (const QPointer<kxChannelData> &channel : m_inUse) {
        if (channel)
            channels << channel.data();
    }
    return channels;
}

void kxDevTableModel::deleteChannelsInfo(QObject *receiver)
{
    // The ids are cleared before the test for an empty selection, so deletingIds is empty after a
    // call that removed nothing. With rows A, B, C and only B checked, kept becomes A, C and
    // removed becomes B.
    m_deletingIds.clear();
    QList<kxChannelData *> kept;
    QList<kxChannelData *> removed;
    for (kxChannelData *channel : qAsConst(m_rows)) {
        if (channel->getTableCheckState() == Qt::Checked)
            removed << channel;
        else
            kept << channel;
    }
    if (removed.isEmpty())
        return;
    beginResetModel();
    m_rows = kept;
    // The ids are collected and the connections cut while the channels still exist; after
    // delChannels the pointers in removed are not used again.
    for (kxChannelData *channel : qAsConst(removed)) {
        m_deletingIds << channel->getID();
        disconnect(channel, &QObject::destroyed, this, nullptr);
    }
    if (kxTreeModel *groups = groupModel())
        groups->delChannels(m_deletingIds, receiver);
    endResetModel();
    analyseDataChange();
}

void kxDevTableModel::delChnbydev(kxChannelData *channel)
{
    const int row = m_rows.indexOf(channel);
    beginResetModel();
    if (row >= 0) {
        m_rows.removeAt(row);
        disconnect(channel, &QObject::destroyed, this, nullptr);
    }
    endResetModel();
}

int kxDevTableModel::sourceRowOf(QAbstractItemView *view, int viewRow) const
{
    // A view row counts in the order on screen: under a sorted proxy, view row 0 may be row 5 of
    // this model. A missing view, a view without a model and an index of another model give -1,
    // which getChnByRow turns into null.
    QAbstractItemModel *shown = view ? view->model() : nullptr;
    if (!shown)
        return -1;
    const QModelIndex source = getSourceIndex(shown->index(viewRow, 0));
    return source.model() == this ? source.row() : -1;
}

void kxDevTableModel::modifyChannelOfRow(QAbstractItemView *view, int viewRow)
{
    kxChannelData *channel = getChnByRow(sourceRowOf(view, viewRow));
    if (!channel)
        return;
    if (!channel->getDevice()) {
        if (Model_MsgHelper *msg = Msg())
            msg->setMsg(LoadStringFromID(kTextNoDevice), 0, true);
        return;
    }
    const KXChannelModifyMaker &maker = channelModifyMaker();
    if (!maker)
        return;
    QWidget *content = maker(channel, nullptr);
    if (!content)
        return;
    Dialog_Base frame(content, LoadStringFromID(kTextModifyTitle));
    runFramed(frame);
}

void kxDevTableModel::deleteChannelOfRow(QAbstractItemView *view, int viewRow)
{
    const int row = sourceRowOf(view, viewRow);
    // The question runs an event loop in which the channel can be destroyed, so a QPointer holds
    // it and is tested again after the answer. The use is asked beforehand because it chooses the
    // text of the question.
    QPointer<kxChannelData> channel = getChnByRow(row);
    if (!channel || !channel->getDevice())
        return;
    const bool inUse = channelInUse(channel);
    if (!confirmed(inUse ? kTextDeleteInUse : kTextDeleteConfirm) || !channel)
        return;
    // A channel in use is reported to the alarms and taken off its device while it still exists;
    // its row and tree item go last.
    if (inUse) {
        if (KXAlarms *alarms = KXAlarms::instance())
            alarms->processDelGroupChannel(channel);
        if (DeviceIteminfo *device = channel->getDevice()) {
            bool announce = true;
            device->delChannel(channel->getChNo(), announce);
        }
    }
    // The rows may have changed while the question was up.
    deleteChannelInfo(m_rows.indexOf(channel));
}

QAbstractItemDelegate *kxDevTableModel::createRowDelegate(int checkColumn, bool hideDelete,
                                                          QAbstractItemView *view)
{
    auto *delegate = new ModelTablePushbuttonDelegate(checkColumn, view);
    if (hideDelete)
        delegate->setDeletePushButton(0);
    // The view is the context of both connections, so they end with it. The row is mapped when a
    // handler runs, not when the delegate is made, so a later sort does no harm.
    QPointer<QAbstractItemView> shown(view);
    connect(delegate, &ModelTablePushbuttonDelegate::ModifyChnRow, view,
            [this, shown](int row) { modifyChannelOfRow(shown, row); });
    connect(delegate, &ModelTablePushbuttonDelegate::delChnRow, view,
            [this, shown](int row) { deleteChannelOfRow(shown, row); });
    return delegate;
}
