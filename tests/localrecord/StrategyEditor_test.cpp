// The strategy editor on a real database and a group tree loaded from it: strategies added, renamed and
// deleted, a plan drawn with the X pointer and saved, channels put under a strategy; the rows are read back
// with sqlite3.
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "EditorPointer.h"
#include "ScaleLabels.h"
#include "devices/KXChannelRights.h"
#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/LocalRecShowModel.h"
#include "localrecord/kxScheduleFrame.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "localrecord/localrecordscheduleWidget.h"
#include "shell/KXExtensionTable.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/PopupWatch.h"
#include "support/TreeFixture.h"
#include "support/WithheldRights.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

// Drives the editor window as an operator would and compares three places after each step: the
// widgets, the channel items in the tree, and the rows in the database. The fixture loads a device
// with two channels, Gate-01 and Gate-02, and builds the store; open() then creates the editor
// over both, so a test prepares strategies, hooks or tables before or after that call depending on
// what the editor should find. Message boxes are collected by the popup watch, which a test
// restarts before it waits for a text that has already appeared. A day has 48 half-hour cells, so
// cell 16 begins at 08:00.
constexpr int kCells = 48;
// Upper limit for waits on the window system and the database; a wait ends as soon as its
// condition holds.
constexpr int kWaitMs = 20000;

/** The stored text of one day: each cell's value followed by ",". */
QString dayText(const QList<int> &setCells, int value = 1)
{
    // The last cell has its comma too, so a day is 48 values and 48 commas. With setCells {1} the
    // text starts "0,1,0,".
    QString text;
    for (int j = 0; j < kCells; ++j)
        text += QString::number(setCells.contains(j) ? value : 0) + QLatin1Char(',');
    return text;
}

QList<int> range(int from, int to)
{
    // Both ends are included: range(16, 19) gives 16, 17, 18, 19, which is 08:00 to 10:00. If from
    // is larger than to, the list is empty.
    QList<int> out;
    for (int j = from; j <= to; ++j)
        out << j;
    return out;
}

// The editor works on the store and the tree through raw pointers. TearDown therefore destroys it
// before either of them, and the members are declared in an order that gives the same result if
// they are destroyed by the fixture itself.
class StrategyEditor : public kxdev_test::TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        ASSERT_NE(addDevice(QStringLiteral("Gate"), 2), 0u);
        m_tree = loadModel();
        ASSERT_TRUE(m_tree);
        // Later tests look the channels up by name and use the result directly, so setup stops
        // here unless both are in the tree.
        ASSERT_EQ(m_tree->getmChannel().size(), 2);
        m_store = std::make_unique<localrecordscheduleModelMng>();
        kxtest::popupWatch().start();
    }
    void TearDown() override
    {
        kxtest::popupWatch().stop();
        m_editor.reset();
        m_store.reset();
        m_tree.reset();
        TreeTest::TearDown();
    }

    localrecordscheduleWidget *open()
    {
        // The new editor is constructed before the assignment destroys the previous one. A test
        // that also replaces the store has to reset the editor itself first.
        m_editor = std::make_unique<localrecordscheduleWidget>(m_store.get(), m_tree.get());
        m_editor->resize(1000, 628);
        m_editor->show();
        // Pointer input needs a window that is really on the screen, so the editor is handed out
        // after it has been exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_editor.get()));
        return m_editor.get();
    }

    // Names in the order of the list widget, which lets a test compare order and content in one
    // step.
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; row < m_editor->strategyList()->count(); ++row)
            names << m_editor->strategyList()->item(row)->text();
        return names;
    }

    // Gives null for a name that is not in the tree. Callers that use the result unchecked rely on
    // Gate-01 and Gate-02 from setup.
    kxChannelData *channel(const QString &name) const
    {
        for (kxChannelData *c : m_tree->getmChannel())
            if (c->itemName() == name)
                return c;
        return nullptr;
    }
    bool tick(const QString &name, int state)
    {
        // Sets the check through the tree model's role, without the pointer, for tests where the
        // way of ticking does not matter. An unknown name gives false.
        kxChannelData *c = channel(name);
        return c && m_tree->setData(c->getModelIndex(), state, kxTreeModel::LocalRecordCheckRole);
    }

    bool tickByPointer(const QString &name, int state)
    {
        return kxlocalrecord_test::tickByPointer(m_pointer, m_editor.get(), m_tree.get(), channel(name),
                                                 state);
    }
    // Has to be called before the click that opens the question, because the answer is prepared
    // for a box that does not exist yet.
    void answerNextConfirm(bool yes) { kxlocalrecord_test::answerNextConfirm(m_editor.get(), yes); }

    bool waitPopup(int textId)
    {
        // Looks through the texts collected since the last start() of the popup watch, so a
        // message that came and went before this call still counts.
        const QString text = LoadStringFromID(textId);
        return kxdev_test::waitFor([&] { return kxtest::popupWatch().texts().contains(text); }, kWaitMs);
    }

    // Days count from Sunday as 0, so day 1 is Monday. The cells from and to are both part of the
    // drag.
    bool drag(int day, int from, int to)
    {
        return kxlocalrecord_test::dragOnBoard(m_pointer, m_editor.get(), day, from, to);
    }

    QString savedRows()
    {
        // Columns are joined by "|" and the order is fixed by channel id, so the result can be
        // compared as one string. It is empty when the table has no rows.
        return sql(QStringLiteral("SELECT ChannelID, StrategyID, IsChecked FROM "
                                  "TLocalRecordSchedule ORDER BY ChannelID"));
    }

    std::unique_ptr<kxTreeModel> m_tree;
    std::unique_ptr<localrecordscheduleModelMng> m_store;
    std::unique_ptr<localrecordscheduleWidget> m_editor;
    kxtest::XPointer m_pointer;
};

