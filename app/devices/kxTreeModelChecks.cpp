// The group tree's check marks: setData's check roles with their limits and propagation, and the check
// lists and plan marks that the playback, rights, alarm and local-record pages read back.
#include "kxTreeModel.h"

#include <QJsonObject>

#include <algorithm>
#include <utility>

#include "widgets/CXmlLanguage.h"
#include "settings/GlobalArg.h"
#include "KXChannelRights.h"
#include "KXDevParamWrap.h"
#include "widgets/Model_MsgHelper.h"

namespace {

// Same numbers as Qt::CheckState, so a check can travel as a plain int through setData and the
// item fields: 0 unchecked, 1 partly, 2 checked.
constexpr int kUnchecked = Qt::Unchecked;
constexpr int kPartly = Qt::PartiallyChecked;
constexpr int kChecked = Qt::Checked;
constexpr int kNoPlan = -1;

// Pop-up texts of refused checks.
constexpr int kTextPlaybackLimit = 285;
constexpr int kTextOtherFaceGroup = 750;
constexpr int kTextFaceGroupHasSubGroups = 751;
constexpr int kTextOtherFaceDevice = 752;

/** The check field behind a rights, alarm-configuration or local-record role. */
struct CheckField
{
    // Getter and setter are held as member pointers, so spreadDown and aggregateUp can walk the
    // tree with one body for three different fields.
    int (kxItemData::*get)() const;
    void (kxItemData::*set)(int);
};

CheckField fieldOf(int role)
{
    switch (role) {
    case kxTreeModel::RightsCheckRole:
        return {&kxItemData::getRightsCheck, &kxItemData::setRightsCheck};
    case kxTreeModel::AlarmConfigCheckRole:
        return {&kxItemData::getAlarmConfigCheck, &kxItemData::setAlarmConfigCheck};
    // Every role other than the two above lands on the local-record field, so callers must pass
    // only a rights, alarm-configuration or local-record role. The playback and face roles have
    // their own handlers and must not come through here.
    default:
        return {&kxItemData::getLocalRecordCheck, &kxItemData::setLocalRecordCheck};
    }
}

kxChannelData *asChannel(kxItemData *item)
{
    return qobject_cast<kxChannelData *>(item);
}

bool isGroup(const kxItemData *item)
{
    return qobject_cast<const kxGroupData *>(item) != nullptr;
}

bool maySchedule(const kxChannelData *channel)
{
    return KXChannelRights::allows(KXChannelRight::LocalRecordSchedule, channel);
}

void refuse(int textId)
{
    Msg() << LoadStringFromID(textId);
}

// A null limit counts as 0, and then every new playback check is refused, because an empty list
// already meets the limit.
int playbackLimit()
{
    const int *limit = GlobalArg::supportPlayBackWnd();
    return limit ? *limit : 0;
}

} // namespace

// Routes a check to the handler of its role. Playback roles apply to channels only, while the
// face, rights, alarm and local-record roles also accept groups. False means that nothing was
// stored: a bad index, an unknown role, a group under a playback role, or a refused limit.
bool kxTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    kxItemData *item = index.isValid() && index.column() == 0 ? objectPointFromIndex(index) : nullptr;
    if (!item)
        return false;
    kxChannelData *channel = asChannel(item);
    switch (role) {
    case PlaybackCheckRole:
    case PicturePlaybackCheckRole:
        // Kept as the 16-bit fields hold them.
        if (!channel)
            return false;
        // The narrowing happens before the handlers compare the value with kChecked, so the
        // decision and the stored field agree: 65538 becomes 2 and counts as checked.
        if (role == PicturePlaybackCheckRole)
            return setPictureRoleCheck(index, channel, quint16(value.toUInt()));
        return setPlaybackRoleCheck(index, channel, quint16(value.toUInt()), role);
    case LocalPlaybackCheckRole:
        return channel && setPlaybackRoleCheck(index, channel, value.toInt(), role);
    case FaceDevCheckRole:
        return setFaceRoleCheck(index, item, value.toInt());
    case RightsCheckRole:
    case AlarmConfigCheckRole:
    case LocalRecordCheckRole:
        return setTreeRoleCheck(index, item, value.toInt(), role);
    default:
        return false;
    }
}

