#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include <functional>

namespace kxusers {
class KXChannelRight;
}
class KXUser;
class kxChannelData;
class kxDataBase;

/** Rights map: GroupChannelID to the account's record on that channel. */
using KXChannelRightMap = QMap<quint64, kxusers::KXChannelRight *>;

/** Accessor of TChannelRight, the per-channel rights of the accounts. Holds no state; every value is bound.
 *  Records a read returns have no parent: the receiver of the map owns them.
 *  Thread: GUI thread, except InsertForAddChannel(s) with a connection (the database thread). */
class KXChannelRightTable : public QObject
{
    Q_OBJECT
public:
    /** Writes the rights rows of channels that already have their row ids: with db on that connection
     *  (database thread), with none queued on the database thread. */
    using AddChannelsJob = std::function<void(const QList<kxChannelData *> &channels, kxDataBase *db)>;

    explicit KXChannelRightTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Installs the job that InsertForAddChannels hands new channels to; an empty function removes it.
     *  The users subsystem installs writeNewChannelRows. */
    static void registerAddChannelsJob(AddChannelsJob job);
    static bool hasAddChannelsJob();

    /** The account whose rows for new channels carry every right (beside the super users); 0 for none.
     *  Thread: any. */
    static void setCurrentAccountId(qint64 id);
    static qint64 currentAccountId();

    /** The account's rows, keyed by channel id; empty for null, for no row or a failed read.
     *  Blocks: until the database thread has read them. */
    KXChannelRightMap getChannelRights(const KXUser *user);
    /** Updates the flags of the rows the records name (rows that do not exist stay absent). Copies the
     *  records. Blocks: no. */
    void setChannelRights(const KXChannelRightMap &rights);
    /** Deletes every row of the account, also those of channels that are gone. Blocks: until done. */
    void deleteUserRights(qint64 userId);
    /** Inserts one row per record. Copies the records. Blocks: no. */
    void InsertChannelRights(const KXChannelRightMap &rights);

    /** Rows for one new channel on db (the database thread, inside the caller's transaction). */
    void InsertForAddChannel(kxChannelData &channel, kxDataBase *db);
    /** Hands the stored channels (row id not 0; the others are left out) to the registered job. Returns at
     *  once without a db; the ids are taken before it returns. */
    void InsertForAddChannels(QList<kxChannelData *> channels, kxDataBase *db = nullptr);

    /** Gives every account a row on each channel id: all eight rights for super users and the current
     *  account, none for the others (an administrator grants them in the account editor). With db on that
     *  connection in the caller's transaction; without, queued as one transaction of its own. */
    static void writeNewChannelRows(const QList<quint64> &channelIds, kxDataBase *db);
};
