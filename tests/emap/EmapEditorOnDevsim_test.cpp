// The map editor over devsim's channels in the group tree, its rows in a copy of the shipped database read
// back with sqlite3: a channel dragged from the e-map channel tree with the X pointer (its on-map mark, a
// second drag of it refused, the delete dialog giving it back), the live video dialogs of preview mode
// (devsim's picture in them, six at most, places given back when they are destroyed), devsim's motion alarm
// lighting its own hot spot through the live alarm model, and the editor as the operator sees it.
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "alarms/KXAlarmService.h"
#include "alarms/KXAlarms.h"
#include "alarms/alarm_tablemodel.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "emap/KXEMapsModel.h"
#include "emap/KXEditEmapWidget.h"
#include "emap/KXEmap.h"
#include "emap/KXEmapObject.h"
#include "emap/KXEmapObjectTable.h"
#include "emap/KXEmapRegistration.h"
#include "emap/KXEmapTable.h"
#include "emap/KXEmapTreeView.h"
#include "emap/KXLabelForAlarm.h"
#include "emap/KXPreviewVideoForEmap.h"
#include "emap/Widget_emap_Object.h"
#include "emap/Widget_emap_movePanel.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "preview/PreviewVideo.h"
#include "settings/kxDataBase.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/AlarmReports.h"
#include "support/CellFixture.h"
#include "support/DevsimSource.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/RunProgram.h"
#include "support/WithheldRights.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Widget_ConfirmBox.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

// Longest wait for one step's condition, counted from the end of its command. run() allows this
// much for each step plus one more, so five steps get 120000 ms in all, and a step that hangs is
// normally reported by its own limit first.
constexpr int kStepDeadlineMs = 20000;
// The 800 x 600 editor draws a 400 x 300 map in its middle at 1:1, so the picture covers x 200 to
// 600 and y 150 to 450, and the editor's centre is the picture's centre.
constexpr int kEditorWidth = 800;
constexpr int kEditorHeight = 600;
constexpr int kTreeWidth = 220;

// Gives the arguments that move the pointer to a screen position. Callers append a button action
// to the list, so that a single xdotool process moves first and then presses.
QStringList moveTo(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// xdotool steps run from a timer, so that they go on inside a drag's own event loop: each step's command
// runs, then the events flow until its condition holds.
class PointerScript : public QObject
{
public:
    struct Step
    {
        QString why;
        // Called when the step's turn comes, not when it is added, so it can note an event counter
        // just before the input is sent and use positions as they are then.
        std::function<QStringList()> command;
        // Polled on the ticks after the command. It should wait for something new, such as a
        // counter above the noted value, or events left from an earlier step would satisfy it.
        std::function<bool()> ready;
    };

    // Steps run in the order added. run() empties the list, so one script object can serve several
    // gestures in a row.
    void add(Step step) { m_steps << std::move(step); }

    /** Runs every step; false (with failure set) when a command failed or a condition never held. */
    bool run()
    {
        // The steps hang on a timer because a drag keeps control in its own event loop until the
        // drop. A plain loop of commands would be stuck there, while the timer goes on firing and
        // sends the moves and the release that end the drag.
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [this] { onTick(); });
        tick.start(5);
        waitFor([this] { return m_next >= m_steps.size() || !failure.isEmpty(); },
                kStepDeadlineMs * (m_steps.size() + 1));
        tick.stop();
        // Reached when the overall wait ended with neither success nor a step's own failure. The
        // message needs m_steps and m_next as they stand, so it is made before both are reset.
        if (failure.isEmpty() && m_next < m_steps.size())
            failure = QStringLiteral("steps left at: ") + m_steps[m_next].why;
        m_steps.clear();
        m_next = 0;
        return failure.isEmpty();
    }

    // Empty as long as all went well. run() does not clear it, and onTick() does nothing while it
    // is set, so after a failed step no later command is sent.
    QString failure;

private:
    // Moves the script on by at most one action per tick: send the step's command, or test its
    // condition. A condition is first tested on the tick after its command, which lets the events
    // the command caused arrive in between; even a step whose condition is simply true takes two
    // ticks.
    void onTick()
    {
        if (m_busy || m_next >= m_steps.size() || !failure.isEmpty())
            return;
        // Keeps a tick that fires while a command or condition is still being carried out from
        // entering the same step again.
        m_busy = true;
        // The reference stays valid through the tick because steps are added only between runs,
        // never while one is going on.
        Step &step = m_steps[m_next];
        if (!m_commandRan) {
            // Blocks until xdotool has ended. A program that cannot be started or crashes gives a
            // negative code, so that too counts as a failed step.
            const int code = QProcess::execute(QStringLiteral("xdotool"), step.command());
            m_commandRan = true;
            m_clock.start();
            if (code != 0)
                failure = step.why + QStringLiteral(": xdotool failed");
        } else if (step.ready()) {
            ++m_next;
            m_commandRan = false;
        } else if (m_clock.elapsed() > kStepDeadlineMs) {
            failure = step.why + QStringLiteral(": never ready");
        }
        m_busy = false;
    }

    QList<Step> m_steps;
    int m_next = 0;
    bool m_commandRan = false;
    bool m_busy = false;
    QElapsedTimer m_clock;
};

