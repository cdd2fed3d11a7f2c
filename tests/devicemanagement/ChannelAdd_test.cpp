// The channel add dialog on an X server of its own over the trees of a temporary database: ticking channels
// in the device tree (the channel check delegate), adding them to the selected group (stored rows read with
// sqlite3, rights handed on only for stored rows, a trigger that refuses the insert), and rearranging the
// group tree by xdotool drags.
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <memory>

#include "support/DeviceModelFixture.h"
#include "devices/KXChannelRightTable.h"
#include "devices/KXPlayBackModelDelege.h"
#include "devices/KxTreeView.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devicemanagement/kxaddChannelTreeView.h"
#include "devicemanagement/widget_channel_add.h"

namespace {

using kxtest::DeviceModelTest;
using kxtest::waitUntil;

// Limit for one wait, in milliseconds. PointerScript applies it to each step and derives its
// overall limit from it.
constexpr int kWaitMs = 20000;

// Returns xdotool arguments, not a finished call. xdotool accepts several commands in one run, so
// a caller can append a mousedown to the move.
QStringList moveTo(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Pointer steps with xdotool: each command runs, then the events flow (inside a drag's own loop too) until
// its condition holds.
class PointerScript : public QObject
{
public:
    // The command is a function so that it is evaluated when its turn comes, not when the step is
    // added. It can therefore note a counter just before the input is sent, and ready then
    // compares against that value.
    struct Step
    {
        QString why;
        std::function<QStringList()> command;
        std::function<bool()> ready;
    };
    void add(Step step) { m_steps << std::move(step); }
    // A timer drives the steps because a drag runs its own nested event loop, in which timers
    // still fire while a plain sequence of calls would be stuck. The overall limit is one wait
    // longer than the steps' own limits together: five steps get 120 s, so a stuck step normally
    // reports itself first.
    bool run()
    {
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [this] { onTick(); });
        tick.start(5);
        waitUntil([this] { return m_next >= m_steps.size() || !failure.isEmpty(); },
                  kWaitMs * (m_steps.size() + 1));
        tick.stop();
        // Covers the case where the overall limit ran out before a step had set its own failure.
        if (failure.isEmpty() && m_next < m_steps.size())
            failure = QStringLiteral("steps left at: ") + m_steps[m_next].why;
        // The steps are cleared for the next use, but failure is kept because the caller prints
        // it.
        m_steps.clear();
        m_next = 0;
        return failure.isEmpty();
    }
    QString failure;

private:
    void onTick()
    {
        // m_busy keeps a tick from entering while an earlier one is still in its command or
        // condition, which matters if either of them lets events run.
        if (m_busy || m_next >= m_steps.size() || !failure.isEmpty())
            return;
        m_busy = true;
        Step &step = m_steps[m_next];
        // The first tick of a step sends its command and later ticks ask for ready. Between the
        // two, control goes back to the event loop, so the input can arrive.
        if (!m_ran) {
            if (QProcess::execute(QStringLiteral("xdotool"), step.command()) != 0)
                failure = step.why + QStringLiteral(": xdotool failed");
            m_ran = true;
            // Started after xdotool has ended, so its run time does not count towards the step's
            // limit.
            m_clock.start();
        } else if (step.ready()) {
            ++m_next;
            m_ran = false;
        } else if (m_clock.elapsed() > kWaitMs) {
            failure = step.why + QStringLiteral(": never ready");
        }
        m_busy = false;
    }
    QList<Step> m_steps;
    int m_next = 0;
    bool m_ran = false;
    bool m_busy = false;
    QElapsedTimer m_clock;
};

// Counts what reaches the viewport of the group tree while a drag runs.
class ViewportEvents : public QObject
{
public:
    // These counters are not reset between drags. A step takes a reading beforehand and waits for
    // a higher value.
    int presses = 0;
    int moves = 0;
    // Counts a leave as well as a drop, because a drag released over a target that refuses it ends
    // without a drop event.
    int dragEnds = 0;
    // In viewport coordinates; the start value lies outside the viewport.
    QPoint lastDragMove{-1, -1};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        else if (event->type() == QEvent::MouseMove)
            ++moves;
        else if (event->type() == QEvent::DragMove)
            lastDragMove = static_cast<QDragMoveEvent *>(event)->pos();
        else if (event->type() == QEvent::Drop || event->type() == QEvent::DragLeave)
            ++dragEnds;
        // Not consumed, so the tree handles the event as it would without the filter.
        return false;
    }
};

class ChannelAdd : public DeviceModelTest
{
protected:
    // root / {G / {Sub, held (Cam channel 0)}, H}; devices Cam and Rec with two channels each.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 2), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Rec"), 2), 0);
        // G and H hang under the group with ID 1. Sub comes in a second statement because it looks
        // up the ID that G received in the first.
        sql(QStringLiteral(
            "INSERT INTO TGroup(Name, parentID) VALUES('G', 1), ('H', 1);"
            "INSERT INTO TGroup(Name, parentID) SELECT 'Sub', ID FROM TGroup WHERE Name = 'G';"
            "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) SELECT 'held', g.ID, d.ID, 0 "
            "FROM TGroup g, TDevice d WHERE g.Name = 'G' AND d.Name = 'Cam'"));
        // The rows must exist before the models load them. The macro is needed because a fatal
        // failure inside load() would otherwise end just that helper and let the set-up go on.
        ASSERT_NO_FATAL_FAILURE(load());
        // Puts a recorder in place of the rights job, so that tests can see which channel IDs are
        // handed on. It captures this fixture, so it must not stay registered after the test.
        KXChannelRightTable::registerAddChannelsJob(
            [this](const QList<kxChannelData *> &channels, kxDataBase *) {
                for (const kxChannelData *channel : channels)
                    m_rightsFor << channel->getID();
            });
        m_dialog = std::make_unique<widget_channel_add>();
        // Without a frame, the dialog's own area starts at the position given to setGeometry.
        m_dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_dialog->setGeometry(0, 0, 700, 622);
        m_dialog->show();
        // visualRect() is empty for an item under a collapsed parent, and the clicks and drags
        // need the rectangles.
        m_dialog->sourceTree()->expandAll();
        m_dialog->destTree()->expandAll();
        ASSERT_TRUE(waitUntil(
            [this] { return m_dialog->windowHandle() && m_dialog->windowHandle()->isExposed(); }, kWaitMs));
    }

