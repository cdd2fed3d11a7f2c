// The per-channel rights table over a real database: reads, updates, deletions, and the rows new channels get
// when a device is stored, checked with sqlite3.
#include <QObject>

#include <memory>
#include <vector>

#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRight.h"
#include "devices/KXChannelRightTable.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "UsersFixture.h"
#include "users/kxAccountTableModel.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"

using Right = kxusers::KXChannelRight;

namespace kxtest {
namespace {

// Longest time in milliseconds that a test waits for rows to reach the database. Writes are polled
// for rather than compared straight after the call.
constexpr int kWaitMs = 20000;

// Builds one rights row on the heap, with its flags given by position. The caller owns it until
// release() deletes it. At most eight flags may be passed, because the loop advances through an
// array of eight pointers without a check; fields left out keep their initial value.
Right *record(qint64 user, qint64 channel, std::initializer_list<bool> flags)
{
    auto *right = new Right;
    right->UserID = user;
    right->GroupChannelID = channel;
    // The order of these pointers has to match flagsOf() and the column order in the SQL of
    // rows(). That is why {true, false, true, false, ...} given here reads back as "1010..." from
    // both sides.
    bool *fields[] = {&right->LiveView, &right->PTZControl,     &right->Capture,      &right->Record,
                      &right->Playback, &right->DownloadRecord, &right->RemoteRecord, &right->LocalPlayBack};
    int i = 0;
    for (bool flag : flags)
        *fields[i++] = flag;
    return right;
}

// Renders the flags in the order record() takes them, so that a failed comparison shows which
// position differs.
QString flagsOf(const Right &r)
{
    QString text;
    for (bool flag : {r.LiveView, r.PTZControl, r.Capture, r.Record, r.Playback, r.DownloadRecord,
                      r.RemoteRecord, r.LocalPlayBack})
        text += flag ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// qDeleteAll() deletes the records but leaves their pointers in the map, so the map is cleared as
// well to keep nothing dangling.
void release(KXChannelRightMap &map)
{
    qDeleteAll(map);
    map.clear();
}

class ChannelRights : public UsersTest
{
protected:
    // Reads one account's rows past the class under test, as "channel:flags" pairs separated by
    // spaces, for example "7:10101010 9:00000001". The inner query sorts before group_concat
    // joins, which gives the comparison a stable order. An account without rows yields an empty
    // string.
    QString rows(qint64 user) const
    {
        return sql(QStringLiteral(
                       "SELECT group_concat(GroupChannelID || ':' || LiveView || PTZControl || Capture || "
                       "Record || Playback || DownloadRecord || RemoteRecord || LocalPlayBack, ' ') "
                       "FROM (SELECT * FROM TChannelRight WHERE UserID = %1 ORDER BY GroupChannelID)")
                       .arg(user));
    }
};

TEST_F(ChannelRights, ReadWrittenRowsBackAndChangeOnlyRowsThatExist)
{
    const qint64 op = addAccount(QStringLiteral("op"), QStringLiteral("pw"));
    ASSERT_GT(op, 0);
    KXUser account;
    // Nothing but the ID is filled in, so the lookup has to work from that alone.
    account.m_nID = op;
    KXChannelRightTable table;
    {
        KXChannelRightMap none = table.getChannelRights(&account);
        EXPECT_TRUE(none.isEmpty()) << "an account without rows has no rights";
    }
    KXChannelRightMap written;
    written.insert(7, record(op, 7, {true, false, true, false, true, false, true, false}));
    written.insert(9, record(op, 9, {false, false, false, false, false, false, false, true}));
    table.InsertChannelRights(written);
    // The records are deleted before the rows are awaited, so the insert may not depend on them
    // once the call has returned.
    release(written);
    ASSERT_TRUE(waitUntil([&] { return rows(op) == QStringLiteral("7:10101010 9:00000001"); }, kWaitMs))
        << rows(op).toStdString();

    // The records read back have no parent, as checked on channel 9, so nothing else deletes them
    // and the test has to release the map itself.
    KXChannelRightMap read = table.getChannelRights(&account);
    ASSERT_EQ(read.keys(), (QList<quint64>{7, 9}));
    EXPECT_EQ(flagsOf(*read.value(7)), QStringLiteral("10101010"));
    EXPECT_EQ(read.value(9)->UserID, op);
    EXPECT_EQ(read.value(9)->parent(), nullptr);
    release(read);

    // Channel 8 has no row: its update writes nothing, and 7 changes.
    KXChannelRightMap changed;
    // Each flag is the opposite of what was stored for channel 7, so a flag that the update
    // skipped would show up in the comparison.
    changed.insert(7, record(op, 7, {false, true, false, true, false, true, false, true}));
    // With all flags set, an update that inserted missing rows would add "8:11111111" to the
    // expected text.
    changed.insert(8, record(op, 8, {true, true, true, true, true, true, true, true}));
    table.setChannelRights(changed);
    release(changed);
    EXPECT_TRUE(waitUntil([&] { return rows(op) == QStringLiteral("7:01010101 9:00000001"); }, kWaitMs))
        << rows(op).toStdString();

    // Deleting the account's rights takes rows of channels that no longer exist as well.
    table.deleteUserRights(op);
    // Read without waiting, unlike the writes above: the deletion must be visible as soon as the
    // call returns.
    EXPECT_EQ(rows(op), QString());
}

TEST_F(ChannelRights, TheTwoInitialisersGrantEveryRight)
{
    // Both initialisers share one signature, so the same checks run on each through a member
    // pointer, starting from a fresh object with no flags and a user ID of -1.
    for (auto init : {&Right::initSuperRight, &Right::initDefaultRight}) {
        Right right;
        EXPECT_EQ(flagsOf(right), QStringLiteral("00000000"));
        EXPECT_EQ(right.UserID, -1);
        (right.*init)(3, 4);
        EXPECT_EQ(flagsOf(right), QStringLiteral("11111111"));
        EXPECT_EQ(right.UserID, 3);
        EXPECT_EQ(right.GroupChannelID, 4);
        QObject owner;
        right.setParent(&owner);
        // Copying a rights object is expected to carry its parent over along with the flags, so
        // the copy becomes a child of owner too.
        const Right copy(right);
        EXPECT_EQ(copy.parent(), &owner);
        EXPECT_EQ(flagsOf(copy), QStringLiteral("11111111"));
        // Locals are destroyed in reverse order. The copy goes first and leaves owner by itself,
        // but owner would then delete its remaining children, and right lives on the stack.
        // Detaching it here prevents that.
        right.setParent(nullptr);
    }
}

// A device stored through the device table's batch add gives every account a row on each new channel: full
// rights for the super user and the logged-in account, none for the others.
TEST_F(ChannelRights, ADeviceAddedGivesOrdinaryAccountsRowsWithoutRights)
{
    const qint64 admin = addAccount(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), 0);
    const qint64 op = addAccount(QStringLiteral("op"), QStringLiteral("op-pw"));
    const qint64 guest = addAccount(QStringLiteral("guest"), QStringLiteral("guest-pw"));
    ASSERT_TRUE(admin > 0 && op > 0 && guest > 0);
    struct Case
    {
        const char *why;
        QString loggedIn;
        QString password;
        QString adminRights, opRights, guestRights;
    };
    // Flags expected for each account after the named login adds a device. The op column is the
    // one that changes, from none to full, when op itself is logged in; admin has full rights in
    // both cases and guest none.
    const Case cases[] = {
        {"the super user adds a device", QStringLiteral("admin"), QStringLiteral("Adm1n!pw"),
         QStringLiteral("11111111"), QStringLiteral("00000000"), QStringLiteral("00000000")},
        {"an ordinary account adds a device", QStringLiteral("op"), QStringLiteral("op-pw"),
         QStringLiteral("11111111"), QStringLiteral("11111111"), QStringLiteral("00000000")},
    };
    // Counted across the cases, so the devices are called dev1 and dev2 and one case's query does
    // not pick up the other's channels.
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(accounts()->userlogin(c.loggedIn, c.password, false, false, false));
        const QString name = QStringLiteral("dev%1").arg(++number);
        DeviceIteminfo device;
        device.m_strName = name;
        device.m_strAddress = QStringLiteral("127.0.0.1");
        kxGroupData group;
        group.setTreeItemName(name);
        group.m_nParentID = 1;
        // Owns the channel objects. The entry holds plain pointers to them, to the device and to
        // the group, so all of these must outlive the addDevices() call.
        std::vector<std::unique_ptr<kxChannelData>> channels;
        kxDeviceInfos entry{&device, &group, {}};
        for (int n = 0; n < 2; ++n) {
            channels.push_back(std::make_unique<kxChannelData>());
            channels.back()->setTreeItemName(name + QString::number(n));
            channels.back()->m_nChannelNo = quint64(n);
            entry.channels << channels.back().get();
        }
        QObject receiver;
        KXEquipmentTable().addDevices({{0u, entry}}, &receiver);
        // In LIKE the underscore stands for exactly one character: 'dev1_' finds the channels
        // dev10 and dev11 made by the loop above. The text is spliced into the rights query as a
        // subselect.
        const QString channelIds =
            QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name LIKE '%1_'").arg(name);
        const auto rightsOf = [&](qint64 user) {
            return sql(QStringLiteral(
                           "SELECT group_concat(f, ' ') FROM (SELECT LiveView || PTZControl || Capture || "
                           "Record || Playback || DownloadRecord || RemoteRecord || LocalPlayBack AS f "
                           "FROM TChannelRight WHERE UserID = %1 AND GroupChannelID IN (%2) "
                           "ORDER BY GroupChannelID)")
                           .arg(user)
                           .arg(channelIds));
        };
        // Two channels are stored per device, so an account's expected text is its flags twice,
        // such as "00000000 00000000".
        const auto twice = [](const QString &flags) { return flags + QLatin1Char(' ') + flags; };
        // The wait is on the admin rows alone. The other two accounts are read once afterwards, so
        // their rows must be present by the time the admin's are.
        ASSERT_TRUE(waitUntil([&] { return rightsOf(admin) == twice(c.adminRights); }, kWaitMs))
            << rightsOf(admin).toStdString();
        EXPECT_EQ(rightsOf(op), twice(c.opRights));
        EXPECT_EQ(rightsOf(guest), twice(c.guestRights));
        drainDatabase();
    }
}

} // namespace
} // namespace kxtest
