// The cruise plan page as the operator uses it: opened through its page maker over the plan service, the
// add tile and the check boxes pressed with xdotool, the task dialog answered from inside its modal loop,
// groups dropped on the layout editor, and what was stored read back with sqlite3.
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "settings/KXView.h"
#include "shell/KXExtensionTable.h"
#include "support/CruiseFixture.h"
#include "support/DevsimDevice.h"
#include "support/PageShot.h"
#include "support/Xdotool.h"
#include "views/AddCruiseTaskDialog.h"
#include "views/CruiseSetting.h"
#include "views/CruiseTaskTree.h"
#include "views/KXCruisePlanList.h"
#include "views/KXCruisePlanListItem.h"
#include "views/KXCruisePlanWidget.h"
#include "views/KXCruisePlans.h"
#include "views/KXCruiseTaskWidget.h"
#include "views/KXViewFrame.h"
#include "views/KXViewScreen.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXDragData.h"
#include "widgets/KXModifyNameDialog.h"
#include "widgets/Widget_ConfirmBox.h"

using namespace kxviews_test;

namespace {

// Fixture that owns one page at a time. A test calls startPlans() first, then openPage(), and only
// then the helpers that go through editor(), which read m_page without a check.
class CruisePage : public CruiseTest
{
protected:
    void TearDown() override
    {
        // The page goes first, while the services it was opened over still exist.
        m_page.reset();
        CruiseTest::TearDown();
    }

    // Builds the page the way the shell does, through the maker registered for it, and waits until
    // it and its editor are visible, because the pointer clicks that follow need widgets on the
    // screen. The returned pointer is not owned by the caller; m_page keeps the page.
    CruiseSetting *openPage()
    {
        KXPageMaker make = KXExtensionTable::instance().pageMaker(KXPage::CruiseSetting);
        EXPECT_TRUE(bool(make)) << "the views subsystem registers its page";
        if (!make)
            return nullptr;
        m_page.reset(qobject_cast<CruiseSetting *>(make(nullptr)));
        m_page->resize(1280, 800);
        m_page->show();
        eventually([&] { return m_page->isVisible() && m_page->planEditor()->isVisible(); });
        return m_page.get();
    }
    KXCruisePlanWidget *editor() const { return m_page->planEditor(); }

    /** Presses the add tile with the pointer and lets fill edit the task dialog that opens; returns how many
     *  dialogs came up. */
    int addTaskWith(const std::function<void(AddCruiseTaskDialog *)> &fill)
    {
        // The first callable opens the dialog and the second runs inside its modal loop, so fill
        // works on a live dialog while the click is still being handled.
        return answerModal([&] { kxtest::clickOn(editor()->addTile()); },
                           [&](Dialog_Base *frame) {
                               auto *dialog = qobject_cast<AddCruiseTaskDialog *>(frame->getMainWidget());
                               ASSERT_NE(dialog, nullptr);
                               fill(dialog);
                               // A successful save has already closed the frame. After a refused
                               // save, or none, it is closed here with -1 so that the modal loop
                               // ends and nothing is stored.
                               if (frame->isVisible())
                                   frame->closeDialog(-1);
                           });
    }
    /** Adds a task named name of the group holding channels, with dwell seconds, through the add tile; the
     *  editor's only tile, or null. */
    KXCruiseTaskWidget *addGroupTask(const QList<kxChannelData *> &channels, const QString &name,
                                     const QString &seconds)
    {
        addTaskWith([&](AddCruiseTaskDialog *dialog) {
            // The first channel only serves to find its group; the whole group is dropped.
            dropGroup(dialog, channels.first());
            type(dialog, name, seconds);
            save(dialog);
        });
        // Null unless exactly one tile exists, so this helper suits only a plan that had no tasks
        // before.
        return editor()->taskTiles().size() == 1 ? editor()->taskTiles().first() : nullptr;
    }
    // Sets the fields directly and takes the seconds as text, so that empty and oversized entries
    // can be tried as well.
    static void type(AddCruiseTaskDialog *dialog, const QString &name, const QString &seconds)
    {
        dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"))->setText(name);
        dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditTime"))->setText(seconds);
    }
    static void save(AddCruiseTaskDialog *dialog)
    {
        // Several buttons share this object name, so the one to press is told apart by its
        // caption, text 757.
        for (auto *button : dialog->findChildren<QToolButton *>(QStringLiteral("CruisePlanBtn"))) {
            if (button->text() == LoadStringFromID(757))
                button->click();
        }
    }
    /** Drops the group item on the editor as the tree's drag does. */
    void dropGroup(AddCruiseTaskDialog *dialog, kxChannelData *anyChannel)
    {
        kxTreeModel *model = m_models->model();
        kxGroupData *group = model->getGroupByGrpID(anyChannel->getGroupID());
        ASSERT_NE(group, nullptr);
        dialog->viewScreen()->dropItem(model->getModelIndex(group), QPoint(5, 5));
    }
    QString storedCells(qint64 viewId) const
    {
        // Gives one index:channel:stream entry per cell, joined by spaces; channels 11 and 12 on
        // the sub stream read 0:11:1 1:12:1. The inner select sorts the rows so that the entries
        // follow the cell order.
        return sql(
            QStringLiteral("SELECT group_concat(VideoIndex || ':' || ChID || ':' || ViewChStream, ' ') FROM "
                           "(SELECT * FROM TViewChannel WHERE ViewID = %1 ORDER BY VideoIndex)")
                .arg(viewId));
    }
    /** Answers a confirmation frame with its yes button. */
    static void confirmYes(Dialog_Base *frame)
    {
        auto *box = qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget());
        ASSERT_NE(box, nullptr);
        // Raises the box's own signal instead of pressing a button, so the answer depends on
        // neither its layout nor its captions.
        emit box->doneRequest(ResultConfirmed, nullptr);
    }

