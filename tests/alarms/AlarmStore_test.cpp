// The linkage store on a real database file, checked with sqlite3: the default rows of a new device's
// channels, a save writing one UPDATE per changed record, and saves the database refuses (a statement, the
// lock, the commit) reported as failed with the changed flags kept.
#include <QSignalSpy>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "alarms/KXChannelAlarmConfigTable.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "alarms/kxChannelAlarm.h"
#include "devices/kxGroupData.h"
#include "support/AlarmFixture.h"
#include "support/SqliteHolder.h"

using namespace kxalarms_test;

namespace {

// The tests drive the linkage store and the device table, then compare three things: the rows read
// back with SQL, the records in the static map kxChannelAlarm::m_alarmChs, and the message or
// answer given. Loading, adding and saving finish later than the call, so each test waits before
// it looks. Rows have to be loaded before records can be looked up and edited, and an edited
// record is picked up by a save through its changed flag. Answers collects the success value of
// each database answer sent to it as a Qt event.
class Answers : public QObject
{
public:
    QList<bool> results;

protected:
    // An event of another class gives a null cast and is ignored, so results grows only with
    // database answers.
    void customEvent(QEvent *event) override
    {
        if (auto *answer = dynamic_cast<QDataBaseEvent *>(event))
            results << answer->m_bSuccess;
    }
};

// Adds the hook through which a device being added also gets its channels' linkage rows.
void registerLinkageHookOnce()
{
    // The initialiser of a function-local static runs on the first call only, so repeating the
    // test in one process does not add the hook again.
    static const bool registered = [] {
        KXEquipmentTable::addNewChannelsHook(&KXChannelAlarmConfigTable::addAlarmConfig);
        return true;
    }();
    (void)registered;
}

// Call the helpers in order: givenStoredRows() fills the map, whenTwoRecordsChange() looks up and
// marks records in it, save() writes them. The first two return void because gtest's ASSERT macros
// need that; save() returns a text and therefore uses EXPECT.
class AlarmStore : public AlarmTest
{
protected:
    /** Rows for channels 501 and 502 (types 0, 1, 2, 8, 4 each), read into the map by a store. */
    void givenStoredRows()
    {
        // Only the key columns are given; the switches and bits take the table's defaults, which
        // kUnchanged expects to be 0.
        sql(QStringLiteral("INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType) VALUES "
                           "(501, 0), (501, 1), (501, 2), (501, 8), (501, 4), "
                           "(502, 0), (502, 1), (502, 2), (502, 8), (502, 4)"));
        m_store.readAlarmConfig();
        ASSERT_TRUE(waitFor([] { return kxChannelAlarm::m_alarmChs.size() == 10; }));
    }
    /** Changes the two records the way the configuration page does. */
    void whenTwoRecordsChange()
    {
        // Both pointers refer to the records in the map, not to copies, so the edits below are
        // what the store saves.
        m_first = kxChannelAlarm::find(501, ALARM_INPUT);
        m_second = kxChannelAlarm::find(502, ALARM_INTELLIGENT);
        ASSERT_TRUE(m_first && m_second);
        m_first->TriggerRecord = true;
        m_first->TriggerSound = true;
        // Assigning a field does not mark a record, so the flag is set by hand; without it the
        // save would skip the record.
        m_first->changed = 1;
        // 0x1F is 16 + 8 + 4 + 2 + 1 = 31, the number that ends the second line of kSaved.
        m_second->IntelligentBit = 0x1F;
        m_second->TriggerPopup = true;
        m_second->changed = 1;
    }
    /** Saves with the store and waits for its end; the message the operator got. */
    QString save()
    {
        // The spy is connected before the save starts, so an end signalled at once is counted too.
        QSignalSpy ended(&m_store, &kxChannelAlarm::StopWaitreq);
        m_store.saveAlarmConfig();
        // The same helper runs while another connection holds the database, so the wait is given
        // its own, explicit limit.
        EXPECT_TRUE(waitFor([&ended] { return ended.count() == 1; }, 60000));
        return lastPopupText();
    }
    // Reads just the two records the tests edit, one line each with columns parted by "|".
    // Ordering by channel puts 501 first, as in kUnchanged and kSaved.
    QString storedLinkage()
    {
        return sql(
            QStringLiteral("SELECT ChannelID, AlarmType, TriggerCapture, TriggerRecord, TriggerPopup, "
                           "TriggerSound, IntelligentBit FROM TChannelAlarmConfig WHERE (ChannelID = 501 "
                           "AND AlarmType = 1) OR (ChannelID = 502 AND AlarmType = 4) ORDER BY ChannelID"));
    }

