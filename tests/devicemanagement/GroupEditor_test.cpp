// The group editor tab inside the device management page on an X server of its own, over the trees of a
// temporary database: the channels listed for a clicked tree item, deleting the checked channels through
// the page's waiting dialog (sqlite3 checks the rows), and the hidden search field's filter.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

#include "devices/CheckBoxTableView.h"
#include "support/DeviceModelFixture.h"
#include "widgets/Dialog_Base.h"
#include "devicemanagement/KXEquipmentmanagement.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devicemanagement/kxDevTableModel.h"
#include "devicemanagement/kxDevTreeView.h"
#include "devices/kxGroupData.h"
#include "devicemanagement/widget_device_group.h"

namespace {

using kxtest::DeviceModelTest;
using kxtest::waitUntil;

// An upper limit in milliseconds: the wait in SetUp ends as soon as the window is exposed and
// fails the test once this time has passed.
constexpr int kWaitMs = 20000;

// Answers each modal step once the GUI shows it (polled from the event loop, inside nested loops too).
class WhenShown : public QObject
{
public:
    WhenShown()
    {
        // The timer also fires inside the nested event loop of a modal dialog, so a step can
        // answer a dialog while the call that opened it is still blocked.
        connect(&m_tick, &QTimer::timeout, this, [this] { poll(); });
        m_tick.start(20);
    }
    // Steps are answered in the order they were added: poll() looks at the step at m_next alone,
    // so a later condition that already holds has to wait for the earlier ones.
    void add(std::function<bool()> ready, std::function<void()> act) { m_steps.push_back({ready, act}); }
    bool done() const { return m_next >= m_steps.size(); }

private:
    void poll()
    {
        // m_busy keeps a tick in a nested loop, opened by the running action, from starting the
        // following step before that action has returned.
        if (m_busy || done() || !m_steps[m_next].first())
            return;
        m_busy = true;
        // m_next moves on before the action is called, so done() already answers true while the
        // last action is still running.
        m_steps[m_next++].second();
        m_busy = false;
    }
    QTimer m_tick;
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
};

// Counts the waiting dialogs that showed, however briefly.
class WaitingShows : public QObject
{
public:
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on qApp, the filter sees the events of all the application's objects, so the
        // cast picks out the waiting dialogs. A dialog that opens and closes within one blocking
        // call is counted too, which a look at the page afterwards would miss.
        if (event->type() == QEvent::Show && qobject_cast<WaitingDialog *>(watched))
            ++shows;
        // False lets the event go on to its receiver; true would swallow it and disturb the dialog
        // under test.
        return false;
    }
};

// The confirm box is the main widget of a Dialog_Base frame, so the search goes over the top-level
// frames, tests their visibility and then casts the content. Null means no question is open, which
// the steps use as their "not yet".
Widget_ConfirmBox *shownConfirmBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<Dialog_Base *>(w);
        if (frame && frame->isVisible())
            if (auto *box = qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget()))
                return box;
    }
    return nullptr;
}

