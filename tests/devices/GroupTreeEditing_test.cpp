// Editing the group tree: groups and channels added, renamed, moved by both drop slots and deleted, as
// sqlite3 sees the rows; failing statements (triggers that raise) leave the items as they were; hostile
// names are plain data.
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "settings/DataBaseWrap.h"
#include "settings/KXEventTypes.h"
#include "localrecord/KXLocalRecord.h"
#include "settings/QDataBaseEvent.h"
#include "support/EventSink.h"
#include "support/TreeFixture.h"

using kxdev_test::LogRecorder;
using kxdev_test::TreeTest;

namespace {

// The local recorder seam, recording the channels whose recording was stopped.
class RecorderProbe : public KXLocalRecord
{
public:
    // Registers the probe as the recorder the model reports to, so a test just declares one as a
    // local variable. The destructor puts null back rather than an earlier instance, so two probes
    // cannot be nested.
    RecorderProbe() { KXLocalRecord::setInstance(this); }
    ~RecorderProbe() override { KXLocalRecord::setInstance(nullptr); }
    void InsertNewRow(kxChannelData *, int) override {}
    // Keeps the id, not the pointer, so the list can still be compared after the channel items are
    // gone.
    void stopRecordForDelChannel(kxChannelData *channel) override { stopped << channel->getID(); }
    QList<KXLocalRecordPlan> getLocalRecordPlans() override { return {}; }
    void reloadModels() override {}
    QList<quint64> stopped;
};

// Each test calls givenTree() first, changes the tree through the model, and then compares two
// views: the items in m_model and the rows as sql() reads them from the file.
class GroupTreeEditing : public TreeTest
{
protected:
    // Device "Cam" (group "Cam", channels Cam-01..Cam-08 numbered 0-7) and the groups Lobby and Yard under
    // the root group, Gate under Lobby.
    void givenTree()
    {
        m_device = addDevice(QStringLiteral("Cam"), 8);
        ASSERT_NE(m_device, 0u);
        // These rows go in before loadModel(), because the model gets them by loading, not by a
        // change it is told about. Gate takes its parent id from a SELECT, since Lobby's id is
        // known only after its insert.
        sql(QStringLiteral(
            "INSERT INTO TGroup(Name, parentID) VALUES('Lobby', 1), ('Yard', 1);"
            "INSERT INTO TGroup(Name, parentID) SELECT 'Gate', ID FROM TGroup WHERE Name = 'Lobby';"));
        m_model = loadModel();
    }

    /** Waits until the database thread has run every statement queued before. */
    static void flushDatabase()
    {
        // The callback does nothing; what counts is that the call returns after the earlier queued
        // statements have run. Needed after delGroup(), delChannel() and updateChannels(), whose
        // deletes may still be queued when sqlite3 reads the file.
        DataBaseWrap::getDbWrap()->sendSqlexec([](QSqlQuery *, bool) {});
    }

    // The name is pasted into the statement unescaped, so callers pass plain names. Without a
    // matching row the text is empty and converts to 0. Two rows of one name give two lines, which
    // also convert to 0, so names looked up here have to be unique in their table.
    quint64 idOf(const QString &table, const QString &name) const
    {
        return sql(QStringLiteral("SELECT ID FROM %1 WHERE Name = '%2'").arg(table, name)).toULongLong();
    }
    // Finds the item by the name stored in the database, not by the one the item carries. After
    // setTreeItemName() without a stored change, the old name is still the one to ask for.
    kxGroupData *group(const QString &name) const
    {
        return m_model->getGroupByGrpID(idOf(QStringLiteral("TGroup"), name));
    }
    kxChannelData *channel(const QString &name) const
    {
        return m_model->getChForID(idOf(QStringLiteral("TGroupChannel"), name));
    }
    // Computed anew for every use, because moves and deletes shift rows and an index held across
    // them could point elsewhere.
    QModelIndex indexOf(kxItemData *item) const { return m_model->getModelIndex(item); }
    /** The row names below a group item. */
    QStringList rows(kxItemData *item) const { return rowNames(*m_model, indexOf(item)); }

    /** The whole tree as "name(child,child(...))" for comparisons before and after. */
    QString shape(const QModelIndex &parent = QModelIndex()) const
    {
        // Depth first, in row order, so both a changed parent and a changed position alter the
        // text. A row without children gets no parentheses: once Gate has left, "Lobby(Gate)"
        // becomes "Lobby", just like a channel.
        QStringList parts;
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            const QString below = shape(child);
            parts << child.data().toString() +
                         (below.isEmpty() ? QString() : QLatin1Char('(') + below + QLatin1Char(')'));
        }
        return parts.join(QLatin1Char(','));
    }

