/*
 * Runs the group and channel tables against an SQLite database from the fixture and checks the
 * outcome both in the objects and by plain SQL. Calls that are given a receiver answer with an
 * event, so a test waits for that event before it reads the map or the ids the job fills in. Calls
 * that take a kxDataBase are made inside a sendSqlexec job instead. Loaded objects belong to the
 * test, which frees them with qDeleteAll.
 */
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "settings/DataBaseWrap.h"
#include "DbFixture.h"
#include "settings/KXEventTypes.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"
#include "devices/kxgroupChTable.h"
#include "devices/kxgroupTable.h"

namespace {

class GroupTablesTest : public DbFixture
{
protected:
    // Waits for one event more than the sink has recorded, so it is called once per request: with
    // 2 recorded it waits for the third. The reference points into the sink's growing list, which
    // is why callers that need several fields copy the entry.
    const EventSink::Got &waitForOne()
    {
        EXPECT_TRUE(m_sink.waitForEvents(m_sink.events.size() + 1));
        return m_sink.events.last();
    }

    // Loads groups (or channels) and waits for the answer.
    QMap<quint64, kxGroupData *> loadGroups(quint64 id)
    {
        // The job writes into this map through a reference, so the map must stay alive and unread
        // until the answer has come. An id of 0 loads all groups, another id that group and those
        // below it. The caller owns the items.
        QMap<quint64, kxGroupData *> groups;
        kxgroupTable().getGroup(groups, &m_sink, id);
        const EventSink::Got got = waitForOne();
        EXPECT_EQ(got.type, KXEvDbGroup);
        EXPECT_EQ(got.operation, KXDbOpQuery);
        EXPECT_TRUE(got.success);
        return groups;
    }

    // Leaves the id at 0, which the tests use to tell stored channels from refused ones. The
    // tables receive raw pointers, so the returned owner has to live until the job is done.
    std::unique_ptr<kxChannelData> channel(const QString &name, quint64 group, quint64 device, quint64 number)
    {
        auto item = std::make_unique<kxChannelData>();
        item->setTreeItemName(name);
        item->m_nGroupID = group;
        item->m_nDeviceID = device;
        item->m_nChannelNo = number;
        item->m_nStreamType = 1;
        return item;
    }

    // GoogleTest builds a new fixture object per test, so the recorded events start at none each
    // time.
    EventSink m_sink;
};

// QMap keeps its keys in ascending order, so the results can be compared with sorted id lists
// directly.
QList<quint64> keys(const QMap<quint64, kxGroupData *> &groups)
{
    return groups.keys();
}

} // namespace

TEST_F(GroupTablesTest, AddsChangesAndLoadsGroups)
{
    kxGroupData group;
    // The quote would end an SQL literal and %1 would be taken by QString::arg, so the name
    // survives only if neither is applied to it unescaped.
    group.setTreeItemName(QStringLiteral("Floor 'B' 50% %1"));
    group.m_nParentID = 1;
    ASSERT_TRUE(kxgroupTable().addGroup(group));
    // Id 1 is the root group; addGroup writes the new id back into the object.
    ASSERT_GT(group.getID(), 1u);
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, parentID FROM TGroup WHERE ID = %1").arg(group.getID())),
              QStringLiteral("Floor 'B' 50% %1|1"));

    kxGroupData other;
    other.setTreeItemName(QStringLiteral("other"));
    other.m_nParentID = 1;
    ASSERT_TRUE(kxgroupTable().addGroup(other));
    group.setTreeItemName(QStringLiteral("renamed \"B\""));
    // The new parent has the higher id, so loading must not count on parents coming before their
    // children.
    group.m_nParentID = other.getID();
    EXPECT_TRUE(kxgroupTable().modGroup(group));

    QMap<quint64, kxGroupData *> groups = loadGroups(0);
    ASSERT_EQ(keys(groups), (QList<quint64>{1, group.getID(), other.getID()}));
    EXPECT_EQ(groups[group.getID()]->itemName(), QStringLiteral("renamed \"B\""));
    EXPECT_EQ(groups[group.getID()]->m_nParentID, other.getID());
    EXPECT_EQ(groups[1]->itemName(), QStringLiteral("root"));
    for (kxGroupData *item : groups)
        EXPECT_EQ(item->thread(), QThread::currentThread());
    qDeleteAll(groups);
}

