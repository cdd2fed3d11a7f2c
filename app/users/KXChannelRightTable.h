#pragma once

#include <QList>
#include <QObject>

#include <functional>

class kxChannelData;
class kxDataBase;

/** The per-channel rights table TChannelRight as the pages that add channels reach it. Which accounts get
 *  which rights on a new channel is the users subsystem's decision: it registers the job that writes them.
 *  Without a registered job no rights rows are written. Made on the stack for each use. GUI thread. */
class KXChannelRightTable : public QObject
{
    Q_OBJECT
public:
    /** Writes the rights rows of channels that already have their row ids: with db on that connection
     *  (database thread), with none queued on the database thread. */
    using AddChannelsJob = std::function<void(const QList<kxChannelData *> &channels, kxDataBase *db)>;

    explicit KXChannelRightTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Installs the job; an empty function removes it. */
    static void registerAddChannelsJob(AddChannelsJob job);
    static bool hasAddChannelsJob();

    /** Hands the stored channels (row id not 0; the others are left out) to the registered job. The
     *  items must live until the job has run. Returns at once; the caller expects no answer. */
    void InsertForAddChannels(QList<kxChannelData *> channels, kxDataBase *db = nullptr);
};