TEST_F(StrategyEditor, AFreshDatabaseOpensWithTheDefaultStrategyShownAndAnEmptyBoard)
{
    open();
    // No strategy was added here, so the one listed is the default that listing creates, named
    // from text 502 with the number 1.
    EXPECT_EQ(listed(), QStringList{LoadStringFromID(502).arg(1)});
    ASSERT_TRUE(m_editor->hasShownStrategy());
    EXPECT_EQ(m_editor->strategyList()->currentRow(), 0);
    // Compared with the id in the table, which shows that the default strategy is a stored row and
    // not just an entry in the list.
    EXPECT_EQ(QString::number(m_editor->shownStrategyId()),
              sql(QStringLiteral("SELECT ID FROM TLocalRecordStrategy")));
    const quint8 *plan = m_editor->board()->getData();
    EXPECT_EQ(std::count(plan, plan + KXLocalRecordStrategy::kPlanBytes, 0),
              KXLocalRecordStrategy::kPlanBytes);
}

// The new name numbers one past the largest number that follows the prefix's length in any listed name.
TEST_F(StrategyEditor, AddingNumbersOnePastTheLargestListedNumber)
{
    const QString p = LoadStringFromID(274);
    ASSERT_FALSE(p.isEmpty());
    struct Case
    {
        const char *why;
        QStringList names;
        QString added;
    };
    // In the first case the numbers read are 1, 7 and 0, so the next is 8. In the second a
    // comparison as text would put "2" above "10" and give 3; as numbers the result is 11. With no
    // number at all counting starts at 1.
    const QList<Case> cases = {
        {"after 1 and 7 comes 8, a name of the same length without a number counts 0",
         {p + "1", p + "7", p + "X"},
         p + "8"},
        {"order does not matter; 10 reads as ten", {p + "10", p + "2"}, p + "11"},
        {"names without numbers only", {QStringLiteral("Night watch")}, p + "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The order matters: the editor goes first because it points to the store that the next
        // line replaces. The rows are then deleted directly, and the new store has not loaded any,
        // so each case starts with its own names alone.
        m_editor.reset();
        m_store = std::make_unique<localrecordscheduleModelMng>();
        sql(QStringLiteral("DELETE FROM TLocalRecordStrategy"));
        for (const QString &name : c.names)
            ASSERT_TRUE(m_store->addRecordStratrgy(name));
        open();
        ASSERT_EQ(listed(), c.names);
        ASSERT_TRUE(m_pointer.click(m_editor->addButton()));
        // The click travels through the window system, so its effect is waited for and not read
        // straight after.
        ASSERT_TRUE(kxdev_test::waitFor([&] { return listed().size() == c.names.size() + 1; }, kWaitMs));
        EXPECT_EQ(listed(), c.names + QStringList{c.added});
        EXPECT_EQ(m_editor->strategyList()->currentItem()->text(), c.added);
        EXPECT_EQ(m_editor->shownStrategy().Name, c.added);
        // The row is already in the table although Save was not pressed, and its id is the one the
        // editor shows.
        EXPECT_EQ(sql(QStringLiteral("SELECT ID FROM TLocalRecordStrategy WHERE Name = '%1'").arg(c.added)),
                  QString::number(m_editor->shownStrategyId()));
    }
}

// The operator draws Monday 08:00-12:00, then drags over 10:00-14:00 (half filled), ticks a channel and
// saves: the strategy row holds exactly those cells, the channel's row names the strategy.
TEST_F(StrategyEditor, APlanDrawnWithThePointerAndAChannelAreSaved)
{
    // Created before the editor opens, so the window is laid out and painted with the client's
    // style when the picture is taken.
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    open();
    const quint64 id = m_editor->shownStrategyId();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(tickByPointer(QStringLiteral("Gate-02"), Qt::Checked));
    m_editor->switchTime()->setValue(15);
    m_editor->stream()->setCurrentIndex(0);

    // Cells 16 to 23 are 08:00 to 12:00.
    ASSERT_TRUE(drag(1, 16, 23));
    // Cells 20 to 27 overlap the first drag on 20 to 23. Those end up 0 while 24 to 27 become 1,
    // so the second drag leaves 16 to 19 and 24 to 27 set.
    ASSERT_TRUE(drag(1, 20, 27));

    // Taken after both drags, so the checks see the board with drawn cells. The same picture
    // serves for the scale labels further down.
    const kxtest::PageShot shot = kxtest::PageShot::take(m_editor.get());
    const QStringList faults =
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/localrecord"), QStringLiteral("strategy-editor"),
                   {QStringLiteral("Schedulesframe"), QStringLiteral("listWidget"),
                    QStringLiteral("m_plocalrecordTreeView"), QStringLiteral("tablebtn")},
                   kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    const QStringList scale = kxlocalrecord_test::illegibleScaleLabels(*m_editor->board(), shot);
    EXPECT_TRUE(scale.isEmpty()) << scale.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(m_pointer.click(m_editor->saveButton()));
    // Text 1073 reports the finished save, so the rows are read from the database after it and not
    // before.
    ASSERT_TRUE(waitPopup(1073));
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr) << "the waiting box went";

    const QString row = sql(QStringLiteral("SELECT SundayPlan, MondayPlan, TuesdayPlan, SaturdayPlan, "
                                           "switchFileTime, LocalRecordStreamType, RecordType FROM "
                                           "TLocalRecordStrategy WHERE ID = %1")
                                .arg(id));
    // Monday alone holds cells; Sunday and Tuesday next to it and Saturday at the end of the plan
    // stay zero, which would show a write at a wrong day offset. The 15 is the value set in the
    // spin box and the first 0 is the stream index.
    EXPECT_EQ(row, QStringList({dayText({}), dayText(range(16, 19) + range(24, 27)), dayText({}), dayText({}),
                                "15", "0", "0"})
                       .join(QLatin1Char('|')));
    const quint64 gate2 = channel(QStringLiteral("Gate-02"))->getID();
    // One row in total: a channel that is not ticked gets no row of its own, and Gate-01 keeps the
    // plan id -1.
    EXPECT_EQ(savedRows(), QStringLiteral("%1|%2|1").arg(gate2).arg(id));
    EXPECT_EQ(channel(QStringLiteral("Gate-02"))->getLocalRecordPlanID(), int(id));
    EXPECT_EQ(channel(QStringLiteral("Gate-01"))->getLocalRecordPlanID(), -1);

    // Unticked and saved again: the channel's row goes and it leaves the strategy.
    kxtest::popupWatch().start();
    ASSERT_TRUE(tickByPointer(QStringLiteral("Gate-02"), Qt::Unchecked));
    ASSERT_TRUE(m_pointer.click(m_editor->saveButton()));
    ASSERT_TRUE(waitPopup(1073));
    EXPECT_EQ(savedRows(), QString());
    EXPECT_EQ(channel(QStringLiteral("Gate-02"))->getLocalRecordPlanID(), -1);
}