    void TearDown() override
    {
        // An empty job replaces the recorder while the fixture it points to still exists.
        KXChannelRightTable::registerAddChannelsJob({});
        // The dialog shows the models of the base fixture, so it goes before they are torn down.
        m_dialog.reset();
        DeviceModelTest::TearDown();
    }

    // Looks the ID up by name on each call. A name without a row gives 0, as the empty text does
    // not convert.
    quint64 groupId(const char *name) const
    {
        return sql(QStringLiteral("SELECT ID FROM TGroup WHERE Name = '%1'").arg(QLatin1String(name)))
            .toULongLong();
    }
    // The inner query sorts by ID, so names come in the order they were stored: a new channel
    // follows held. A group without channels gives an empty string.
    QString namesIn(const char *group) const
    {
        return sql(
            QStringLiteral("SELECT group_concat(Name, ',') FROM (SELECT c.Name FROM TGroupChannel c JOIN "
                           "TGroup g ON g.ID = c.GroupID WHERE g.Name = '%1' ORDER BY c.ID)")
                .arg(QLatin1String(group)));
    }
    /** The device tree's channel node of a device's channel, as an index of the source tree's view. */
    QModelIndex sourceIndex(const QString &device, quint64 number) const
    {
        QList<kxChannelData *> nodes;
        m_realDevices->getChsForRealDev(deviceId(device), nodes, int(number));
        // An invalid index tells the caller that the device has no such channel; tick() asserts on
        // it.
        if (nodes.isEmpty())
            return QModelIndex();
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_dialog->sourceTree()->model());
        // The view shows a proxy model, so an index of the device model has to be mapped before
        // the view can use it.
        return proxy->mapFromSource(m_realDevices->getModelIndex(nodes.first()));
    }
    /** Ticks a channel with a left click on its check box. */
    void tick(const QString &device, quint64 number)
    {
        KxTreeView *tree = m_dialog->sourceTree();
        const QModelIndex index = sourceIndex(device, number);
        ASSERT_TRUE(index.isValid());
        // Rebuilds the part of the style option that a view hands to its delegate, with the row's
        // current rectangle, so that the delegate can work out where the check box is.
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.rect = tree->visualRect(index);
        option.widget = tree;
        auto *delegate = qobject_cast<KXPlayBackModelDelege *>(tree->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        const QRect box = delegate->checkIndicatorRect(option, index);
        // An empty rectangle means that there is no box to click, for instance because the row is
        // not laid out.
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }
    // Takes the common base type, so channels and groups share one path from item to view index.
    QModelIndex destIndex(kxItemData *item) const
    {
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_dialog->destTree()->model());
        return proxy->mapFromSource(m_groups->getModelIndex(item));
    }
    QModelIndex destGroup(const char *name) const
    {
        return destIndex(m_groups->getGroupByGrpID(groupId(name)));
    }
    // Reads the ticks from the model rather than from the view, as device/number. Any value other
    // than 0 counts as ticked.
    QStringList checkedChannels() const
    {
        QStringList out;
        for (kxChannelData *node : m_realDevices->allChannelItems()) {
            if (node->getDevTreeCheck() != 0)
                out << QStringLiteral("%1/%2").arg(node->m_strDevName).arg(node->m_nChannelNo);
        }
        return out;
    }
    QString defaultName(const QString &device, quint64 number) const
    {
        // A temporary channel with just the device ID, number and device set is enough to ask for
        // the name. The expectation then follows the naming rule instead of a copied text.
        kxChannelData probe;
        probe.setDevID(deviceId(device));
        probe.setChNo(number);
        probe.setDevice(m_devices->getDevItemByID(deviceId(device)));
        return Model_ServiceLocator::getChName(&probe);
    }
    /** Selects the group, presses the add button and waits for the dialog's end of the database work. */
    bool addTo(const char *group, QSignalSpy &stops)
    {
        const QRect row = m_dialog->destTree()->visualRect(destGroup(group));
        QTest::mouseClick(m_dialog->destTree()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        // The group clicked just before is the target, so the two clicks cannot be swapped.
        QTest::mouseClick(m_dialog->importButton(), Qt::LeftButton);
        return waitUntil([&stops] { return !stops.isEmpty(); }, kWaitMs);
    }

    std::unique_ptr<widget_channel_add> m_dialog;
    QList<quint64> m_rightsFor;
};