TEST_F(GroupTablesTest, LoadsTheSubtreeOfAGroup)
{
    // 1 root; 2 under 1; 3 and 4 under 2; 5 under 3; 6 under 1 (outside); 12 under 1 shares a digit prefix.
    sql(QStringLiteral(
        "INSERT INTO TGroup(ID, Name, parentID) VALUES (2,'a',1),(3,'b',2),(4,'c',2),(5,'d',3),"
        "(6,'e',1),(12,'f',1),(13,'g',12)"));
    QMap<quint64, kxGroupData *> subtree = loadGroups(2);
    EXPECT_EQ(keys(subtree), (QList<quint64>{2, 3, 4, 5}));
    qDeleteAll(subtree);

    sql(QStringLiteral("UPDATE TGroup SET parentID = 6 WHERE ID = 3")); // the database keeps Path current
    QMap<quint64, kxGroupData *> moved = loadGroups(6);
    // Only the row of group 3 was updated, yet 5 has to follow it, since 5 hangs below 3.
    EXPECT_EQ(keys(moved), (QList<quint64>{3, 5, 6}));
    qDeleteAll(moved);

    // An unknown id is no error: the load reports success and leaves the map empty.
    QMap<quint64, kxGroupData *> none = loadGroups(999);
    EXPECT_TRUE(none.isEmpty());

    QMap<quint64, kxGroupData *> silent;
    // With no receiver there is no event to wait for, so the empty job queued next serves as the
    // wait: sendSqlexec returns once its own job has run.
    kxgroupTable().getGroup(silent, nullptr, 2);
    DataBaseWrap::getDbWrap()->sendSqlexec([](QSqlQuery *, bool) {}); // behind the load
    EXPECT_EQ(keys(silent), (QList<quint64>{2, 4}));
    // The three events come from the three loadGroups calls above.
    EXPECT_EQ(m_sink.events.size(), 3) << "no event without a receiver";
    qDeleteAll(silent);
}

TEST_F(GroupTablesTest, DeletesGroupsOnTheDatabaseThread)
{
    sql(QStringLiteral("INSERT INTO TGroup(ID, Name, parentID) VALUES (2,'a',1),(3,'b',1)"));
    kxgroupTable().delGroup(3);
    QList<bool> results;
    DataBaseWrap::getDbWrap()->sendSqlexec([&results](QSqlQuery *, bool) {
        kxDataBase db;
        // An empty list succeeds even without a database, ids without a database fail, and ids
        // with one are deleted. Capturing results by reference works because sendSqlexec waits for
        // the job.
        results << kxgroupTable().delGroups({}, nullptr, nullptr)
                << kxgroupTable().delGroups({2}, nullptr, nullptr)
                << kxgroupTable().delGroups({2}, &db, nullptr);
    });
    EXPECT_EQ(results, (QList<bool>{true, false, true}));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ID) FROM TGroup")), QStringLiteral("1"));
}

TEST_F(GroupTablesTest, AddsChannelsInOneJobAndAnswersWithTheGroup)
{
    auto a = channel(QStringLiteral("cam 'a'"), 7, 1, 0);
    auto b = channel(QStringLiteral("cam %1"), 7, 1, 1);
    auto c = channel(QStringLiteral("cam c"), 7, 1, 2);
    kxgroupChTable().addChannels(QList<kxChannelData *>{a.get(), b.get(), c.get()}, &m_sink);
    const EventSink::Got got = waitForOne();
    EXPECT_EQ(got.type, KXEvDbGroupChannel);
    EXPECT_EQ(got.operation, KXDbOpBatchAdd);
    EXPECT_TRUE(got.success);
    // The answer's text is the group id of the added channels, here 7.
    EXPECT_EQ(got.text, QStringLiteral("7"));
    EXPECT_TRUE(a->getID() && b->getID() && c->getID());
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, GroupID, NO, StreamType FROM TGroupChannel WHERE ID = %1")
                      .arg(b->getID())),
              QStringLiteral("cam %1|7|1|1"));

    // An empty list is answered too, with success and no group id, so a receiver is not left
    // waiting.
    kxgroupChTable().addChannels(QList<kxChannelData *>{}, &m_sink);
    const EventSink::Got empty = waitForOne();
    EXPECT_TRUE(empty.success);
    EXPECT_TRUE(empty.text.isEmpty());
}

