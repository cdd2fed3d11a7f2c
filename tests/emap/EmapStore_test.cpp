// The e-map records in the database as sqlite3 reads them: maps and objects stored and read back (the view
// left empty, coordinates with six significant digits, names with quotes as typed), the rows each reader
// gives, the maps a hot region may still lead to, a deleted map taking its objects and the hot regions that
// lead to it, and the start-up repair of an older database made with sqlite3.
#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

#include "emap/KXEmap.h"
#include "emap/KXEmapObject.h"
#include "emap/KXEmapObjectTable.h"
#include "emap/KXEmapRegistration.h"
#include "emap/KXEmapTable.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "shell/KXExtensionTable.h"
#include "support/ShellFixture.h"

namespace {

// Keeps the database answers posted to it.
class Answers : public QObject
{
public:
    struct Answer
    {
        int type;
        int operation;
        bool success;
    };
    QList<Answer> got;

protected:
    // Database answers are posted as custom events, which QObject passes to customEvent; events of
    // another class are let go by.
    void customEvent(QEvent *event) override
    {
        if (auto *answer = dynamic_cast<QDataBaseEvent *>(event))
            got.append({int(event->type()), answer->m_nOperation, answer->m_bSuccess});
    }
};

// The readers append heap-made records to a plain list and leave them to the caller. This wrapper
// deletes them at the end of the scope, also when a failed ASSERT leaves the test early.
template <class T> struct Owned
{
    QList<T *> list;
    ~Owned() { qDeleteAll(list); }
};

// The records belong to the fixture and the tables fill in their IDs, so a test can still read the
// ID of a map it has deleted from the database.
class EmapStore : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registerEmap(KXExtensionTable::instance());
        registry()->repairDB();
    }

    KXEmap *givenMap(const QString &name)
    {
        // unique_ptr keeps each map at its place while the vector grows, so pointers given out
        // earlier stay good.
        maps.push_back(std::make_unique<KXEmap>(name, QStringLiteral("/maps/%1.png").arg(name)));
        EXPECT_TRUE(KXEmapTable().addEmapForPath(maps.back().get()));
        return maps.back().get();
    }
    KXEmapObject *givenHotSpot(const KXEmap *map, quint64 channelId,
                               const QString &name = QStringLiteral("spot"))
    {
        auto object = std::make_unique<KXEmapObject>();
        object->Type = KXEmapObject::HotSpot;
        object->EmapID = map->ID;
        object->ChannelID = channelId;
        object->Name = name;
        EXPECT_TRUE(KXEmapObjectTable().addEmapObject(object.get()));
        objects.push_back(std::move(object));
        return objects.back().get();
    }
    KXEmapObject *givenHotRegion(const KXEmap *map, const KXEmap *to)
    {
        auto object = std::make_unique<KXEmapObject>();
        object->Type = KXEmapObject::HotRegion;
        object->EmapID = map->ID;
        object->LinkMapID = to->ID;
        object->Name = QStringLiteral("to ") + to->Name;
        EXPECT_TRUE(KXEmapObjectTable().addEmapObject(object.get()));
        objects.push_back(std::move(object));
        return objects.back().get();
    }
    // Runs every statement queued so far.
    static void settle()
    {
        // sendSqlexec returns when its function has run, and statements run in the order queued,
        // so an empty one at the end waits for the rest. Tests call this after deleteEmap, before
        // they look at the tables.
        DataBaseWrap::getDbWrap()->sendSqlexec([](QSqlQuery *, bool) {});
    }
    // Waits for the answer of the given type.
    static bool answered(const Answers &answers, int type)
    {
        return kxtest::waitUntil(
            [&answers, type] {
                // The whole list is searched, because other answers may come before the wanted
                // one.
                for (const Answers::Answer &a : answers.got)
                    if (a.type == type)
                        return true;
                return false;
            },
            10000);
    }

    std::vector<std::unique_ptr<KXEmap>> maps;
    std::vector<std::unique_ptr<KXEmapObject>> objects;
};