// The channels' rows are written through the recording channel model, whose answer ends the wait; an
// answer that no save of this editor waits for shows nothing.
TEST_F(StrategyEditor, TheRowsAreSavedThroughTheRecordingModel)
{
    open();
    LocalRecOperatModel *recording = LocalRecOperatModel::getLocalReModel();
    ASSERT_NE(recording, nullptr);
    // The status table shows the one list model of the process, not a model made for this editor.
    EXPECT_EQ(m_editor->statusTable()->model(), LocalRecShowModel::getRecShowModel());
    QList<bool> answers;
    const QMetaObject::Connection counting =
        QObject::connect(recording, &LocalRecOperatModel::dbSchedulesNotify, [&](int kind, bool ok) {
            // The signal carries a kind; answers of kind 0 belong to the schedule save and others
            // are ignored here.
            if (kind == 0)
                answers << ok;
        });
    ASSERT_TRUE(tick(QStringLiteral("Gate-01"), Qt::Checked));
    ASSERT_TRUE(m_pointer.click(m_editor->saveButton()));
    ASSERT_TRUE(waitPopup(1073));
    // Exactly one answer, so one press of Save causes one write of the channel rows.
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_EQ(savedRows(), QStringLiteral("%1|%2|1")
                               .arg(channel(QStringLiteral("Gate-01"))->getID())
                               .arg(m_editor->shownStrategyId()));

    kxtest::popupWatch().start();
    // The test sends a failed answer itself. The editor's save is already over, so it must not
    // take this answer for its own and report a failure.
    emit recording->dbSchedulesNotify(0, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList());
    // The lambda writes to the local list answers, and the model is not owned by this test, so the
    // connection is cut before the list goes.
    QObject::disconnect(counting);
}