// What reaches a widget: presses, moves, the drag's moves and its drops.
class Events : public QObject
{
public:
    int presses = 0;
    int moves = 0;
    int drops = 0;
    // In the coordinates of the widget that received the event, so it has to be compared with a
    // point mapped into that widget.
    QPoint lastDragMove;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ++presses;
            break;
        case QEvent::MouseMove:
            ++moves;
            break;
        case QEvent::DragMove:
            lastDragMove = static_cast<QDragMoveEvent *>(event)->pos();
            break;
        case QEvent::Drop:
            ++drops;
            break;
        default:
            break;
        }
        // The event is only noted and goes on to the widget, which then handles it as if no filter
        // were there.
        return false;
    }
};

// Fixture that joins a devsim device, a private database file, the e-maps model and a page with
// tree and editor. Tests first give the device entry and its channels, then maps and hot spots,
// and then call open(), which builds the widgets from what is there.
class EmapOnDevsim : public CellTest
{
protected:
    void SetUp() override
    {
        // The copy is made the client's database before the base set-up and is given up only after
        // the base tear-down, so whatever runs in between works on this file and not on the
        // shipped one.
        m_db = folder() + QStringLiteral("/kxclient.db");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_db));
        // QFile::copy() carries the permissions over, so a read-only shipped database would give a
        // copy that can't be written.
        QFile::setPermissions(m_db, QFile::ReadOwner | QFile::WriteOwner);
        kxDataBase::setDatabaseFile(m_db);
        CellTest::SetUp();
        // The e-maps model, as the client makes it: the index of placed channels behind the on-map marks.
        registerEmap(KXExtensionTable::instance());
        Model_ServiceLocator::m_pthis->createServices();
        ASSERT_NE(Model_ServiceLocator::service<KXEMapsModel>(), nullptr);
        // The source hands out a pointer into this fixture, so TearDown() has to remove it before
        // the fixture is gone.
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &rights; });
    }
    void TearDown() override
    {
        // The page goes first because its editor was given a raw pointer to a map that maps owns.
        // Objects waiting for deleteLater() are then destroyed while the rights source and the
        // base fixture are still in place.
        page.reset();
        maps.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KXChannelRights::setRightsSource(nullptr);
        CellTest::TearDown();
        kxDataBase::setDatabaseFile(QString());
    }

    // Reads the file through a separate sqlite3 process, so it sees what was really committed
    // rather than the client's state in memory. The shell waits up to 5 s for a lock, joins
    // columns with a bar, and the final newline is trimmed.
    QString sql(const QString &text) const
    {
        QByteArray out;
        EXPECT_TRUE(kxtest::runProgram(QStringLiteral("sqlite3"),
                                       {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_db, text},
                                       &out))
            << text.toStdString();
        return QString::fromUtf8(out).trimmed();
    }
    // A map whose picture is w x h pixels of one light colour.
    KXEmap *givenMap(int w, int h)
    {
        const QString path = folder() + QStringLiteral("/map-%1x%2.png").arg(w).arg(h);
        EXPECT_TRUE(kxtest::runProgram(QStringLiteral("convert"),
                                       {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h),
                                        QStringLiteral("xc:#d8d0b0"), path}));
        // Each map is held by its own pointer, so the returned address stays good when maps grows.
        // It ends with the clear() in TearDown().
        maps.push_back(std::make_unique<KXEmap>(QStringLiteral("floor"), path));
        EXPECT_TRUE(KXEmapTable().addEmapForPath(maps.back().get()));
        return maps.back().get();
    }
    // Writes the row directly, without an editor. The tests do this before open(), whose init()
    // then shows the hot spots.
    void givenHotSpot(const KXEmap *map, const kxChannelData *channel, double x, double y)
    {
        KXEmapObject object;
        object.Type = KXEmapObject::HotSpot;
        object.EmapID = map->ID;
        object.ChannelID = channel->getID();
        object.Name = channel->itemName();
        object.CoordinateX = x;
        object.CoordinateY = y;
        EXPECT_TRUE(KXEmapObjectTable().addEmapObject(&object));
    }
    // The page: the e-map channel tree beside an 800 x 600 editor showing map.
    void open(KXEmap *map, bool edit)
    {
        // Tree and editor are children of the page: page.reset() destroys both and leaves the tree
        // and editor pointers unusable. The page sits at the screen's origin and is exposed before
        // the editor is set up, as the X pointer needs real windows to act on.
        page = std::make_unique<QWidget>();
        page->setGeometry(0, 0, kTreeWidth + kEditorWidth, kEditorHeight);
        tree = new KXEmapTreeView(page.get());
        tree->setGeometry(0, 0, kTreeWidth, kEditorHeight);
        tree->setItemDelegate(new KXEmapModelDelege(tree));
        tree->setModel(Model_ServiceLocator::getGroupModel());
        tree->expandAll();
        editor = new KXEditEmapWidget(page.get());
        editor->setGeometry(kTreeWidth, 0, kEditorWidth, kEditorHeight);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        editor->init(map, kEditorWidth, kEditorHeight);
        editor->setEditMode(edit);
        tree->expandAll();
    }
    // Null when the channel has no hot spot on the shown map, which the tests also use to prove
    // that one was removed.
    Widget_emap_Object *spotOf(const kxChannelData *channel) const
    {
        for (Widget_emap_Object *widget : editor->objectWidgets())
            if (widget->getEmapObject() && widget->getEmapObject()->ChannelID == channel->getID())
                return widget;
        return nullptr;
    }
    // In viewport coordinates, and empty when the row is not visible, for instance under a
    // collapsed group; hence the expandAll() in open().
    QRect rowRect(const kxChannelData *channel) const
    {
        const QModelIndex index =
            Model_ServiceLocator::getGroupModel()->getModelIndex(const_cast<kxChannelData *>(channel));
        return tree->visualRect(index);
    }
    QPoint rowPoint(const kxChannelData *channel) const
    {
        const QRect r = rowRect(channel);
        return tree->viewport()->mapToGlobal(QPoint(r.left() + 30, r.center().y()));
    }
    // Rendered to an image because QIcon has no comparison of its own, while two images can be
    // compared pixel by pixel.
    QImage mapIcon(const kxChannelData *channel) const
    {
        kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
        const QVariant icon = groups->data(groups->getModelIndex(const_cast<kxChannelData *>(channel)),
                                           kxTreeModel::EmapIconRole);
        return qvariant_cast<QIcon>(icon).pixmap(21, 21).toImage();
    }
    // Answers the next modal confirmation with yes or no.
    void whenConfirm(bool yes)
    {
        // Has to be called before the action that opens the box, since that action returns only
        // once the box is answered. The timer polls every 20 ms from inside the box's event loop
        // and, being the page's child, ends with the page if no box appears.
        auto *timer = new QTimer(page.get());
        QObject::connect(timer, &QTimer::timeout, [timer, yes] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *box = modal ? modal->findChild<Widget_ConfirmBox *>() : nullptr;
            if (!box)
                return;
            // Stopped before answering, so that one call answers one box.
            timer->stop();
            timer->deleteLater();
            if (yes)
                box->yesRequest();
            else
                box->cancelRequest();
        });
        timer->start(20);
    }
    // Double-clicks the channel's hot spot as the operator does.
    void doubleClick(const kxChannelData *channel) const
    {
        Widget_emap_Object *spot = spotOf(channel);
        ASSERT_NE(spot, nullptr);
        // Sent straight to the widget and not through the X pointer, so it arrives even if another
        // hot spot lies on top.
        QTest::mouseDClick(spot, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    }
    // Channel numbers start at 0, so the index in the result is also the device's channel number.
    // Needs a device entry to exist already.
    std::vector<kxChannelData *> givenChannels(int count)
    {
        std::vector<kxChannelData *> channels;
        for (int ch = 0; ch < count; ++ch)
            channels.push_back(newChannel(entries.front().get(), quint64(ch)));
        return channels;
    }

    // Pairs of a right and a channel ID put into denied are withheld. The rights source returns
    // this very object, so a test can add to it after SetUp().
    kxtest::Withheld rights;
    QString m_db;
    std::vector<std::unique_ptr<KXEmap>> maps;
    std::unique_ptr<QWidget> page;
    KXEmapTreeView *tree = nullptr;
    KXEditEmapWidget *editor = nullptr;
};

