// The group tree view of the device group page on an X server of its own, driven with xdotool: the drop
// lines a drag draws (read from an X grab of the window), the moves a drop stores (sqlite3), refused drops
// into the dragged group's own subtree, a channel-table drag of this process taken and the same drag
// offered by another program refused; and the group name dialog, also on a channel row.
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

#include "support/DeviceModelFixture.h"
#include "widgets/Dialog_Base.h"
#include "support/PageShot.h"
#include "devices/TreeViewLineDelegate.h"
#include "devicemanagement/Widget_Group_Add.h"
#include "devicemanagement/kxDevTreeView.h"
#include "devices/kxTreeModelProxy.h"
#include "support/DragSource.h"
#include "support/TreeFixture.h"

namespace {

using kxtest::DeviceModelTest;
using kxtest::waitUntil;

// The limit for one step of a PointerScript, counted from the end of its command; heard() uses it
// too for a line from the helper program.
constexpr int kStepDeadlineMs = 20000;

// What the view's viewport received: presses, the last drag position, drops and drag leaves.
class ViewportEvents : public QObject
{
public:
    int presses = 0;
    int moves = 0;
    int dragEnds = 0; ///< drops and leaves
    // Starts outside the viewport, so it equals no hover point until a drag has really moved over
    // the view.
    QPoint lastDragMove{-1, -1};

protected:
    // The filter sees an event before the view handles it. The counters tell that something
    // arrived, not that the view is done with it.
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
            // The position is in the coordinates of the viewport, so it is compared with a global
            // point only after mapFromGlobal().
            lastDragMove = static_cast<QDragMoveEvent *>(event)->pos();
            break;
        // A drop and a leave count alike, because a refused drag ends in a leave. Waiting for a
        // drop alone would time out in the refused cases.
        case QEvent::Drop:
        case QEvent::DragLeave:
            ++dragEnds;
            break;
        default:
            break;
        }
        // The view must still get the event, so nothing is held back.
        return false;
    }
};

// Pointer steps with xdotool: each step's command runs, then the events flow (also inside a drag's own
// loop, which a step may start) until its condition holds, and then its check runs.
class PointerScript : public QObject
{
public:
    // command gives the xdotool arguments and is called when the step's turn comes, not when it is
    // added, so it uses the row positions of that moment. ready is asked on later ticks until it
    // holds. then may be null; why names the step in a failure.
    struct Step
    {
        QString why;
        std::function<QStringList()> command;
        std::function<bool()> ready;
        std::function<void()> then;
    };

    void add(Step step) { m_steps << std::move(step); }

    /** Runs every step; false (with failure set) when a command failed or a condition never held. */
    bool run()
    {
        // A finished QDrag is deleted later, as a child of the view. If it were still there, the
        // "start the drag" step would find the old object and take it for the new drag.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the last drag's objects
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [this] { onTick(); });
        tick.start(5);
        // The total limit leaves room for one step more than there are: five steps get 120000 ms.
        // A stuck step thus normally meets its own limit in onTick() first, which names it in the
        // failure.
        waitUntil([this] { return m_next >= m_steps.size() || !failure.isEmpty(); },
                  kStepDeadlineMs * (m_steps.size() + 1));
        tick.stop();
        // Reached when the total time ran out although no step had reported a failure of its own.
        if (failure.isEmpty() && m_next < m_steps.size())
            failure = QStringLiteral("steps left at: ") + m_steps[m_next].why;
        // The list is emptied whatever the result, so the next script starts from its own first
        // step.
        m_steps.clear();
        m_next = 0;
        return failure.isEmpty();
    }

    QString failure;

