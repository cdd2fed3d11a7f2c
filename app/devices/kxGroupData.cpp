/*
 * Answers what the tree models and the filter ask of a container node (icon, colour, name, whether
 * it passes) from the node's kind, status and name fields.
 */
#include "kxGroupData.h"

#include "kxTreeModel.h"

kxGroupData::kxGroupData(QObject *parent) : kxItemData(parent)
{
    m_nTreeItemType = Group;
}

kxGroupData::~kxGroupData() = default;

QIcon kxGroupData::icon(int role)
{
    const std::function<QIcon(int)> &groupIcon = KXItemSources::get().groupIconForStatus;
    const int status = role == kxTreeModel::GroupOnlineIconRole ? int(Online) : m_nGroupStatus;
    // Fetched on every call, so a status set since the last one shows at once; with no icon source
    // set the icon is empty.
    m_icons[0] = groupIcon ? groupIcon(status) : QIcon();
    return m_icons[0];
}

QString kxGroupData::color()
{
    return styledColor(QStringLiteral("#000000"));
}

QString kxGroupData::itemName() const
{
    return m_strName;
}

bool kxGroupData::compare(const QRegExp &regExp, int rexType)
{
    switch (rexType) {
    case FilterNames:
    case FilterGroupNames:
        return m_nTreeItemType != RealDevice && nameMatches(regExp);
    case FilterChannelNames:
    case FilterLocalRecord:
        // The expression plays no part here: a group passes whatever its name, a RealDevice node
        // never does.
        return m_nTreeItemType != RealDevice;
    case FilterNoRoot:
        return m_nTreeItemType != RootGroup;
    case FilterFaceDevices:
        return m_nTreeItemType != FaceDevice && m_bFaceDev;
    case FilterFaceGroups:
        return m_nTreeItemType != RootGroup && m_bFaceDev;
    default:
        return true;
    }
}

// Kind, face mark and children stay as they are; a null from changes nothing.
void kxGroupData::setLocalPbGropData(kxGroupData *from)
{
    if (!from)
        return;
    m_nID = from->getID();
    m_nParentID = from->m_nParentID;
    m_strName = from->m_strName;
    m_strGroupName = from->m_strGroupName;
    m_strDevName = from->m_strDevName;
    m_nGroupStatus = Online;
}