    // Null until openPage() has run.
    std::unique_ptr<CruiseSetting> m_page;
};

TEST_F(CruisePage, OpensOnTheDefaultPlanWithLegibleTexts)
{
    ASSERT_NE(startPlans(), nullptr);
    CruiseSetting *page = openPage();
    ASSERT_NE(page, nullptr);
    // The default plan's name is text 274 with the digit 0 appended.
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("m_pLabCruiseName"))->text(),
              LoadStringFromID(274) + QLatin1Char('0'));
    EXPECT_EQ(page->planList()->count(), 1);
    KXCruisePlanListItem *row = page->planList()->rowAt(0);
    ASSERT_NE(row, nullptr);
    // isVisibleTo() asks whether the box would show whenever its row does, so a hidden parent
    // cannot make this check pass by accident.
    EXPECT_FALSE(row->findChild<QCheckBox *>(QStringLiteral("m_pChkSel"))->isVisibleTo(row))
        << "the default plan has no check box";
    EXPECT_TRUE(editor()->addTile()->isVisible());
    const kxtest::PageShot shot = kxtest::PageShot::take(page);
    const QStringList faults = shot.faults(
        {QStringLiteral("m_pChkAll"), QStringLiteral("m_pCruiseSettingList"),
         QStringLiteral("m_pLabCruiseName"), QStringLiteral("m_pWidgetTask"), QStringLiteral("m_pAddTile")});
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    const QStringList illegible = shot.illegibleTexts(page);
    EXPECT_TRUE(illegible.isEmpty()) << illegible.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CruisePage, AGroupDroppedOnAnEmptyViewTakesTheSmallestLayoutThatHoldsIt)
{
    struct Case
    {
        int channels;
        int layout;
        int cells;
    };
    // Twelve channels take layout 7 with 13 cells, which leaves one cell empty. A single channel
    // shows that the layout also shrinks: the dialog starts on layout 1 with four cells and goes
    // down to layout 0 with one.
    const Case cases[] = {{4, 1, 4}, {10, 5, 10}, {12, 7, 13}, {1, 0, 1}};
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    openPage();
    // The cases share one plan, so n keeps group and task names distinct and is also the number of
    // tiles expected after each round.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        const QList<kxChannelData *> channels = addChannels(QStringLiteral("group%1").arg(++n), c.channels);
        const QString name = QStringLiteral("task %1").arg(n);
        EXPECT_EQ(addTaskWith([&](AddCruiseTaskDialog *dialog) {
                      EXPECT_EQ(dialog->currentLayoutIndex(), 1) << "a new task starts on four cells";
                      dropGroup(dialog, channels.first());
                      EXPECT_EQ(dialog->currentLayoutIndex(), c.layout);
                      EXPECT_EQ(dialog->viewScreen()->cellCount(), c.cells);
                      type(dialog, name, QStringLiteral("10"));
                      save(dialog);
                  }),
                  1);
        const QList<KXCruiseTaskWidget *> tiles = editor()->taskTiles();
        ASSERT_EQ(tiles.size(), n);
        // A new task is appended, so its tile is the last one.
        KXView *view = editor()->viewOf(tiles.last());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(tiles.last()->nameText(), name);
        // Joining the columns checks the whole row with one comparison; the first case expects
        // task 1|10|1| followed by the plan's ID.
        EXPECT_EQ(
            sql(QStringLiteral(
                    "SELECT Name || '|' || Time || '|' || ScreenIndex || '|' || CruisePlanID FROM TView "
                    "WHERE ID = %1")
                    .arg(view->m_nID)),
            QStringLiteral("%1|10|%2|%3").arg(name).arg(c.layout).arg(plans->m_listPlan.first()->m_nID));
        // Runs over the channels and not the cells: an empty cell has no row, so the 13-cell case
        // expects 12 entries, with indexes 0 to 11.
        QStringList expected;
        for (int i = 0; i < c.channels; ++i)
            expected << QStringLiteral("%1:%2:1").arg(i).arg(channels.at(i)->getID());
        EXPECT_EQ(storedCells(view->m_nID), expected.join(QLatin1Char(' ')))
            << "own devices keep the sub stream";
        // Compares addresses: editor and plan must hold the same view object, not two equal
        // copies.
        EXPECT_EQ(plans->m_listPlan.first()->m_listViews.last().data(), view) << "the tour sees the new task";
    }
}