class GroupEditor : public DeviceModelTest
{
protected:
    // root / {Cam / {2 channels}, Rec / {2 channels}, G / {g-ch, Sub / {sub-ch}}}
    void SetUp() override
    {
        // The base fixture comes first: addDevice(), sql() and load() below work on what it sets
        // up.
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 2), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Rec"), 2), 0);
        // Sub finds its parent through G's row, and the two channels find their group and device
        // by name, so the statements must keep this order. g-ch refers to channel 0 of Cam and
        // sub-ch to channel 1 of Rec. All rows go in before load(), so that the trees hold them.
        sql(QStringLiteral("INSERT INTO TGroup(Name, parentID) VALUES('G', 1);"
                           "INSERT INTO TGroup(Name, parentID) SELECT 'Sub', ID FROM TGroup WHERE Name = 'G';"
                           "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) SELECT 'g-ch', g.ID, "
                           "d.ID, 0 FROM TGroup g, "
                           "TDevice d WHERE g.Name = 'G' AND d.Name = 'Cam';"
                           "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) SELECT 'sub-ch', g.ID, "
                           "d.ID, 1 FROM TGroup g, "
                           "TDevice d WHERE g.Name = 'Sub' AND d.Name = 'Rec'"));
        ASSERT_NO_FATAL_FAILURE(load());
        m_page =
            std::make_unique<KXEquipmentmanagement>(m_devices.get(), m_groups.get(), KXRemoteSettingMaker());
        m_page->setGeometry(0, 0, 1129, 560);
        m_page->show();
        m_editor = m_page->groupEditor();
        m_page->tabWidget()->setCurrentWidget(m_editor);
        // The clicks need real row rectangles, which the view has once its window is laid out and
        // exposed.
        ASSERT_TRUE(waitUntil(
            [this] { return m_page->windowHandle() && m_page->windowHandle()->isExposed(); }, kWaitMs));
        // A row below a collapsed parent has an empty visualRect, and clickTreeRow() would then
        // have no spot to click for Sub.
        m_editor->treeView()->expandAll();
    }

    void TearDown() override
    {
        // The page was given raw pointers to the device and group models, so it has to go before
        // the base fixture takes those down.
        m_page.reset();
        // The table model comes from a static accessor and not from the page, so it is emptied
        // here; otherwise the next test could begin with this one's channels. It may be null when
        // SetUp stopped early.
        if (kxDevTableModel *table = kxDevTableModel::getDevTableModel())
            table->updataChannelInfo({});
        DeviceModelTest::TearDown();
    }

    kxDevTableModel *table() const { return kxDevTableModel::getDevTableModel(); }
    // Searches the model the view shows, at all depths, and stops at the first exact match.
    // Without a match value(0) gives an invalid index, which the tests read as "not in the tree".
    QModelIndex treeRow(const QString &name) const
    {
        QAbstractItemModel *model = m_editor->treeView()->model();
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    void clickTreeRow(const QString &name)
    {
        const QModelIndex row = treeRow(name);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the view around it.
        QTest::mouseClick(m_editor->treeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          m_editor->treeView()->visualRect(row).center());
    }
    // Reads the names from column 3 of the model the view shows. Sorting them, as storedNames()
    // does too, makes the comparison independent of the row order.
    QStringList tableNames() const
    {
        QStringList names;
        QAbstractItemModel *shown = m_editor->tableView()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            names << shown->index(row, 3).data().toString();
        names.sort();
        return names;
    }
    QStringList storedNames(const QString &where) const
    {
        QStringList names = sql(QStringLiteral("SELECT Name FROM TGroupChannel %1").arg(where)).split('\n');
        // An empty answer splits into one empty string, and a final line break leaves one as well;
        // dropping them makes isEmpty() mean that no row was found.
        names.removeAll(QString());
        names.sort();
        return names;
    }

    std::unique_ptr<KXEquipmentmanagement> m_page;
    widget_device_group *m_editor = nullptr;
};

