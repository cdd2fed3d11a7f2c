// The device-list import into the group tree: the file's ids replaced by the new rows' (sqlite3), the new
// groups and channels in the tree, the devices handed on; a row that fails (a sqlite3 trigger that raises)
// leaves the database and the tree as they were; items the import does not store are deleted.
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

#include "DeviceIteminfo.h"
#include "KXEquipmentTable.h"
#include "kxDataBase.h"
#include "support/TreeFixture.h"

using kxdev_test::TreeTest;

namespace {

// A rights row per new channel, the way the users subsystem's hook adds them; on only in these tests.
std::atomic<bool> s_rightsHookOn{false};

void registerRightsHookOnce()
{
    static const bool registered = [] {
        KXEquipmentTable::addNewChannelsHook([](kxDataBase *db, const QList<kxChannelData *> &channels) {
            if (!s_rightsHookOn)
                return;
            for (kxChannelData *channel : channels)
                db->execSql({QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID) VALUES(1, ?)"),
                             {kxSqlInt(channel->getID())}});
        });
        return true;
    }();
    (void)registered;
}

class GroupTreeImport : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        registerRightsHookOnce();
        s_rightsHookOn = true;
    }
    void TearDown() override
    {
        s_rightsHookOn = false;
        TreeTest::TearDown();
    }

    // The database holds device "Old" (2 channels) and group "Lobby", so that new ids are not the file's.
    void givenDatabase()
    {
        ASSERT_NE(addDevice(QStringLiteral("Old"), 2), 0u);
        sql(QStringLiteral("INSERT INTO TGroup(Name, parentID) VALUES('Lobby', 1)"));
        m_model = loadModel();
    }

    // The file: Site (under the root) with Floor and CamA below it; device CamA in group CamA with
    // channels c0 and c1 there and c2 moved to Floor; group Orphan under a group the file lacks, with
    // device Lost and its channel; channel Stray of a device the file lacks; groups Loop1 and Loop2 each
    // other's parent.
    void givenStagedFile()
    {
        stageGroup(501, 1, "Site");
        stageGroup(502, 501, "Floor");
        stageGroup(503, 501, "CamA");
        stageGroup(509, 4242, "Orphan");
        stageGroup(510, 511, "Loop1");
        stageGroup(511, 510, "Loop2");
        stageDevice(601, 503, "CamA");
        stageDevice(602, 509, "Lost");
        stageChannel(701, 503, 601, 0, "c0");
        stageChannel(702, 503, 601, 1, "c1");
        stageChannel(703, 502, 601, 2, "c2");
        stageChannel(704, 509, 602, 0, "lost0");
        stageChannel(705, 502, 699, 0, "Stray");
    }

    void stageGroup(quint64 fileId, quint64 fileParent, const char *name)
    {
        auto *group = new kxGroupData();
        group->setID(fileId);
        group->m_nParentID = fileParent;
        group->setTreeItemName(QString::fromLatin1(name));
        m_staged << group;
        m_model->stageImportGroup(group);
    }
    void stageDevice(quint64 fileId, quint64 fileGroup, const char *name)
    {
        auto *device = new DeviceIteminfo(false, nullptr);
        device->m_nDevID = fileId;
        device->m_nGroupID = fileGroup;
        device->m_strName = QString::fromLatin1(name);
        device->m_strAddress = QStringLiteral("127.0.0.1");
        device->m_strUser = QStringLiteral("admin");
        device->m_strPassword = QStringLiteral("pa'ss");
        m_staged << device;
        m_model->stageImportDevice(device);
    }
    void stageChannel(quint64 fileId, quint64 fileGroup, quint64 fileDevice, quint64 number, const char *name)
    {
        auto *channel = new kxChannelData();
        channel->setID(fileId);
        channel->m_nGroupID = fileGroup;
        channel->m_nDeviceID = fileDevice;
        channel->m_nChannelNo = number;
        channel->m_nStreamType = 1;
        channel->setTreeItemName(QString::fromLatin1(name));
        m_staged << channel;
        m_model->stageImportChannel(channel);
    }

    /** Runs the import to its end; whether it stored. */
    bool whenImported(QList<DeviceIteminfo *> &handedOn)
    {
        QObject receiver;
        QObject::connect(m_model.get(), &kxTreeModel::deviceImported, &receiver,
                         [&handedOn](DeviceIteminfo *device) { handedOn << device; });
        QSignalSpy finished(m_model.get(), &kxTreeModel::importFinished);
        EXPECT_TRUE(m_model->importDev());
        EXPECT_TRUE(m_model->isImporting());
        EXPECT_FALSE(m_model->importDev()) << "one import at a time";
        EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
        EXPECT_FALSE(m_model->isImporting());
        return finished.count() == 1 && finished.at(0).at(0).toBool();
    }

    QString id(const char *table, const char *name) const
    {
        return sql(QStringLiteral("SELECT ID FROM %1 WHERE Name = '%2'")
                       .arg(QLatin1String(table), QLatin1String(name)));
    }
    /** Every row the import may write, as sqlite3 prints them. */
    QString rowsOfAllTables() const
    {
        return sql(QStringLiteral("SELECT * FROM TGroup; SELECT * FROM TDevice; SELECT * FROM TGroupChannel; "
                                  "SELECT * FROM TChannelRight; SELECT * FROM sqlite_sequence;"));
    }
    /** The tree as "name(child,child(...))". */
    QString shape(const QModelIndex &parent = QModelIndex()) const
    {
        QStringList parts;
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            const QString below = shape(child);
            parts << child.data().toString() + (below.isEmpty() ? QString() : "(" + below + ")");
        }
        return parts.join(QLatin1Char(','));
    }
    int liveStagedItems() const
    {
        int live = 0;
        for (const QPointer<QObject> &item : m_staged)
            live += item ? 1 : 0;
        return live;
    }

    std::unique_ptr<kxTreeModel> m_model;
    QList<QPointer<QObject>> m_staged;
};