TEST_F(CruisePage, SaveTakesOnlyANamedTaskWithADwellTimeOfFiveTo2147483Seconds)
{
    struct Case
    {
        const char *seconds;
        int refusal; ///< the text id of the pop-up, 0 when saved
    };
    // 4 and 2147484 lie just outside the accepted range. Times 1000, 2147483 gives 2147483000,
    // which still fits a signed 32-bit integer (at most 2147483647), while 2147484000 does not.
    // The eleven-digit entry does not fit even before any multiplication, and the empty one is no
    // number at all.
    const Case refused[] = {{"0", 551}, {"4", 551}, {"2147484", 551}, {"", 551}, {"99999999999", 551}};
    ASSERT_NE(startPlans(), nullptr);
    openPage();
    addTaskWith([&](AddCruiseTaskDialog *dialog) {
        // The dwell time is valid here, so only the missing name can be the reason for the
        // refusal.
        type(dialog, QString(), QStringLiteral("10"));
        save(dialog);
        EXPECT_EQ(lastPopupText(), LoadStringFromID(550)) << "no name";
        for (const Case &c : refused) {
            SCOPED_TRACE(c.seconds);
            type(dialog, QStringLiteral("dwell"), QLatin1String(c.seconds));
            save(dialog);
            EXPECT_EQ(lastPopupText(), LoadStringFromID(c.refusal));
            EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open with the fields as typed";
        }
    });
    // The helper closed the dialog with -1 after the refusals, so neither a tile nor a row may be
    // left.
    EXPECT_TRUE(editor()->taskTiles().isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TView")), QStringLiteral("0"));

    addTaskWith([&](AddCruiseTaskDialog *dialog) {
        // The lowest dwell time that is accepted; the next dialog uses the highest.
        type(dialog, QStringLiteral("dwell 5"), QStringLiteral("5"));
        save(dialog);
    });
    // The name of another task is refused; the same name in other letters is not.
    addTaskWith([&](AddCruiseTaskDialog *dialog) {
        type(dialog, QStringLiteral("dwell 5"), QStringLiteral("2147483"));
        save(dialog);
        EXPECT_EQ(lastPopupText(), LoadStringFromID(286));
        // Saved from the same dialog right after the refusal, which shows that a refused name does
        // not block a later one.
        type(dialog, QStringLiteral("DWELL 5"), QStringLiteral("2147483"));
        save(dialog);
    });
    EXPECT_EQ(editor()->taskTiles().size(), 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name || '=' || Time, ',') FROM TView")),
              QStringLiteral("dwell 5=5,DWELL 5=2147483"));
}