TEST_F(EmapStore, ANewMapReadsBackWithAnEmptyViewAndCoordinatesKeepSixDigits)
{
    KXEmap *map = givenMap(QStringLiteral("hall"));
    ASSERT_GT(map->ID, 0u);
    const QString id = QString::number(map->ID);
    // In SQL, comparing with 0 gives 1 for a stored zero but NULL for an empty column, so the five
    // ones prove that zeros were written.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT Name, Path, ZoomRate = 0, CoordinateX = 0, CoordinateY = 0, Width = 0, "
                           "Height = 0 FROM TEmap WHERE ID = %1")
                .arg(id)),
        QStringLiteral("hall|/maps/hall.png|1|1|1|1|1"));

    // The digits are counted from the first one that is not zero, on both sides of the point:
    // 1234.5678 becomes 1234.57, 0.123456789 becomes 0.123457, 98765432.1 loses whole units to
    // 98765400 and 2.000001 ends as 2.0.
    map->ZoomRate = 2.000001;
    map->CoordinateX = 1234.5678;
    map->CoordinateY = 0.123456789;
    map->Width = 210;
    map->Height = 98765432.1;
    ASSERT_TRUE(KXEmapTable().modifyEmap(*map));
    EXPECT_EQ(sql(QStringLiteral(
                      "SELECT ZoomRate, CoordinateX, CoordinateY, Width, Height FROM TEmap WHERE ID = %1")
                      .arg(id)),
              QStringLiteral("2.0|1234.57|0.123457|210.0|98765400.0"));

    KXEmapObject *spot = givenHotSpot(map, 17);
    spot->CoordinateX = 1234.5678;
    spot->CoordinateY = 45.678901;
    ASSERT_TRUE(KXEmapObjectTable().modifyEmapObject(*spot));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT CoordinateX, CoordinateY FROM TEmapObject WHERE ID = %1").arg(spot->ID)),
        QStringLiteral("1234.57|45.6789"));

    Answers answers;
    Owned<KXEmap> read;
    // The list may be read only after the posted answer, which tells that the rows are in.
    KXEmapTable().getEmaps(read.list, &answers);
    ASSERT_TRUE(answered(answers, KXEvDbEmap));
    ASSERT_EQ(read.list.size(), 1);
    // Exact comparison holds, since the database has the rounded value and 1234.57 is read to the
    // same double.
    EXPECT_EQ(read.list[0]->CoordinateX, 1234.57);
    EXPECT_EQ(read.list[0]->Height, 98765400.0);
}