TEST_F(GroupTreeImport, StoresTheReachableItemsUnderNewIdsAndShowsThem)
{
    givenDatabase();
    givenStagedFile();
    QList<DeviceIteminfo *> handedOn;
    ASSERT_TRUE(whenImported(handedOn));

    const QString site = id("TGroup", "Site"), floor = id("TGroup", "Floor"), camGroup = id("TGroup", "CamA");
    const QString camDevice = id("TDevice", "CamA");
    ASSERT_FALSE(site.isEmpty());
    for (const QString &newId : {site, floor, camGroup, camDevice})
        EXPECT_LT(newId.toULongLong(), 500u) << "a new row's id, not the file's";
    EXPECT_EQ(sql("SELECT Name || ':' || parentID FROM TGroup WHERE ID > 1 ORDER BY ID"),
              "Old:1\nLobby:1\nSite:1\nFloor:" + site + "\nCamA:" + site);
    EXPECT_EQ(sql("SELECT Name || ':' || GroupID FROM TDevice ORDER BY ID"), "Old:2\nCamA:" + camGroup);
    EXPECT_EQ(sql("SELECT Name || ':' || GroupID || ':' || DeviceID || ':' || NO FROM TGroupChannel "
                  "WHERE DeviceID <> (SELECT ID FROM TDevice WHERE Name = 'Old') ORDER BY NO"),
              QStringList({"c0:" + camGroup + ":" + camDevice + ":0",
                           "c1:" + camGroup + ":" + camDevice + ":1", "c2:" + floor + ":" + camDevice + ":2"})
                  .join('\n'));
    EXPECT_EQ(sql("SELECT group_concat(c.Name) FROM TChannelRight r JOIN TGroupChannel c ON c.ID = "
                  "r.GroupChannelID ORDER BY c.NO"),
              "c0,c1,c2")
        << "the other tables' rows of exactly the stored channels";

    EXPECT_EQ(shape().toStdString(), "root(Lobby,Old(Old-01,Old-02),Site(CamA(c0,c1),Floor(c2)))");
    ASSERT_EQ(handedOn.size(), 1);
    EXPECT_EQ(handedOn[0]->m_strName, "CamA");
    EXPECT_EQ(QString::number(handedOn[0]->m_nDevID), camDevice);
    EXPECT_EQ(QString::number(handedOn[0]->m_nGroupID), camGroup);
    EXPECT_EQ(m_model->getChForID(id("TGroupChannel", "c2").toULongLong())->m_nGroupID, floor.toULongLong());
    EXPECT_EQ(sql("SELECT count(*) FROM TGroup WHERE Name IN ('Orphan', 'Loop1', 'Loop2')"), "0");

    // What was not stored is gone; what was is the tree's (or the receiver's).
    EXPECT_EQ(liveStagedItems(), 3 + 1 + 3);
    delete handedOn[0];
    m_model.reset();
    EXPECT_EQ(liveStagedItems(), 0);
}

TEST_F(GroupTreeImport, AFailingRowLeavesTheDatabaseAndTheTreeAsBefore)
{
    struct Case
    {
        const char *why;
        const char *trigger;
    };
    const Case cases[] = {
        {"the second group", "BEFORE INSERT ON TGroup WHEN NEW.Name = 'Floor'"},
        {"the device", "BEFORE INSERT ON TDevice WHEN NEW.Name = 'CamA'"},
        {"the last channel", "BEFORE INSERT ON TGroupChannel WHEN NEW.Name = 'c2'"},
    };
    givenDatabase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        sql(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                .arg(QLatin1String(c.trigger)));
        const QString before = rowsOfAllTables();
        const QString treeBefore = shape();
        m_staged.clear();
        givenStagedFile();
        QList<DeviceIteminfo *> handedOn;
        EXPECT_FALSE(whenImported(handedOn));
        EXPECT_EQ(rowsOfAllTables(), before);
        EXPECT_EQ(shape(), treeBefore);
        EXPECT_TRUE(handedOn.isEmpty());
        EXPECT_EQ(liveStagedItems(), 0) << "the staged items are deleted";
        sql(QStringLiteral("DROP TRIGGER refuse"));
    }
    // The model imports again once the rows can be written.
    givenStagedFile();
    QList<DeviceIteminfo *> handedOn;
    EXPECT_TRUE(whenImported(handedOn));
    qDeleteAll(handedOn);
}

TEST_F(GroupTreeImport, WithoutAReceiverTheDeviceEntryIsDeletedAndItsRowStays)
{
    givenDatabase();
    stageGroup(501, 1, "Site");
    stageDevice(601, 501, "CamA");
    QSignalSpy finished(m_model.get(), &kxTreeModel::importFinished);
    ASSERT_TRUE(m_model->importDev());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(sql("SELECT count(*) FROM TDevice WHERE Name = 'CamA'"), "1");
    EXPECT_EQ(liveStagedItems(), 1) << "only the group, now the tree's";
}

TEST_F(GroupTreeImport, StagingTheSameFileIdAgainReplacesTheItem)
{
    givenDatabase();
    stageGroup(501, 1, "Site");
    stageGroup(501, 1, "Yard");
    EXPECT_EQ(liveStagedItems(), 1);
    QList<DeviceIteminfo *> handedOn;
    ASSERT_TRUE(whenImported(handedOn));
    EXPECT_EQ(sql("SELECT group_concat(Name) FROM TGroup WHERE Name IN ('Site', 'Yard')"), "Yard");
}

} // namespace
