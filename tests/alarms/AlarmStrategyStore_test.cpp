// The alarm strategy store on a real database file, checked with sqlite3: the first strategy made by a
// listing, names and sound paths stored exactly as given, deletions, failed inserts (forced by triggers of
// the test's own), the lookups by channel and the repair of a database made before the tables existed.
#include <QListWidget>

#include "widgets/CXmlLanguage.h"
#include "alarms/KXAlarmConfig.h"
#include "alarms/KXAlarmConfigModelMng.h"
#include "alarms/KXAlarmConfigRegistration.h"
#include "alarms/KXAlarmConfigStrategy.h"
#include "alarms/KXAlarmService.h"
#include "shell/KXExtensionTable.h"
#include "devices/kxChannelData.h"
#include "support/AlarmFixture.h"

using namespace kxalarms_test;

namespace {

// The tests place rows with plain SQL or through KXAlarmConfigModelMng, act on that store and read
// the tables back with SQL, so memory and database are checked apart. A store has the stored
// strategies at hand once constructed, so rows and triggers are prepared before it is made.
// Strategies are addressed in two ways: listing, deleting and getAlarmConfig() go by zero-based
// position, while rows and channels refer to them by ID. Channel lookups go from the channel to
// its strategy ID and from there to the configuration of a type.
class AlarmStrategyStore : public AlarmTest
{
protected:
    /** Strategies stored with sqlite3, each with configurations of the given types. */
    void givenStrategy(quint64 id, const QString &name, const QList<int> &types)
    {
        // The name is pasted between single quotes, so it must not contain one. The test with
        // quotes in a name goes through the store instead.
        sql(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(%1, '%2')").arg(id).arg(name));
        for (int type : types)
            sql(QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, AlarmType) VALUES(%1, %2)")
                    .arg(id)
                    .arg(type));
    }
    // One line per configuration in order of insertion. SQLite's quote() prints an empty path as
    // '' and a missing one as NULL, which would otherwise look the same.
    QString configRows(quint64 strategyId) const
    {
        return sql(QStringLiteral(
                       "SELECT AlarmType, TriggerCapture, TriggerRecord, TriggerRecordTime, TriggerPopup, "
                       "TriggerPopupTime, TriggerSound, quote(SoundFilePath), CapturePicCount FROM "
                       "TAlarmConfig WHERE StrategyID = %1 ORDER BY ID")
                       .arg(strategyId));
    }
    // Keeps the order of the list, so a comparison checks positions as well as membership.
    static QList<quint64> idsOf(const QList<KXAlarmConfigStrategy *> &strategies)
    {
        QList<quint64> ids;
        for (const KXAlarmConfigStrategy *strategy : strategies)
            ids << strategy->ID;
        return ids;
    }
};

// The columns are those of configRows(): type, capture, record, record time, popup, popup time,
// sound, path, picture count. Both times start at 1, the path is empty but not NULL, and the rest
// is 0.
const char *const kDefaultRows = "0|0|0|1|0|1|0|''|0\n"
                                 "1|0|0|1|0|1|0|''|0\n"
                                 "2|0|0|1|0|1|0|''|0\n"
                                 "8|0|0|1|0|1|0|''|0";

// Listing is not a pure read here: with no strategy stored, it first creates one and its
// configurations.
TEST_F(AlarmStrategyStore, ListingAnEmptyStoreMakesOneStrategyWithFourDefaultConfigurations)
{
    KXAlarmConfigModelMng store;
    QListWidget list;
    store.changeAlarmConfigStrategysToListWidget(&list);
    ASSERT_EQ(list.count(), 1);
    // Text 502 has a place for a number, which is 1 for the first strategy.
    EXPECT_EQ(list.item(0)->text(), LoadStringFromID(502).arg(1));
    // An exact comparison, so the item may not be editable, checkable or draggable.
    EXPECT_EQ(list.item(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QString strategyId = sql(QStringLiteral("SELECT ID FROM TAlarmConfigStrategy"));
    // The query returns one line per strategy, so this also fails if more than one was stored.
    ASSERT_EQ(strategyId, QString::number(store.strategies().at(0)->ID));
    EXPECT_EQ(configRows(store.strategies().at(0)->ID), QString::fromLatin1(kDefaultRows));
    // The four configurations must be in the store's own list too, not just in the table.
    EXPECT_EQ(store.configs().size(), 4);

    // A second listing shows the same strategy, without making another.
    QListWidget again;
    // The list now finds a strategy, so the creating branch must not run again.
    store.changeAlarmConfigStrategysToListWidget(&again);
    EXPECT_EQ(again.count(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfigStrategy")), QStringLiteral("1"));
}

// Both strings contain quotes, semicolons and SQL words that would alter a statement if pasted
// into its text. They have to come back character for character, with the tables intact.
TEST_F(AlarmStrategyStore, NamesAndSoundPathsAreStoredAndReadBackUnchanged)
{
    const QString name = QStringLiteral("a'b); DROP TABLE TAlarmConfig; --");
    const QString sound = QStringLiteral("/home/o'neil/\"alarm\"; DELETE FROM TAlarmConfig;.wav");
    // Kept outside the block because the first store ends with it; what follows can come only from
    // the database.
    quint64 id = 0;
    {
        KXAlarmConfigModelMng store;
        KXAlarmConfigStrategy *strategy = store.addAlarmConfigStrategy(name);
        ASSERT_NE(strategy, nullptr);
        id = strategy->ID;
        // Position 0 is the only strategy, and its configurations come in the order 0, 1, 2, 8, so
        // entry 1 is the input alarm. The next line confirms that before the entry is edited.
        KXAlarmConfig *input = store.getAlarmConfig(0).at(1);
        ASSERT_EQ(input->AlarmType, ALARM_INPUT);
        input->SoundFilePath = sound;
        input->TriggerSound = true;
        input->TriggerRecord = true;
        input->TriggerRecordTime = 30;
        input->CapturePicCount = 3;
        EXPECT_TRUE(store.SaveAlarmConfig(input));
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TAlarmConfigStrategy WHERE ID = %1").arg(id)), name);
    // Saving updates the existing row, so the count stays at four.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig WHERE StrategyID = %1").arg(id)),
              QStringLiteral("4"));

    // A fresh store holds none of the first one's objects, so its values were read from the
    // tables.
    KXAlarmConfigModelMng reread;
    ASSERT_EQ(reread.strategies().size(), 1);
    EXPECT_EQ(reread.strategies().at(0)->Name, name);
    const QList<KXAlarmConfig *> configs = reread.getAlarmConfig(0);
    ASSERT_EQ(configs.size(), 4);
    EXPECT_EQ(configs.at(1)->SoundFilePath, sound);
    EXPECT_TRUE(configs.at(1)->TriggerSound);
    EXPECT_TRUE(configs.at(1)->TriggerRecord);
    EXPECT_EQ(configs.at(1)->TriggerRecordTime, 30);
    EXPECT_EQ(configs.at(1)->CapturePicCount, 3);
    // Only the saved type changed.
    EXPECT_EQ(configs.at(0)->SoundFilePath, QStringLiteral(""));
    // Entry 2 is the video loss configuration, which was not saved and must not have picked up the
    // sound switch.
    EXPECT_FALSE(configs.at(2)->TriggerSound);
}

// The second strategy is deleted, with four, two or no configurations of its own, while the first
// must keep all of its four.
TEST_F(AlarmStrategyStore, DeletingAStrategyRemovesItFromTheListAndItsRows)
{
    struct Case
    {
        const char *why;
        QList<int> types;
    };
    const Case cases[] = {
        {"all four configurations", {0, 1, 2, 8}},
        {"two configurations only", {0, 1}},
        {"no configuration", {}},
    };
    // Advances by 2 per case, giving the pairs 10 and 11, 12 and 13, 14 and 15, so a leftover from
    // an earlier case could not pass for a current row.
    quint64 id = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from empty tables.
        sql(QStringLiteral("DELETE FROM TAlarmConfigStrategy; DELETE FROM TAlarmConfig;"));
        givenStrategy(id, QStringLiteral("kept"), {0, 1, 2, 8});
        givenStrategy(id + 1, QStringLiteral("doomed"), c.types);
        KXAlarmConfigModelMng store;
        ASSERT_EQ(idsOf(store.strategies()), QList<quint64>({id, id + 1}));
        // The argument is a position: 1 is the strategy whose ID is id + 1.
        EXPECT_TRUE(store.delAlarmConfigStrategy(1));
        EXPECT_EQ(idsOf(store.strategies()), QList<quint64>({id}));
        EXPECT_EQ(store.configs().size(), 4);
        EXPECT_EQ(sql(QStringLiteral("SELECT ID FROM TAlarmConfigStrategy")), QString::number(id));
        // DISTINCT folds the kept strategy's four rows into one line; a single row left by the
        // deleted one would add a second line.
        EXPECT_EQ(sql(QStringLiteral("SELECT DISTINCT StrategyID FROM TAlarmConfig")), QString::number(id));
        id += 2;
    }
}

TEST_F(AlarmStrategyStore, RefusedDeletionsChangeNothing)
{
    givenStrategy(7, QStringLiteral("only"), {0, 1, 2, 8});
    KXAlarmConfigModelMng store;
    // With one strategy, 0 is the only valid position, and -1 and 1 are its neighbours on either
    // side.
    for (int position : {-1, 1}) {
        SCOPED_TRACE(position);
        EXPECT_FALSE(store.delAlarmConfigStrategy(position));
        EXPECT_EQ(lastPopupText(), LoadStringFromID(113));
    }
    // The database refuses the deletion: the strategy stays, with its configurations.
    sql(QStringLiteral("CREATE TRIGGER keepStrategies BEFORE DELETE ON TAlarmConfigStrategy BEGIN SELECT "
                       "RAISE(ABORT, 'kept'); END;"));
    // The position is valid this time and the database refuses, so the message is 55 and not 113.
    // Memory may change only once the database has agreed, and the configuration rows must not be
    // lost on the way.
    EXPECT_FALSE(store.delAlarmConfigStrategy(0));
    EXPECT_EQ(lastPopupText(), LoadStringFromID(55));
    EXPECT_EQ(idsOf(store.strategies()), QList<quint64>({7}));
    EXPECT_EQ(store.configs().size(), 4);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig")), QStringLiteral("4"));
}

// A refused strategy and a refused configuration end differently: the first gives null and stores
// nothing, the second still gives a usable strategy.
TEST_F(AlarmStrategyStore, FailedInsertsAreReportedAndLeaveNothingHalfInMemory)
{
    {
        SCOPED_TRACE("the strategy row is refused");
        sql(QStringLiteral("CREATE TRIGGER noStrategy BEFORE INSERT ON TAlarmConfigStrategy BEGIN SELECT "
                           "RAISE(ABORT, 'refused'); END;"));
        KXAlarmConfigModelMng store;
        // Without a strategy row there is no ID to attach configurations to, so the configuration
        // table must stay empty as well.
        EXPECT_EQ(store.addAlarmConfigStrategy(QStringLiteral("x")), nullptr);
        EXPECT_EQ(lastPopupText(), LoadStringFromID(503));
        EXPECT_TRUE(store.strategies().isEmpty());
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig")), QStringLiteral("0"));
        // Needed before the second part, whose strategy insert has to succeed.
        sql(QStringLiteral("DROP TRIGGER noStrategy;"));
    }
    SCOPED_TRACE("the video-loss configuration is refused");
    sql(QStringLiteral(
        "CREATE TRIGGER noVideoLoss BEFORE INSERT ON TAlarmConfig WHEN NEW.AlarmType = 2 BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END;"));
    KXAlarmConfigModelMng store;
    // Type 2 is the third of the four inserts. The call reports it with text 504 but returns the
    // strategy, which stays in the list.
    KXAlarmConfigStrategy *strategy = store.addAlarmConfigStrategy(QStringLiteral("partial"));
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(504));
    EXPECT_EQ(idsOf(store.strategies()), QList<quint64>({strategy->ID}));
    // None of the configurations is kept in memory, although three of them reached the table.
    EXPECT_TRUE(store.configs().isEmpty());
    // The insert after the refused one was still made.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(AlarmType) FROM TAlarmConfig WHERE StrategyID = %1")
                      .arg(strategy->ID)),
              QStringLiteral("0,1,8"));
}

// getAlarmConfig() returns the stored configurations first and then makes up the missing types, so
// the order differs from the usual 0, 1, 2, 8: here the input alarm is entry 0. Stored and made-up
// entries also differ in who owns them.
TEST_F(AlarmStrategyStore, ConfigurationsOfAStrategyAreFilledUpToFour)
{
    givenStrategy(3, QStringLiteral("sparse"), {1});
    KXAlarmConfigModelMng store;
    const QList<KXAlarmConfig *> configs = store.getAlarmConfig(0);
    ASSERT_EQ(configs.size(), 4);
    EXPECT_EQ(configs.at(0)->AlarmType, ALARM_INPUT);
    EXPECT_NE(configs.at(0)->ID, 0u);
    // The store is the Qt parent of a stored configuration and deletes it, so the caller must not.
    EXPECT_EQ(configs.at(0)->parent(), &store);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        // ID 0 marks an entry without a row in the table, yet it already carries the strategy it
        // belongs to.
        EXPECT_EQ(configs.at(i)->ID, 0u);
        EXPECT_EQ(configs.at(i)->StrategyID, 3u);
        EXPECT_EQ(configs.at(i)->TriggerRecordTime, 1);
        // The path is empty but not null, in line with the '' of the default rows.
        EXPECT_FALSE(configs.at(i)->SoundFilePath.isNull());
        EXPECT_EQ(configs.at(i)->parent(), nullptr);
        // A made-up entry has no parent, so the caller has to delete it.
        delete configs.at(i);
    }
    // Filling up does not add to the store's own list: only the stored configuration counts.
    EXPECT_EQ(store.configs().size(), 1);
    // One past the end and -1 both give an empty list, without filling up.
    EXPECT_TRUE(store.getAlarmConfig(1).isEmpty());
    EXPECT_TRUE(store.getAlarmConfig(-1).isEmpty());
}