TEST_F(EmapStore, TextsWithQuotesAreStoredAsTyped)
{
    // Put into a statement as it is, this text would end the string and then the INSERT and drop
    // the table. It has to reach the row as plain data.
    const QString typed = QStringLiteral("O'Brien's yard'); DROP TABLE TEmap; --");
    auto map = std::make_unique<KXEmap>(typed, QStringLiteral("/home/o'brien/E-Map/yard.png"));
    ASSERT_TRUE(KXEmapTable().addEmapForPath(map.get()));
    auto spot = std::make_unique<KXEmapObject>();
    spot->EmapID = map->ID;
    spot->ChannelID = 3;
    spot->Name = QStringLiteral("O'Brien");
    spot->ColorName = QStringLiteral("'red'");
    ASSERT_TRUE(KXEmapObjectTable().addEmapObject(spot.get()));

    EXPECT_EQ(sql(QStringLiteral("SELECT Name || '|' || Path FROM TEmap")),
              typed + QStringLiteral("|/home/o'brien/E-Map/yard.png"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, ColorName FROM TEmapObject")),
              QStringLiteral("O'Brien|'red'"));

    // Modifying takes another statement than adding, so quotes are tried there as well.
    map->Name = QStringLiteral("O'Brien");
    ASSERT_TRUE(KXEmapTable().modifyEmap(*map));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TEmap")), QStringLiteral("O'Brien"));
}

TEST_F(EmapStore, ReadersGiveEachKindItsOwnIdOnly)
{
    KXEmap *hall = givenMap(QStringLiteral("hall"));
    KXEmap *yard = givenMap(QStringLiteral("yard"));
    KXEmapObject *spot = givenHotSpot(hall, 41, QStringLiteral("door"));
    spot->picType = 1;
    spot->ColorName = QStringLiteral("Red");
    ASSERT_TRUE(KXEmapObjectTable().modifyEmapObject(*spot));
    givenHotRegion(hall, yard);
    // Whatever the other id column holds, a row keeps only the id of its kind.
    sql(QStringLiteral("UPDATE TEmapObject SET LinkMapID = 99 WHERE Type = 0"));

    // Without a receiver to answer, this reader has its list ready when it returns.
    Owned<KXEmapObject> onHall;
    KXEmapObjectTable().getEmapObjectsByEmapID(hall->ID, onHall.list);
    ASSERT_EQ(onHall.list.size(), 2);
    const KXEmapObject *readSpot = onHall.list[0];
    EXPECT_EQ(readSpot->Type, KXEmapObject::HotSpot);
    EXPECT_EQ(readSpot->ChannelID, 41u);
    // The 99 written above is in the row but not in the object: the id that does not fit the kind
    // is read as 0.
    EXPECT_EQ(readSpot->LinkMapID, 0u);
    EXPECT_EQ(readSpot->Name, QStringLiteral("door"));
    EXPECT_EQ(readSpot->ColorName, QStringLiteral("Red"));
    EXPECT_EQ(readSpot->picType, 1);
    const KXEmapObject *readRegion = onHall.list[1];
    EXPECT_EQ(readRegion->Type, KXEmapObject::HotRegion);
    EXPECT_EQ(readRegion->ChannelID, 0u);
    EXPECT_EQ(readRegion->LinkMapID, yard->ID);

    Answers answers;
    Owned<KXEmapObject> spots;
    // This reader takes no map id and gives hot spots alone, so hall's two objects yield one
    // entry.
    KXEmapObjectTable().getALlEmapObjects(spots.list, &answers);
    ASSERT_TRUE(answered(answers, KXEvDbEmapObject));
    ASSERT_EQ(spots.list.size(), 1) << "hot regions have no channel";
    EXPECT_EQ(spots.list[0]->ID, spot->ID);
    EXPECT_EQ(answers.got.first().operation, int(KXDbOpQuery));
    EXPECT_TRUE(answers.got.first().success);

    EXPECT_EQ(KXEmapObjectTable().getEmapIdFromChannelID(41), hall->ID);
    givenHotSpot(yard, 41);
    EXPECT_EQ(KXEmapObjectTable().getEmapIdFromChannelID(41), yard->ID) << "the row read last";
    // Zero means that no map was found, which cannot be mistaken for a map as stored maps get ids
    // above zero.
    EXPECT_EQ(KXEmapObjectTable().getEmapIdFromChannelID(42), 0u);
}

TEST_F(EmapStore, AnEmptyObjectTableStillAnswers)
{
    Answers answers;
    Owned<KXEmapObject> spots;
    // No rows is a success and not a failure, and the answer must still come, since the start-up
    // waits for it.
    KXEmapObjectTable().getALlEmapObjects(spots.list, &answers);
    ASSERT_TRUE(answered(answers, KXEvDbEmapObject));
    EXPECT_TRUE(spots.list.isEmpty());
    EXPECT_TRUE(answers.got.first().success);
}

TEST_F(EmapStore, AHotRegionMayLeadOnlyToOtherMapsNotLinkedYet)
{
    KXEmap *a = givenMap(QStringLiteral("a"));
    KXEmap *b = givenMap(QStringLiteral("b"));
    KXEmap *c = givenMap(QStringLiteral("c"));
    KXEmap *d = givenMap(QStringLiteral("d"));
    givenHotRegion(a, b);
    givenHotRegion(c, d); // a link of another map does not count
    givenHotSpot(a, 7);

    struct Case
    {
        const char *why;
        const KXEmap *from;
        QStringList names;
    };
    // From a, the map itself and b, which it already leads to, drop out; d stays although c leads
    // to it, and the hot spot on a plays no part. From b, which has no hot region, just b itself
    // drops out.
    const Case cases[] = {
        {"a map with a hot region to b", a, {"c", "d"}},
        {"a map without hot regions", b, {"a", "c", "d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Answers answers;
        Owned<KXEmap> linked;
        KXEmapTable().getLinkedEmaps(int(c.from->ID), linked.list, &answers);
        ASSERT_TRUE(answered(answers, KXEvDbEmap));
        QStringList names;
        for (const KXEmap *map : linked.list)
            names << map->Name;
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(answers.got.first().operation, int(KXDbOpQuery));
    }
}

TEST_F(EmapStore, ADeletedMapTakesItsObjectsAndTheHotRegionsLeadingToIt)
{
    KXEmap *hall = givenMap(QStringLiteral("hall"));
    KXEmap *yard = givenMap(QStringLiteral("yard"));
    KXEmap *gate = givenMap(QStringLiteral("gate"));
    // Four of these six objects must go: hall's own two by EmapID, and the regions of yard and
    // gate that lead to hall by LinkMapID. gate's region to yard and yard's hot spot do not touch
    // hall and stay.
    givenHotSpot(hall, 11);
    givenHotRegion(hall, yard);
    givenHotRegion(yard, hall);
    givenHotRegion(gate, hall);
    givenHotRegion(gate, yard);
    givenHotSpot(yard, 12);

    KXEmapTable().deleteEmap(*hall);
    settle();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmap WHERE ID = %1").arg(hall->ID)),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmapObject WHERE EmapID = %1 OR LinkMapID = %1")
                      .arg(hall->ID)),
              QStringLiteral("0"));
    // Each row is written as map:kind:id. IFNULL falls back to LinkMapID, so the region shows
    // yard's id only if its ChannelID was stored as NULL and not as 0. The inner ORDER BY is there
    // to keep the list in the order of storing.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT group_concat(EmapID || ':' || Type || ':' || IFNULL(ChannelID, LinkMapID)) "
                  "FROM (SELECT * FROM TEmapObject ORDER BY ID)")),
              QStringLiteral("%1:1:%2,%2:0:12").arg(gate->ID).arg(yard->ID));
}