    quint64 m_device = 0;
    std::unique_ptr<kxTreeModel> m_model;
    // Collects the log entries of the model's changes. The tree built by givenTree() adds none, so
    // tests can compare the complete list.
    LogRecorder m_log;
};

} // namespace

TEST_F(GroupTreeEditing, GroupsAddedRenamedAndDeletedLeaveTheirRows)
{
    givenTree();
    kxGroupData *lobby = group(QStringLiteral("Lobby"));
    ASSERT_NE(lobby, nullptr);
    // Allocated with new and not deleted here: once addGroup() succeeds, the item belongs to the
    // tree.
    auto *shed = new kxGroupData();
    shed->setTreeItemName(QStringLiteral("Shed"));
    shed->setParentID(lobby->getID());
    ASSERT_TRUE(m_model->addGroup(shed, true));
    ASSERT_NE(shed->getID(), 0u);
    // sqlite3 separates columns with '|', so the expected text is the name, a bar and Lobby's id.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, parentID FROM TGroup WHERE ID = %1").arg(shed->getID())),
              QStringLiteral("Shed|%1").arg(lobby->getID()));
    EXPECT_EQ(rows(lobby), (QStringList{"Gate", "Shed"}));
    EXPECT_EQ(m_model->getGroupByGrpID(shed->getID()), shed);

    shed->setTreeItemName(QStringLiteral("Barn"));
    ASSERT_TRUE(m_model->modGroup(shed));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TGroup WHERE ID = %1").arg(shed->getID())),
              QStringLiteral("Barn"));

    // Copied first, because the item cannot be relied on after delGroup(), while the id is still
    // needed for the row and the lookup.
    const quint64 id = shed->getID();
    m_model->delGroup(id);
    flushDatabase();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroup WHERE ID = %1").arg(id)), QStringLiteral("0"));
    EXPECT_EQ(m_model->getGroupByGrpID(id), nullptr);
    EXPECT_EQ(rows(lobby), QStringList{"Gate"});

    const QString before = shape();
    // No group has the id 999. The tree has to stay the same, yet the call leaves the log entry
    // "DelGroup:-", with a dash where the name would be.
    m_model->delGroup(999);
    EXPECT_EQ(shape(), before);
    EXPECT_EQ(m_log.entries,
              (QStringList{"AddGroup:Shed", "ModifyGroup:Barn", "DelGroup:Barn", "DelGroup:-"}))
        << "one entry per change; an unknown id is still written";

    // The first call collects the ids of Lobby and of what lies below it, the second returns them.
    // Gate's row was inserted after Lobby's, so its id is the higher one and comes second; Yard is
    // not in the subtree and must be missing.
    m_model->getAllGroupID(lobby->getID());
    EXPECT_EQ(m_model->getAllGroupIDs().keys(),
              (QList<quint64>{lobby->getID(), group(QStringLiteral("Gate"))->getID()}));
}

