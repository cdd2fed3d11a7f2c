// The device-list import into the group tree: the file's ids replaced by the new rows' (sqlite3), the new
// groups and channels in the tree, the devices handed on; a row that fails (a sqlite3 trigger that raises)
// or a cancel leaves the database and the tree as they were; items the import does not store are deleted.
// A file of 20,000 chained groups is stored with its depth bounded, and the close of the client cancels
// it before waiting for the database thread.
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "shell/KXCloseSequence.h"
#include "devices/KXEquipmentTable.h"
#include "shell/KXExtensionTable.h"
#include "settings/kxDataBase.h"
#include "support/EventSink.h"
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

    // A file of count groups "g1".."g<count>", each the parent of the next, g1 under the root group.
    void givenChainedGroups(int count)
    {
        for (int level = 1; level <= count; ++level)
            stageGroup(chainId(level), level == 1 ? 1 : chainId(level - 1), QStringLiteral("g%1").arg(level));
    }
    static quint64 chainId(int level) { return 100000 + quint64(level); }

    void stageGroup(quint64 fileId, quint64 fileParent, const QString &name)
    {
        auto *group = new kxGroupData();
        group->setID(fileId);
        group->m_nParentID = fileParent;
        group->setTreeItemName(name);
        m_staged << group;
        m_model->stageImportGroup(group);
    }
    void stageDevice(quint64 fileId, quint64 fileGroup, const QString &name)
    {
        auto *device = new DeviceIteminfo(false, nullptr);
        device->m_nDevID = fileId;
        device->m_nGroupID = fileGroup;
        device->m_strName = name;
        device->m_strAddress = QStringLiteral("127.0.0.1");
        device->m_strUser = QStringLiteral("admin");
        device->m_strPassword = QStringLiteral("pa'ss");
        m_staged << device;
        m_model->stageImportDevice(device);
    }
    void stageChannel(quint64 fileId, quint64 fileGroup, quint64 fileDevice, quint64 number, const QString &name)
    {
        auto *channel = new kxChannelData();
        channel->setID(fileId);
        channel->m_nGroupID = fileGroup;
        channel->m_nDeviceID = fileDevice;
        channel->m_nChannelNo = number;
        channel->m_nStreamType = 1;
        channel->setTreeItemName(name);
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

TEST_F(GroupTreeImport, ChainedGroupsAreStoredOnceWithTheirDepthBounded)
{
    constexpr int kGroups = 20000;
    constexpr int kBound = kxTreeModel::kMaxImportDepth;
    givenDatabase();
    givenChainedGroups(kGroups);
    // Devices and channels in groups above, at and far below the bound; one channel moved into a deep
    // group away from its device's.
    stageDevice(601, chainId(kGroups), "Deep");
    stageDevice(602, chainId(5), "Shallow");
    stageChannel(701, chainId(kGroups), 601, 0, "deep0");
    stageChannel(702, chainId(kBound + 8), 602, 0, "moved0");
    stageChannel(703, chainId(5), 602, 1, "shallow1");
    QList<QPair<int, int>> progress;
    QObject receiver;
    QObject::connect(m_model.get(), &kxTreeModel::importProgress, &receiver,
                     [&progress](int done, int total) { progress << qMakePair(done, total); });
    QList<DeviceIteminfo *> handedOn;
    ASSERT_TRUE(whenImported(handedOn));
    qDeleteAll(handedOn);

    EXPECT_EQ(sql("SELECT count(*) || ':' || count(DISTINCT Name) FROM TGroup WHERE Name GLOB 'g[0-9]*'"),
              QStringLiteral("%1:%1").arg(kGroups));
    // Path holds the root's id and one per level.
    EXPECT_EQ(sql("SELECT max(length(Path) - length(replace(Path, '/', '')) - 1) FROM TGroup"),
              QString::number(1 + kBound));
    EXPECT_EQ(sql("SELECT count(*) FROM TGroup c JOIN TGroup p ON p.ID = c.parentID "
                  "WHERE c.Path <> p.Path || c.ID || '/'"),
              "0")
        << "every Path is its parent's and its own id";
    const QString above = QStringLiteral("g%1").arg(kBound - 1), at = QStringLiteral("g%1").arg(kBound);
    const QString below = QStringLiteral("g%1").arg(kBound + 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT c.Name || ':' || p.Name FROM TGroup c JOIN TGroup p ON p.ID = "
                                 "c.parentID WHERE c.Name IN ('g1', 'g2', '%1', '%2', '%3', 'g%4') ORDER BY c.ID")
                      .arg(above, at, below)
                      .arg(kGroups)),
              QStringList({"g1:root", "g2:g1", above + ":g" + QString::number(kBound - 2), at + ":" + above,
                           below + ":" + above, "g" + QString::number(kGroups) + ":" + above})
                  .join('\n'))
        << "deeper groups hang below the last ancestor above the bound";
    EXPECT_EQ(sql("SELECT count(*) FROM TGroup WHERE parentID = (SELECT ID FROM TGroup WHERE Name = '" + above +
                  "')"),
              QString::number(kGroups - kBound + 1));
    EXPECT_EQ(sql("SELECT d.Name || ':' || g.Name FROM TDevice d JOIN TGroup g ON g.ID = d.GroupID "
                  "WHERE d.Name IN ('Deep', 'Shallow') ORDER BY d.Name"),
              QStringLiteral("Deep:g%1\nShallow:g5").arg(kGroups));
    EXPECT_EQ(sql("SELECT c.Name || ':' || g.Name || ':' || d.Name FROM TGroupChannel c JOIN TGroup g ON g.ID = "
                  "c.GroupID JOIN TDevice d ON d.ID = c.DeviceID WHERE d.Name IN ('Deep', 'Shallow') "
                  "ORDER BY c.Name"),
              QStringLiteral("deep0:g%1:Deep\nmoved0:g%2:Shallow\nshallow1:g5:Shallow").arg(kGroups).arg(kBound + 8));

    // The tree shows the same: every group once, none deeper than the bound, channels in their groups.
    int groups = 0, deepest = 0;
    QList<QPair<QModelIndex, int>> pending{{m_model->index(0, 0), 0}};
    while (!pending.isEmpty()) {
        const QPair<QModelIndex, int> at = pending.takeLast();
        for (int row = 0; row < m_model->rowCount(at.first); ++row) {
            const QModelIndex child = m_model->index(row, 0, at.first);
            if (!child.data().toString().startsWith('g'))
                continue;
            ++groups;
            deepest = std::max(deepest, at.second + 1);
            pending << qMakePair(child, at.second + 1);
        }
    }
    EXPECT_EQ(groups, kGroups);
    EXPECT_EQ(deepest, kBound);
    const QByteArray deepName = "g" + QByteArray::number(kGroups);
    kxGroupData *deep = m_model->getGroupByGrpID(id("TGroup", deepName.constData()).toULongLong());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(qobject_cast<kxItemData *>(deep->parent())->itemName(), above);
    EXPECT_EQ(rowNames(*m_model, m_model->getModelIndex(deep)), QStringList{"deep0"});

    ASSERT_FALSE(progress.isEmpty());
    const int total = kGroups + 2 + 3;
    EXPECT_EQ(progress.last(), qMakePair(total, total));
    EXPECT_LE(progress.size(), total / kxTreeModel::kImportProgressRows + 2) << "a report per few hundred rows";
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1].first, progress[i].first);
}