// An older database whose map ids are handed out again (no AUTOINCREMENT): a map made after a deletion gets
// the deleted map's id, and must find none of its objects nor the hot regions that led to it.
TEST_F(EmapStore, ANewMapAfterADeletionInheritsNothing)
{
    sql(QStringLiteral(
        "DROP TABLE TEmap; CREATE TABLE TEmap (ID INTEGER PRIMARY KEY, Name TEXT, Path TEXT, ZoomRate "
        "REAL, CoordinateX REAL, CoordinateY REAL, Width REAL, Height REAL);"));
    // Without AUTOINCREMENT SQLite gives a new row the highest id plus one. hall is therefore made
    // last: yard gets 1, hall 2, and with hall gone the next map gets 2 again.
    KXEmap *yard = givenMap(QStringLiteral("yard"));
    KXEmap *hall = givenMap(QStringLiteral("hall"));
    givenHotSpot(hall, 21);
    givenHotRegion(yard, hall);

    KXEmapTable().deleteEmap(*hall);
    // Adding a map waits for its own statement, which runs after the queued deletion, so no
    // settle() is needed between them.
    KXEmap *later = givenMap(QStringLiteral("later"));
    ASSERT_EQ(later->ID, hall->ID) << "the table hands the id out again";
    Owned<KXEmapObject> onLater;
    KXEmapObjectTable().getEmapObjectsByEmapID(later->ID, onLater.list);
    EXPECT_TRUE(onLater.list.isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmapObject WHERE LinkMapID = %1").arg(later->ID)),
              QStringLiteral("0"));
}

TEST_F(EmapStore, AFailedDeletionKeepsTheMapAndItsObjects)
{
    KXEmap *hall = givenMap(QStringLiteral("hall"));
    givenHotSpot(hall, 31);
    // The map row cannot go: the objects' deletion is undone with it.
    sql(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON TEmap BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    // ABORT undoes just the statement that raised it. For the hot spot to be still there, both
    // deletions have to run in one transaction that is rolled back as a whole.
    KXEmapTable().deleteEmap(*hall);
    settle();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmap")), QStringLiteral("1"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmapObject")), QStringLiteral("1"));
}

TEST_F(EmapStore, FailedStatementsReportFalseAndLeaveTheRecord)
{
    KXEmap *hall = givenMap(QStringLiteral("hall"));
    KXEmapObject *spot = givenHotSpot(hall, 5);
    // Both tables go, so from here on the statements fail. An ID still at 0 after a failed add
    // marks a record that has no row.
    sql(QStringLiteral("DROP TABLE TEmapObject; DROP TABLE TEmap;"));

    KXEmap fresh(QStringLiteral("fresh"), QStringLiteral("/maps/fresh.png"));
    EXPECT_FALSE(KXEmapTable().addEmapForPath(&fresh));
    EXPECT_EQ(fresh.ID, 0u);
    EXPECT_FALSE(KXEmapTable().addEmapForPath(nullptr));
    EXPECT_FALSE(KXEmapTable().modifyEmap(*hall));
    KXEmapObject other;
    other.EmapID = hall->ID;
    other.ChannelID = 6;
    EXPECT_FALSE(KXEmapObjectTable().addEmapObject(&other));
    EXPECT_EQ(other.ID, 0u);
    EXPECT_FALSE(KXEmapObjectTable().modifyEmapObject(*spot));
    EXPECT_EQ(KXEmapObjectTable().getEmapIdFromChannelID(5), 0u);

    Answers answers;
    Owned<KXEmap> read;
    // A failed read still posts its answer, with success false, so whoever waits for it does not
    // wait for ever.
    KXEmapTable().getEmaps(read.list, &answers);
    ASSERT_TRUE(answered(answers, KXEvDbEmap));
    EXPECT_FALSE(answers.got.first().success);
    EXPECT_TRUE(read.list.isEmpty());
}

TEST_F(EmapStore, AnObjectOfNeitherKindIsNotStored)
{
    KXEmap *hall = givenMap(QStringLiteral("hall"));
    KXEmapObject odd;
    // The kinds are 0 for a hot spot and 1 for a hot region. With 2 it would be open which of the
    // two ids to store, so adding and modifying both refuse it.
    odd.Type = 2;
    odd.EmapID = hall->ID;
    EXPECT_FALSE(KXEmapObjectTable().addEmapObject(&odd));
    EXPECT_FALSE(KXEmapObjectTable().modifyEmapObject(odd));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmapObject")), QStringLiteral("0"));
}