private:
    // A step takes at least two ticks: one runs its command, the following ones ask whether its
    // condition holds. The events caused by the command are handled between these ticks. A drag
    // starts there too, outside this method, so m_busy is false and the ticks go on inside the
    // drag's own loop.
    void onTick()
    {
        // m_busy shuts out a tick that arrives while a command, condition or check is still at
        // work and lets events through; it would otherwise act on the same step twice.
        if (m_busy || m_next >= m_steps.size() || !failure.isEmpty())
            return;
        m_busy = true;
        Step &step = m_steps[m_next];
        if (!m_commandRan) {
            // Blocks until xdotool has ended, so the view sees none of its pointer events before
            // this tick returns. A program that cannot be started gives a negative code and fails
            // the step as well.
            const int code = QProcess::execute(QStringLiteral("xdotool"), step.command());
            m_commandRan = true;
            // The clock starts after the command, so the time xdotool took does not count against
            // the step's limit.
            m_clock.start();
            if (code != 0)
                failure = step.why + QStringLiteral(": xdotool failed");
        } else if (step.ready()) {
            // The check runs while the pointer is still where this step put it; the next command,
            // such as the release, comes on a later tick.
            if (step.then)
                step.then();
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

// Builds the arguments as a list, so a caller can append another command, such as "mousedown 1",
// and have one xdotool call do both in order.
QStringList moveTo(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Puts the tree view and a drag source into one window, with the view over a proxy of the group
// model. A test queues pointer steps in m_script, m_events tells them what reached the viewport,
// and the results are read from the database, the model and a grab of the window.
class GroupTreeView : public DeviceModelTest
{
protected:
    // root / {B / Bchild, Cam / {Cam-01, Cam-02}, Empty, P / {A, C, p-ch}, Q / {A2, C2}, R / A3}
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        qRegisterMetaType<QList<kxChannelData *>>(); // the channel reports, for the spies
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 2), 0);
        // The names are chosen for their sort order: B belongs between A and C in P, between A2
        // and C2 in Q, and after A3 in R. The children look up their parents by name, so the
        // groups of the first statement must exist before them.
        sql(QStringLiteral(
            "INSERT INTO TGroup(Name, parentID) VALUES('B', 1), ('Empty', 1), ('P', 1), ('Q', 1), ('R', 1);"
            "INSERT INTO TGroup(Name, parentID) SELECT 'Bchild', ID FROM TGroup WHERE Name = 'B';"
            "INSERT INTO TGroup(Name, parentID) SELECT n.Name, g.ID FROM TGroup g, (SELECT 'A' AS Name, 'P' "
            "AS Parent UNION ALL SELECT 'C', 'P' UNION ALL SELECT 'A2', 'Q' UNION ALL SELECT 'C2', 'Q' UNION "
            "ALL SELECT 'A3', 'R') n WHERE g.Name = n.Parent;"
            "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) SELECT 'p-ch', g.ID, d.ID, 5 FROM TGroup "
            "g, TDevice d WHERE g.Name = 'P'"));
        ASSERT_NO_FATAL_FAILURE(load());

        m_proxy = std::make_unique<kxTreeModelProxy>(false);
        m_proxy->setSourceModel(m_groups.get());
        // With this setting the channels have rows of their own in the view; the tests need them
        // for p-ch and Cam-01.
        m_proxy->setRexType(kxTreeModelProxy::RexAll);
        m_proxy->update();
        m_window = std::make_unique<QWidget>();
        // Without a frame the content starts at the window's corner, and the geometry set below
        // keeps the window in the leftmost 360 pixels of the screen. The other program's drag
        // source is pressed to the right of that.
        m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(m_window.get());
        m_view = new kxDevTreeView(m_window.get());
        m_view->setModel(m_proxy.get());
        m_view->setProxyModel(m_proxy.get());
        m_view->setItemDelegate(new TreeViewLineDelegate(m_view));
        m_view->setHeaderHidden(true);
        layout->addWidget(m_view, 1);
        // Needs the channel's id, so it is built after the device has been added.
        m_tableSource = new kxtest::DragSource(channelId("Cam-01"));
        m_tableSource->setFixedHeight(40);
        layout->addWidget(m_tableSource);
        // The view merely asks for a move; this connection lets the model carry it out. Without it
        // an accepted drop would send its request and change nothing.
        QObject::connect(m_view, &kxDevTreeView::dragInModReq, m_groups.get(), &kxTreeModel::dragInModRes);
        m_view->viewport()->installEventFilter(&m_events);
        m_window->setGeometry(0, 0, 360, 640);
        m_window->show();
        m_view->expandAll();
        // The pointer comes from the X server, so the window has to be on the screen before a step
        // can hit it.
        ASSERT_TRUE(waitUntil(
            [this] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }, 10000));
    }

    void TearDown() override
    {
        // Taken down from the user to the used: the view reads the proxy, and the proxy reads the
        // group model of the base fixture.
        m_window.reset();
        m_proxy.reset();
        DeviceModelTest::TearDown();
    }

    // Asks the database, not the model. No such group gives an empty answer, which becomes 0;
    // viewIndex() relies on that when the name is a channel's.
    quint64 groupId(const char *name) const
    {
        return sql(QStringLiteral("SELECT ID FROM TGroup WHERE Name = '%1'").arg(QLatin1String(name)))
            .toULongLong();
    }
    quint64 channelId(const char *name) const
    {
        return sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name = '%1'").arg(QLatin1String(name)))
            .toULongLong();
    }
    // Gives the stored parent, so a comparison with it proves that the move reached the database
    // and not just the tree.
    QString parentOf(const char *group) const
    {
        return sql(QStringLiteral(
                       "SELECT p.Name FROM TGroup g JOIN TGroup p ON p.ID = g.parentID WHERE g.Name = '%1'")
                       .arg(QLatin1String(group)));
    }
    QString groupOfChannel(const char *channel) const
    {
        return sql(
            QStringLiteral("SELECT g.Name FROM TGroupChannel c JOIN TGroup g ON g.ID = c.GroupID WHERE "
                           "c.Name = '%1'")
                .arg(QLatin1String(channel)));
    }

    /** The view's index of the item with that name (a group or a channel). */
    QModelIndex viewIndex(const char *name) const
    {
        // Groups are tried first, so a group would win over a channel of the same name. A name
        // that neither has gives an invalid index, and its row rectangle is then empty.
        kxItemData *item = m_groups->getGroupByGrpID(groupId(name));
        if (!item)
            item = m_groups->getChForID(channelId(name));
        return item ? m_proxy->mapFromSource(m_groups->getModelIndex(item)) : QModelIndex();
    }
    QRect rowRect(const char *name) const { return m_view->visualRect(viewIndex(name)); }
    /** A point on the row's left part, where a press picks the row up. */
    QPoint pressPoint(const char *name) const
    {
        const QRect r = rowRect(name);
        // Global coordinates, because xdotool moves the pointer on the screen.
        return m_view->viewport()->mapToGlobal(QPoint(r.left() + 4, r.center().y()));
    }
    /** A point on the row's right end: the drag's picture, which follows the pointer to its right, leaves
     *  the row's lines in sight. */
    QPoint hoverPoint(const char *name) const
    {
        const QRect r = rowRect(name);
        return m_view->viewport()->mapToGlobal(QPoint(r.right() - 3, r.center().y()));
    }

    /** The viewport rows (y) where the X grab of the window shows a black run of 30 pixels or more. */
    QList<int> blackLines() const
    {
        const kxtest::PageShot shot = kxtest::PageShot::take(m_window.get());
        // Cuts the viewport out of the grab, so y in the picture is y in the viewport and can be
        // compared with rowRect() directly.
        const QImage area =
            shot.region(QRect(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size()));
        QList<int> rows;
        for (int y = 0; y < area.height(); ++y) {
            int run = 0, longest = 0;
            for (int x = 0; x < area.width(); ++x) {
                // A lighter pixel ends the run: 12 dark pixels, a light one and 31 dark ones give
                // a longest run of 31, and the row counts. A row with many short dark strokes, as
                // in text, stays below the limit.
                run = qGray(area.pixel(x, y)) < 40 ? run + 1 : 0;
                longest = qMax(longest, run);
            }
            if (longest >= 30)
                rows << y;
        }
        return rows;
    }
    /** Expects the only black line along the top (above) or bottom edge of the row named markRow, or none
     *  for a null markRow. */
    void expectLine(const char *markRow, bool above) const
    {
        const QList<int> lines = blackLines();
        if (!markRow) {
            EXPECT_TRUE(lines.isEmpty()) << "a line at y " << (lines.isEmpty() ? -1 : lines.first());
            return;
        }
        const QRect r = rowRect(markRow);
        // bottom() of a QRect is its last pixel row: a row at top 40 with a height of 20 has its
        // bottom at 59. With the tolerance of 1 below, lines at 58 to 60 then pass.
        const int edge = above ? r.top() : r.bottom();
        ASSERT_FALSE(lines.isEmpty()) << "no line; expected at y " << edge;
        // Tests all the dark lines found, so a second mark left somewhere else fails too.
        for (int y : lines)
            EXPECT_LE(qAbs(y - edge), 1)
                << "a line at y " << y << "; expected at y " << edge << " of " << markRow;
    }

    /** Presses on a row of the view, starts its drag, hovers over target, checks, and releases. */
    void dragRow(const char *source, const char *target, const std::function<void()> &whileOver)
    {
        int presses = 0, ends = 0;
        // The count is taken in the command, right before the press is sent. The condition then
        // holds for this press and not for one of an earlier drag.
        m_script.add({QStringLiteral("press"),
                      [&] {
                          presses = m_events.presses;
                          return moveTo(pressPoint(source)) +
                                 QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
                      },
                      [&] { return m_events.presses > presses; }, nullptr});
        // The view takes the first move with the button down as the drag's beginning, a later one far enough
        // away as its start.
        int moves = 0;
        // The first move has to arrive as an event of its own. If it were sent together with the
        // next one, the view might see a single move and have no beginning for its drag.
        m_script.add({QStringLiteral("begin the drag"),
                      [&] {
                          moves = m_events.moves;
                          return moveTo(pressPoint(source) + QPoint(3, 0));
                      },
                      [&] { return m_events.moves > moves; }, nullptr});
        // 20 pixels from the press is beyond Qt's usual start distance of 10. The QDrag found as a
        // child of the view shows that the drag is running.
        m_script.add({QStringLiteral("start the drag"),
                      [&] { return moveTo(pressPoint(source) + QPoint(20, 0)); },
                      [this] { return m_view->findChild<QDrag *>() != nullptr; }, nullptr});
        addHoverAndRelease(target, whileOver, ends);
        ASSERT_TRUE(m_script.run()) << m_script.failure.toStdString();
        // A row that has moved below a collapsed group has no rectangle; opening all groups keeps
        // the points of the next drag valid.
        m_view->expandAll();
    }

    // Shared by the drags from the view and from the table source. ends is kept by reference and
    // used when the script runs, so it must live until run() has returned.
    void addHoverAndRelease(const char *target, const std::function<void()> &whileOver, int &ends)
    {
        // Waits for a drag move at exactly the target point, so the line is not looked for while
        // the view still shows an earlier position.
        m_script.add({QStringLiteral("hover"), [this, target] { return moveTo(hoverPoint(target)); },
                      [this, target] {
                          return m_events.lastDragMove ==
                                 m_view->viewport()->mapFromGlobal(hoverPoint(target));
                      },
                      whileOver});
        m_script.add({QStringLiteral("release"),
                      [this, &ends] {
                          // Remembered just before the button goes up, so a leave from earlier in
                          // the drag is not taken for its end.
                          ends = m_events.dragEnds;
                          return QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
                      },
                      [this, &ends] { return m_events.dragEnds > ends; }, nullptr});
    }

    std::unique_ptr<kxTreeModelProxy> m_proxy;
    std::unique_ptr<QWidget> m_window;
    kxDevTreeView *m_view = nullptr;
    kxtest::DragSource *m_tableSource = nullptr;
    // Belongs to the fixture and not to the window, so it is still there while the window and its
    // viewport are destroyed.
    ViewportEvents m_events;
    PointerScript m_script;
};