// A strategy the database refuses to store: the operator is told, and no schedule row is written.
TEST_F(StrategyEditor, AStrategyTheDatabaseRefusesIsReportedAndWritesNoRows)
{
    open();
    ASSERT_TRUE(tick(QStringLiteral("Gate-01"), Qt::Checked));
    // Done after open(), which needs the table. From here the strategy cannot be stored, while the
    // schedule table is still there and would accept rows.
    sql(QStringLiteral("ALTER TABLE TLocalRecordStrategy RENAME TO Gone"));
    QTest::mouseClick(m_editor->saveButton(), Qt::LeftButton);
    // The strategy is written before the channels: its failure gives text 1074 as the only
    // message, and the save stops before the waiting box and the channel rows.
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{LoadStringFromID(1074)});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no waiting box";
    EXPECT_EQ(savedRows(), QString());
}

// Switching strategies: each shows its stored plan and ticks exactly its channels; clicking the shown one
// keeps what is drawn and not saved; Clear is undone by switching away and back.
TEST_F(StrategyEditor, SwitchingShowsEachStoredPlanAndItsChannels)
{
    KXLocalRecordStrategy morning(QStringLiteral("Morning")), evening(QStringLiteral("Evening"));
    // The call fills in the ID of the new row. Saving the plan and assigning the channel below
    // both need it.
    ASSERT_TRUE(m_store->addRecordStratrgy(morning.Name, &morning));
    ASSERT_TRUE(m_store->addRecordStratrgy(evening.Name, &evening));
    // The plan is one array of seven days with 48 cells each, so the index is day * 48 + cell: 1 *
    // 48 + 16 = 64 is Monday 08:00, and 3 * 48 + 40 = 184 is Wednesday 20:00.
    morning.plan[1 * kCells + 16] = 1;
    evening.plan[3 * kCells + 40] = 1;
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(morning));
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(evening));
    // Set on the channel item before the editor opens; the tick in the tree is derived from this
    // id when Evening is shown.
    channel(QStringLiteral("Gate-01"))->setLocalRecordPlanID(int(evening.ID));
    open();
    QListWidget *list = m_editor->strategyList();
    auto pick = [list](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    };
    ASSERT_EQ(listed(), (QStringList{"Morning", "Evening"}));
    // Fetched once and read again after each switch, so the test relies on the board keeping its
    // cells in the same buffer.
    const quint8 *plan = m_editor->board()->getData();
    EXPECT_EQ(plan[1 * kCells + 16], 1);

    auto checkOf = [&](const char *name) {
        return m_tree->data(channel(QLatin1String(name))->getModelIndex(), kxTreeModel::LocalRecordCheckRole)
            .toInt();
    };
    // Gate-01 belongs to Evening, and Morning is the one shown, so its box is empty although it
    // has a strategy.
    EXPECT_EQ(checkOf("Gate-01"), int(Qt::Unchecked));
    pick(1);
    EXPECT_EQ(m_editor->shownStrategyId(), evening.ID);
    EXPECT_EQ(plan[3 * kCells + 40], 1);
    EXPECT_EQ(plan[1 * kCells + 16], 0);
    EXPECT_EQ(checkOf("Gate-01"), int(Qt::Checked));

    // Clear empties the board and leaves the stored plan alone, which is why switching away and
    // back brings cell 40 back.
    QTest::mouseClick(m_editor->clearButton(), Qt::LeftButton);
    EXPECT_EQ(plan[3 * kCells + 40], 0);
    pick(1);
    EXPECT_EQ(plan[3 * kCells + 40], 0) << "the shown strategy clicked again keeps the board";
    pick(0);
    pick(1);
    EXPECT_EQ(plan[3 * kCells + 40], 1) << "the stored plan again";

    // A double click on a channel under another strategy shows that strategy; one without does nothing.
    pick(0);
    KxTreeView *view = m_editor->treeView();
    // The view runs on a proxy over the tree model, while a channel knows its index in the source
    // model; the index has to be mapped before it is given to the editor.
    auto proxyIndex = [&](const char *name) {
        QModelIndex source = channel(QLatin1String(name))->getModelIndex();
        return static_cast<QAbstractProxyModel *>(view->model())->mapFromSource(source);
    };
    ASSERT_TRUE(proxyIndex("Gate-01").isValid());
    // Gate-02 has no strategy, so Morning stays shown. The next call uses Gate-01 and moves both
    // the board and the list selection to Evening.
    m_editor->clickTreeItemRes(proxyIndex("Gate-02"));
    EXPECT_EQ(m_editor->shownStrategyId(), morning.ID);
    m_editor->clickTreeItemRes(proxyIndex("Gate-01"));
    EXPECT_EQ(m_editor->shownStrategyId(), evening.ID);
    EXPECT_EQ(list->currentRow(), 1);
}