    kxChannelAlarm m_store;
    // Set by whenTwoRecordsChange(); null until then.
    KXChannelAlarmConfig *m_first = nullptr;
    KXChannelAlarmConfig *m_second = nullptr;
};

// The fields are channel, type, capture, record, popup, sound and bits.
const QString kUnchanged = QStringLiteral("501|1|0|0|0|0|0\n502|4|0|0|0|0|0");
// Record and sound of 501 give 0|1|0|1|0, and popup with 0x1F of 502 gives 0|0|1|0|31.
const QString kSaved = QStringLiteral("501|1|0|1|0|1|0\n502|4|0|0|1|0|31");

} // namespace

// Adds a device through KXEquipmentTable and follows the hook's work into the database and then
// the map. Four channels with five types each make 20 rows.
TEST_F(AlarmStore, AddingAFourChannelDeviceGivesFiveDefaultRowsPerChannel)
{
    registerLinkageHookOnce();
    DeviceIteminfo device;
    device.m_strName = QStringLiteral("four");
    device.m_strAddress = QStringLiteral("10.0.0.9");
    device.m_nPort = 9000;
    device.m_nChannelNum = 4;
    kxGroupData group;
    group.setTreeItemName(QStringLiteral("four"));
    group.m_nParentID = 1;
    QList<kxChannelData *> channels;
    // Owns the channels, while the list beside it carries plain pointers for the call. They stay
    // in scope, like the device and the group, until the answer and the rows have been checked.
    std::vector<std::unique_ptr<kxChannelData>> owned;
    for (int i = 0; i < 4; ++i) {
        owned.push_back(std::make_unique<kxChannelData>());
        // Channel numbers count from 0 and names from 1, so number 3 is four_4.
        owned.back()->setChNo(quint64(i));
        owned.back()->setTreeItemName(QStringLiteral("four_%1").arg(i + 1));
        channels << owned.back().get();
    }
    Answers answers;
    // The table object is a temporary, gone by the time the answer is waited for; the answer goes
    // to the receiver passed in.
    KXEquipmentTable().addDevices({{1u, kxDeviceInfos{&device, &group, channels}}}, &answers);
    ASSERT_TRUE(waitFor([&answers] { return !answers.results.isEmpty(); }));
    // The wait above ends on a failed answer as well, so success is checked separately.
    ASSERT_TRUE(answers.results.first());

    QStringList expected;
    for (kxChannelData *channel : channels) {
        // The channel IDs are part of the expected rows, so each must have been filled in by the
        // add.
        ASSERT_GT(channel->getID(), 0u);
        // Type 8 comes before 4: the query sorts by row ID, so this order is the order of
        // insertion.
        for (int type : {0, 1, 2, 8, 4})
            expected << QStringLiteral("%1|%2|0|0|0|0|0").arg(channel->getID()).arg(type);
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT ChannelID, AlarmType, TriggerCapture, TriggerRecord, TriggerPopup, "
                                 "TriggerSound, IntelligentBit FROM TChannelAlarmConfig ORDER BY ID")),
              expected.join(QLatin1Char('\n')));

    // The map gets the same rows, with their row keys, on the GUI thread.
    ASSERT_TRUE(waitFor([] { return kxChannelAlarm::m_alarmChs.size() == 20; }));
    // Each record's ID is used to fetch its row, which proves that the key belongs to this channel
    // and type and not merely to some row.
    for (KXChannelAlarmConfig *record : qAsConst(kxChannelAlarm::m_alarmChs)) {
        EXPECT_EQ(
            sql(QStringLiteral("SELECT ChannelID || '|' || AlarmType FROM TChannelAlarmConfig WHERE ID = %1")
                    .arg(record->ID)),
            QStringLiteral("%1|%2").arg(record->ChannelID).arg(record->AlarmType));
        // Records that come from the database start unmarked, so a save would not write them back.
        EXPECT_EQ(record->changed, 0);
    }
}

// Two of the three rows share channel 700 and type 0, so the map ends up with two records. The
// later row has capture set, which tells which of the two was kept.
TEST_F(AlarmStore, LoadKeepsTheLaterOfTwoRowsWithOneKey)
{
    sql(QStringLiteral("INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType, TriggerCapture) VALUES "
                       "(700, 0, 0), (700, 0, 1), (700, 8, 0)"));
    m_store.readAlarmConfig();
    ASSERT_TRUE(waitFor([] { return kxChannelAlarm::m_alarmChs.size() == 2; }));
    ASSERT_NE(kxChannelAlarm::find(700, ALARM_MOTION), nullptr);
    EXPECT_TRUE(kxChannelAlarm::find(700, ALARM_MOTION)->TriggerCapture);
}