TEST_F(GroupTreeEditing, ChannelsAddedRenamedAndDeletedLeaveTheirRows)
{
    givenTree();
    kxGroupData *yard = group(QStringLiteral("Yard"));
    auto *added = new kxChannelData();
    added->setTreeItemName(QStringLiteral("Yard cam"));
    added->setGroupID(yard->getID());
    added->setDevID(m_device);
    added->setChNo(9);
    added->setStreamType(1);
    added->setDome(1);
    ASSERT_TRUE(m_model->addChannel(added, true));
    // The dome flag has no column of its own name here: it is read back from Reserve2, the last of
    // the six values.
    EXPECT_EQ(
        sql(QStringLiteral(
                "SELECT Name, GroupID, DeviceID, NO, StreamType, Reserve2 FROM TGroupChannel WHERE ID = %1")
                .arg(added->getID())),
        QStringLiteral("Yard cam|%1|%2|9|1|1").arg(yard->getID()).arg(m_device));
    EXPECT_EQ(rows(yard), QStringList{"Yard cam"});
    EXPECT_EQ(m_model->getChForID(added->getID()), added);

    // A local object works here because a failed addChannel() does not hand the item to the tree.
    // The row is inserted before the group is looked up, which is why group 777 ends up in the
    // table although the call returns false.
    kxChannelData lost;
    lost.setTreeItemName(QStringLiteral("nowhere"));
    lost.setGroupID(777);
    EXPECT_FALSE(m_model->addChannel(&lost, true)) << "an unknown group";
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupID FROM TGroupChannel WHERE Name = 'nowhere'")),
              QStringLiteral("777"))
        << "the row written before stays";
    EXPECT_EQ(m_model->getChForID(lost.getID()), nullptr);

    added->setTreeItemName(QStringLiteral("Yard cam 2"));
    EXPECT_TRUE(m_model->modChannel(added));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TGroupChannel WHERE ID = %1").arg(added->getID())),
              QStringLiteral("Yard cam 2"));

    // Created just before the delete, so the single signal counted below belongs to that delete.
    QSignalSpy gone(m_model.get(), &kxTreeModel::deleteItemForhotSpotDeleted);
    const quint64 id = added->getID();
    m_model->delChannel(id);
    flushDatabase();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE ID = %1").arg(id)),
              QStringLiteral("0"));
    EXPECT_EQ(m_model->getChForID(id), nullptr);
    EXPECT_TRUE(rows(yard).isEmpty());
    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(gone.at(0).at(0).value<QList<quint64>>(), QList<quint64>{id});

    // Both ids are read now, since channel() finds items through their rows and these are about to
    // be deleted.
    const quint64 first = channel(QStringLiteral("Cam-01"))->getID();
    const quint64 second = channel(QStringLiteral("Cam-02"))->getID();
    kxdev_test::EventSink sink;
    // Items leave the tree within the call, while the rows are deleted on the database thread and
    // answered by an event to the sink. The id 4242 matches no channel; it does not stop the
    // others and is logged as "DelChannel:-".
    m_model->delChannels({first, second, 4242}, &sink);
    EXPECT_EQ(m_model->getChForID(first), nullptr) << "the items go at once";
    // Waiting for the event shows that the rows have been dealt with before sqlite3 reads them,
    // and keeps the local sink alive until its answer has arrived.
    ASSERT_TRUE(kxdev_test::waitFor([&sink] { return sink.count(KXEvDbGroupChannel) == 1; }));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE ID IN (%1, %2)").arg(first).arg(second)),
        QStringLiteral("0"));
    EXPECT_EQ(rows(group(QStringLiteral("Cam"))).first(), QStringLiteral("Cam-03"));
    // Renaming with modChannel() leaves no entry, unlike modGroup(); the entry of the later delete
    // shows the new name.
    EXPECT_EQ(m_log.entries, (QStringList{"AddChannel:Yard cam", "DelChannel:Yard cam 2", "DelChannel:Cam-01",
                                          "DelChannel:Cam-02", "DelChannel:-"}));

    // Rows the caller has written: placed without a statement; the answer is about the last one.
    auto *placed = new kxChannelData();
    // The id is set by hand because this overload of addChannel() inserts no row that could supply
    // one.
    placed->setID(9001);
    placed->setTreeItemName(QStringLiteral("placed"));
    placed->setGroupID(yard->getID());
    kxChannelData stray;
    stray.setID(9002);
    stray.setGroupID(777);
    // The list ends with stray, whose group 777 does not exist, so the answer is false even though
    // placed is already in the tree. A false result therefore does not mean that nothing was
    // added.
    EXPECT_FALSE(m_model->addChannel(QList<kxChannelData *>{placed, &stray}));
    EXPECT_EQ(m_model->getChForID(9001), placed);
    EXPECT_EQ(m_model->getChForID(9002), nullptr);
    EXPECT_EQ(rows(yard), QStringList{"placed"});
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE ID = 9001")), QStringLiteral("0"));
}

TEST_F(GroupTreeEditing, UpdateChannelsDeletesTheNumbersFromTheCountOn)
{
    givenTree();
    // Channel numbers start at 0, so a count of 4 keeps 0 to 3 (Cam-01 to Cam-04) and deletes 4 to
    // 7 (Cam-05 to Cam-08). The returned map has the kept numbers as its keys.
    const QMap<quint64, bool> kept = m_model->updateChannels(m_device, 4);
    EXPECT_EQ(kept.keys(), (QList<quint64>{0, 1, 2, 3}));
    EXPECT_EQ(kept.values(), (QList<bool>{true, true, true, true}));
    flushDatabase();
    // The inner SELECT sorts first, because group_concat by itself promises no order.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(NO) FROM (SELECT NO FROM TGroupChannel WHERE DeviceID = %1 "
                           "ORDER BY NO)")
                .arg(m_device)),
        QStringLiteral("0,1,2,3"));
    EXPECT_EQ(rows(group(QStringLiteral("Cam"))), (QStringList{"Cam-01", "Cam-02", "Cam-03", "Cam-04"}));
    EXPECT_EQ(m_model->getmChannel().size(), 4);
}