// An account change re-filters the tree: a channel the new account may not schedule leaves it.
TEST_F(StrategyEditor, AnAccountChangeShowsOnlyTheChannelsTheAccountMaySchedule)
{
    kxtest::Withheld rights;
    std::function<void()> accountChanged;
    // Takes the place of the account service and keeps the callback, so the test can decide when
    // the account changes. It has to be set before open(), where the editor registers.
    KXExtensionTable::instance().usersHooks().userChange = [&](QObject *, std::function<void()> callback) {
        accountChanged = std::move(callback);
    };
    KXChannelRights::setRightsSource([&rights]() -> const KXUserRights * { return &rights; });
    open();
    ASSERT_TRUE(accountChanged) << "the editor listens for account changes";
    // A row that the filter hides has no place in the proxy, so mapping its source index gives an
    // invalid one.
    auto shown = [&](const char *name) {
        const QModelIndex source = channel(QLatin1String(name))->getModelIndex();
        return static_cast<QAbstractProxyModel *>(m_editor->treeView()->model())
            ->mapFromSource(source)
            .isValid();
    };
    ASSERT_TRUE(shown("Gate-01"));
    // Changes the rights, then runs the callback as an account change would; the tree has to
    // filter again in response.
    rights.denied = {{int(KXChannelRight::LocalRecordSchedule), channel(QStringLiteral("Gate-01"))->getID()}};
    accountChanged();
    EXPECT_FALSE(shown("Gate-01"));
    EXPECT_TRUE(shown("Gate-02"));
    // Both hooks refer to locals of this test, so they are removed before those locals end.
    KXChannelRights::setRightsSource({});
    KXExtensionTable::instance().usersHooks().userChange = {};
}