TEST_F(GroupTreeView, GroupDragsDrawTheLineAtTheSortedPlaceAndDropsStoreTheMove)
{
    struct Case
    {
        const char *why;
        const char *target;
        const char *markRow; ///< null: refused
        bool above;
        const char *parentAfter;
    };
    // The cases build on each other, so their order matters: B goes from root to P, Q, Empty and
    // R, and the last three are refused, so it stays in R. Bchild moves along with B, which is why
    // it remains a target inside B's own subtree.
    const Case cases[] = {
        {"onto groups A, C and a channel: under A", "P", "A", false, "P"},
        {"onto the groups A2 and C2 only: above C2", "Q", "C2", true, "Q"},
        {"onto a group without children: under its row", "Empty", "Empty", false, "Empty"},
        {"onto a group whose children sort before it: under the last", "R", "A3", false, "R"},
        {"onto its own parent: refused", "R", nullptr, false, "R"},
        {"onto itself: refused", "B", nullptr, false, "R"},
        {"into its own subtree: refused", "Bchild", nullptr, false, "R"},
    };
    QSignalSpy requests(m_view, &kxDevTreeView::dragInModReq);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const int requestsBefore = requests.count();
        dragRow("B", c.target, [&] { expectLine(c.markRow, c.above); });
        EXPECT_EQ(parentOf("B").toStdString(), c.parentAfter);
        // An accepted drop sends exactly one request and a refused one none, so the refusal
        // happens in the view and is not left to the model.
        EXPECT_EQ(requests.count(), requestsBefore + (c.markRow ? 1 : 0));
        // The tree in memory has to show the same parent as the database.
        EXPECT_EQ(m_groups->getGroupByGrpID(groupId("B"))->parent(),
                  m_groups->getGroupByGrpID(groupId(c.parentAfter)));
        expectLine(nullptr, false); // the drop cleared the mark
    }
}

