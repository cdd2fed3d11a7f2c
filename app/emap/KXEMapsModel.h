#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <memory>

class KXEmap;
class KXEmapObject;
class kxTreeModel;

/** The process-wide e-map service ("kx_eMapModel", made by the service registry after an account login):
 *  every map, the channel-to-map index (for each channel, the map of each of its hot spots), and the
 *  on-map marks of the group tree's channels kept in step with it.
 *  The maps are read by the start-up load: init queues the reads, createList takes the maps over once
 *  KXEvDbEmap arrives, initChMap the hot spots once KXEvDbEmapObject arrives (in that order: the maps are
 *  read first). Channels that the group tree deletes lose their hot spots, rows and index entries alike.
 *  Ids are kept as int in the index.
 *  Thread: GUI thread. */
class KXEMapsModel : public QObject
{
    Q_OBJECT
public:
    /** groups: the group tree whose channels carry the on-map marks (not owned; null: no marks). */
    explicit KXEMapsModel(QObject *parent = nullptr, kxTreeModel *groups = nullptr);
    /** Destroys the maps it holds. */
    ~KXEMapsModel() override;

    /** Queues the start-up reads: the maps, then the hot spots; each answers receiver (KXEvDbEmap, then
     *  KXEvDbEmapObject, operation KXDbOpQuery). Blocks: no. */
    void init(QObject *receiver);
    /** After the maps' answer: the maps read become the model's, in the order read. */
    void createList();
    /** After the hot spots' answer: fills the index with the hot spots of listed maps and marks their
     *  channels in the group tree. */
    void initChMap();

    /** Stores a new map (Name and Path set) and lists it; the model then owns it. False when the insert
     *  failed: nothing changes and the caller keeps the record. Blocks: until stored. */
    bool addEmap(KXEmap *map);
    /** Writes map's values to the listed map of the same id (map may be that map itself). False when no
     *  listed map has the id (no statement runs) or the update failed (the listed map is unchanged). */
    bool modifyEmap(KXEmap *map);
    /** Unlists a listed map (looked up by address) and queues its deletion with its objects and the hot
     *  regions leading to it; its channels left on no map lose their mark. Returns false, changing nothing,
     *  for a map that is not listed. Ownership: the caller owns the unlisted record. */
    bool removeEMap(KXEmap *map);

    /** The listed maps (shared records, owned by the model). */
    QList<KXEmap *> toList() const { return m_emaps; }
    /** The first listed map with the id, or null. */
    KXEmap *getEmapForID(quint64 id) const;
    /** Whether a listed map has exactly this name (case-sensitive). */
    bool checkEmapNameDul(const QString &name) const;
    /** True for -1 and for the id of a listed map. */
    bool checkEmapIdIsValid(int id) const;

    /** Appends map to the channel's entry of the index (once per hot spot: no duplicate check). */
    void addChannelInEmapPair(int channelId, int mapId);
    /** mapId -1: drops the channel's entry and returns false. Otherwise takes one occurrence of mapId out of
     *  the entry and returns true when the channel is now on no map (the entry held fewer than two maps and
     *  is dropped; the caller clears the mark), else false. */
    bool removeChannelInEmapPair(int channelId, int mapId);
    /** Takes one occurrence of mapId out of every entry that holds it; returns, ascending, the channels
     *  whose entry held only that map (their entries stay, empty). */
    QList<int> removeChannelInEmapPairByEmap(int mapId);
    /** The index: channel id to the maps of its hot spots, in the order they were placed. */
    const QMap<int, QList<int>> &channelInEmapPairs() const { return m_channelInEmapPairs; }

private:
    /** Clears the on-map mark of the channel and repaints its row. */
    void unmarkChannel(quint64 channelId);
    /** The group tree deleted these channels: their hot spots go from the table and the index. */
    void onChannelsDeleted(const QList<quint64> &channelIds);

    /** What the start-up reads fill on the database thread; shared with the queue so that it outlives
     *  the reads even when the model does not. */
    struct Loaded
    {
        QList<KXEmap *> maps;
        QList<KXEmapObject *> objects;
        ~Loaded();
    };

    QList<KXEmap *> m_emaps;
    std::shared_ptr<Loaded> m_loaded;
    QMap<int, QList<int>> m_channelInEmapPairs;
    QPointer<kxTreeModel> m_groups;
};

constexpr const char *kxServiceName(const KXEMapsModel *)
{
    return "kx_eMapModel";
}