TEST_F(GroupTreeEditing, DropsMoveRowsByTheirRules)
{
    struct Case
    {
        const char *why;
        bool onto; ///< dragInModRes, else dragItemRes
        const char *from;
        const char *to;
        const char *shape;  ///< the root group's subtree afterwards
        const char *stored; ///< "name:parent" of the moved row, parent by name
    };
    // Serves twice: as the state checked before every drop and as the expected result of the drops
    // that must do nothing.
    const char *const start = "Cam(Cam-01,Cam-02,Cam-03,Cam-04,Cam-05,Cam-06,Cam-07,Cam-08),Lobby(Gate),Yard";
    // A channel dropped beside another lands directly behind it, whichever way it moves. Cam-01
    // (row 0) beside Cam-05 (row 4): taking it out shifts Cam-05 to row 3, so Cam-01 ends at row
    // 4. Cam-08 beside Cam-01: the target does not shift, so Cam-08 ends at row 1. Since "behind"
    // can never mean row 0, the first place is reached by dropping beside the group itself.
    const Case cases[] = {
        {"a group onto a group", true, "Gate", "Yard",
         "Cam(Cam-01,Cam-02,Cam-03,Cam-04,Cam-05,Cam-06,Cam-07,Cam-08),Lobby,Yard(Gate)", "Gate:Yard"},
        {"a channel onto a group goes behind its groups", true, "Cam-03", "Lobby",
         "Cam(Cam-01,Cam-02,Cam-04,Cam-05,Cam-06,Cam-07,Cam-08),Lobby(Gate,Cam-03),Yard", "Cam-03:Lobby"},
        {"a group onto a channel: nothing", true, "Gate", "Cam-02", start, "Gate:Lobby"},
        {"a channel onto a channel: nothing", true, "Cam-01", "Cam-02", start, "Cam-01:Cam"},
        {"a group onto itself below: nothing", true, "Lobby", "Gate", start, "Lobby:root"},
        {"a group beside a group: under it", false, "Gate", "Yard",
         "Cam(Cam-01,Cam-02,Cam-03,Cam-04,Cam-05,Cam-06,Cam-07,Cam-08),Lobby,Yard(Gate)", "Gate:Yard"},
        {"a group beside a channel: nothing", false, "Gate", "Cam-05", start, "Gate:Lobby"},
        {"a channel beside a channel: behind it", false, "Cam-01", "Cam-05",
         "Cam(Cam-02,Cam-03,Cam-04,Cam-05,Cam-01,Cam-06,Cam-07,Cam-08),Lobby(Gate),Yard", "Cam-01:Cam"},
        {"a channel beside the channel before it: nothing", false, "Cam-02", "Cam-01", start, "Cam-02:Cam"},
        {"a channel beside an earlier channel: behind it", false, "Cam-08", "Cam-01",
         "Cam(Cam-01,Cam-08,Cam-02,Cam-03,Cam-04,Cam-05,Cam-06,Cam-07),Lobby(Gate),Yard", "Cam-08:Cam"},
        {"a channel beside a group: its first row", false, "Cam-04", "Lobby",
         "Cam(Cam-01,Cam-02,Cam-03,Cam-05,Cam-06,Cam-07,Cam-08),Lobby(Cam-04,Gate),Yard", "Cam-04:Lobby"},
        {"a channel beside its group, already first: nothing", false, "Cam-01", "Cam", start, "Cam-01:Cam"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        givenTree();
        ASSERT_EQ(shape(indexOf(group(QStringLiteral("root")))), QString::fromLatin1(start));
        // Tried as a channel first, then as a group. This is unambiguous because no name is used
        // for both: "Cam" is a group, its channels are "Cam-01" and so on.
        kxItemData *from = channel(QString::fromLatin1(c.from));
        from = from ? from : group(QString::fromLatin1(c.from));
        kxItemData *to = channel(QString::fromLatin1(c.to));
        to = to ? to : group(QString::fromLatin1(c.to));
        ASSERT_TRUE(from && to);
        if (c.onto)
            m_model->dragInModRes(indexOf(from), indexOf(to));
        else
            m_model->dragItemRes(indexOf(from), indexOf(to));
        EXPECT_EQ(shape(indexOf(group(QStringLiteral("root")))), QString::fromLatin1(c.shape));
        // Channels keep their parent in GroupID and groups in parentID, so the type of the moved
        // item picks the query. The queries check the stored parent; the order among siblings is
        // checked by shape() alone.
        const bool isChannel = qobject_cast<kxChannelData *>(from) != nullptr;
        const QString stored =
            isChannel
                ? sql(QStringLiteral("SELECT c.Name || ':' || g.Name FROM TGroupChannel c JOIN TGroup g ON "
                                     "g.ID = c.GroupID WHERE c.Name = '%1'")
                          .arg(QLatin1String(c.from)))
                : sql(QStringLiteral("SELECT c.Name || ':' || g.Name FROM TGroup c JOIN TGroup g ON g.ID = "
                                     "c.parentID WHERE c.Name = '%1'")
                          .arg(QLatin1String(c.from)));
        EXPECT_EQ(stored, QString::fromLatin1(c.stored));
        // Every case starts from a fresh database. The model goes first, then the connection, and
        // only then is the file replaced, as an open connection could go on using the removed
        // file.
        m_model.reset();
        DataBaseWrap::releaseDbWrap();
        ASSERT_TRUE(QFile::remove(m_dbFile) && QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
        // QFile::copy also copies the permissions, so a read-only default database would give a
        // copy that the next givenTree() could not write to.
        QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(GroupTreeEditing, AFailingStatementLeavesItemsAndMapsAsTheyWere)
{
    givenTree();
    // Created after givenTree(), whose own inserts they would refuse. RAISE(ABORT) makes the
    // statement fail and undoes what it changed. Deletes have no trigger and still work.
    sql(QStringLiteral("CREATE TRIGGER refuse_group_update BEFORE UPDATE ON TGroup BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END;"
                       "CREATE TRIGGER refuse_group_insert BEFORE INSERT ON TGroup BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END;"
                       "CREATE TRIGGER refuse_channel_update BEFORE UPDATE ON TGroupChannel BEGIN SELECT "
                       "RAISE(ABORT, 'refused'); END;"
                       "CREATE TRIGGER refuse_channel_insert BEFORE INSERT ON TGroupChannel BEGIN SELECT "
                       "RAISE(ABORT, 'refused'); "
                       "END;"));
    const QString before = shape();
    kxGroupData *gate = group(QStringLiteral("Gate"));
    kxGroupData *lobby = group(QStringLiteral("Lobby"));
    kxGroupData *yard = group(QStringLiteral("Yard"));
    kxChannelData *camera = channel(QStringLiteral("Cam-03"));
    const quint64 cameraGroup = camera->getGroupID();
    const int groupCount = m_model->getAllGroup().size();
    const int channelCount = m_model->getmChannel().size();

    // Without the triggers, each of these five drops would move a row, as the cases of
    // DropsMoveRowsByTheirRules show. The unchanged shape therefore comes from the refused
    // updates, not from a drop rule. Cam-03 beside Cam-06 stays within one group, so a mere change
    // of order depends on its statement too.
    m_model->dragInModRes(indexOf(gate), indexOf(yard));
    m_model->dragItemRes(indexOf(gate), indexOf(yard));
    EXPECT_EQ(gate->getParentID(), lobby->getID()) << "the parent id is restored";
    m_model->dragInModRes(indexOf(camera), indexOf(yard));
    m_model->dragItemRes(indexOf(camera), indexOf(channel(QStringLiteral("Cam-06"))));
    m_model->dragItemRes(indexOf(camera), indexOf(lobby));
    EXPECT_EQ(camera->getGroupID(), cameraGroup) << "the group id is restored";
    EXPECT_EQ(shape(), before) << "no row moved";

    gate->setTreeItemName(QStringLiteral("Renamed"));
    EXPECT_FALSE(m_model->modGroup(gate));
    // The test sets the name back itself, because the shape compared below contains the item
    // names.
    gate->setTreeItemName(QStringLiteral("Gate"));
    // Held by a unique_ptr because a failed add leaves the item with the caller; after a
    // successful one the tree would own it as well.
    auto shed = std::make_unique<kxGroupData>();
    shed->setTreeItemName(QStringLiteral("Shed"));
    shed->setParentID(1);
    EXPECT_FALSE(m_model->addGroup(shed.get(), true));
    EXPECT_EQ(shed->getID(), 0u);
    auto extra = std::make_unique<kxChannelData>();
    extra->setTreeItemName(QStringLiteral("extra"));
    extra->setGroupID(yard->getID());
    // A non-zero id set beforehand shows that a failed insert brings back the earlier value
    // instead of clearing it to 0.
    extra->setID(31);
    EXPECT_FALSE(m_model->addChannel(extra.get(), true));
    EXPECT_EQ(extra->getID(), 31u) << "the id it had before";
    EXPECT_FALSE(m_model->modChannel(camera));

    EXPECT_EQ(shape(), before);
    EXPECT_EQ(m_model->getAllGroup().size(), groupCount);
    EXPECT_EQ(m_model->getmChannel().size(), channelCount);
    EXPECT_EQ(m_model->getChForID(31), nullptr);
    EXPECT_EQ(sql(QStringLiteral("SELECT parentID FROM TGroup WHERE Name = 'Gate'")),
              QString::number(lobby->getID()));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroup WHERE Name IN ('Shed', 'Renamed')")),
              QStringLiteral("0"));
    // Refused changes write no entry, so the log lists just what reached the database.
    EXPECT_TRUE(m_log.entries.isEmpty()) << m_log.entries.join(QLatin1Char(' ')).toStdString();
}

TEST_F(GroupTreeEditing, NamesWithQuotesAndSqlAreStoredAsTheyAre)
{
    givenTree();
    // The quote would end an SQL string literal early, the percent sign is special in patterns and
    // format strings, and the last name would close the value list and start a second statement if
    // it were pasted into the SQL.
    const QStringList names = {QStringLiteral("a'b"), QStringLiteral("100%"),
                               QStringLiteral("x'); DROP TABLE TGroup; --")};
    kxGroupData *yard = group(QStringLiteral("Yard"));
    QList<quint64> groupIds, channelIds;
    for (const QString &name : names) {
        auto *added = new kxGroupData();
        added->setTreeItemName(name);
        added->setParentID(yard->getID());
        ASSERT_TRUE(m_model->addGroup(added, true));
        // The ids are kept because these names cannot be looked up with idOf(): they contain
        // quotes, and the last one is later given to a second group as well.
        groupIds << added->getID();
        auto *camera = new kxChannelData();
        camera->setTreeItemName(name);
        camera->setGroupID(yard->getID());
        camera->setDevID(m_device);
        ASSERT_TRUE(m_model->addChannel(camera, true));
        channelIds << camera->getID();
    }
    kxGroupData *renamed = group(QStringLiteral("Gate"));
    renamed->setTreeItemName(names.last());
    ASSERT_TRUE(m_model->modGroup(renamed));
    kxChannelData *camera = channel(QStringLiteral("Cam-01"));
    camera->setTreeItemName(names.first());
    ASSERT_TRUE(m_model->modChannel(camera));

    // The root group, Cam, Lobby, Yard and Gate make five, and the loop added three.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroup")), QStringLiteral("8"))
        << "the table is still there";
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TGroup WHERE ID = %1").arg(groupIds[i])), names[i]);
        EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TGroupChannel WHERE ID = %1").arg(channelIds[i])),
                  names[i]);
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TGroup WHERE ID = %1").arg(renamed->getID())),
              names.last());

    const quint64 renamedId = renamed->getID();
    const quint64 cameraId = camera->getID();
    // Dropping the model and the connection makes the second model read the names from the file,
    // so the items checked below cannot be the ones that were set by hand.
    m_model.reset();
    DataBaseWrap::releaseDbWrap();
    std::unique_ptr<kxTreeModel> reloaded = loadModel();
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(reloaded->getGroupByGrpID(groupIds[i])->itemName(), names[i]);
        EXPECT_EQ(reloaded->getChForID(channelIds[i])->itemName(), names[i]);
    }
    EXPECT_EQ(reloaded->getGroupByGrpID(renamedId)->itemName(), names.last());
    EXPECT_EQ(reloaded->getChForID(cameraId)->itemName(), names.first());
}