TEST_F(GroupTablesTest, AFailedChannelInsertKeepsTheOthers)
{
    // RAISE(ABORT) undoes only the refused statement, so rows inserted earlier in the same
    // transaction remain.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TGroupChannel WHEN NEW.Name = 'bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    auto a = channel(QStringLiteral("good 1"), 3, 1, 0);
    auto bad = channel(QStringLiteral("bad"), 3, 1, 1);
    auto c = channel(QStringLiteral("good 2"), 3, 1, 2);
    kxgroupChTable().addChannels(QList<kxChannelData *>{a.get(), bad.get(), c.get()}, &m_sink);
    // One refused row turns the whole answer to false, while the ids tell which channels were
    // stored: the refused one keeps 0.
    EXPECT_FALSE(waitForOne().success);
    EXPECT_GT(a->getID(), 0u);
    EXPECT_EQ(bad->getID(), 0u);
    EXPECT_GT(c->getID(), 0u);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TGroupChannel")),
              QStringLiteral("good 1,good 2"));

    // The refused channel comes first this time, which shows that the loop goes on after a
    // failure.
    auto d = channel(QStringLiteral("bad"), 3, 1, 3);
    auto e = channel(QStringLiteral("good 3"), 3, 1, 4);
    EXPECT_FALSE(kxgroupChTable().addChannel(QList<kxChannelData *>{d.get(), e.get()}));
    EXPECT_GT(e->getID(), 0u);
}

TEST_F(GroupTablesTest, ChannelsAddedForADeviceTakeItsIds)
{
    auto a = channel(QStringLiteral("x"), 0, 0, 0);
    // Both start with other ids, so the stored 5:6 can only come from the arguments, which are
    // also written back into the objects.
    auto b = channel(QStringLiteral("y"), 99, 99, 1);
    bool result = false;
    DataBaseWrap::getDbWrap()->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase db;
        result = kxgroupChTable().addChannels(5, 6, &db, QList<kxChannelData *>{a.get(), b.get()});
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(DeviceID || ':' || GroupID) FROM TGroupChannel")),
              QStringLiteral("5:6,5:6"));
    EXPECT_EQ(b->m_nDeviceID, 5u);
    EXPECT_EQ(b->m_nGroupID, 6u);
}

TEST_F(GroupTablesTest, ChangesLoadsAndDeletesChannels)
{
    auto a = channel(QStringLiteral("a"), 2, 1, 0);
    auto b = channel(QStringLiteral("b"), 2, 1, 1);
    ASSERT_TRUE(kxgroupChTable().addChannel(*a));
    ASSERT_TRUE(kxgroupChTable().addChannel(*b));
    a->setTreeItemName(QStringLiteral("renamed 'a' %2"));
    a->m_nStreamType = 2;
    a->m_nDome = 1;
    a->m_nGroupID = 4;
    EXPECT_TRUE(kxgroupChTable().modChannel(*a));

    QMap<quint64, kxChannelData *> one;
    kxgroupChTable().getChannel(one, &m_sink, a->getID());
    EXPECT_TRUE(waitForOne().success);
    ASSERT_EQ(one.size(), 1);
    // Refers to an object the map points to, so it must not be used after qDeleteAll.
    const kxChannelData &read = *one.first();
    EXPECT_EQ(read.itemName(), QStringLiteral("renamed 'a' %2"));
    EXPECT_EQ(read.m_nStreamType, 2u);
    EXPECT_EQ(read.m_nDome, 1);
    EXPECT_EQ(read.m_nGroupID, 4u);
    EXPECT_EQ(read.thread(), QThread::currentThread());
    qDeleteAll(one);

    kxgroupChTable().delChannels(QList<quint64>{}, &m_sink);
    const EventSink::Got none = waitForOne();
    EXPECT_EQ(none.operation, KXDbOpDelete);
    EXPECT_TRUE(none.success);
    kxgroupChTable().delChannels(QList<quint64>{a->getID()}, &m_sink);
    EXPECT_TRUE(waitForOne().success);
    // Takes no receiver, so its effect is checked by the load that follows, where id 0 asks for
    // all channels and finds none.
    kxgroupChTable().delChannel(b->getID());

    QMap<quint64, kxChannelData *> all;
    kxgroupChTable().getChannel(all, &m_sink, 0);
    const EventSink::Got empty = waitForOne();
    EXPECT_EQ(empty.operation, KXDbOpQuery);
    EXPECT_TRUE(empty.success);
    EXPECT_TRUE(all.isEmpty());
}
