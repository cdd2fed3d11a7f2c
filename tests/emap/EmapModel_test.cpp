// The e-maps model: its channel-to-map index and map list, and over the client's real start-up (the group
// tree and the maps read from a database prepared with sqlite3) the on-map marks of the group tree's
// channels: kept across a restart, gone with a deleted map, and the hot spots of a channel the group tree
// deletes gone from the table.
#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxgroupTable.h"
#include "emap/KXEMapsModel.h"
#include "emap/KXEmap.h"
#include "emap/KXEmapRegistration.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXWindBase.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ShellFixture.h"

namespace {

using Index = QMap<int, QList<int>>;

// The index counts hot spots, not just maps: the pair (7, 2) added twice needs two removals. The
// result of a removal tells whether the channel is now on no map, so the first call gives false
// and the second true, and then the key 7 is gone.
TEST(EmapIndex, PairsFollowEachHotSpotPlacedAndRemoved)
{
    KXEMapsModel model;
    model.addChannelInEmapPair(7, 2);
    model.addChannelInEmapPair(7, 2);
    EXPECT_FALSE(model.removeChannelInEmapPair(7, 2)) << "a second hot spot of the channel is left";
    EXPECT_EQ(model.channelInEmapPairs(), (Index{{7, {2}}}));
    EXPECT_TRUE(model.removeChannelInEmapPair(7, 2)) << "the channel is on no map now";
    EXPECT_EQ(model.channelInEmapPairs(), Index());

    EXPECT_TRUE(model.removeChannelInEmapPair(8, 3)) << "a channel without entry is on no map";
    model.addChannelInEmapPair(9, 1);
    model.addChannelInEmapPair(9, 4);
    // The map id -1 takes the channel off all its maps in one call, here 1 and 4. The call still
    // answers false, so for this form the result does not tell that the channel was left without a
    // map.
    EXPECT_FALSE(model.removeChannelInEmapPair(9, -1));
    EXPECT_EQ(model.channelInEmapPairs(), Index());

    model.addChannelInEmapPair(5, 2);
    model.addChannelInEmapPair(5, 4);
    model.addChannelInEmapPair(3, 2);
    // Taking out map 2 strips it from both channels and returns those left without a map: 3 had
    // map 2 alone, 5 still has map 4. Channel 3 keeps its key with an empty list, unlike after a
    // removal by pair, so a caller must look at the list and not just for the key.
    EXPECT_EQ(model.removeChannelInEmapPairByEmap(2), QList<int>{3});
    EXPECT_EQ(model.channelInEmapPairs(), (Index{{3, {}}, {5, {4}}}));
}

// These tests build the model themselves and start no services. The e-maps are registered before
// repairDB, because the repair works through what the table has registered.
class EmapModel : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registerEmap(KXExtensionTable::instance());
        registry()->repairDB();
    }
    KXEmap *givenListedMap(KXEMapsModel &model, const QString &name)
    {
        auto *map = new KXEmap(name, QStringLiteral("/maps/%1.png").arg(name));
        EXPECT_TRUE(model.addEmap(map));
        return map;
    }
};

