/*
 * Keeps the map list and the channel index in memory in step with the database tables and the
 * marks in the group tree. At start-up init has a shared record filled from the database,
 * createList copies the maps out of it, and initChMap builds the index from the objects and drops
 * the record, so createList has to run first. Adding and modifying go to the table before the
 * list, so a failed statement leaves the list as it was; removal updates the index and list first.
 */
#include "KXEMapsModel.h"

#include <QSet>

#include "KXEmap.h"
#include "KXEmapObject.h"
#include "KXEmapObjectTable.h"
#include "KXEmapTable.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "settings/DataBaseWrap.h"

// Frees whatever was not taken over, on whichever thread drops the last reference.
KXEMapsModel::Loaded::~Loaded()
{
    qDeleteAll(maps);
    qDeleteAll(objects);
}

KXEMapsModel::KXEMapsModel(QObject *parent, kxTreeModel *groups) : QObject(parent), m_groups(groups)
{
    if (groups)
        connect(groups, &kxTreeModel::deleteItemForhotSpotDeleted, this, &KXEMapsModel::onChannelsDeleted);
}

KXEMapsModel::~KXEMapsModel()
{
    for (KXEmap *map : qAsConst(m_emaps)) {
        map->setParent(nullptr);
        delete map;
    }
}

void KXEMapsModel::init(QObject *receiver)
{
    m_loaded = std::make_shared<Loaded>();
    KXEmapTable().getEmaps(m_loaded->maps, receiver);
    KXEmapObjectTable().getALlEmapObjects(m_loaded->objects, receiver);
    // Runs behind both reads: the lists they fill live at least until then.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec([loaded = m_loaded] {});
}

void KXEMapsModel::createList()
{
    if (!m_loaded)
        return;
    for (KXEmap *read : qAsConst(m_loaded->maps))
        m_emaps.append(new KXEmap(*read));
    qDeleteAll(m_loaded->maps);
    // Without this the destructor of Loaded would delete the same maps again; the record itself
    // stays because initChMap still needs its objects.
    m_loaded->maps.clear();
}

void KXEMapsModel::initChMap()
{
    if (!m_loaded)
        return;
    QSet<quint64> maps;
    for (const KXEmap *map : qAsConst(m_emaps))
        maps.insert(map->ID);
    QList<quint64> placed;
    for (const KXEmapObject *object : qAsConst(m_loaded->objects)) {
        // Hot spots of a map that is gone would mark channels that lie on no map.
        if (!object->isHotSpot() || !maps.contains(object->EmapID))
            continue;
        // A channel with hot spots on maps 3 and 5 gets the entry {3, 5} and appears twice in
        // placed.
        addChannelInEmapPair(int(object->ChannelID), int(object->EmapID));
        placed.append(object->ChannelID);
    }
    m_loaded.reset();
    if (m_groups)
        m_groups->updateChannelInMap(placed);
}

bool KXEMapsModel::addEmap(KXEmap *map)
{
    if (!map || !KXEmapTable().addEmapForPath(map))
        return false;
    m_emaps.append(map);
    return true;
}

bool KXEMapsModel::modifyEmap(KXEmap *map)
{
    if (!map)
        return false;
    for (KXEmap *listed : qAsConst(m_emaps)) {
        if (listed->ID != map->ID || !KXEmapTable().modifyEmap(*map))
            continue;
        // Copying into the listed record keeps its address, so pointers handed out by toList stay
        // valid and see the new values.
        if (listed != map)
            *listed = *map;
        return true;
    }
    return false;
}

bool KXEMapsModel::removeEMap(KXEmap *map)
{
    if (!map || !m_emaps.contains(map))
        return false;
    const int mapId = int(map->ID);
    for (auto entry = m_channelInEmapPairs.begin(); entry != m_channelInEmapPairs.end();) {
        if (!entry->contains(mapId)) {
            ++entry;
            continue;
        }
        // All occurrences go at once: {4, 4} becomes empty and the channel is unmarked, while {4,
        // 6} keeps 6 and its mark.
        entry->removeAll(mapId);
        if (entry->isEmpty()) {
            // Needs the key, so it runs before the entry is erased.
            unmarkChannel(quint64(entry.key()));
            entry = m_channelInEmapPairs.erase(entry);
        } else {
            ++entry;
        }
    }
    m_emaps.removeAll(map);
    KXEmapTable().deleteEmap(*map);
    return true;
}

KXEmap *KXEMapsModel::getEmapForID(quint64 id) const
{
    for (KXEmap *map : m_emaps) {
        if (map->ID == id)
            return map;
    }
    return nullptr;
}

bool KXEMapsModel::checkEmapNameDul(const QString &name) const
{
    for (const KXEmap *map : m_emaps) {
        if (map->Name == name)
            return true;
    }
    return false;
}

bool KXEMapsModel::checkEmapIdIsValid(int id) const
{
    // Other negative ids become huge when widened, -2 for instance 18446744073709551614, and are
    // looked up like any id.
    return id == -1 || getEmapForID(quint64(id)) != nullptr;
}

void KXEMapsModel::addChannelInEmapPair(int channelId, int mapId)
{
    m_channelInEmapPairs[channelId].append(mapId);
}

bool KXEMapsModel::removeChannelInEmapPair(int channelId, int mapId)
{
    if (mapId == -1) {
        m_channelInEmapPairs.remove(channelId);
        return false;
    }
    QList<int> maps = m_channelInEmapPairs.take(channelId);
    // An unknown channel gives an empty list here and so also returns true.
    if (maps.size() < 2)
        return true;
    maps.removeOne(mapId);
    m_channelInEmapPairs.insert(channelId, maps);
    return false;
}

QList<int> KXEMapsModel::removeChannelInEmapPairByEmap(int mapId)
{
    QList<int> alone;
    for (auto entry = m_channelInEmapPairs.begin(); entry != m_channelInEmapPairs.end(); ++entry) {
        if (!entry->contains(mapId))
            continue;
        if (entry->size() == 1)
            alone.append(entry.key());
        entry->removeOne(mapId);
    }
    return alone;
}

void KXEMapsModel::unmarkChannel(quint64 channelId)
{
    // m_groups turns null by itself when the tree is destroyed, and then there is no mark to
    // clear.
    kxChannelData *channel = m_groups ? m_groups->getChForID(channelId) : nullptr;
    if (!channel)
        return;
    channel->setOnMap(false);
    m_groups->updateChannelhotSpot(channel);
}

void KXEMapsModel::onChannelsDeleted(const QList<quint64> &channelIds)
{
    for (quint64 id : channelIds)
        m_channelInEmapPairs.remove(int(id));
    KXEmapObjectTable().deleteChannelObjects(channelIds);
}