TEST_F(EmapOnDevsim, AChannelDraggedFromTheTreeIsStoredMarkedAndNotDraggedTwice)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "2"}));
    const std::vector<kxChannelData *> channels = givenChannels(2);
    kxChannelData *gate = channels.at(0);
    KXEmap *map = givenMap(400, 300);
    open(map, true);
    // Taken while the channel is on no map, as the reference for the icon after the drop, for the
    // other channel's row and for the icon after deletion.
    const QImage freeIcon = mapIcon(gate);
    ASSERT_FALSE(rowRect(gate).isEmpty());
    EXPECT_EQ(tree->draggableChannelAt(tree->viewport()->mapFromGlobal(rowPoint(gate))), gate);

    Events treeEvents;
    // An item view receives its mouse events on the viewport, so a filter on the tree itself would
    // not count them.
    tree->viewport()->installEventFilter(&treeEvents);
    Events editorEvents;
    editor->installEventFilter(&editorEvents);
    // The centre of the editor, the centre of the map picture drawn 1:1 in it.
    const QPoint target = editor->mapToGlobal(QPoint(kEditorWidth / 2, kEditorHeight / 2));
    PointerScript script;
    int presses = 0;
    int moves = 0;
    script.add(
        {QStringLiteral("press on the row"),
         [&] {
             presses = treeEvents.presses;
             return moveTo(rowPoint(gate)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
         },
         [&] { return treeEvents.presses > presses; }});
    // Three pixels stay below Qt's default drag distance of 10, so this is an ordinary move with
    // the button down; the next step's 30 pixels go beyond it.
    script.add({QStringLiteral("begin the drag"),
                [&] {
                    moves = treeEvents.moves;
                    return moveTo(rowPoint(gate) + QPoint(3, 0));
                },
                [&] { return treeEvents.moves > moves; }});
    script.add({QStringLiteral("start the drag"), [&] { return moveTo(rowPoint(gate) + QPoint(30, 0)); },
                [&] { return tree->findChild<QDrag *>() != nullptr; }});
    // Waits for a drag move at exactly this point, so the button is not released before the editor
    // knows the final position.
    script.add({QStringLiteral("hover the map"), [&] { return moveTo(target); },
                [&] { return editorEvents.lastDragMove == editor->mapFromGlobal(target); }});
    script.add({QStringLiteral("drop"),
                [] {
                    return QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
                },
                [&] { return editorEvents.drops == 1; }});
    ASSERT_TRUE(script.run()) << script.failure.toStdString();

    // Comparing the whole output also proves that there is just one row, as a second would add a
    // line.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT Type, EmapID, ChannelID, Name, CoordinateX, CoordinateY FROM TEmapObject;")),
              QStringLiteral("0|%1|%2|%3|105.0|90.0").arg(map->ID).arg(gate->getID()).arg(gate->itemName()));
    EXPECT_TRUE(gate->isOnMap());
    EXPECT_NE(mapIcon(gate), freeIcon) << "the row shows the on-map icon";
    EXPECT_EQ(mapIcon(channels.at(1)), freeIcon) << "the other channel's row does not";
    ASSERT_NE(spotOf(gate), nullptr);
    // A hot spot is centred on the drop point: its top left corner lies half an object left of and
    // above (400, 300).
    EXPECT_EQ(spotOf(gate)->pos(), QPoint(kEditorWidth / 2, kEditorHeight / 2) -
                                       QPoint(KXEditEmapWidget::kObjectHalf, KXEditEmapWidget::kObjectHalf));

    // A second drag of the placed channel does not start.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the first drag's objects
    // With the first QDrag still under the tree, the later check that no new drag began would find
    // the old one.
    ASSERT_EQ(tree->findChild<QDrag *>(), nullptr);
    EXPECT_EQ(tree->draggableChannelAt(tree->viewport()->mapFromGlobal(rowPoint(gate))), nullptr);
    script.add(
        {QStringLiteral("press on the row again"),
         [&] {
             presses = treeEvents.presses;
             return moveTo(rowPoint(gate)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
         },
         [&] { return treeEvents.presses > presses; }});
    script.add({QStringLiteral("begin"),
                [&] {
                    moves = treeEvents.moves;
                    return moveTo(rowPoint(gate) + QPoint(3, 0));
                },
                [&] { return treeEvents.moves > moves; }});
    // Seeing ordinary moves on the viewport is the sign here, in place of the QDrag the first
    // gesture waited for.
    script.add({QStringLiteral("move far enough for a drag"),
                [&] {
                    moves = treeEvents.moves;
                    return moveTo(rowPoint(gate) + QPoint(30, 0));
                },
                [&] { return treeEvents.moves > moves; }});
    // Nothing has to be awaited, but the button must come up, or the X server would keep it
    // pressed for whatever follows.
    script.add({QStringLiteral("release"),
                [] {
                    return QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
                },
                [] { return true; }});
    ASSERT_TRUE(script.run()) << script.failure.toStdString();
    EXPECT_EQ(tree->findChild<QDrag *>(), nullptr) << "no drag of a channel already on a map";
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TEmapObject;")), QStringLiteral("1"));

    // The delete dialog: no keeps the hot spot, yes takes its row and gives the channel back to the tree.
    editor->onTreeChannelResp(gate->getID());
    ASSERT_EQ(editor->selectedWidget(), spotOf(gate));
    whenConfirm(false);
    editor->deleteEmapObject();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TEmapObject;")), QStringLiteral("1"));
    EXPECT_NE(spotOf(gate), nullptr);
    EXPECT_TRUE(gate->isOnMap());
    whenConfirm(true);
    editor->deleteEmapObject();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TEmapObject;")), QStringLiteral("0"));
    EXPECT_EQ(spotOf(gate), nullptr);
    EXPECT_EQ(editor->selectedWidget(), nullptr);
    EXPECT_FALSE(gate->isOnMap());
    EXPECT_EQ(mapIcon(gate), freeIcon);
    EXPECT_EQ(tree->draggableChannelAt(tree->viewport()->mapFromGlobal(rowPoint(gate))), gate)
        << "the channel can be placed again";
}