// Handles both the remote and the local playback lists, chosen by role. The list is brought up to
// date before dataChanged goes out, so a directly connected slot that reads the list back finds
// the new state.
bool kxTreeModel::setPlaybackRoleCheck(const QModelIndex &index, kxChannelData *channel, int check, int role)
{
    const bool local = role == LocalPlaybackCheckRole;
    QList<kxChannelData *> &list = local ? m_localPlaybackChecks : m_playbackChecks;
    // A channel already listed keeps its one entry, so only a new one can meet the limit.
    const bool listed = list.contains(channel);
    // With a limit of 4 and four channels listed, a fifth is refused, yet checking one of the four
    // again passes. Unchecking is never held back by the limit.
    if (check == kChecked && !listed && list.size() >= playbackLimit()) {
        refuse(kTextPlaybackLimit);
        return false;
    }
    // Anything but fully checked, a partial mark included, takes the channel out of the list.
    if (check != kChecked)
        list.removeAll(channel);
    else
        listChannel(list, channel);
    if (local) {
        // The new state travels as an argument, because the channel's own field still holds the
        // old one when this signal goes out.
        emit localPbMonthSearchReq(channel, check == kChecked);
        channel->setLocalPbCheck(quint16(check));
    } else {
        channel->setPlaybackCheck(quint16(check));
    }
    emit dataChanged(index, index, {role});
    if (!local)
        emit SendCkBoxChangeToPB(channel);
    return true;
}

// Picture checks have no list of their own; getSelPicDev and getPicChNoList find them by scanning
// the channels. Marks on other devices are therefore cleared here before the view is told to
// update.
bool kxTreeModel::setPictureRoleCheck(const QModelIndex &index, kxChannelData *channel, int check)
{
    if (!channel->getDevice())
        return false;
    channel->setPicPbCheck(quint16(check));
    // Picture playback shows the pictures of one device at a time.
    for (kxChannelData *other : qAsConst(m_channels)) {
        // Channels of the same device keep their marks, so several channels of one device can be
        // checked together.
        if (other->getDevID() != channel->getDevID() && other->getPicPbCheck() != kUnchecked) {
            other->setPicPbCheck(kUnchecked);
            notifyCheck(other, PicturePlaybackCheckRole);
        }
    }
    emit dataChanged(index, index, {PicturePlaybackCheckRole});
    emit UpdataImagePlayView();
    return true;
}

bool kxTreeModel::setFaceRoleCheck(const QModelIndex &index, kxItemData *item, int check)
{
    // The root group reports success although nothing is stored, so no face check is ever spread
    // from it.
    if (item->getTreeItemType() == kxItemData::RootGroup)
        return true;
    kxChannelData *channel = asChannel(item);
    if (channel) {
        // The face pages work on the channels of one device in one group.
        const bool mixed =
            std::any_of(m_faceDevChecks.cbegin(), m_faceDevChecks.cend(), [channel](kxChannelData *c) {
                // Both the device and the group must match. With channels of device 5 in group 2
                // listed, a channel of device 5 in group 3 is refused just like one of device 6.
                return c->getDevID() != channel->getDevID() || c->getGroupID() != channel->getGroupID();
            });
        if (mixed) {
            refuse(kTextOtherFaceDevice);
            return false;
        }
        if (check != kChecked)
            m_faceDevChecks.removeAll(channel);
        else
            listChannel(m_faceDevChecks, channel);
    } else if (check == kChecked) {
        // A partly checked group counts as busy too: a single checked channel in another group is
        // enough to refuse this one.
        const bool busy = std::any_of(m_groups.cbegin(), m_groups.cend(), [item](kxGroupData *group) {
            return group != item && group->getFaceDevCheck() != kUnchecked;
        });
        const QList<kxItemData *> &children = item->childItems();
        if (busy) {
            refuse(kTextOtherFaceGroup);
            return false;
        }
        // updateItemChildChkStateForFD reaches direct children only, so a group with sub-groups
        // could not be checked as a whole.
        if (std::any_of(children.cbegin(), children.cend(), isGroup)) {
            refuse(kTextFaceGroupHasSubGroups);
            return false;
        }
    }
    item->setFaceDevCheck(check);
    emit dataChanged(index, index, {FaceDevCheckRole});
    // A channel changes the mark of its direct parent, while a group hands its own mark down. Both
    // helpers read the field set above, so they must run after setFaceDevCheck.
    if (channel)
        updateItemParentChkStateForFD(parentItem(item));
    else if (item->childCount() > 0)
        updateItemChildChkStateForFD(item);
    return true;
}