// The older database: made with the sqlite3 tool, its object table without the icon kind column and an
// object left behind on a map that is gone.
class EmapRepair : public kxtest::ShellTest
{
protected:
    void givenOldTables()
    {
        // Of the six objects three are to survive: gate_1, gate_2 and the region to yard. 'gone'
        // lies on map 3 and 'to gone' leads to it, but the maps end at 2; 'no channel' names
        // channel 777, while the channels added here are 501 and 502.
        sql(QStringLiteral(
            "DROP TABLE TEmapObject; DROP TABLE TEmap;"
            "CREATE TABLE TEmap (ID INTEGER PRIMARY KEY, Name TEXT, Path TEXT, ZoomRate REAL, CoordinateX "
            "REAL, "
            "CoordinateY REAL, Width REAL, Height REAL);"
            "CREATE TABLE TEmapObject (ID INTEGER PRIMARY KEY, CoordinateX REAL, CoordinateY REAL, Type "
            "INTEGER, "
            "EmapID INTEGER, ChannelID INTEGER, LinkMapID INTEGER, Name TEXT, ColorName TEXT);"
            "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO) VALUES (501, 'gate_1', 1, 9, 0), "
            "(502, 'gate_2', 1, 9, 1);"
            "INSERT INTO TEmap(ID, Name, Path) VALUES (1, 'hall', '/maps/hall.png'), (2, 'yard', "
            "'/maps/yard.png');"
            "INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, ColorName) "
            "VALUES "
            "(10, 20, 0, 1, 501, 'gate_1', 'Black'), (30, 40, 0, 2, 502, 'gate_2', 'Red'), "
            "(50, 60, 0, 3, 502, 'gone', 'Black'), (55, 66, 0, 1, 777, 'no channel', 'Black');"
            "INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, LinkMapID, Name, ColorName) "
            "VALUES "
            "(70, 80, 1, 1, 2, 'to yard', 'Blue'), (90, 95, 1, 2, 3, 'to gone', 'Blue');"));
    }
    void whenStarted()
    {
        // Clearing first lets a test start twice without registering the e-maps twice.
        KXExtensionTable::instance().clear();
        registerEmap(KXExtensionTable::instance());
        registry()->repairDB();
    }
    QString everything() const
    {
        // The schema is taken along with the rows, so a change to the columns would show as well
        // as a changed row.
        return sql(QStringLiteral(".schema TEmapObject")) + QLatin1Char('\n') +
               sql(QStringLiteral("SELECT * FROM TEmapObject ORDER BY ID"));
    }
};

TEST_F(EmapRepair, AnOldObjectTableGainsTheIconKindOnceAndLosesItsOrphans)
{
    givenOldTables();
    whenStarted();
    EXPECT_EQ(
        sql(QStringLiteral("SELECT count(*) FROM pragma_table_info('TEmapObject') WHERE name = 'picType' AND "
                           "type = 'INTEGER'")),
        QStringLiteral("1"));
    // group_concat leaves out NULL values, so a name shows here only if its new picType was
    // filled, with 0 for these old rows.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(Name || '=' || picType, ',') FROM (SELECT * FROM TEmapObject "
                           "ORDER BY ID)")),
        QStringLiteral("gate_1=0,gate_2=0,to yard=0"))
        << "objects on or to a map that is gone, and hot spots of a channel that is gone, are dropped";

    const QString once = everything();
    whenStarted();
    EXPECT_EQ(everything(), once) << "a second start changes nothing";
}

TEST_F(EmapRepair, ADatabaseWithoutTheTablesGetsThem)
{
    sql(QStringLiteral("DROP TABLE TEmapObject; DROP TABLE TEmap;"));
    whenStarted();
    KXEmap map(QStringLiteral("hall"), QStringLiteral("/maps/hall.png"));
    ASSERT_TRUE(KXEmapTable().addEmapForPath(&map));
    KXEmapObject spot;
    spot.EmapID = map.ID;
    spot.ChannelID = 4;
    // A value other than the 0 given to old rows shows that the newly made table has the column
    // and stores what the object holds.
    spot.picType = 1;
    ASSERT_TRUE(KXEmapObjectTable().addEmapObject(&spot));
    EXPECT_EQ(sql(QStringLiteral("SELECT picType FROM TEmapObject")), QStringLiteral("1"));
}

} // namespace