TEST_F(GroupTreeView, ATableDragOfThisProcessMovesTheChannelAndAnotherProgramsIsRefused)
{
    // The channel table of this process: Cam-01 onto Empty. The X server hands the pointer's events over in
    // order, so the press and the start need no wait of their own; the hover waits for the drag to arrive.
    int ends = 0;
    // A function and not a fixed point, so the position is worked out when the step runs.
    const auto sourceAt = [this] { return m_tableSource->mapToGlobal(QPoint(20, 20)); };
    // The steps copy the function they get, because they run after pickUp() has returned. Their
    // conditions are always true, yet the press and the move still go out in separate ticks.
    const auto pickUp = [this](const std::function<QPoint()> &at) {
        m_script.add({QStringLiteral("press on the source"),
                      [at] {
                          return moveTo(at()) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
                      },
                      [] { return true; }, nullptr});
        m_script.add({QStringLiteral("start the drag"), [at] { return moveTo(at() + QPoint(15, 0)); },
                      [] { return true; }, nullptr});
    };
    pickUp(sourceAt);
    addHoverAndRelease(
        "Empty", [this] { expectLine("Empty", false); }, ends);
    ASSERT_TRUE(m_script.run()) << m_script.failure.toStdString();
    EXPECT_EQ(groupOfChannel("Cam-01").toStdString(), "Empty");
    // Cam-01 now lies below Empty, and its row is a target in the loop that follows, so Empty has
    // to be open.
    m_view->expandAll();
    EXPECT_EQ(m_groups->getChForID(channelId("Cam-01"))->parent(),
              m_groups->getGroupByGrpID(groupId("Empty")));

    // Onto the group it is in now, and onto itself: refused.
    for (const char *target : {"Empty", "Cam-01"}) {
        SCOPED_TRACE(target);
        pickUp(sourceAt);
        addHoverAndRelease(
            target, [this] { expectLine(nullptr, false); }, ends);
        ASSERT_TRUE(m_script.run()) << m_script.failure.toStdString();
        EXPECT_EQ(groupOfChannel("Cam-01").toStdString(), "Empty");
    }

    // Another program offers the same format, naming Cam-02: its drag over P draws nothing and nobody
    // takes it.
    QProcess helper;
    helper.start(QStringLiteral(KX_DRAG_HELPER),
                 {QString::number(channelId("Cam-02")), QStringLiteral("500"), QStringLiteral("0")});
    QByteArray said;
    // Adds what the helper has written to the text read so far and searches the whole, so a line
    // that arrives in two pieces is still found.
    const auto heard = [&](const char *line) {
        return waitUntil(
            [&] {
                said += helper.readAllStandardOutput();
                return said.contains(line);
            },
            kStepDeadlineMs);
    };
    // The helper has to report itself first; a press before that could miss its window.
    ASSERT_TRUE(heard("ready"));
    QSignalSpy requests(m_view, &kxDevTreeView::dragInModReq);
    // The last position of the previous drag. The hover step requires a different one, so a value
    // left from that drag cannot satisfy it.
    const QPoint lastBefore = m_events.lastDragMove;
    m_script.add(
        {QStringLiteral("press on the other program"),
         [] {
             // x 560 lies outside this test's window, which ends at 360, so the press goes to the
             // other program.
             return moveTo({560, 50}) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
         },
         [] { return true; }, nullptr});
    m_script.add({QStringLiteral("start its drag"),
                  [] {
                      return moveTo({580, 50});
                  },
                  [] { return true; }, nullptr});
    m_script.add({QStringLiteral("hover over P"), [this] { return moveTo(hoverPoint("P")); },
                  [this, lastBefore] {
                      return m_events.lastDragMove != lastBefore &&
                             m_events.lastDragMove == m_view->viewport()->mapFromGlobal(hoverPoint("P"));
                  },
                  [this] { expectLine(nullptr, false); }});
    m_script.add({QStringLiteral("release"),
                  [] {
                      return QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
                  },
                  [&] {
                      // This step waits for the helper's own report of the end, because the drag
                      // belongs to that process and its result is known there.
                      said += helper.readAllStandardOutput();
                      return said.contains("finished");
                  },
                  nullptr});
    ASSERT_TRUE(m_script.run()) << m_script.failure.toStdString();
    EXPECT_TRUE(said.contains("finished 0")) << said.toStdString();
    // The refusal is checked from three sides: the result the helper printed, no request from the
    // view, and Cam-02 still stored in Cam.
    EXPECT_EQ(requests.count(), 0);
    EXPECT_EQ(groupOfChannel("Cam-02").toStdString(), "Cam");
    // The helper is ended and waited for here, so it is not still running when its QProcess is
    // destroyed.
    helper.kill();
    helper.waitForFinished(10000);
}