TEST_F(StrategyEditor, RenamingStoresTheNewName)
{
    open();
    QListWidget *list = m_editor->strategyList();
    const quint64 id = m_editor->shownStrategyId();
    // renameStrategy runs a modal dialog and returns after it closes, so the dialog has to be
    // filled in from its own event loop. The timer is started before the call and looks every 20
    // ms.
    auto *timer = new QTimer(m_editor.get());
    QObject::connect(timer, &QTimer::timeout, [timer] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *edit = modal ? modal->findChild<QLineEdit *>(QStringLiteral("m_pEditName")) : nullptr;
        // The dialog is not open yet, or the active one has no such field: try again at the next
        // tick.
        if (!edit)
            return;
        // Stopped before the click, so that no later tick acts on a dialog that is closing.
        timer->stop();
        edit->setText(QStringLiteral("Weekdays"));
        modal->findChild<QToolButton *>(QStringLiteral("m_pBtnOK"))->click();
    });
    timer->start(20);
    m_editor->renameStrategy(list->item(0));
    EXPECT_EQ(listed(), QStringList{"Weekdays"});
    // The new name is in the table as soon as the dialog is accepted, without pressing Save, and
    // the row keeps its id.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TLocalRecordStrategy WHERE ID = %1").arg(id)),
              QStringLiteral("Weekdays"));
    EXPECT_EQ(m_editor->shownStrategy().Name, QStringLiteral("Weekdays"));
}

// Deleting the last strategy releases its channels and their rows, leaves an empty list, and Save then
// asks for a strategy first.
TEST_F(StrategyEditor, DeletingTheLastStrategyLeavesNothingToSave)
{
    open();
    const quint64 id = m_editor->shownStrategyId();
    // A channel is saved first, so that the deletion has a schedule row and a plan id to release.
    ASSERT_TRUE(tickByPointer(QStringLiteral("Gate-01"), Qt::Checked));
    ASSERT_TRUE(m_pointer.click(m_editor->saveButton()));
    ASSERT_TRUE(waitPopup(1073));
    ASSERT_NE(savedRows(), QString());

    // A refused question must leave the strategy in the list; the same click is then repeated with
    // a yes.
    answerNextConfirm(false);
    ASSERT_TRUE(m_pointer.click(m_editor->deleteButton()));
    EXPECT_EQ(listed().size(), 1) << "cancelled";

    answerNextConfirm(true);
    ASSERT_TRUE(m_pointer.click(m_editor->deleteButton()));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return listed().isEmpty(); }, kWaitMs));
    const quint8 *plan = m_editor->board()->getData();
    // With no strategy left to show, the board must not keep the cells of the deleted one.
    EXPECT_EQ(std::count(plan, plan + KXLocalRecordStrategy::kPlanBytes, 0),
              KXLocalRecordStrategy::kPlanBytes);
    EXPECT_FALSE(m_editor->hasShownStrategy());
    EXPECT_EQ(channel(QStringLiteral("Gate-01"))->getLocalRecordPlanID(), -1);
    // The list empties before the database has necessarily caught up, so both tables are polled
    // and not read once.
    EXPECT_TRUE(kxdev_test::waitFor(
        [&] { return sql(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategy")) == "0"; }, kWaitMs));
    EXPECT_TRUE(kxdev_test::waitFor([&] { return savedRows().isEmpty(); }, kWaitMs)) << "strategy " << id;

    // Drops the texts of the earlier save, so that 1072 can be checked as the only message.
    kxtest::popupWatch().start();
    ASSERT_TRUE(m_pointer.click(m_editor->saveButton()));
    ASSERT_TRUE(waitPopup(1072));
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{LoadStringFromID(1072)});
}

} // namespace