TEST_F(ChannelAdd, TwoTickedOneAlreadyInTheGroupAddsTheOtherUnderItsDefaultName)
{
    // Channel 0 of Cam is the one G already holds under the name held, so just channel 1 is new.
    tick(QStringLiteral("Cam"), 0);
    tick(QStringLiteral("Cam"), 1);
    ASSERT_EQ(checkedChannels(), (QStringList{QStringLiteral("Cam/0"), QStringLiteral("Cam/1")}));
    QSignalSpy starts(m_dialog.get(), &widget_channel_add::StartWaitForDialgRequest);
    QSignalSpy stops(m_dialog.get(), &widget_channel_add::StopWaitForDialgRequest);
    ASSERT_TRUE(addTo("G", stops));

    // A stored name is the default name, an underscore and the device's name.
    const QString added = defaultName(QStringLiteral("Cam"), 1) + QStringLiteral("_Cam");
    EXPECT_EQ(namesIn("G"), QStringLiteral("held,") + added);
    ASSERT_EQ(starts.size(), 1);
    // The start signal carries x and y as two separate arguments, which must match the dialog's
    // centre.
    EXPECT_EQ(QPoint(starts.at(0).at(0).toInt(), starts.at(0).at(1).toInt()), m_dialog->getCenterPos());
    const quint64 id =
        sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name = '%1'").arg(added)).toULongLong();
    // Found by the ID from the database, so the tree has to carry the stored row's ID and not a
    // provisional one.
    kxChannelData *inTree = m_groups->getChForID(id);
    ASSERT_NE(inTree, nullptr);
    EXPECT_EQ(inTree->parent(), m_groups->getGroupByGrpID(groupId("G")));
    EXPECT_TRUE(destIndex(inTree).isValid()) << "not shown in the group tree";
    // Exactly the new ID: the channel that was already in the group is not handed on again.
    EXPECT_EQ(m_rightsFor, QList<quint64>{id});
    EXPECT_TRUE(checkedChannels().isEmpty()) << "ticks left: " << checkedChannels().join(' ').toStdString();

    // Only direct children count: the same channel goes again into the sub-group.
    tick(QStringLiteral("Cam"), 0);
    stops.clear();
    // G is the parent of Sub and holds channel 0 of Cam directly, yet Sub has no such child and
    // accepts it.
    ASSERT_TRUE(addTo("Sub", stops));
    EXPECT_EQ(namesIn("Sub"), defaultName(QStringLiteral("Cam"), 0) + QStringLiteral("_Cam"));
}