// Runs call, which may open a modal window: answer gets it once it is up and must end it. Answers how many
// came up (0 or 1).
int answerModal(const std::function<void()> &call, const std::function<void(QWidget *)> &answer)
{
    // call() blocks in the modal window's loop, where the timer goes on firing and hands the
    // window to answer. If nothing comes up, call() returns by itself and the result is 0, which
    // the tests use to prove that no dialog appears.
    int shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // After the first window the timer does nothing more, so a second modal window would get
        // no answer from here.
        if (shown || !modal || !modal->isVisible())
            return;
        // Counted before answer runs, because events handled during the answer may let the timer
        // fire again.
        ++shown;
        answer(modal);
    });
    poll.start(10);
    call();
    return shown;
}

void withNameDialog(const std::function<void()> &call,
                    const std::function<void(Dialog_Base *, Widget_Group_Add *)> &fill)
{
    const int shown = answerModal(call, [&fill](QWidget *modal) {
        auto *dialog = qobject_cast<Dialog_Base *>(modal);
        ASSERT_NE(dialog, nullptr);
        // The content is null when the frame holds something other than the name form, so a caller
        // checks it before use.
        fill(dialog, qobject_cast<Widget_Group_Add *>(dialog->getMainWidget()));
    });
    EXPECT_EQ(shown, 1) << "the dialog came up";
}