TEST_F(CruisePage, FifteenTasksLeaveNoRoomForAnother)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    KXCruisePlan *plan = plans->m_listPlan.first();
    // Fourteen views go straight into the plan in memory, without rows in the database. This has
    // to happen before openPage(), so that the editor builds its tiles from the filled list.
    for (int i = 0; i < 14; ++i) {
        QSharedPointer<KXView> view(new KXView);
        view->m_strName = QStringLiteral("t%1").arg(i);
        view->m_nScreenIndex = 1;
        plan->m_listViews << view;
    }
    openPage();
    ASSERT_EQ(editor()->taskTiles().size(), 14);
    // The fifteenth task takes the normal way through the dialog, which proves that the limit
    // still admits it.
    EXPECT_EQ(addTaskWith([&](AddCruiseTaskDialog *dialog) {
                  type(dialog, QStringLiteral("fifteenth"), QStringLiteral("10"));
                  save(dialog);
              }),
              1);
    ASSERT_EQ(editor()->taskTiles().size(), 15);
    // Pressed directly and not through addTaskWith(), since a pop-up is expected here and no task
    // dialog.
    kxtest::clickOn(editor()->addTile());
    EXPECT_TRUE(eventually([] { return lastPopupText() == LoadStringFromID(554); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog for a sixteenth task";
    EXPECT_EQ(editor()->taskTiles().size(), 15);
    EXPECT_EQ(plan->m_listViews.size(), 15);
}

TEST_F(CruisePage, TheCheckAllBoxFollowsTheRowsAndDeletesTheChecked)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    // With the default plan this makes three rows: 0 is the default, 1 is Day and 2 is Night.
    for (const char *name : {"Day", "Night"}) {
        auto *plan = new KXCruisePlan;
        plan->m_strName = QLatin1String(name);
        ASSERT_TRUE(plans->addPlan(plan));
    }
    CruiseSetting *page = openPage();
    KXCruisePlanList *list = page->planList();
    ASSERT_EQ(list->count(), 3);
    QCheckBox *all = page->checkAll();
    const auto boxOf = [&](int row) {
        return list->rowAt(row)->findChild<QCheckBox *>(QStringLiteral("m_pChkSel"));
    };
    // The click comes from outside the process and arrives through the event loop, so the box is
    // watched until its state flips; only then is the check-all box compared.
    const auto clickBox = [&](int row, Qt::CheckState expected) {
        QCheckBox *box = boxOf(row);
        const bool was = box->isChecked();
        kxtest::clickOn(box);
        EXPECT_TRUE(eventually([&] { return box->isChecked() != was; })) << row;
        EXPECT_EQ(all->checkState(), expected) << row;
    };
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    // Only rows 1 and 2 have boxes. One checked of two gives the partial state and both give the
    // full one, so the default row does not count. The third click unchecks row 1 again to set up
    // the partial state for the next step.
    clickBox(1, Qt::PartiallyChecked);
    clickBox(2, Qt::Checked);
    clickBox(1, Qt::PartiallyChecked);
    // The box pressed while partly checked checks every row that has a box.
    kxtest::clickOn(all);
    EXPECT_TRUE(eventually([&] { return boxOf(1)->isChecked(); }));
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_TRUE(boxOf(2)->isChecked());
    // The default row must not report itself as checked, or the deletion below would take it
    // along.
    EXPECT_FALSE(list->rowAt(0)->getCheckBoxState());

    // Read before the deletion, after which the list has no third entry.
    const qint64 night = plans->m_listPlan.at(2)->m_nID;
    // Makes Night current, so that the deletion also removes the plan the editor is showing and
    // the editor has to move to another one.
    list->setCurrentRow(2);
    ASSERT_EQ(editor()->currentPlan(), plans->m_listPlan.at(2));
    // The page's buttons share one object name and are told apart by position: 0 adds a plan and 1
    // deletes the checked ones.
    kxtest::clickOn(page->findChildren<QToolButton *>(QStringLiteral("CruisePlanBtn")).at(1));
    EXPECT_TRUE(eventually([&] { return list->count() == 1; }));
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_EQ(plans->m_listPlan.size(), 1);
    EXPECT_EQ(editor()->currentPlan(), plans->m_listPlan.first()) << "the row that becomes current";
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TCruisePlan WHERE ID = %1").arg(night)),
              QStringLiteral("0"));
    // Selecting all and deleting with only the default plan left must change nothing.
    list->selAllPlan(true);
    list->delSelItem();
    EXPECT_EQ(list->count(), 1) << "the default plan has no box and stays";
}

