/*
 * Describes the page kinds in one constant table and answers questions about it: a kind's row,
 * object name, tab pictures, and whether an account gets its home tile. The small functions at the
 * top are the extra tile rules, which the rows hold as function pointers and kxPageTileAllowed
 * calls. Nothing here keeps state beyond the table, so customer flags and rights take effect at
 * the next call.
 */
#include "KXPages.h"

#include "settings/KXAppSettings.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"

namespace {

using Group = KXPageGroup;

// Refuses only an account whose type is 1. A null user passes, so the tile is offered while no
// account is known.
bool notOrdinaryAccount(const KXUser *user, const KXAppSettings &)
{
    return !(user && user->m_nType == 1);
}

bool faceFunction(const KXUser *, const KXAppSettings &settings)
{
    return settings.flag(KXAppSettings::faceFunction);
}

// Customer variants without the e-map.
bool emapOffered(const KXUser *, const KXAppSettings &settings)
{
    return !settings.flag(KXAppSettings::customerCrimsonStyle) &&
           !settings.flag(KXAppSettings::customerGreenStyle) && !settings.flag(KXAppSettings::customerNoEmap);
}

// Intelligent search has no page of its own yet.
bool never(const KXUser *, const KXAppSettings &)
{
    return false;
}

} // namespace

// The list is built at the first call and never changed, so pointers to its rows stay valid while
// the program runs. Values are given in the field order of KXPageRow, and a new field there must
// be added in the same place in the rows. The device-login tabs are LiveView 0, SystemConfig 1,
// RemoteSetting 2 and RemotePlayback 3; the numbers must stay distinct. Tab title and tile text
// are separate ids and may differ, as 279 and 655 do for SystemConfig.
const QList<KXPageRow> &kxPageRows()
{
    // clang-format off
    static const QList<KXPageRow> rows = {
        {KXPage::LiveView, "Mainview", "home/Header/MainViewTab", nullptr, 132,
         Group::Operation, "home/controlPanel/01_MainView", 647, 657, 0, nullptr, nullptr},
        {KXPage::RemotePlayback, "Remote_PlayBack", "home/Header/RemotePBTab", nullptr, 216,
         Group::Operation, "home/controlPanel/02_RemotePB", 648, 658, 3, nullptr, nullptr},
        {KXPage::LocalPlayback, "Local_PlayBack", "home/Header/LocalPBTab", nullptr, 1148,
         Group::Operation, "home/controlPanel/03_LocalPB", 649, 659, -1, nullptr, nullptr},
        {KXPage::LocalLog, "Local_Log", "home/Header/LogTab", nullptr, 744,
         Group::Operation, "home/controlPanel/04_Log", 744, 660, -1, &KXUserRights::isPermissionLogOP, nullptr},
        {KXPage::FileManagement, "File_Management", "home/Header/FileTab", nullptr, 650,
         Group::Operation, "home/controlPanel/05_File", 650, 661, -1, nullptr, nullptr},
        {KXPage::FaceId, "Face_ID", "home/Header/HumanTab", "home/Header/FaceTab", 651,
         Group::Operation, "home/controlPanel/06_Face", 651, 662, -1, &KXUserRights::isPermissionFaceOP,
         &faceFunction},
        {KXPage::DeviceManagement, "Device_Management", "home/Header/DeviceTab", nullptr, 919,
         Group::Configuration, "home/controlPanel/07_Device", 919, 663, -1, nullptr, &notOrdinaryAccount},
        {KXPage::AlarmConfig, "Alarm_Config", "home/Header/AlarmConfigTab", nullptr, 652,
         Group::Configuration, "home/controlPanel/08_AlarmConfig", 652, 664, -1,
         &KXUserRights::isPermissionAlrmConfig, nullptr},
        {KXPage::CruiseSetting, "Cruise_Setting", "home/Header/CruiseTab", nullptr, 653,
         Group::Configuration, "home/controlPanel/09_Cruise", 653, 665, -1, nullptr, nullptr},
        {KXPage::AccountManagement, "Account_Management", "home/Header/AccountTab", nullptr, 654,
         Group::Configuration, "home/controlPanel/10_Account", 654, 666, -1, nullptr, nullptr},
        {KXPage::LocalRecord, "Local_Record", "home/Header/RecordTab", nullptr, 1152,
         Group::Configuration, "home/controlPanel/11_Record", 1152, 667, -1, nullptr, nullptr},
        {KXPage::SystemConfig, "System_Config", "home/Header/SystemTab", nullptr, 279,
         Group::Configuration, "home/controlPanel/12_Config", 655, 668, 1, nullptr, nullptr},
        {KXPage::IntelligentSearch, "Intelligent_Search", "home/Header/IntelligentTab", nullptr, 656,
         Group::Configuration, "home/controlPanel/13_Intelligent", 656, 669, -1, nullptr, &never},
        {KXPage::Emap, "Emap_Config", "home/Header/MapTab", nullptr, 1236,
         Group::Configuration, "home/controlPanel/14_Map", 1236, 1237, -1, &KXUserRights::isPermissionEmapOP,
         &emapOffered},
        {KXPage::RemoteSetting, "Remote_Setting", "home/Header/DeviceTab", nullptr, 219,
         Group::None, nullptr, 0, 0, 2, nullptr, nullptr},
    };
    // clang-format on
    return rows;
}

// Takes a plain int so that a number from a signal or a stored layout can be checked before use:
// 14 finds RemoteSetting, 15 gives null.
const KXPageRow *kxPageRow(int kind)
{
    for (const KXPageRow &row : kxPageRows()) {
        if (int(row.page) == kind)
            return &row;
    }
    return nullptr;
}

QString kxPageName(KXPage page)
{
    const KXPageRow *row = kxPageRow(page);
    return row ? QString::fromLatin1(row->objectName) : QString();
}

QString kxPageTabIcon(const KXPageRow &row)
{
    // Both conditions are needed: a row without a crimson picture keeps its normal one even when
    // the flag is set. FaceId is the one row that has both, and changes from HumanTab to FaceTab.
    const bool crimson =
        row.crimsonTabIcon && KXAppSettings::instance()->flag(KXAppSettings::customerCrimsonStyle);
    return QString::fromLatin1(crimson ? row.crimsonTabIcon : row.tabIcon);
}

// The suffix is added to the picture already chosen, so the crimson variant of FaceId needs a
// "home/Header/FaceTab_on" picture too.
QString kxPageTabIconOn(const KXPageRow &row)
{
    return kxPageTabIcon(row) + QStringLiteral("_on");
}

// A tile must pass both the right and the extra rule. Emap, for example, needs isPermissionEmapOP
// to hold and all three flags tested by emapOffered to be off, whereas CruiseSetting names neither
// and is allowed for everyone, even with null rights and user.
bool kxPageTileAllowed(const KXPageRow &row, const KXUserRights *rights, const KXUser *user,
                       const KXAppSettings &settings)
{
    if (row.group == KXPageGroup::None)
        return false;
    // The test for null rights comes before the call through the member pointer, so a missing
    // rights object counts as a right not held.
    if (row.right && !(rights && (rights->*row.right)()))
        return false;
    return !row.tileAllowed || row.tileAllowed(user, settings);
}