// The assigned strategy has ID 5 and sits at position 1, behind another, so mixing up IDs and
// positions or taking the first strategy would be noticed.
TEST_F(AlarmStrategyStore, ChannelsFindTheirStrategysConfigurations)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("strategy dev"));
    const QList<kxChannelData *> channels = channelsOf(device, 2);
    ASSERT_EQ(channels.size(), 2);
    givenStrategy(4, QStringLiteral("other"), {0, 1, 2, 8});
    givenStrategy(5, QStringLiteral("assigned"), {0, 1, 2, 8});
    // The second assignment names a channel the tree does not hold.
    sql(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(%1, 5), (999999, 4)")
            .arg(channels.at(0)->getID()));
    // The service returns assignments as stored, including the one whose channel is not in the
    // tree.
    EXPECT_EQ(KXAlarmService::instance().getAllChannelAlarmStrategys().size(), 2);

    KXAlarmConfigModelMng store;
    EXPECT_EQ(channels.at(0)->getAlarmStrategyID(), 5u);
    KXAlarmConfig *input = store.getAlarmCoconfig(channels.at(0), ALARM_INPUT);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->StrategyID, 5u);
    EXPECT_EQ(input->AlarmType, ALARM_INPUT);
    // Strategy 5 has types 0, 1, 2 and 8 only. Unlike getAlarmConfig(), this lookup makes up
    // nothing for a missing type.
    EXPECT_EQ(store.getAlarmCoconfig(channels.at(0), ALARM_INTELLIGENT), nullptr);
    EXPECT_EQ(store.getAlarmCoconfigs(channels.at(0)).size(), 4);
    // Without an assignment a channel has no strategy.
    EXPECT_EQ(store.getAlarmCoconfig(channels.at(1), ALARM_MOTION), nullptr);
    EXPECT_TRUE(store.getAlarmCoconfigs(channels.at(1)).isEmpty());
    // A null channel is accepted and treated like one without a strategy.
    EXPECT_EQ(store.getAlarmCoconfig(nullptr, ALARM_MOTION), nullptr);
    EXPECT_TRUE(store.getAlarmCoconfigs(nullptr).isEmpty());
    ASSERT_NE(store.SearchAlarmStrategyById(5), nullptr);
    EXPECT_EQ(store.SearchAlarmStrategyById(5)->Name, QStringLiteral("assigned"));
    // Searches by ID, so 6 is simply not found although two strategies exist.
    EXPECT_EQ(store.SearchAlarmStrategyById(6), nullptr);
}