/** The button of a window whose text is the string table's text id. */
QPushButton *buttonReading(QWidget *window, int textId)
{
    // In these tests a text shows as "T" and its id, so id 767 is looked up as "T767". Null means
    // the window has no such button.
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("T%1").arg(textId))
            return button;
    }
    return nullptr;
}

TEST_F(GroupTreeView, ASubGroupAddedOnAChannelRowGoesUnderTheChannelsGroup)
{
    QString initialName;
    QStringList refusals;
    // The current row is a channel, which cannot hold a group, so the new one has to go into P,
    // the group the channel is in.
    m_view->setCurrentIndex(viewIndex("p-ch"));
    QSignalSpy reports(m_view, &kxDevTreeView::showAllchannel);
    withNameDialog([this] { m_view->addChildGroup(); },
                   [&](Dialog_Base *dialog, Widget_Group_Add *content) {
                       ASSERT_NE(content, nullptr);
                       auto *name = content->findChild<QLineEdit *>(QStringLiteral("m_pGroupName"));
                       initialName = name->text();
                       QPushButton *confirm = buttonReading(content, 767);
                       ASSERT_NE(confirm, nullptr) << "the confirm button reads text 767";
                       // Two blanks count as no name and give T621; A is already a group in P and
                       // gives T622. The tooltip is read after each click, since the second
                       // refusal replaces the first.
                       for (const char *typed : {"  ", "A"}) {
                           name->setText(QString::fromLatin1(typed));
                           confirm->click();
                           refusals << name->toolTip();
                           EXPECT_TRUE(dialog->isVisible()) << "a refused name keeps the dialog open";
                       }
                       name->setText(QStringLiteral("Sub"));
                       confirm->click();
                   });
    // The field does not start empty: it offers text 515 as the name.
    EXPECT_EQ(initialName.toStdString(), "T515");
    EXPECT_EQ(refusals, QStringList({QStringLiteral("T621"), QStringLiteral("T622")}));
    EXPECT_EQ(parentOf("Sub").toStdString(), "P");
    ASSERT_NE(m_groups->getGroupByGrpID(groupId("Sub")), nullptr);
    EXPECT_EQ(m_groups->getGroupByGrpID(groupId("Sub"))->parent(), m_groups->getGroupByGrpID(groupId("P")));
    EXPECT_EQ(reports.count(), 0) << "adding does not report the channels again";
}