TEST_F(GroupTreeImport, ACancelRollsTheImportBack)
{
    struct Case
    {
        const char *why;
        bool beforeTheJobRuns; // else at the job's second progress report
    };
    const Case cases[] = {{"before the job runs", true}, {"while the job writes rows", false}};
    givenDatabase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString before = rowsOfAllTables();
        const QString treeBefore = shape();
        m_staged.clear();
        givenChainedGroups(20000);
        stageDevice(601, chainId(20000), "Deep");
        stageChannel(701, chainId(20000), 601, 0, "deep0");
        // The job's reports reach this connection on the database thread, mid-job.
        std::atomic<int> reports{0};
        QObject onJob;
        QObject::connect(
            m_model.get(), &kxTreeModel::importProgress, &onJob,
            [this, &reports](int, int) {
                if (++reports == 2)
                    m_model->cancelImport();
            },
            Qt::DirectConnection);
        // A job queued before the import holds the database thread until the cancel is made.
        QSemaphore hold;
        if (c.beforeTheJobRuns)
            DataBaseWrap::getDbWrap()->postSqlexec([&hold] { hold.tryAcquire(1, 60000); });
        QSignalSpy finished(m_model.get(), &kxTreeModel::importFinished);
        ASSERT_TRUE(m_model->importDev());
        if (c.beforeTheJobRuns) {
            m_model->cancelImport();
            hold.release();
        }
        ASSERT_TRUE(finished.wait(60000)) << "the job ends";
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_FALSE(m_model->isImporting());
        EXPECT_EQ(reports, c.beforeTheJobRuns ? 0 : 2) << "no row written after the cancel";
        EXPECT_EQ(rowsOfAllTables(), before);
        EXPECT_EQ(shape(), treeBefore);
        EXPECT_EQ(liveStagedItems(), 0);
    }
}