TEST_F(AlarmStrategyStore, RepairAddsTheTablesToAnOlderDatabase)
{
    // Lists each column of the three tables with its type, NOT NULL mark, default and key mark,
    // one per line in column order. Two such texts are equal only if the tables have the same
    // shape.
    const QString shape =
        QStringLiteral("SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk FROM "
                       "sqlite_master m, pragma_table_info(m.name) p WHERE m.name IN "
                       "('TAlarmConfigStrategy', 'TAlarmConfig', 'TChannelAlarmStrategy') "
                       "ORDER BY m.name, p.cid");
    const QString shipped = sql(shape);
    // The tables have 2, 11 and 2 columns, so 15 lines with 14 line breaks. The check keeps the
    // comparison below from passing on two empty texts.
    ASSERT_EQ(shipped.count(QLatin1Char('\n')) + 1, 2 + 11 + 2);
    sql(QStringLiteral("DROP TABLE TAlarmConfigStrategy; DROP TABLE TAlarmConfig; DROP TABLE "
                       "TChannelAlarmStrategy;"));
    // Confirms that the tables are really gone, so what is found later was made by the repair.
    ASSERT_EQ(sql(shape), QString());

    // The tables are registered before the repair runs.
    registerAlarmConfig(KXExtensionTable::instance());
    m_models->registry()->repairDB();
    EXPECT_EQ(sql(shape), shipped);
    KXAlarmConfigModelMng store;
    // The repaired tables must also accept a strategy, not only look right.
    EXPECT_NE(store.addAlarmConfigStrategy(QStringLiteral("after repair")), nullptr);
}

} // namespace