// Stores the mark, spreads it to the descendants and then recalculates the ancestors. spreadDown
// reads the mark from the item itself, so the field has to be set first, and the parents come last
// because they count the finished children.
bool kxTreeModel::setTreeRoleCheck(const QModelIndex &index, kxItemData *item, int check, int role)
{
    // The root group is never granted as a whole: rights are held per channel.
    if (role == RightsCheckRole && item->getTreeItemType() == kxItemData::RootGroup)
        return true;
    (item->*fieldOf(role).set)(check);
    kxChannelData *channel = asChannel(item);
    // A directly checked channel takes the current strategy, and any other mark takes its strategy
    // away. Channels below a group get theirs from applyAlarmStrategy, which leaves them alone on
    // a partial mark.
    if (channel && role == AlarmConfigCheckRole)
        channel->setAlarmStrategyID(check == kChecked ? m_curAlarmStrategyId : kxItemData::kNoStrategy);
    emit dataChanged(index, index, {role});
    if (item->childCount() > 0) {
        // Stays empty for the rights and local-record roles; spreadDown tests for that before
        // calling it.
        std::function<void(kxChannelData *)> onChannel;
        if (role == AlarmConfigCheckRole)
            onChannel = [this, check](kxChannelData *c) { applyAlarmStrategy(c, check); };
        spreadDown(item, role, onChannel);
    }
    // Every item, an empty group too, counts in its parent's aggregate.
    aggregateUp(parentItem(item), role);
    return true;
}

// Copies the item's own mark to all groups and channels below it and announces each change.
// onChannel may be empty; otherwise it runs for every channel reached, after the channel's mark is
// set and before its dataChanged.
void kxTreeModel::spreadDown(kxItemData *item, int role,
                             const std::function<void(kxChannelData *)> &onChannel)
{
    if (!item)
        return;
    const CheckField field = fieldOf(role);
    const int check = (item->*field.get)();
    for (kxItemData *child : item->childItems()) {
        kxChannelData *channel = asChannel(child);
        if (!channel && !isGroup(child))
            continue;
        (child->*field.set)(check);
        if (channel && onChannel)
            onChannel(channel);
        notifyCheck(child, role);
        // The recursion takes its mark from the child's field, which was written just above, so
        // the same value reaches every depth.
        if (!channel)
            spreadDown(child, role, onChannel);
    }
}

// Recalculates the item and then each ancestor from their direct children. It has to work upwards,
// since a parent counts the mark its child group has just received. Under the rights role it stops
// at the root group and leaves that mark untouched.
void kxTreeModel::aggregateUp(kxItemData *item, int role)
{
    const CheckField field = fieldOf(role);
    for (; item; item = parentItem(item)) {
        if (role == RightsCheckRole && item->getTreeItemType() == kxItemData::RootGroup)
            return;
        int counted = 0;
        int full = 0;
        int part = 0;
        for (kxItemData *child : item->childItems()) {
            // A channel the user may not schedule neither fills its group nor keeps it from being full.
            const kxChannelData *channel = asChannel(child);
            const bool counts =
                role != LocalRecordCheckRole || isGroup(child) || (channel && maySchedule(channel));
            const int check = (child->*field.get)();
            // For local recording, take three channels of which one may not be scheduled. If the
            // other two are checked, counted and full are both 2 and the group is full; under the
            // rights role the third would count and leave the group partly checked.
            counted += counts;
            full += counts && check == kChecked;
            part += check == kPartly;
        }
        // Testing for no marks first keeps an empty group unchecked, as 0 < 0 would otherwise make
        // it checked. A single partly checked sub-group gives full 0, part 1 and counted 1, so the
        // parent becomes partly checked as well.
        const int aggregate = full == 0 && part == 0 ? kUnchecked : full < counted ? kPartly : kChecked;
        (item->*field.set)(aggregate);
        notifyCheck(item, role);
    }
}