TEST_F(EmapModel, TheListChangesOnlyWithItsStatements)
{
    KXEMapsModel model;
    EXPECT_TRUE(model.checkEmapIdIsValid(-1)) << "no maps at all";
    KXEmap *hall = givenListedMap(model, QStringLiteral("Hall"));
    EXPECT_EQ(model.toList(), QList<KXEmap *>{hall});
    EXPECT_EQ(model.getEmapForID(hall->ID), hall);
    EXPECT_EQ(model.getEmapForID(hall->ID + 100), nullptr);
    EXPECT_TRUE(model.checkEmapIdIsValid(int(hall->ID)));
    EXPECT_FALSE(model.checkEmapIdIsValid(int(hall->ID) + 100));
    EXPECT_TRUE(model.checkEmapNameDul(QStringLiteral("Hall")));
    EXPECT_FALSE(model.checkEmapNameDul(QStringLiteral("hall"))) << "letter case counts";

    // Edits are made on a copy that carries the same ID. modifyEmap finds the listed map by that
    // ID and carries the values over once the row is written, so pointers to the listed map stay
    // good.
    KXEmap edit(*hall);
    edit.Name = QStringLiteral("Lobby");
    edit.Width = 120.5;
    ASSERT_TRUE(model.modifyEmap(&edit));
    EXPECT_EQ(hall->Name, QStringLiteral("Lobby"));
    EXPECT_EQ(hall->Width, 120.5);
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, Width FROM TEmap")), QStringLiteral("Lobby|120.5"));

    // The two calls look a map up in different ways: modifyEmap goes by ID, which fails for the
    // stranger, while removeEMap wants the listed pointer and fails even for a copy with hall's
    // ID.
    KXEmap stranger(*hall);
    stranger.ID = hall->ID + 100;
    stranger.Name = QStringLiteral("Stranger");
    EXPECT_FALSE(model.modifyEmap(&stranger));
    EXPECT_FALSE(model.removeEMap(&stranger));
    KXEmap sameId(*hall);
    EXPECT_FALSE(model.removeEMap(&sameId)) << "a map is found by its address";
    EXPECT_EQ(model.toList(), QList<KXEmap *>{hall});

    sql(QStringLiteral("DROP TABLE TEmapObject; DROP TABLE TEmap;"));
    // A map that could not be stored is not listed and stays the caller's, hence the unique_ptr
    // here against the bare pointer in givenListedMap.
    auto failed = std::make_unique<KXEmap>(QStringLiteral("yard"), QStringLiteral("/maps/yard.png"));
    EXPECT_FALSE(model.addEmap(failed.get()));
    EXPECT_EQ(model.toList(), QList<KXEmap *>{hall});
    edit.Name = QStringLiteral("Unsaved");
    EXPECT_FALSE(model.modifyEmap(&edit));
    EXPECT_EQ(hall->Name, QStringLiteral("Lobby"));

    // Removal succeeds even with the tables gone: its result tells that the map was listed, not
    // that rows were deleted.
    ASSERT_TRUE(model.removeEMap(hall));
    EXPECT_TRUE(model.toList().isEmpty());
    delete hall; // unlisted: the caller's
}