TEST_F(GroupTreeEditing, ChannelsOfADeviceAndOfGroupsLeaveTheTreeWithoutStatements)
{
    givenTree();
    RecorderProbe recorder;
    kxGroupData *yard = group(QStringLiteral("Yard"));
    auto *yardCamera = new kxChannelData();
    yardCamera->setTreeItemName(QStringLiteral("Yard cam"));
    yardCamera->setGroupID(yard->getID());
    // A device id other than Cam's, so that removing Cam's channels has to leave this one in the
    // tree.
    yardCamera->setDevID(m_device + 1);
    ASSERT_TRUE(m_model->addChannel(yardCamera, true));
    const quint64 yardCameraId = yardCamera->getID();
    // Drops the entry of the add above, so that the nine counted later are the removals: eight
    // channels of Cam and one in Yard.
    m_log.entries.clear();

    QSignalSpy gone(m_model.get(), &kxTreeModel::deleteItemForhotSpotDeleted);
    // The list starts with an id unrelated to the tree, to show that the call appends: 55 stays in
    // front and Cam's eight channels follow, nine in all.
    QList<quint64> removed{55};
    m_model->delChnByDevID(m_device, removed);
    ASSERT_EQ(removed.size(), 9);
    EXPECT_EQ(recorder.stopped, removed.mid(1));
    EXPECT_TRUE(rows(group(QStringLiteral("Cam"))).isEmpty());
    EXPECT_EQ(m_model->getmChannel().size(), 1);
    QList<quint64> groups{yard->getID()};
    // Gets the nine ids from before and appends a tenth, so the caller can gather the results of
    // several calls in one list.
    m_model->delChnByGroupID(removed, groups);
    EXPECT_EQ(removed.last(), yardCameraId);
    EXPECT_TRUE(m_model->getmChannel().isEmpty());
    // Each call announces the channels it removed itself, none of those the caller knew before.
    ASSERT_EQ(gone.count(), 2);
    // By now the list holds 55, Cam's eight ids and the Yard camera's, so the first call's share
    // is the eight from position 1.
    EXPECT_EQ(gone.at(0).at(0).value<QList<quint64>>(), removed.mid(1, 8));
    EXPECT_EQ(gone.at(1).at(0).value<QList<quint64>>(), QList<quint64>{yardCameraId});
    EXPECT_EQ(m_log.entries.size(), 9);
    flushDatabase();
    // Eight channels of Cam and the Yard camera. The flush comes first, so a delete queued by
    // either call would already show here.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel")), QStringLiteral("9"))
        << "the devices model deletes the rows";

    QList<quint64> none;
    QList<quint64> noGroups;
    m_model->delChnByGroupID(none, noGroups);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(gone.count(), 2) << "nothing removed, nothing announced";
}