// A partial mark does not say which channels are meant, so it leaves the strategy as it is.
void kxTreeModel::applyAlarmStrategy(kxChannelData *channel, int check) const
{
    if (check == kChecked)
        channel->setAlarmStrategyID(m_curAlarmStrategyId);
    else if (check == kUnchecked)
        channel->setAlarmStrategyID(kxItemData::kNoStrategy);
}

// Items without a valid index, such as those outside the tree, are passed over silently.
void kxTreeModel::notifyCheck(kxItemData *item, int role)
{
    const QModelIndex index = getModelIndex(item);
    if (index.isValid())
        emit dataChanged(index, index, {role});
}

// Keeps each channel at most once in a list, which the limit test and removePbCkChannel depend on.
// A channel may stand in several lists or be listed again later, so the unique connection prevents
// a second call when it is destroyed.
void kxTreeModel::listChannel(QList<kxChannelData *> &list, kxChannelData *channel)
{
    if (list.contains(channel))
        return;
    list.append(channel);
    // The lists hold plain pointers that pages read back; an item deleted by an edit must not stay in them.
    connect(channel, &QObject::destroyed, this, &kxTreeModel::forgetListedChannel, Qt::UniqueConnection);
}

void kxTreeModel::forgetListedChannel(QObject *channel)
{
    // Only the address is compared: the item is being destroyed.
    const auto gone = [channel](kxChannelData *listed) { return static_cast<QObject *>(listed) == channel; };
    // One channel can stand in all three lists at once, so each of them is searched.
    for (QList<kxChannelData *> *list : {&m_playbackChecks, &m_localPlaybackChecks, &m_faceDevChecks})
        list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
}

// Hands the group's face mark to its direct channels and keeps m_faceDevChecks in step. Sub-groups
// are skipped.
void kxTreeModel::updateItemChildChkStateForFD(kxItemData *item)
{
    if (!item)
        return;
    const int check = item->getFaceDevCheck();
    const kxChannelData *reference = nullptr;
    for (kxItemData *child : item->childItems()) {
        kxChannelData *channel = asChannel(child);
        if (!channel)
            continue;
        // The first channel child decides the device. With children of devices 5, 5 and 7, the two
        // of device 5 take the mark and the third is left as it was.
        if (!reference)
            reference = channel;
        if (channel->getDevID() != reference->getDevID())
            continue;
        channel->setFaceDevCheck(check);
        if (check != kChecked)
            m_faceDevChecks.removeAll(channel);
        else
            listChannel(m_faceDevChecks, channel);
        notifyCheck(channel, FaceDevCheckRole);
    }
}

// Recalculates one group only and does not climb to its ancestors, unlike aggregateUp.
void kxTreeModel::updateItemParentChkStateForFD(kxItemData *item)
{
    if (!item)
        return;
    const QList<kxItemData *> &children = item->childItems();
    const auto full = std::count_if(children.cbegin(), children.cend(), [](const kxItemData *child) {
        return child->getFaceDevCheck() == kChecked;
    });
    // Of three children, none checked gives unchecked, two give partly and three give checked. The
    // test for zero comes first so that a childless group is not taken as full.
    item->setFaceDevCheck(full == 0 ? kUnchecked : full < children.size() ? kPartly : kChecked);
    notifyCheck(item, FaceDevCheckRole);
}

// The item's own mark must be set beforehand, as it is the value that gets copied down. The item
// itself and its ancestors are not recalculated.
void kxTreeModel::updateChildChkStateForRights(kxItemData *item)
{
    spreadDown(item, RightsCheckRole, {});
}

void kxTreeModel::updateParentChkStateForRights(kxItemData *item)
{
    aggregateUp(item, RightsCheckRole);
}

// With setStrategy false only the marks change and each channel keeps its strategy id, which
// ClearInitTree relies on.
void kxTreeModel::updateChildChkStateForAlarmConfigs(kxItemData *item, bool setStrategy)
{
    std::function<void(kxChannelData *)> onChannel;
    // The item is dereferenced in the capture, so null has to be excluded here, before spreadDown
    // makes its own test.
    if (setStrategy && item)
        onChannel = [this, check = item->getAlarmConfigCheck()](kxChannelData *c) {
            applyAlarmStrategy(c, check);
        };
    spreadDown(item, AlarmConfigCheckRole, onChannel);
}