// The client's start-up over a prepared database: the group tree registered as the devices subsystem
// registers it (its service, its load, its build once the loads are done), then the e-maps; a restart made by
// building the registry and the window again.
class EmapStartup : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Channel 601 is on map 11, 602 on map 12 and 603 on none, so there are marked and
        // unmarked channels to tell apart. The hot region on map 12 leads to map 11, so deleting
        // 11 has to remove a row of another map as well.
        sql(QStringLiteral(
            "INSERT INTO TGroup(ID, Name, parentID) VALUES (2, 'gate', 1);"
            "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO) VALUES (601, 'gate_1', 2, 9, 0), "
            "(602, 'gate_2', 2, 9, 1), (603, 'gate_3', 2, 9, 2);"
            "INSERT INTO TEmap(ID, Name, Path) VALUES (11, 'hall', '/maps/hall.png'), (12, 'yard', "
            "'/maps/yard.png');"
            "INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, ColorName, "
            "picType) "
            "VALUES (10, 20, 0, 11, 601, 'gate_1', 'Black', 0), (30, 40, 0, 12, 602, 'gate_2', 'Red', 1);"
            "INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, LinkMapID, Name, ColorName) "
            "VALUES "
            "(50, 60, 1, 12, 11, 'to hall', 'Blue');"));
    }
    void TearDown() override
    {
        // The login type is a static value that outlives the test; left at 1 it would keep the
        // maps service from being made in the tests that follow.
        Model_ServiceLocator::kx_nLoginType = 0;
        ShellTest::TearDown();
    }
    // Registers what the client registers for these loads and starts; true once the loads are done.
    bool whenStarted()
    {
        KXExtensionTable &table = KXExtensionTable::instance();
        // The table is one instance for the whole process, so without clearing it a restart would
        // add each service and load a second time.
        table.clear();
        registerPages({0});
        table.registerService(
            {QStringLiteral("kx_treeModel"), [](QObject *registry) { return new kxTreeModel(registry); }});
        table.registerStartupLoad({QStringLiteral("group tree"),
                                   [](QObject *receiver) {
                                       if (groups()) {
                                           groups()->InitData(receiver);
                                           return;
                                       }
                                       // Without a tree service both awaited types are still
                                       // reported as done, since the start waits for their
                                       // answers.
                                       for (int type : {KXEvDbGroup, KXEvDbGroupChannel})
                                           kxgroupTable::notifyUI(type, KXDbOpQuery, true, receiver, nullptr);
                                   },
                                   {KXEvDbGroup, KXEvDbGroupChannel},
                                   [](int type) {
                                       if (groups())
                                           groups()->copyLoadedRows(type);
                                   }});
        table.registerAfterLoadStep({QStringLiteral("group tree"), [] {
                                         if (groups())
                                             groups()->initModel();
                                     }});
        registerEmap(table);
        registry()->repairDB();
        window();
        // Set before the services start, so that the first answer is seen too, and set on each
        // start because a restart makes a new registry.
        registry()->installEventFilter(&m_order);
        registry()->createServices();
        registry()->initServices();
        return kxtest::waitUntil([this] { return registry()->loadsFinished(); }, 30000);
    }
    void whenRestarted()
    {
        // The window goes before the registry, then the static page list and the database wrapper
        // are dropped so that the next start makes them anew. Pointers taken from groups() or
        // maps() before this call are dead afterwards.
        m_window.reset();
        m_registry.reset();
        KXWindBase::m_pPages.clear();
        DataBaseWrap::releaseDbWrap();
        // Objects given to deleteLater would wait for an event loop to come round; sending the
        // deferred deletes now keeps leftovers of the first run out of the second.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_order.types.clear();
        ASSERT_TRUE(whenStarted());
    }
    static kxTreeModel *groups() { return Model_ServiceLocator::getGroupModel(); }
    static KXEMapsModel *maps() { return Model_ServiceLocator::service<KXEMapsModel>(); }
    static kxChannelData *channel(quint64 id) { return groups() ? groups()->getChForID(id) : nullptr; }
    // The channels the group tree shows with the on-map icon, by the icon its row gives.
    static QList<quint64> shownOnMap()
    {
        QList<quint64> marked;
        for (quint64 id : {601, 602, 603}) {
            kxChannelData *item = channel(id);
            if (!item)
                continue;
            const QModelIndex row = groups()->getModelIndex(item);
            const QIcon icon = groups()->data(row, kxTreeModel::EmapIconRole).value<QIcon>();
            // The expected icon is chosen by the channel's own online state and dome value, so the
            // comparison tests the mark and not the status.
            const QIcon map = Model_ServiceLocator::getChIconForStatus(
                item->isOnline() ? kxChannelData::MapOnline : kxChannelData::MapOffline, item->getDome());
            // QIcon has no comparison by content, so both icons are drawn at 16 pixels and
            // compared as images.
            if (row.isValid() && icon.pixmap(16).toImage() == map.pixmap(16).toImage())
                marked << id;
        }
        return marked;
    }

    // The database answers the registry gets, in order.
    struct Order : QObject
    {
        QList<int> types;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (dynamic_cast<QDataBaseEvent *>(event))
                types << int(event->type());
            return false;
        }
    } m_order;
};

