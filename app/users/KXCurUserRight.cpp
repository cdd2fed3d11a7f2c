/*
 * Decides what an account may do, from flags on the account, one record per channel and the
 * device's own rights. Channel records are loaded once in the constructor and owned here, while
 * the account's flags are read at each check. An account of type 0 passes the account side without
 * any record. The checks that take a channel object apply the record only under login type 0, and
 * some of them then ask the device as well.
 */
#include "KXCurUserRight.h"

#include "devices/DevRemoteRights.h"
#include "devices/KXChannelRight.h"
#include "devices/KXChannelRights.h"
#include "settings/KXUser.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"

KXCurUserRight::KXCurUserRight(KXUser *user, QObject *parent) : QObject(parent), m_user(user)
{
    // Without a user, or for type 0, the map stays empty. A lookup in it then gives null, which
    // accountFlag treats as a refusal.
    if (m_user && m_user->m_nType != 0)
        m_rights = KXChannelRightTable().getChannelRights(m_user);
}

KXCurUserRight::~KXCurUserRight()
{
    for (kxusers::KXChannelRight *right : m_rights) {
        // Detaching the record first takes it out of its parent's child list before it is deleted.
        right->setParent(nullptr);
        delete right;
    }
}

bool KXCurUserRight::isSuperUser() const
{
    return m_user && m_user->m_nType == 0;
}

// Asks about the account that is logged in now, not the one this object was built for. Type 1 is
// refused, other types pass, and with nobody logged in the answer is false.
bool KXCurUserRight::isPermissionAddUser() const
{
    const KXUser *current = Model_ServiceLocator::getCurUser();
    return current && current->m_nType != 1;
}

bool KXCurUserRight::isPermissionDeleteUser() const
{
    return isPermissionAddUser();
}

// Type 0 passes whatever its flag says, and a missing user fails both halves. The next checks
// follow the same pattern with their own flags.
bool KXCurUserRight::isPermissionLogOP() const
{
    return isSuperUser() || (m_user && m_user->m_bLogOP);
}

bool KXCurUserRight::isPermissionEmapOP() const
{
    return isSuperUser() || (m_user && m_user->m_bEmapOP);
}

bool KXCurUserRight::isPermissionLocalRecordSchedule() const
{
    return isSuperUser() || (m_user && m_user->m_bLocalRecScheOP);
}

bool KXCurUserRight::isPermissionAlrmConfig() const
{
    return isSuperUser() || (m_user && m_user->m_bAlarmConfig);
}

bool KXCurUserRight::isPermissionFaceOP() const
{
    // The account editor keeps the face-management right in DeviceOP.
    return isSuperUser() || (m_user && m_user->m_bDeviceOP);
}

// A missing user does not count as type 0, so under login type 0 it is held to the records and
// refused.
bool KXCurUserRight::ordinaryUnderAccountLogin() const
{
    return Model_ServiceLocator::kx_nLoginType == 0 && !isSuperUser();
}

bool KXCurUserRight::accountFlag(KXChannelRight right, const kxusers::KXChannelRight *record) const
{
    if (!record)
        return false;
    switch (right) {
    case KXChannelRight::Liveview:
        return record->LiveView;
    case KXChannelRight::PTZCtrl:
        return record->PTZControl;
    case KXChannelRight::Playback:
        return record->Playback;
    case KXChannelRight::DownRecord:
        return record->DownloadRecord;
    case KXChannelRight::Capture:
        return record->Capture;
    case KXChannelRight::Record:
        return record->Record;
    case KXChannelRight::LocalRecordSchedule:
        return record->RemoteRecord;
    case KXChannelRight::LocalplayBack:
        return record->LocalPlayBack;
    }
    return false;
}

kxusers::KXChannelRight *KXCurUserRight::searchChannleRight(const kxChannelData *ch) const
{
    return ch ? m_rights.value(ch->getID(), nullptr) : nullptr;
}

// Unlike the checks that take a channel object, this one applies the record under every login type
// and does not ask the device.
bool KXCurUserRight::isPermissionChannel(KXChannelRight right, quint64 channelId) const
{
    if (isSuperUser())
        return true;
    return accountFlag(right, m_rights.value(channelId, nullptr));
}

bool KXCurUserRight::devRemoteRight(int kind, const kxChannelData *ch)
{
    return KXChannelRights::deviceAllows(kind, ch);
}

// The account's record is looked at before the device: a missing record ends the check.
bool KXCurUserRight::combined(KXChannelRight right, int deviceKind, kxChannelData *ch) const
{
    // Under login type 0, an ordinary account without the flag is refused here. Under another
    // login type the record is skipped and the device alone decides.
    if (ordinaryUnderAccountLogin() && !accountFlag(right, searchChannleRight(ch)))
        return false;
    return devRemoteRight(deviceKind, ch);
}

// The device has no say here. When the account is not bound to its records the answer is true even
// for a null channel.
bool KXCurUserRight::flagOnly(KXChannelRight right, kxChannelData *ch) const
{
    return !ordinaryUnderAccountLogin() || accountFlag(right, searchChannleRight(ch));
}

bool KXCurUserRight::isPermissionChannelLiveview(kxChannelData *ch) const
{
    return combined(KXChannelRight::Liveview, DevRemoteRights::liveView, ch);
}

bool KXCurUserRight::isPermissionChannelPTZCtrl(kxChannelData *ch) const
{
    return combined(KXChannelRight::PTZCtrl, DevRemoteRights::ptz, ch);
}

bool KXCurUserRight::isPermissionChannelPlayback(kxChannelData *ch) const
{
    return combined(KXChannelRight::Playback, DevRemoteRights::playback, ch);
}

// The account's download flag is paired with the device's backup right; both must allow it when
// the record applies.
bool KXCurUserRight::isPermissionChannelDownRecord(kxChannelData *ch) const
{
    return combined(KXChannelRight::DownRecord, DevRemoteRights::backup, ch);
}

bool KXCurUserRight::isPermissionChannelCapture(kxChannelData *ch) const
{
    return flagOnly(KXChannelRight::Capture, ch);
}

bool KXCurUserRight::isPermissionChannelRecord(kxChannelData *ch) const
{
    return flagOnly(KXChannelRight::Record, ch);
}

bool KXCurUserRight::isPermissionChannelLocalRecordSchedule(kxChannelData *ch) const
{
    return flagOnly(KXChannelRight::LocalRecordSchedule, ch);
}

// If an ordinary account has no record for channel 7, this is false under login type 0 and true
// under login type 1.
bool KXCurUserRight::isPermissionChannelLocalplayBack(kxChannelData *ch) const
{
    return flagOnly(KXChannelRight::LocalplayBack, ch);
}