void kxTreeModel::updateParentChkStateForAlarmConfigs(kxItemData *item)
{
    aggregateUp(item, AlarmConfigCheckRole);
}

void kxTreeModel::updateChildChkStateForLocalRecord(kxItemData *item, bool)
{
    spreadDown(item, LocalRecordCheckRole, {});
}

void kxTreeModel::updateParentChkStateForLocalRecord(kxItemData *item)
{
    aggregateUp(item, LocalRecordCheckRole);
}

// The member list is emptied before the first dataChanged goes out, so a slot that reads it back
// sees no checks, and changes to the list during the loop cannot disturb the iteration.
void kxTreeModel::resetPlaybackCheckLs()
{
    for (kxChannelData *channel : std::exchange(m_playbackChecks, {})) {
        channel->setPlaybackCheck(kUnchecked);
        notifyCheck(channel, PlaybackCheckRole);
    }
}

void kxTreeModel::resetLocalPlaybackCheckLs()
{
    for (kxChannelData *channel : std::exchange(m_localPlaybackChecks, {})) {
        channel->setLocalPbCheck(kUnchecked);
        notifyCheck(channel, LocalPlaybackCheckRole);
    }
}

// A channelNo of -1 stands for the whole device and matches each of its entries.
void kxTreeModel::removePbCkChannel(int deviceId, int channelNo)
{
    // One stopped window takes out one entry; the stop of a whole device takes out all of its entries.
    for (int i = 0; i < m_playbackChecks.size();) {
        const kxChannelData *channel = m_playbackChecks.at(i);
        if (channel->getDevID() != quint64(deviceId) ||
            (channelNo != -1 && channel->getChNo() != quint64(channelNo))) {
            ++i;
            continue;
        }
        // The next entry moves into position i, so the index advances only past entries that stay.
        m_playbackChecks.removeAt(i);
        if (channelNo != -1)
            return;
    }
}

void kxTreeModel::resetImagePlaybackCheckLs()
{
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getPicPbCheck() != kUnchecked) {
            channel->setPicPbCheck(kUnchecked);
            notifyCheck(channel, PicturePlaybackCheckRole);
        }
    }
}

// Returns the device of the first checked channel found, which is enough because
// setPictureRoleCheck clears the marks of other devices. Null means that no picture check is set.
DeviceIteminfo *kxTreeModel::getSelPicDev() const
{
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getPicPbCheck() == kChecked)
            return channel->getDevice();
    }
    return nullptr;
}

// Appends to the list without clearing it, so the caller should pass an empty one to get only the
// current checks.
void kxTreeModel::getPicChNoList(QList<int> &out) const
{
    for (const kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getPicPbCheck() == kChecked)
            out.append(int(channel->getChNo()));
    }
}

// Going through setData for each channel also updates the groups above it, so they end up checked
// without being set themselves. The root group keeps its mark under the rights role.
void kxTreeModel::AllChannelCheck()
{
    for (kxChannelData *channel : qAsConst(m_channels))
        setData(getModelIndex(channel), kChecked, RightsCheckRole);
}

void kxTreeModel::initAlarmStrategy()
{
    if (KXAlarms *alarms = KXAlarms::instance())
        initTreeForAlarmCOnfigStategyIDs(alarms->getAllChannelAlarmStrategys());
}

// Rows whose channel is not in the tree are skipped. Only strategy ids are loaded; the check marks
// stay as they are.
void kxTreeModel::initTreeForAlarmCOnfigStategyIDs(const QList<KXChannelAlarmStrategy> &rows)
{
    for (const KXChannelAlarmStrategy &row : rows) {
        if (kxChannelData *channel = m_channels.value(row.channelId))
            channel->setAlarmStrategyID(row.strategyId);
    }
}

// Detaches the strategy from its channels first and then clears the alarm marks of the whole tree,
// those of channels with other strategies included; the latter keep their ids.
void kxTreeModel::delTreeForAlarmStategyID(quint64 strategyId)
{
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getAlarmStrategyID() == strategyId) {
            channel->setAlarmStrategyID(kxItemData::kNoStrategy);
            channel->setStrategyMark(-1);
        }
    }
    ClearInitTree();
}