TEST_F(GroupTreeView, RenamingStoresTheNameAndReportsTheChannels)
{
    QSignalSpy reports(m_view, &kxDevTreeView::showAllchannel);
    m_view->setCurrentIndex(viewIndex("p-ch"));
    // If a dialog did open, the answer would close it and the count would be 1, so the test fails
    // instead of hanging.
    EXPECT_EQ(answerModal([this] { m_view->ModifyCurGroup(); }, [](QWidget *modal) { modal->close(); }), 0)
        << "a channel row is not renamed";
    m_view->setCurrentIndex(viewIndex("P"));
    QString shownName;
    withNameDialog([this] { m_view->ModifyCurGroup(); },
                   [&](Dialog_Base *, Widget_Group_Add *content) {
                       auto *name = content->findChild<QLineEdit *>(QStringLiteral("m_pGroupName"));
                       // Read before it is overwritten, to show that the dialog starts with the
                       // group's present name.
                       shownName = name->text();
                       name->setText(QStringLiteral("Porch"));
                       ASSERT_NE(buttonReading(content, 140), nullptr);
                       buttonReading(content, 140)->click();
                   });
    EXPECT_EQ(shownName.toStdString(), "P");
    EXPECT_EQ(sql("SELECT count(*) FROM TGroup WHERE Name = 'Porch'").toStdString(), "1");
    // The selection stays on the renamed row, and the view already shows the new name without a
    // reload.
    EXPECT_EQ(m_view->currentIndex().data().toString().toStdString(), "Porch");
    ASSERT_EQ(reports.count(), 1);
    // The list in the signal holds the channels of the renamed group; P has p-ch and its groups A
    // and C are empty, hence 1.
    EXPECT_EQ(reports.at(0).at(0).value<QList<kxChannelData *>>().size(), 1) << "p-ch";
}