TEST_F(AlarmStore, SaveWritesEachChangedRecordAsOneUpdate)
{
    givenStoredRows();
    // The trigger adds a line per updated row, so a second UPDATE of a record, or one of an
    // unmarked record, would be visible in the log.
    sql(QStringLiteral(
        "CREATE TABLE UpdateLog(ChannelID, AlarmType); CREATE TRIGGER logUpdates AFTER UPDATE ON "
        "TChannelAlarmConfig BEGIN INSERT INTO UpdateLog VALUES(NEW.ChannelID, NEW.AlarmType); END;"));
    whenTwoRecordsChange();

    EXPECT_EQ(save(), LoadStringFromID(720));
    EXPECT_EQ(sql(QStringLiteral("SELECT ChannelID, AlarmType FROM UpdateLog ORDER BY rowid")),
              QStringLiteral("501|1\n502|4"));
    EXPECT_EQ(storedLinkage(), kSaved);
    // A successful save clears the flags, which is why the second save below finds nothing to
    // write.
    EXPECT_EQ(m_first->changed, 0);
    EXPECT_EQ(m_second->changed, 0);

    // Nothing changed: no statement, still reported saved.
    EXPECT_EQ(save(), LoadStringFromID(720));
    // The log still holds the two lines of the first save; the second must add none.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM UpdateLog")), QStringLiteral("2"));
}

// Each case makes one save fail at a different point, then removes the obstacle and saves again
// without touching the records. The second save can succeed only if the first kept the values and
// flags.
TEST_F(AlarmStore, ASaveTheDatabaseRefusesReports721AndKeepsTheChangedFlags)
{
    struct Case
    {
        const char *why;
        QString refuse; ///< sqlite3 statements run beforehand (no connection held)
        QString hold;   ///< statements of a second connection held open during the save
        QString drop;   ///< undoes refuse
    };
    // The trigger refuses type 4 only, so the update of 501 is acceptable and that of 502 is not.
    // BEGIN EXCLUSIVE keeps other connections out altogether. An open read holds a shared lock,
    // under which SQLite's rollback journal lets a writer run its updates but not commit them.
    const Case cases[] = {
        {"an UPDATE fails (trigger)",
         QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TChannelAlarmConfig WHEN NEW.AlarmType = 4 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
         QString(), QStringLiteral("DROP TRIGGER refuse;")},
        {"another connection holds the database locked", QString(), QStringLiteral("BEGIN EXCLUSIVE;"),
         QString()},
        {"the commit is refused (another connection is reading)", QString(),
         QStringLiteral("BEGIN; SELECT count(*) FROM TChannelAlarmConfig;"), QString()},
    };
    givenStoredRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        whenTwoRecordsChange();
        if (!c.refuse.isEmpty())
            sql(c.refuse);
        {
            // Without statements to hold, this object is left idle. Its block ends before the rows
            // are read back.
            kxtest::SqliteHolder other;
            if (!c.hold.isEmpty()) {
                ASSERT_TRUE(other.hold(m_dbFile, c.hold)) << other.error().constData();
            }
            EXPECT_EQ(save(), LoadStringFromID(721));
            // The lock has to be gone before the query and the second save below use the database.
            other.release();
        }
        // Both flags must stay, even in the trigger case, where only the second record was
        // refused.
        EXPECT_EQ(m_first->changed, 1);
        EXPECT_EQ(m_second->changed, 1);
        if (!c.hold.isEmpty()) {
            EXPECT_EQ(storedLinkage(), kUnchanged) << "nothing of a refused save is kept";
        }
        // Otherwise the trigger would refuse the second save as well.
        if (!c.drop.isEmpty())
            sql(c.drop);

        // The next save writes the records still marked.
        EXPECT_EQ(save(), LoadStringFromID(720));
        EXPECT_EQ(storedLinkage(), kSaved);
        EXPECT_EQ(m_first->changed, 0);
        // Puts the database and the two records back to their starting values for the next case.
        // This SQL bypasses the store, so the records need their own reset: assigning the base
        // part keeps ID, channel and type and returns the other values to their defaults.
        sql(QStringLiteral(
            "UPDATE TChannelAlarmConfig SET TriggerRecord = 0, TriggerSound = 0, TriggerPopup = 0, "
            "IntelligentBit = 0"));
        *static_cast<KXChannelAlarmValues *>(m_first) = {m_first->ID, 501, ALARM_INPUT};
        *static_cast<KXChannelAlarmValues *>(m_second) = {m_second->ID, 502, ALARM_INTELLIGENT};
    }
}