// The root group is looked up by id 1. Its mark is cleared first because the spreading copies
// whatever the root holds.
void kxTreeModel::ClearInitTree()
{
    if (kxGroupData *root = m_groups.value(1)) {
        root->setAlarmConfigCheck(kUnchecked);
        notifyCheck(root, AlarmConfigCheckRole);
        updateChildChkStateForAlarmConfigs(root, false);
    }
}

void kxTreeModel::clearLocalRecordChecks()
{
    if (kxGroupData *root = m_groups.value(1)) {
        root->setLocalRecordCheck(kUnchecked);
        notifyCheck(root, LocalRecordCheckRole);
        updateChildChkStateForLocalRecord(root, false);
    }
}

// Loads the stored plans into the channels. A channel keeps its plan id even when the user may not
// schedule it, but its checked and started marks are then left off.
void kxTreeModel::initTreeForRecordStategyIDs(const QList<KXLocalRecordPlan> &plans)
{
    for (const KXLocalRecordPlan &plan : plans) {
        kxChannelData *channel = m_channels.value(plan.channelId);
        if (!channel)
            continue;
        const bool mayEdit = maySchedule(channel);
        channel->setLocalRecordPlanID(plan.StrategyID);
        channel->setLocalRecPlanCheck(plan.IsChecked && mayEdit ? kChecked : kUnchecked);
        channel->setRecordStarted(plan.IsStart && mayEdit);
    }
    // Runs once, after all plans are applied, rather than once per channel.
    if (KXLocalRecord *recorder = KXLocalRecord::instance())
        recorder->reloadModels();
}

// Shows one plan in the tree: old marks are cleared, then the plan's channels are checked through
// setData so that their groups follow. Without the clearing, channels of the plan shown before
// would stay checked and be saved into this one.
void kxTreeModel::updateTreeForLocalRecordStategyID(quint64 planId)
{
    clearLocalRecordChecks();
    // SaveCurRecordStategy assigns the checked channels to this id, so a plan has to be shown here
    // before its marks are saved.
    m_curLocalRecordPlanId = int(planId);
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getLocalRecordPlanID() == m_curLocalRecordPlanId)
            setData(getModelIndex(channel), kChecked, LocalRecordCheckRole);
    }
}

// Turns the marks into plan assignments. With plan 7 current, a checked channel of plan 3 moves to
// 7, an unchecked channel of plan 7 loses its plan and is stopped, and an unchecked channel of
// plan 3 is left alone.
void kxTreeModel::SaveCurRecordStategy(QList<quint64> &changedIds, QMap<quint64, kxChannelData *> &checked)
{
    KXLocalRecord *recorder = KXLocalRecord::instance();
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getLocalRecordCheck() == kChecked) {
            // Has to be read before the plan id is overwritten below. A channel that had no plan
            // goes into checked only, while one that already had a plan, even the same one, is
            // reported in changedIds too.
            if (channel->getLocalRecordPlanID() != kNoPlan)
                changedIds.append(channel->getID());
            checked.insert(channel->getID(), channel);
            if (recorder && maySchedule(channel))
                recorder->InsertNewRow(channel, 10);
            channel->setLocalRecordPlanID(m_curLocalRecordPlanId);
            channel->setStrategyMark(1);
        } else if (channel->getLocalRecordPlanID() == m_curLocalRecordPlanId) {
            changedIds.append(channel->getID());
            channel->setLocalRecordPlanID(kNoPlan);
            channel->setStrategyMark(-1);
            if (recorder)
                recorder->stopRecordForDelChannel(channel);
        }
    }
}

// Stops and detaches every channel of the plan, then clears the local-record marks of the whole
// tree. Without a recorder the channels are still detached.
void kxTreeModel::delTreeForLocalRecordStategyID(quint64 planId)
{
    KXLocalRecord *recorder = KXLocalRecord::instance();
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getLocalRecordPlanID() != int(planId))
            continue;
        if (recorder)
            recorder->stopRecordForDelChannel(channel);
        channel->setLocalRecordPlanID(kNoPlan);
        channel->setStrategyMark(-1);
    }
    clearLocalRecordChecks();
}