TEST_F(EmapOnDevsim, LiveDialogsShowTheChannelSixAtMostAndGiveTheirPlaceBackWhenDestroyed)
{
    // Eight channels cover each case: 0 to 5 fill the six places, 6 is the one too many, and 7 is
    // the one without the right.
    ASSERT_TRUE(givenDevsimEntry({"--channels", "8", "--dump-source", folder().toStdString()}));
    const std::vector<kxChannelData *> channels = givenChannels(8);
    KXEmap *map = givenMap(800, 600);
    for (int i = 0; i < 8; ++i)
        givenHotSpot(map, channels.at(size_t(i)), 20 + 20 * i, 20 + 15 * i);
    rights.denied.insert({int(KXChannelRight::Liveview), channels.at(7)->getID()});
    open(map, false);
    ASSERT_EQ(editor->objectWidgets().size(), 8);
    // The count is static and so shared by all editors of the process; a dialog left from before
    // would take one of the six places.
    ASSERT_EQ(KXEditEmapWidget::dialogCount(), 0);

    // Tried while no dialog is open, so the refusal can only come from the missing right and not
    // from the limit.
    doubleClick(channels.at(7));
    EXPECT_EQ(KXEditEmapWidget::dialogCount(), 0) << "no live dialog without the live view right";

    // The first dialog shows channel 1's picture.
    doubleClick(channels.at(0));
    ASSERT_EQ(editor->liveDialogs().size(), 1);
    auto *tile = qobject_cast<KXPreviewVideoForEmap *>(editor->liveDialogs().at(0)->getMainWidget());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->channel(), channels.at(0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->liveDialogs().at(0)));
    PreviewVideo *video = tile->video();
    ASSERT_NE(video, nullptr);
    // The video's size is used to fetch the matching source picture, so a frame must have arrived
    // before it is read.
    ASSERT_TRUE(waitFor([video] { return video->isFramesArrived(); }));
    const QImage source = kxemap_test::devsimSource(folder(), 0, video->width(), video->height());
    ASSERT_FALSE(source.isNull());
    const int rows = stillBarRows(video->height(), 8);
    // Shots are retried until one is close enough to the source; likeness is asked for, not
    // identical pixels.
    EXPECT_TRUE(waitFor([&] { return psnrOfRows(shotOf(video), source, rows) >= 30; }))
        << "PSNR " << psnrOfRows(shotOf(video), source, rows);

    for (int i = 1; i < 6; ++i)
        doubleClick(channels.at(size_t(i)));
    ASSERT_EQ(KXEditEmapWidget::dialogCount(), 6);
    // A copy of the list, kept to show that the refused seventh dialog replaced none, and to loop
    // over while closing without depending on the editor's own list.
    const QList<Dialog_Base *> dialogs = editor->liveDialogs();
    ASSERT_EQ(dialogs.size(), 6);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(dialogs.at(i)->pos() - dialogs.at(0)->pos(), QPoint(50 * i, 50 * i)) << "cascading";
    doubleClick(channels.at(0));
    EXPECT_EQ(editor->liveDialogs().size(), 6) << "an open channel's dialog is raised, not opened twice";
    doubleClick(channels.at(6));
    EXPECT_EQ(KXEditEmapWidget::dialogCount(), 6) << "a seventh dialog is refused";
    EXPECT_EQ(editor->liveDialogs(), dialogs);

    // Closing gives the places back once the dialogs are gone; six open again.
    for (Dialog_Base *dialog : dialogs)
        dialog->close();
    ASSERT_TRUE(waitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop does
        return KXEditEmapWidget::dialogCount() == 0;
    }));
    EXPECT_TRUE(editor->liveDialogs().isEmpty());
    // Channels 1 to 6 this time, so the one refused before now gets a place, and channel 0 becomes
    // the seventh and is refused.
    for (int i = 0; i < 6; ++i)
        doubleClick(channels.at(size_t(i + 1)));
    EXPECT_EQ(KXEditEmapWidget::dialogCount(), 6);
    doubleClick(channels.at(0));
    EXPECT_EQ(KXEditEmapWidget::dialogCount(), 6);

    // Dialogs that go with their page, never closed, give their places back too.
    page.reset();
    // The editor is gone with the page, so only the static count can still be asked.
    EXPECT_EQ(KXEditEmapWidget::dialogCount(), 0);
}