TEST_F(GroupTreeImport, TheCloseCancelsARunningImportBeforeWaitingForTheDatabaseThread)
{
    givenDatabase();
    // The close finds the group tree through the registry.
    kxTreeModel *model = m_model.get();
    KXExtensionTable::instance().registerService(
        {QStringLiteral("kx_treeModel"), [model](QObject *) -> QObject * { return model; }});
    m_registry->createServices();
    ASSERT_EQ(Model_ServiceLocator::getGroupModel(), model);
    const QString before = rowsOfAllTables();
    const QString treeBefore = shape();
    givenChainedGroups(20000);

    // The job waits at its first report until the close has run, so the close meets it mid-way.
    QSemaphore closed;
    std::atomic<int> reports{0};
    QObject onJob;
    QObject::connect(
        model, &kxTreeModel::importProgress, &onJob,
        [&closed, &reports](int, int) {
            if (++reports == 1)
                closed.tryAcquire(1, 60000);
        },
        Qt::DirectConnection);
    QSignalSpy finished(model, &kxTreeModel::importFinished);
    ASSERT_TRUE(model->importDev());
    ASSERT_TRUE(kxdev_test::waitFor([&reports] { return reports > 0; }));
    KXCloseSequence::stopDatabase(true);
    closed.release();

    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    ASSERT_NE(wrap, nullptr);
    EXPECT_TRUE(kxdev_test::waitFor([wrap] { return !wrap->isDataThreadWork(); }, 60000))
        << "the database thread ends";
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(reports, 1) << "the job stopped at the row after the cancel";
    EXPECT_EQ(rowsOfAllTables(), before);
    EXPECT_EQ(shape(), treeBefore);
}

TEST_F(GroupTreeImport, AModelDestroyedWhilePlacingKeepsTheRowsAndLeavesNoItem)
{
    givenDatabase();
    givenChainedGroups(20000);
    stageDevice(601, chainId(20000), "Deep");
    stageChannel(701, chainId(20000), 601, 0, "deep0");
    // The database thread waits until the answer is connected here, behind the model's own connection.
    QSemaphore hold;
    DataBaseWrap::getDbWrap()->postSqlexec([&hold] { hold.tryAcquire(1, 60000); });
    ASSERT_TRUE(m_model->importDev());
    // Queued behind the model's own answer: its first batch of placing has run, the rest waits.
    bool placing = false;
    QObject receiver;
    QObject::connect(m_model.get(), &kxTreeModel::importDBEnd, &receiver, [this, &placing](bool stored) {
        placing = stored && m_model->isImporting();
        m_model.reset();
    });
    hold.release();
    ASSERT_TRUE(kxdev_test::waitFor([this] { return !m_model; }, 60000));
    EXPECT_TRUE(placing);
    EXPECT_EQ(liveStagedItems(), 0);
    EXPECT_EQ(sql("SELECT count(*) FROM TGroup WHERE Name GLOB 'g[0-9]*'"), "20000");
    EXPECT_EQ(sql("SELECT count(*) FROM TGroupChannel WHERE Name = 'deep0'"), "1");
}

} // namespace