void kxTreeModel::AddOrDelChnForPermission()
{
    // Writing back the same mark leaves the channel as it is but recalculates its ancestors, whose
    // counts depend on the scheduling right. If the one unchecked channel of three loses that
    // right, counted drops from 3 to 2 and the group turns from partly to fully checked.
    for (kxChannelData *channel : qAsConst(m_channels))
        setData(getModelIndex(channel), channel->getLocalRecordCheck(), LocalRecordCheckRole);
    KXLocalRecord *recorder = KXLocalRecord::instance();
    if (!recorder)
        return;
    // A recording row needs both a plan and the scheduling right; a channel that lacks either is
    // stopped.
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (channel->getLocalRecordPlanID() != kNoPlan && maySchedule(channel))
            recorder->InsertNewRow(channel, 10);
        else
            recorder->stopRecordForDelChannel(channel);
    }
}

// Adds a node for each device that supports face operations, with its face libraries as
// channel-like children. Devices that already have a node are skipped, so repeated calls add only
// what is new.
void kxTreeModel::initFaceDevModel()
{
    if (!m_deviceList)
        return;
    for (DeviceIteminfo *device : m_deviceList->devicesById()) {
        // The map holds guarded pointers, so a node deleted elsewhere reads as null and its device
        // gets a new one.
        if (!device || !device->m_pParamWrap || !device->m_pParamWrap->isSupportFaceOperator() ||
            m_faceDevices.value(device->m_nDevID))
            continue;
        auto *node = new kxGroupData();
        node->setID(device->m_nDevID);
        node->setParentID(0);
        node->setTreeItemName(device->m_strName);
        node->setTreeItemType(kxItemData::FaceDevice);
        node->setFaceDev(true);
        node->setGroupStatus(device->m_bOnline ? kxGroupData::Online : kxGroupData::Offline);
        m_faceDevices.insert(device->m_nDevID, node);
        // Sorted among the face devices but behind the root group: addChild and the import take row 0 of
        // the invisible root as the root group.
        int pos = m_root->childCount();
        // Finds the first face device with a greater name. With the root group in row 0, "A" in
        // row 1 and "C" in row 2, "B" goes in at row 2. Equal names go behind the existing one,
        // and without a greater name the node goes last.
        for (int row = 0; row < m_root->childCount(); ++row) {
            const kxItemData *sibling = m_root->childAt(row);
            if (sibling->getTreeItemType() == kxItemData::FaceDevice &&
                node->itemName() < sibling->itemName()) {
                pos = row;
                break;
            }
        }
        insertAt(m_root, node, pos);

        const auto library = [device](const QString &name, quint64 number) {
            auto *item = new kxChannelData();
            item->setTreeItemType(kxItemData::FaceLibrary);
            item->setTreeItemName(name);
            item->setDevID(device->m_nDevID);
            item->setChNo(number);
            item->setOnline(true);
            return item;
        };
        // The snapped faces come first under number 0, followed by the device's own face groups.
        // Going through QVariant lets an Id arrive as a JSON number or as a numeric string.
        QList<kxItemData *> libraries{library(QStringLiteral("Snapped faces"), 0)};
        for (const QJsonObject &group : qAsConst(device->m_mapFaceGroups))
            libraries << library(group.value(QStringLiteral("Name")).toString(),
                                 quint64(group.value(QStringLiteral("Id")).toVariant().toLongLong()));
        for (kxItemData *item : qAsConst(libraries))
            m_faceLibraries << static_cast<kxChannelData *>(item);
        addDeviceChild(libraries, node);
    }
}

// Removes the libraries first and then their device nodes. Both members are emptied up front, and
// the guarded pointers skip items that were already deleted, so the call can be repeated.
void kxTreeModel::delFaceDevModel()
{
    for (const QPointer<kxChannelData> &item : std::exchange(m_faceLibraries, {})) {
        if (item)
            delChild(item, true);
    }
    for (const QPointer<kxGroupData> &node : std::exchange(m_faceDevices, {})) {
        if (node)
            delChild(node, true);
    }
}
