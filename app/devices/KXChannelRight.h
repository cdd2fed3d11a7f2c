#pragma once

#include <QObject>

// In a namespace of its own: the channel right kinds of the device model already use the global name.

namespace kxusers {

/** One account's eight rights on one channel (a row of TChannelRight). GUI thread, or the database thread
 *  for the records a read makes there. */
class KXChannelRight : public QObject
{
    Q_OBJECT
public:
    explicit KXChannelRight(QObject *parent = nullptr);
    /** The copy gets the source's parent. */
    KXChannelRight(const KXChannelRight &other);
    KXChannelRight(const KXChannelRight &other, QObject *parent);

    /** The account's row with all eight rights granted. */
    void initSuperRight(qint64 userId, qint64 channelId);
    /** Same as initSuperRight: a new account starts from every right granted. */
    void initDefaultRight(qint64 userId, qint64 channelId);

    qint64 UserID = -1;
    qint64 GroupChannelID = -1;
    bool LiveView = false;
    bool PTZControl = false;
    bool Capture = false;
    bool Record = false;
    bool Playback = false;
    bool DownloadRecord = false;
    bool RemoteRecord = false;
    bool LocalPlayBack = false;

private:
    void copyFields(const KXChannelRight &other);
};

} // namespace kxusers