TEST_F(CruisePage, PlansAreAddedWithAnyNameAndARefusedRenameIsTakenBack)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    CruiseSetting *page = openPage();
    KXCruisePlanList *list = page->planList();
    // Builds the answer for a name dialog. The name is captured by value, because the returned
    // callable runs later, from inside the modal loop.
    const auto nameIt = [](const QString &name) {
        return [name](Dialog_Base *frame) {
            auto *dialog = qobject_cast<KXModifyNameDialog *>(frame->getMainWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"))->setText(name);
            dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnOK"))->click();
        };
    };
    QToolButton *add = page->findChildren<QToolButton *>(QStringLiteral("CruisePlanBtn")).at(0);
    // An apostrophe and a name made only of spaces: both are accepted and must come back
    // unchanged.
    for (const QString &name : {QStringLiteral("O'Brien"), QStringLiteral("   ")}) {
        EXPECT_EQ(answerModal([&] { kxtest::clickOn(add); }, nameIt(name)), 1);
        EXPECT_EQ(list->rowAt(list->count() - 1)->planName(), name);
        // quote() returns the name as an SQL literal, in which an apostrophe is doubled: O'Brien
        // reads 'O''Brien'. The quotes around it also make the three spaces of the other name
        // visible. The highest ID is the row just added.
        EXPECT_EQ(sql(QStringLiteral("SELECT quote(Name) FROM TCruisePlan ORDER BY ID DESC LIMIT 1")),
                  QLatin1Char('\'') + QString(name).replace(QStringLiteral("'"), QStringLiteral("''")) +
                      QLatin1Char('\''));
    }
    EXPECT_EQ(list->count(), 3);

    // Aborts each UPDATE on the plan table, so the rename gets as far as the database and fails
    // there. Created only after the two plans were added.
    sql(QStringLiteral(
        "CREATE TRIGGER refuseRename BEFORE UPDATE ON TCruisePlan BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    // Watches from here on, so the signals of the two added plans are not counted.
    QSignalSpy said(plans, &KXCruisePlans::planOPReq);
    // Row 0 is the default plan, so row 1 is O'Brien.
    KXCruisePlanListItem *row = list->rowAt(1);
    EXPECT_EQ(answerModal([&] { list->ModifyItemRsp(row); }, nameIt(QStringLiteral("Obrien"))), 1);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(141));
    // The row's text and the plan object both have to go back to the stored name, and no signal
    // may announce the refused one.
    EXPECT_EQ(row->planName(), QStringLiteral("O'Brien"));
    EXPECT_EQ(list->planOf(row)->m_strName, QStringLiteral("O'Brien"));
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(CruisePage, EditingStoresTheTaskAndARefusedEditRestoresIt)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    const QList<kxChannelData *> channels = addChannels(QStringLiteral("four"), 4);
    openPage();
    // The starting point is a stored task with four cells, each on the sub stream.
    KXCruiseTaskWidget *tile = addGroupTask(channels, QStringLiteral("gate"), QStringLiteral("30"));
    ASSERT_NE(tile, nullptr);
    KXView *view = editor()->viewOf(tile);

    // The modify button edits: moving to a single cell and the main stream.
    QToolButton *modify = tile->findChild<QToolButton *>(QStringLiteral("m_pBtnModify"));
    ASSERT_TRUE(eventually([&] { return modify->isVisible(); })) << "a new tile shows once the loop runs";
    EXPECT_EQ(answerModal([&] { kxtest::clickOn(modify); },
                          [&](Dialog_Base *frame) {
                              auto *dialog = qobject_cast<AddCruiseTaskDialog *>(frame->getMainWidget());
                              ASSERT_NE(dialog, nullptr);
                              // Filling the dialog from the stored task must not count as a
                              // change.
                              EXPECT_FALSE(dialog->isChanged());
                              // The stream click needs a selected frame to act on. Cell 0 is
                              // chosen because it is the one that remains in the single-cell
                              // layout.
                              dialog->viewScreen()->setSelectedFrame(dialog->viewScreen()->frames().at(0));
                              dialog->viewScreen()->OnMainStreamClick();
                              EXPECT_TRUE(dialog->isChanged()) << "a stream type alone is a change";
                              // Layout 0 has one cell, so three of the four channels drop out of
                              // what is saved.
                              dialog->switchScreenLayout(0);
                              type(dialog, QStringLiteral("gate 2"), QStringLiteral("40"));
                              save(dialog);
                          }),
              1);
    EXPECT_EQ(tile->nameText(), QStringLiteral("gate 2"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || '|' || Time || '|' || ScreenIndex FROM TView WHERE ID = %1")
                      .arg(view->m_nID)),
              QStringLiteral("gate 2|40|0"));
    // One entry is left, with stream 0 for the main stream. The rows of cells 1 to 3 from the
    // first save must be gone.
    EXPECT_EQ(storedCells(view->m_nID), QStringLiteral("0:%1:0").arg(channels.at(0)->getID()));

    // A double click edits too; cancelling right after opening closes without a question.
    EXPECT_EQ(answerModal([&] { QTest::mouseDClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); },
                          [&](Dialog_Base *frame) {
                              auto *dialog = qobject_cast<AddCruiseTaskDialog *>(frame->getMainWidget());
                              ASSERT_NE(dialog, nullptr);
                              // Nothing was edited, so the cancel has to close the frame at once;
                              // a question would leave it visible.
                              dialog->OnCancelBtnClick();
                              EXPECT_FALSE(frame->isVisible());
                          }),
              1);

    // Aborts each UPDATE on the view table, so the save passes the dialog's own checks and fails
    // in the database.
    sql(QStringLiteral(
        "CREATE TRIGGER refuseEdit BEFORE UPDATE ON TView BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    answerModal([&] { editor()->editTask(tile); },
                [&](Dialog_Base *frame) {
                    auto *dialog = qobject_cast<AddCruiseTaskDialog *>(frame->getMainWidget());
                    ASSERT_NE(dialog, nullptr);
                    type(dialog, QStringLiteral("lost"), QStringLiteral("50"));
                    save(dialog);
                });
    EXPECT_EQ(lastPopupText(), LoadStringFromID(17));
    // Memory must match the last successful save, gate 2 with 40 seconds, and not the refused
    // values lost and 50.
    EXPECT_EQ(view->m_strName, QStringLiteral("gate 2")) << "the tour shows what is stored";
    EXPECT_EQ(view->m_nTime, 40);
    EXPECT_EQ(tile->nameText(), QStringLiteral("gate 2"));
    (void)plans;
}

TEST_F(CruisePage, ADeletedTaskTakesItsCellsAlongAndANewTaskInheritsNone)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    const QList<kxChannelData *> channels = addChannels(QStringLiteral("four"), 4);
    openPage();
    KXCruiseTaskWidget *tile = addGroupTask(channels, QStringLiteral("one"), QStringLiteral("10"));
    ASSERT_NE(tile, nullptr);
    // Kept in a local, since the view cannot be looked up through its tile once the task is
    // deleted.
    const qint64 id = editor()->viewOf(tile)->m_nID;
    // Makes sure that there are cells to delete; otherwise the zero counts below would prove
    // nothing.
    ASSERT_FALSE(storedCells(id).isEmpty());

    // No: nothing changes.
    EXPECT_EQ(
        answerModal([&] { editor()->deleteTask(tile); }, [](Dialog_Base *frame) { frame->closeDialog(-1); }),
        1);
    EXPECT_EQ(editor()->taskTiles().size(), 1);
    QToolButton *del = tile->findChild<QToolButton *>(QStringLiteral("m_pBtnDel"));
    ASSERT_TRUE(eventually([&] { return del->isVisible(); }));
    EXPECT_EQ(answerModal([&] { kxtest::clickOn(del); }, confirmYes), 1);
    EXPECT_TRUE(eventually([&] { return editor()->taskTiles().isEmpty(); }));
    EXPECT_TRUE(plans->m_listPlan.first()->m_listViews.isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TView WHERE ID = %1").arg(id)), QStringLiteral("0"));
    // This task was the only one with cells, so the whole table must be empty and not just the
    // rows of its ID.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TViewChannel")), QStringLiteral("0"));

    // Saved without dropping a group. If the database gives the freed ID out again, cells left
    // behind by the first task would show up in this one.
    addTaskWith([&](AddCruiseTaskDialog *dialog) {
        type(dialog, QStringLiteral("two"), QStringLiteral("10"));
        save(dialog);
    });
    ASSERT_EQ(editor()->taskTiles().size(), 1);
    EXPECT_TRUE(editor()->viewOf(editor()->taskTiles().first())->m_mapChannels.isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TViewChannel")), QStringLiteral("0"));
}

TEST_F(CruisePage, TheEditorTakesDropsOnlyFromThisProcess)
{
    ASSERT_NE(startPlans(), nullptr);
    const QList<kxChannelData *> channels = addChannels(QStringLiteral("two"), 2);
    // Declared before the dialog that points to it, so it is destroyed after the dialog.
    KXView view;
    view.m_nScreenIndex = 1;
    AddCruiseTaskDialog dialog(&view);
    dialog.show();
    KXViewScreen *screen = dialog.viewScreen();
    ASSERT_TRUE(eventually([&] { return screen->frames().at(0)->isVisible(); }));

    // Another program's drag: the same formats, no source widget of this process.
    QMimeData tree;
    tree.setData(QLatin1String(KXViewScreen::treeFormat()),
                 KXDragData::encodeTreeItem(3, qint64(channels.at(0)->getID())));
    QDropEvent treeDrop(QPointF(10, 10), Qt::MoveAction, &tree, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the widget while no drag is running in this process, so the event has no
    // source widget.
    QCoreApplication::sendEvent(screen, &treeDrop);
    EXPECT_FALSE(treeDrop.isAccepted());
    QMimeData frame;
    frame.setData(QLatin1String(KXViewFrame::frameFormat()), QByteArray(8, '\x01'));
    QDropEvent frameDrop(QPointF(10, 10), Qt::MoveAction, &frame, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->frames().at(1), &frameDrop);
    EXPECT_FALSE(frameDrop.isAccepted());
    // Beyond leaving the events unaccepted, neither drop may have bound a channel to a frame.
    for (KXViewFrame *each : screen->frames())
        EXPECT_EQ(each->channel(), nullptr);

    // The tree's own drop by index, then a channel on a bound frame, a swap, and the stream menu.
    const QModelIndex first = m_models->model()->getModelIndex(channels.at(0));
    const QModelIndex second = m_models->model()->getModelIndex(channels.at(1));
    // The centre of frame 2 is the drop point, so the drop has to find the frame from its
    // position.
    screen->dropItem(first, screen->frames().at(2)->geometry().center());
    EXPECT_EQ(screen->frames().at(2)->channel(), channels.at(0));
    // Text 563 is a pattern filled with the channel's name and then the stream's name, here text
    // 565.
    EXPECT_EQ(screen->frames().at(2)->caption(),
              LoadStringFromID(563).arg(channels.at(0)->itemName()).arg(LoadStringFromID(565)));
    screen->dropItem(second, screen->frames().at(2)->geometry().center());
    EXPECT_EQ(screen->frames().at(2)->channel(), channels.at(1))
        << "a channel dropped on a bound frame replaces it";
    // Frame 0 is empty, so the swap amounts to a move: frame 0 gets the channel and frame 2 ends
    // up empty.
    screen->doSwitchViewFrame(screen->frames().at(2), screen->frames().at(0));
    EXPECT_EQ(screen->frames().at(0)->channel(), channels.at(1));
    EXPECT_EQ(screen->frames().at(2)->channel(), nullptr);
    QMap<qint64, ViewChInfo> cells;
    screen->getChInfos(cells);
    // Only bound frames are reported, keyed by their index, so after the swap the one key is 0.
    EXPECT_EQ(cells.keys(), QList<qint64>({0}));
    // Goes down to one cell and back to four; switching layouts must not unbind the channel.
    dialog.switchScreenLayout(0);
    dialog.switchScreenLayout(1);
    EXPECT_EQ(screen->frames().at(0)->channel(), channels.at(1))
        << "frames keep their channels across layouts";
}

} // namespace