TEST_F(ChannelAdd, InsertsTheDatabaseRefusesLeaveTheTreeAndTheRightsAlone)
{
    struct Case
    {
        const char *why;
        const char *trigger; ///< the WHEN of a trigger that refuses inserts
        const char *group;
        QStringList stored; ///< devices whose channel 1 is stored
    };
    // A WHEN of 1 is true for each row, so nothing gets stored. The second condition compares the
    // device, so one of the two inserts goes through and a partial result can be checked.
    const Case cases[] = {
        {"every insert refused", "1", "H", {}},
        {"Rec's insert refused, Cam's stored",
         "NEW.DeviceID = (SELECT ID FROM TDevice WHERE Name = 'Rec')",
         "G",
         {QStringLiteral("Cam")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Dropped and created again in each round, because the condition is part of the trigger.
        // RAISE(ABORT) makes the insert fail with an error.
        sql(QStringLiteral(
                "DROP TRIGGER IF EXISTS refuse; CREATE TRIGGER refuse BEFORE INSERT ON TGroupChannel "
                "WHEN %1 BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                .arg(QLatin1String(c.trigger)));
        // Rounds share one database and dialog, so the checks compare with the state before the
        // click instead of fixed counts.
        const QStringList treeBefore = rows(*m_groups, QModelIndex());
        const QString namesBefore = namesIn(c.group);
        m_rightsFor.clear();
        tick(QStringLiteral("Cam"), 1);
        tick(QStringLiteral("Rec"), 1);
        QSignalSpy stops(m_dialog.get(), &widget_channel_add::StopWaitForDialgRequest);
        ASSERT_TRUE(addTo(c.group, stops));
        QStringList expectedNames;
        // Leaving out an empty text avoids a leading comma after the join. H expects an empty
        // string, while G expects held followed by Cam's new name.
        if (!namesBefore.isEmpty())
            expectedNames << namesBefore;
        for (const QString &device : c.stored)
            expectedNames << defaultName(device, 1) + QLatin1Char('_') + device;
        EXPECT_EQ(namesIn(c.group), expectedNames.join(','));
        const QStringList treeAfter = rows(*m_groups, QModelIndex());
        // One new tree row for each stored channel: none in the first round, one in the second.
        EXPECT_EQ(treeAfter.size(), treeBefore.size() + c.stored.size());
        EXPECT_EQ(m_rightsFor.size(), c.stored.size());
        EXPECT_FALSE(m_groups->getmChannel().contains(0)) << "a channel without row entered the tree";
        // The ticks go even when the insert was refused, so the next round starts with none.
        EXPECT_TRUE(checkedChannels().isEmpty());
    }
}

TEST_F(ChannelAdd, NothingIsStoredWithoutANewTickedChannelOrWithAChannelAsTarget)
{
    QSignalSpy starts(m_dialog.get(), &widget_channel_add::StartWaitForDialgRequest);
    const QString before = sql(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel"));
    // Nothing ticked.
    QTest::mouseClick(m_dialog->destTree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_dialog->destTree()->visualRect(destGroup("G")).center());
    // G stays selected after this press, so the next one needs no new click on the group.
    QTest::mouseClick(m_dialog->importButton(), Qt::LeftButton);
    // Only what the group holds already.
    tick(QStringLiteral("Cam"), 0);
    // Channel 0 of Cam is ticked now, but G already holds it as held, so there is nothing new to
    // store.
    QTest::mouseClick(m_dialog->importButton(), Qt::LeftButton);
    // A channel as target.
    tick(QStringLiteral("Rec"), 0);
    kxChannelData *held = m_groups->getChForID(
        sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name = 'held'")).toULongLong());
    // The lookup has to find a node, as the next click needs its rectangle.
    ASSERT_NE(held, nullptr);
    QTest::mouseClick(m_dialog->destTree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_dialog->destTree()->visualRect(destIndex(held)).center());
    QTest::mouseClick(m_dialog->importButton(), Qt::LeftButton);
    // Queued database work is finished first and its events are delivered next. Otherwise a wrong
    // insert or start signal might show up after the checks.
    drainDatabase();
    QCoreApplication::processEvents();
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")), before);
}

TEST_F(ChannelAdd, DragsInTheGroupTreeStoreMovesAndRefuseTheDraggedGroupsOwnSubtree)
{
    kxaddChannelTreeView *tree = m_dialog->destTree();
    // A local object is enough as a filter: Qt stops using an event filter once that object is
    // destroyed.
    ViewportEvents events;
    tree->viewport()->installEventFilter(&events);
    QSignalSpy requests(tree, &kxaddChannelTreeView::dragInModReq);
    // A move changes the channel's group but not its ID, so one lookup serves all the rounds.
    const quint64 heldId =
        sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name = 'held'")).toULongLong();
    // Works the rectangle out anew on each call, since an earlier round may have moved the row.
    const auto rowOf = [this, heldId](const char *name) {
        kxItemData *item = qstrcmp(name, "held") == 0
                               ? static_cast<kxItemData *>(m_groups->getChForID(heldId))
                               : m_groups->getGroupByGrpID(groupId(name));
        return m_dialog->destTree()->visualRect(destIndex(item));
    };
    const auto global = [tree](const QPoint &p) { return tree->viewport()->mapToGlobal(p); };

    struct Case
    {
        const char *why;
        const char *dragged;
        const char *target;
        bool moves;
    };
    // The rounds build on each other in one tree. held leaves G first, the refused drag must leave
    // G where it was, and Sub then moves from G to H.
    const Case cases[] = {
        {"a channel into another group", "held", "H", true},
        {"a group into its own sub-group", "G", "Sub", false},
        {"a group under another group", "Sub", "H", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Repeated in each round, because rows that were moved or rebuilt may sit under a
        // collapsed parent and would then have no rectangle.
        tree->expandAll();
        requests.clear();
        PointerScript script;
        // Read here because the press is the first step. The other two readings are taken inside
        // their commands, as earlier steps can still raise those counters.
        int presses = events.presses;
        int moves = 0;
        int ends = 0;
        const QRect from = rowOf(c.dragged);
        const QPoint press = global(QPoint(from.left() + 6, from.center().y()));
        script.add({QStringLiteral("press"),
                    [&] {
                        return moveTo(press) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
                    },
                    [&] { return events.presses > presses; }});
        // A move of 3 pixels stays below Qt's default drag distance of 10, so it arrives as an
        // ordinary mouse move. The 25 pixels of the next step then exceed that distance.
        script.add({QStringLiteral("begin the drag"),
                    [&] {
                        moves = events.moves;
                        return moveTo(press + QPoint(3, 0));
                    },
                    [&] { return events.moves > moves; }});
        // The drag object is a child of the tree it starts from, so finding one shows that the
        // drag has begun.
        script.add({QStringLiteral("start the drag"), [&] { return moveTo(press + QPoint(25, 0)); },
                    [tree] { return tree->findChild<QDrag *>() != nullptr; }});
        const QRect to = rowOf(c.target);
        // Near the right end of the target's row and vertically centred, which aims at the item
        // itself rather than at the gap between two rows.
        const QPoint over = global(QPoint(to.right() - 4, to.center().y()));
        // Waits for a drag move at exactly this point, so that the button is not released while
        // the tree still judges an earlier position.
        script.add({QStringLiteral("hover"), [&] { return moveTo(over); },
                    [&] { return events.lastDragMove == tree->viewport()->mapFromGlobal(over); }});
        script.add({QStringLiteral("release"),
                    [&] {
                        // Taken at the moment of release, so a leave event from the way to the
                        // target does not count as the end.
                        ends = events.dragEnds;
                        return QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
                    },
                    [&] { return events.dragEnds > ends; }});
        ASSERT_TRUE(script.run()) << script.failure.toStdString();
        // The request signal must come once for an accepted move and not at all for a refused one.
        EXPECT_EQ(requests.size(), c.moves ? 1 : 0);
        // Reads the parent from the database, not from the tree: through GroupID for a channel and
        // through parentID for a group. The tree alone could show a move that was not stored.
        const QString parent =
            qstrcmp(c.dragged, "held") == 0
                ? sql(QStringLiteral(
                          "SELECT g.Name FROM TGroupChannel c JOIN TGroup g ON g.ID = c.GroupID WHERE "
                          "c.ID = %1")
                          .arg(heldId))
                : sql(QStringLiteral(
                          "SELECT p.Name FROM TGroup g JOIN TGroup p ON p.ID = g.parentID WHERE g.Name "
                          "= '%1'")
                          .arg(QLatin1String(c.dragged)));
        if (c.moves)
            EXPECT_EQ(parent, QLatin1String(c.target));
        else
            EXPECT_NE(parent, QLatin1String(c.target));
    }
}

} // namespace