TEST_F(GroupTreeView, DeletingAGroupTakesWhatIsBelowItFirstAndNeverTheRootGroup)
{
    kxdev_test::LogRecorder log;
    m_view->setCurrentIndex(viewIndex("root"));
    // No question comes up for the root group, so there is nothing to confirm and the deletion
    // cannot begin.
    EXPECT_EQ(answerModal([this] { m_view->delCurGroup(); }, [](QWidget *modal) { modal->close(); }), 0);

    // With no current row there is no group to delete, and a message box says so instead of the
    // usual question.
    m_view->setCurrentIndex(QModelIndex());
    QString said;
    EXPECT_EQ(answerModal([this] { m_view->delCurGroup(); },
                          [&said](QWidget *modal) {
                              auto *box = qobject_cast<QMessageBox *>(modal);
                              ASSERT_NE(box, nullptr);
                              said = box->windowTitle() + QLatin1Char('/') + box->text();
                              box->accept();
                          }),
              1);
    EXPECT_EQ(said.toStdString(), "T57/T196");

    // Cancelled: nothing goes.
    m_view->setCurrentIndex(viewIndex("P"));
    // Makes an answer that notes the question's text and then clicks the button with the given
    // text id: 151 cancels, 315 confirms.
    const auto answer = [&said](int textId) {
        return [&said, textId](QWidget *modal) {
            auto *dialog = qobject_cast<Dialog_Base *>(modal);
            ASSERT_NE(dialog, nullptr);
            said = dialog->findChild<QLabel *>(QStringLiteral("m_pMsg"))->text();
            ASSERT_NE(buttonReading(dialog, textId), nullptr);
            buttonReading(dialog, textId)->click();
        };
    };
    EXPECT_EQ(answerModal([this] { m_view->delCurGroup(); }, answer(151)), 1);
    EXPECT_EQ(said.toStdString(), "T59") << "no channel below P is open";
    EXPECT_TRUE(log.entries.isEmpty());

    QSignalSpy reports(m_view, &kxDevTreeView::showAllchannel);
    EXPECT_EQ(answerModal([this] { m_view->delCurGroup(); }, answer(315)), 1);
    // The order is the point here: the groups below P, then its channel, and P itself last, so
    // nothing is left whose group has already gone.
    EXPECT_EQ(log.entries, QStringList({QStringLiteral("DelGroup:A"), QStringLiteral("DelGroup:C"),
                                        QStringLiteral("DelChannel:p-ch"), QStringLiteral("DelGroup:P")}));
    // The database work is let through before sqlite3 counts the rows; a count taken earlier could
    // still find them.
    drainDatabase();
    EXPECT_EQ(sql("SELECT count(*) FROM TGroup WHERE Name IN ('P', 'A', 'C')").toStdString(), "0");
    EXPECT_EQ(sql("SELECT count(*) FROM TGroupChannel WHERE Name = 'p-ch'").toStdString(), "0");
    EXPECT_EQ(reports.count(), 1);
    // The neighbouring group Q is still there and still under the root group.
    EXPECT_EQ(m_groups->getGroupByGrpID(groupId("Q"))->parent(), m_groups->getGroupByGrpID(1));
}

// Calls the rule behind the dialog directly, without a window or a database. The answer is the id
// of the text that explains the refusal, or 0 for a name that may be used.
TEST(GroupNameDialog, RefusesEmptyAndTakenNames)
{
    struct Case
    {
        const char *why;
        QString name;
        int refusal;
    };
    const QStringList existing{QStringLiteral("Lobby"), QStringLiteral("a'b")};
    // Blanks around the name are dropped before the comparison: " a'b " becomes "a'b", which is
    // taken, so 622. The comparison minds the case, so "lobby" passes beside "Lobby" with 0.
    const Case cases[] = {
        {"empty", QString(), 621},
        {"blanks only", QStringLiteral("   "), 621},
        {"taken", QStringLiteral("Lobby"), 622},
        {"taken, with blanks around", QStringLiteral(" a'b "), 622},
        {"other case is another name", QStringLiteral("lobby"), 0},
        {"new", QStringLiteral("Yard"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Widget_Group_Add::refusalTextId(c.name, existing), c.refusal);
    }
}

} // namespace