TEST_F(GroupEditor, ClickingATreeItemListsEveryChannelBelowIt)
{
    const QString root = m_groups->getGroupByGrpID(1)->itemName();
    struct Case
    {
        QString item;
        QString where; ///< the stored channels it lists
    };
    // Root has no condition and so expects all six channels: two of Cam, two of Rec, g-ch and
    // sub-ch. G expects its own channel and the one of Sub below it, while Sub expects just its
    // own.
    const Case cases[] = {
        {root, QString()},
        {QStringLiteral("G"), QStringLiteral("WHERE Name IN ('g-ch', 'sub-ch')")},
        {QStringLiteral("Sub"), QStringLiteral("WHERE Name = 'sub-ch'")},
        {QStringLiteral("Cam"), QStringLiteral("WHERE GroupID = (SELECT ID FROM TGroup WHERE Name = 'Cam')")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        clickTreeRow(c.item);
        const QStringList expected = storedNames(c.where);
        // Without this check a condition that matches nothing would agree with an empty table and
        // the case would prove nothing.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(tableNames(), expected);
    }
    // The tree lists groups only.
    for (const QString &channel : storedNames(QString()))
        EXPECT_FALSE(treeRow(channel).isValid()) << channel.toStdString() << " shown in the tree";
}

TEST_F(GroupEditor, DeletingTheCheckedChannelsRemovesTheirRowsAndTheAnswerClosesTheWaitingDialog)
{
    clickTreeRow(QStringLiteral("G"));
    ASSERT_EQ(table()->rowCount(), 2);
    QSignalSpy starts(m_editor, &widget_device_group::StartWaitForDialgRequest);
    QSignalSpy stops(m_editor, &widget_device_group::StopWaitForDialgRequest);

    // Nothing checked: no question, no request.
    {
        WhenShown refuse; // gone before the next question, which it would cancel
        int questions = 0;
        // Should a question come up after all, it is counted and cancelled, so the test fails on
        // the count instead of hanging in the dialog.
        refuse.add([] { return shownConfirmBox() != nullptr; },
                   [&questions] {
                       ++questions;
                       shownConfirmBox()->cancelRequest();
                   });
        m_editor->deleteCheckedChannels();
        EXPECT_EQ(questions, 0);
        EXPECT_TRUE(starts.isEmpty());
    }

    QAbstractItemModel *shown = m_editor->tableView()->model();
    // The check marks are set in column 0 through the view's own model, the way a click on the box
    // would reach it.
    for (int row = 0; row < 2; ++row)
        shown->setData(shown->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    // The ids are taken before the deletion, since afterwards the table has no rows to ask.
    const QList<quint64> ids{table()->getChnByRow(0)->getID(), table()->getChnByRow(1)->getID()};
    WaitingShows waiting;
    qApp->installEventFilter(&waiting);
    WhenShown answer;
    // Must be queued before the click below, which does not return until the question has been
    // answered.
    answer.add([] { return shownConfirmBox() != nullptr; }, [] { shownConfirmBox()->yesRequest(); });
    m_editor->deleteChannelsButton()->click(); // hidden, yet wired
    qApp->removeEventFilter(&waiting);
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(waiting.shows, 1);
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(stops.size(), 1);
    EXPECT_EQ(m_page->waitingDialog(), nullptr) << "the answer did not close the waiting dialog";
    // Three places have to agree that the channels are gone: the stored rows here, then the table,
    // then the group model's lookup by id.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel WHERE ID IN (%1, %2)")
                      .arg(ids[0])
                      .arg(ids[1])),
              QStringLiteral("0"));
    EXPECT_EQ(table()->rowCount(), 0);
    for (quint64 id : ids)
        EXPECT_EQ(m_groups->getChForID(id), nullptr);
}

TEST_F(GroupEditor, TheHiddenControlsAreBuiltHiddenAndTheSearchFieldFiltersTheGroups)
{
    for (QWidget *hidden :
         {static_cast<QWidget *>(m_editor->searchField()), static_cast<QWidget *>(m_editor->addGroupButton()),
          static_cast<QWidget *>(m_editor->deleteGroupButton()),
          static_cast<QWidget *>(m_editor->addChannelsButton()),
          static_cast<QWidget *>(m_editor->deleteChannelsButton())})
        EXPECT_FALSE(hidden->isVisible()) << hidden->metaObject()->className();
    EXPECT_TRUE(m_editor->treeView()->isVisible());
    EXPECT_TRUE(m_editor->tableView()->isVisible());

    ASSERT_TRUE(treeRow(QStringLiteral("Cam")).isValid());
    // The odd case shows that the filter ignores it: "sU" finds Sub, G stays as the way to it, and
    // Cam goes.
    m_editor->searchField()->setText(QStringLiteral("sU"));
    EXPECT_TRUE(treeRow(QStringLiteral("Sub")).isValid());
    EXPECT_TRUE(treeRow(QStringLiteral("G")).isValid()) << "the match's parent";
    EXPECT_FALSE(treeRow(QStringLiteral("Cam")).isValid());
    m_editor->searchField()->clear();
    EXPECT_TRUE(treeRow(QStringLiteral("Cam")).isValid());
}

} // namespace
