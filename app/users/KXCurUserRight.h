#pragma once

#include <QObject>

#include "devices/KXChannelRightTable.h"
#include "devices/KXUserRights.h"

class KXUser;
class kxChannelData;

/** What the current account may do, in general and on a channel. The super user (type 0) may do everything
 *  its devices allow; an ordinary account needs its function flags and, under account login, its row of
 *  TChannelRight, and for live view, PTZ, playback and download also the device account's right.
 *  One object per current account, built by Model_ServiceLocator::setCurUser. GUI thread only. */
class KXCurUserRight : public QObject, public KXUserRights
{
    Q_OBJECT
public:
    /** Keeps user (not owned); an ordinary account's channel rights are read here, blocking. */
    KXCurUserRight(KXUser *user, QObject *parent = nullptr);
    ~KXCurUserRight() override;

    bool isSuperUser() const;
    bool isPermissionAddUser() const;
    bool isPermissionDeleteUser() const;
    bool isPermissionLogOP() const override;
    bool isPermissionEmapOP() const override;
    bool isPermissionLocalRecordSchedule() const;
    bool isPermissionAlrmConfig() const override;
    bool isPermissionFaceOP() const override;

    bool isPermissionChannelLiveview(kxChannelData *ch) const;
    bool isPermissionChannelPTZCtrl(kxChannelData *ch) const;
    bool isPermissionChannelPlayback(kxChannelData *ch) const;
    bool isPermissionChannelDownRecord(kxChannelData *ch) const;
    bool isPermissionChannelCapture(kxChannelData *ch) const;
    bool isPermissionChannelRecord(kxChannelData *ch) const;
    bool isPermissionChannelLocalRecordSchedule(kxChannelData *ch) const;
    bool isPermissionChannelLocalplayBack(kxChannelData *ch) const;

    /** The account's own right on a channel id (no device side): true for the super user. */
    bool isPermissionChannel(KXChannelRight right, quint64 channelId) const override;

    /** The account's record of the channel, or null. */
    kxusers::KXChannelRight *searchChannleRight(const kxChannelData *ch) const;
    /** The device account's right of a kind (0 preview, 1 playback, 2 PTZ, 3 backup) on the channel. */
    static bool devRemoteRight(int kind, const kxChannelData *ch);

private:
    bool ordinaryUnderAccountLogin() const;
    bool accountFlag(KXChannelRight right, const kxusers::KXChannelRight *record) const;
    bool combined(KXChannelRight right, int deviceKind, kxChannelData *ch) const;
    bool flagOnly(KXChannelRight right, kxChannelData *ch) const;

    KXChannelRightMap m_rights;
    KXUser *m_user = nullptr;
};
