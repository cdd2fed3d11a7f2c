#pragma once

#include <QList>
#include <QString>

class KXAppSettings;
class KXUser;
class KXUserRights;

/** The page kinds. The numbers are stored with the windows' layouts and carried by the home tiles'
 *  signals: they never change. */
enum class KXPage : int
{
    LiveView = 0,
    RemotePlayback = 1,
    LocalPlayback = 2,
    LocalLog = 3,
    FileManagement = 4,
    FaceId = 5,
    DeviceManagement = 6,
    AlarmConfig = 7,
    CruiseSetting = 8,
    AccountManagement = 9,
    LocalRecord = 10,
    SystemConfig = 11,
    IntelligentSearch = 12,
    Emap = 13,
    /** The device's own configuration page of device-login mode (account-login mode opens it from the
     *  device management page). */
    RemoteSetting = 14,
};

/** Where a page's home tile sits; None: the page has no tile. */
enum class KXPageGroup
{
    None,
    Operation,
    Configuration,
};

/** One page kind: how its tab and its home tile look, and who gets the tile. A kind shows a tile and
 *  opens a tab only once a subsystem registered its maker (KXExtensionTable::registerPageMaker). */
struct KXPageRow
{
    KXPage page;
    const char *objectName;
    /** The tab picture; its "on" picture has the suffix "_on". crimsonTabIcon, when set, replaces it for
     *  the crimson customer variant. */
    const char *tabIcon;
    const char *crimsonTabIcon;
    int titleId;
    KXPageGroup group;
    const char *tilePicture;
    int tileTextId;
    int tileInfoId;
    /** The tab's place in device-login mode, where the tabs are fixed at start; -1: not in that mode. */
    int deviceLoginTab;
    /** The right whose holder sees the tile; null: no right needed. Without a rights object a tile that
     *  needs a right stays hidden. */
    bool (KXUserRights::*right)() const;
    /** A further rule for the tile, on the account (may be null) and the customer flags; null: none. */
    bool (*tileAllowed)(const KXUser *user, const KXAppSettings &settings);
};

/** Every page kind, in the order of the home tiles. */
const QList<KXPageRow> &kxPageRows();
/** The row of a page kind; null for a number that names no kind. */
const KXPageRow *kxPageRow(int kind);
inline const KXPageRow *kxPageRow(KXPage page)
{
    return kxPageRow(int(page));
}
/** The object name of a page kind's page. */
QString kxPageName(KXPage page);
/** The tab pictures of a row, following the crimson customer flag at every call. */
QString kxPageTabIcon(const KXPageRow &row);
QString kxPageTabIconOn(const KXPageRow &row);
/** Whether the account with rights (may be null) and user (may be null) gets the row's home tile under
 *  settings; whether its page is registered is asked separately. False for a row without a tile. */
bool kxPageTileAllowed(const KXPageRow &row, const KXUserRights *rights, const KXUser *user,
                       const KXAppSettings &settings);
