#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include "settings/KXSqlStatement.h"

class kxChannelData;
class kxDataBase;

/** Accessor of the group-channel table TGroupChannel: where each channel of each stored device sits in the
 *  group tree, with its name, number, live stream and icon kind. Holds nothing between calls.
 *  "Blocks" waits for the database thread; "posts" returns at once. The forms that take a connection run on
 *  the calling thread, which is the database thread, inside the caller's transaction. */
class kxgroupChTable : public QObject
{
    Q_OBJECT
public:
    explicit kxgroupChTable(QObject *parent = nullptr);
    ~kxgroupChTable() override;

    /** The INSERT of one channel (name, group id, device id, number, stream type, icon kind). */
    static KXSqlStatement getAddStr(const kxChannelData &channel);
    /** Blocks: inserts the channel and gives it its new id. Returns true when the id is not 0 afterwards. */
    bool addChannel(kxChannelData &channel);
    /** Inserts on the connection. Returns false without a connection or when the INSERT fails. */
    bool addChannel(kxChannelData &channel, kxDataBase *db);
    /** Sets every channel's device and group id, then inserts each on the connection; a failed INSERT makes
     *  the result false and the next channel follows. True for an empty list. */
    bool addChannels(quint64 deviceId, quint64 groupId, kxDataBase *db,
                     const QList<kxChannelData *> &channels);
    /** Posts one job that inserts every channel in one transaction and then posts QDataBaseEvent
     *  KXEvDbGroupChannel, operation KXDbOpBatchAdd, whose text is the first channel's group id in decimal
     *  (no text for an empty list). The caller keeps the items alive until that event. */
    void addChannels(const QList<kxChannelData *> &channels, QObject *receiver);
    /** Blocks: inserts every channel in one transaction, each getting its id. Returns whether all succeeded.
     */
    bool addChannel(const QList<kxChannelData *> &channels);
    /** Blocks: stores every column of the channel. Returns whether the UPDATE succeeded. */
    bool modChannel(const kxChannelData &channel);
    /** Posts the DELETE of one channel; returns true. */
    bool delChannel(quint64 channelId);
    /** Posts one job that deletes the channels in one transaction, then posts KXEvDbGroupChannel,
     *  operation KXDbOpDelete, to the receiver. */
    void delChannels(const QList<quint64> &channelIds, QObject *receiver);
    /** Deletes on the connection. Returns false when a statement failed or there is no connection and the
     *  list is not empty. */
    bool delChannels(const QList<quint64> &channelIds, kxDataBase *db, QObject *receiver);
    /** Posts the load of every channel (channelId 0) or of one into the map (new items living on the calling
     *  thread; an id already in the map is replaced), then KXEvDbGroupChannel, operation KXDbOpQuery. */
    void getChannel(QMap<quint64, kxChannelData *> &channels, QObject *receiver, quint64 channelId);
};