TEST_F(EmapStartup, MarksFollowTheMapsAcrossRestarts)
{
    ASSERT_TRUE(whenStarted());
    ASSERT_NE(maps(), nullptr);
    ASSERT_NE(channel(601), nullptr);
    // Answers before the first one for the channels, such as that for the groups, are cut off by
    // mid().
    EXPECT_EQ(m_order.types.mid(m_order.types.indexOf(KXEvDbGroupChannel)),
              (QList<int>{KXEvDbGroupChannel, KXEvDbEmap, KXEvDbEmapObject}))
        << "the maps are read after the group tree's channels, their hot spots last";
    QStringList names;
    for (const KXEmap *map : maps()->toList())
        names << map->Name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("hall"), QStringLiteral("yard")}));
    EXPECT_EQ(maps()->channelInEmapPairs(), (Index{{601, {11}}, {602, {12}}}));
    EXPECT_EQ(shownOnMap(), (QList<quint64>{601, 602}));

    whenRestarted();
    EXPECT_EQ(shownOnMap(), (QList<quint64>{601, 602})) << "after a restart";

    KXEmap *hall = maps()->getEmapForID(11);
    ASSERT_NE(hall, nullptr);
    ASSERT_TRUE(maps()->removeEMap(hall));
    delete hall;
    EXPECT_EQ(shownOnMap(), QList<quint64>{602}) << "at once";
    EXPECT_EQ(maps()->channelInEmapPairs(), (Index{{602, {12}}}));

    whenRestarted();
    EXPECT_EQ(shownOnMap(), QList<quint64>{602}) << "the deleted map's channel after a restart";
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmapObject WHERE EmapID = 11 OR LinkMapID = 11")),
              QStringLiteral("0"));
}

TEST_F(EmapStartup, AChannelOnTwoMapsKeepsItsMarkUntilBothAreGone)
{
    sql(QStringLiteral(
        "INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, ColorName, "
        "picType) VALUES (1, 2, 0, 11, 602, 'gate_2', 'Black', 0);"));
    ASSERT_TRUE(whenStarted());
    // The ids stand in the order the rows were read: the row on map 12 is from SetUp, the one on
    // map 11 was added here.
    EXPECT_EQ(maps()->channelInEmapPairs().value(602), (QList<int>{12, 11}));
    KXEmap *yard = maps()->getEmapForID(12);
    ASSERT_TRUE(maps()->removeEMap(yard));
    delete yard;
    EXPECT_EQ(shownOnMap(), (QList<quint64>{601, 602})) << "gate_2 is still on the hall";
    KXEmap *hall = maps()->getEmapForID(11);
    ASSERT_TRUE(maps()->removeEMap(hall));
    delete hall;
    // Channel 601 had hall alone and 602 had hall as its last map, so this one removal clears both
    // marks.
    EXPECT_EQ(shownOnMap(), QList<quint64>());
}

TEST_F(EmapStartup, AChannelDeletedFromTheGroupTreeLeavesNoHotSpot)
{
    ASSERT_TRUE(whenStarted());
    // The row of the hot spot may go some time after this call returns, so the test polls the
    // table.
    groups()->delChannel(602);
    EXPECT_TRUE(kxtest::waitUntil(
        [this] {
            return sql(QStringLiteral("SELECT count(*) FROM TEmapObject WHERE ChannelID = 602")) == "0";
        },
        10000));
    EXPECT_EQ(maps()->channelInEmapPairs(), (Index{{601, {11}}}));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TEmapObject")), QStringLiteral("2"))
        << "the other hot spot and the hot region stay";

    whenRestarted();
    EXPECT_EQ(shownOnMap(), QList<quint64>{601});
}

TEST_F(EmapStartup, WithoutMapsOrInDeviceLoginModeTheStartUpGoesOn)
{
    sql(QStringLiteral("DELETE FROM TEmapObject; DELETE FROM TEmap;"));
    ASSERT_TRUE(whenStarted());
    ASSERT_NE(maps(), nullptr);
    EXPECT_TRUE(maps()->toList().isEmpty());
    EXPECT_EQ(shownOnMap(), QList<quint64>());

    // The old run is taken down first and the login type set before the new start, which then
    // decides whether to make the maps service.
    m_window.reset();
    m_registry.reset();
    KXWindBase::m_pPages.clear();
    Model_ServiceLocator::kx_nLoginType = 1;
    ASSERT_TRUE(whenStarted());
    EXPECT_EQ(maps(), nullptr) << "no maps in device-login mode";
}

} // namespace