TEST_F(GroupTreeEditing, PrimitivesAnnounceTheirRows)
{
    givenTree();
    kxGroupData *yard = group(QStringLiteral("Yard"));
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    auto *a = new kxGroupData();
    auto *b = new kxGroupData();
    // The names sort in the opposite order to the list, so the check below can tell "as given"
    // from "sorted".
    a->setTreeItemName(QStringLiteral("b-first"));
    b->setTreeItemName(QStringLiteral("a-second"));
    m_model->addDeviceChild(QList<kxItemData *>{a, b}, yard);
    EXPECT_EQ(rows(yard), (QStringList{"b-first", "a-second"})) << "the list as given";
    ASSERT_EQ(inserted.count(), 1);
    // Argument 2 of rowsInserted is the last row. A value of 1 with a single signal means that
    // both items were announced together.
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1) << "rows 0..1";

    // With false the item is taken out but not deleted, so it belongs to the test until addChild()
    // puts it back.
    m_model->delChild(a, false);
    EXPECT_EQ(a->parent(), nullptr) << "kept, detached";
    EXPECT_EQ(rows(yard), QStringList{"a-second"});
    m_model->addChild(indexOf(yard), a);
    EXPECT_EQ(rows(yard), (QStringList{"a-second", "b-first"})) << "back at its sorted place";
    // A QPointer turns null when its object is destroyed, which shows that b is deleted within the
    // call and not at some later time.
    QPointer<kxItemData> gone(b);
    m_model->delgroupdevice(b, true);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(removed.count(), 2);

    kxGroupData stray;
    // Deletion is asked for, but without a parent the item is left alone. The local variable
    // depends on this, as it must not be deleted by anyone else.
    m_model->delChild(&stray, true);
    EXPECT_EQ(removed.count(), 2) << "an item without parent changes nothing";
}