TEST_F(EmapOnDevsim, DevsimsMotionAlarmLightsItsOwnHotSpotOnly)
{
    const QString go = folder() + QStringLiteral("/go");
    const QString reports = folder() + QStringLiteral("/reports.txt");
    {
        // The inner scope closes the file, and so writes it out, before devsim is started with its
        // path.
        QFile file(reports);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Motion on the first channel (number 0), once the editor is up.
        file.write(QStringLiteral("wait %1\n0 191 %2\n")
                       .arg(go, QString::fromLatin1(kxdev_test::netAlarm(1, 1).toHex()))
                       .toUtf8());
    }
    ASSERT_TRUE(
        givenDevsimEntry({"--channels", "2", "--devinfo", "247=04", "--reports", reports.toStdString()}));
    const std::vector<kxChannelData *> channels = givenChannels(2);
    // Set before the alarm model is fetched, and taken back at the end of the test, since it
    // points to an object shared by the whole process.
    KXAlarms::setInstance(&KXAlarmService::instance());
    alarm_tablemodel *alarms = alarm_tablemodel::getATModel();
    ASSERT_NE(alarms, nullptr);
    // The model is shared too, so alarms left in it could light a hot spot before devsim reports
    // anything.
    alarms->clearList();
    KXEmap *map = givenMap(800, 600);
    givenHotSpot(map, channels.at(0), 40, 40);
    givenHotSpot(map, channels.at(1), 120, 40);
    open(map, false);
    Widget_emap_Object *moving = spotOf(channels.at(0));
    Widget_emap_Object *still = spotOf(channels.at(1));
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(still, nullptr);

    // Creating the empty file is the signal devsim's report waits for. The alarm therefore comes
    // only after both hot spots are on screen.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([moving] { return moving->alarmLabel(0)->isBlinking(); }, 30000));
    EXPECT_FALSE(moving->alarmLabel(0)->isHidden());
    EXPECT_EQ(moving->width(), Widget_emap_Object::kWideWidth);
    // Checked after the other hot spot has lit, so the alarm has already passed through the model
    // and these labels are not dark merely because it is still on its way.
    for (int type : {0, 1, 4, 8, 9}) {
        EXPECT_FALSE(still->alarmLabel(type)->isBlinking()) << "alarm type " << type;
        EXPECT_TRUE(still->alarmLabel(type)->isHidden()) << "alarm type " << type;
    }
    EXPECT_EQ(still->width(), Widget_emap_Object::kNarrowWidth);
    // Type 0 is left out because it is the motion label that must be blinking here.
    for (int type : {1, 4, 8, 9})
        EXPECT_FALSE(moving->alarmLabel(type)->isBlinking()) << "alarm type " << type;

    // The editor with its panel, navigator and objects, one of them in alarm, as the operator sees it.
    const kxtest::PageShot shot = kxtest::PageShot::take(page.get());
    const QStringList faults =
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/emap"), QStringLiteral("editor"),
                   {QStringLiteral("Widget_emap_movePanel"), QStringLiteral("emapHideShowBtn"),
                    QStringLiteral("m_Emapobject"), QStringLiteral("m_motion")},
                   kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // The widgets go before the list is cleared and the service is taken away, so none of them is
    // left to react to either. The reset in TearDown() then finds nothing to do.
    page.reset();
    alarms->clearList();
    KXAlarms::setInstance(nullptr);
}

} // namespace
