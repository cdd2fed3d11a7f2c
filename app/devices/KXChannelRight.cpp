/*
 * Fills the rights record of one account on one channel and copies it field by field, since a
 * QObject itself cannot be copied.
 */
#include "KXChannelRight.h"

namespace kxusers {

KXChannelRight::KXChannelRight(QObject *parent) : QObject(parent) {}

// Object name, connections and children of the source stay behind; the parent and the fields are
// taken over.
KXChannelRight::KXChannelRight(const KXChannelRight &other) : QObject(other.parent())
{
    copyFields(other);
}

KXChannelRight::KXChannelRight(const KXChannelRight &other, QObject *parent) : QObject(parent)
{
    copyFields(other);
}

void KXChannelRight::initSuperRight(qint64 userId, qint64 channelId)
{
    UserID = userId;
    GroupChannelID = channelId;
    LiveView = PTZControl = Capture = Record = Playback = DownloadRecord = RemoteRecord = LocalPlayBack =
        true;
}

void KXChannelRight::initDefaultRight(qint64 userId, qint64 channelId)
{
    initSuperRight(userId, channelId);
}

// Both copy constructors rely on this list, so a new field must be added here or copies keep its
// default.
void KXChannelRight::copyFields(const KXChannelRight &other)
{
    UserID = other.UserID;
    GroupChannelID = other.GroupChannelID;
    LiveView = other.LiveView;
    PTZControl = other.PTZControl;
    Capture = other.Capture;
    Record = other.Record;
    Playback = other.Playback;
    DownloadRecord = other.DownloadRecord;
    RemoteRecord = other.RemoteRecord;
    LocalPlayBack = other.LocalPlayBack;
}

} // namespace kxusers
