// A task made as the operator makes it: the group of a devsim recorder's four channels dragged with the X
// pointer (xdotool) from the task dialog's tree onto its layout editor, then saved and read back with
// sqlite3.
#include <QLineEdit>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QToolButton>

#include "devices/DeviceIteminfo.h"
#include "settings/KXView.h"
#include "shell/KXExtensionTable.h"
#include "support/CruiseFixture.h"
#include "support/DevsimDevice.h"
#include "support/Xdotool.h"
#include "views/AddCruiseTaskDialog.h"
#include "views/CruiseSetting.h"
#include "views/CruiseTaskTree.h"
#include "views/KXCruisePlanWidget.h"
#include "views/KXCruisePlans.h"
#include "views/KXCruiseTaskWidget.h"
#include "views/KXViewFrame.h"
#include "views/KXViewScreen.h"
#include "widgets/Dialog_Base.h"

using namespace kxviews_test;

namespace {

class CruiseTreeDrag : public CruiseTest
{
protected:
    void TearDown() override
    {
        m_page.reset();
        CruiseTest::TearDown();
        // The simulator goes last because the models, dropped by the base TearDown, hold a device
        // entry made from it.
        m_devsim.reset();
    }

    std::unique_ptr<kxdev_test::DevsimDevice> m_devsim;
    std::unique_ptr<CruiseSetting> m_page;
};

TEST_F(CruiseTreeDrag, TheGroupDraggedFromTheTreeFillsFourCellsAndIsStored)
{
    m_devsim = std::make_unique<kxdev_test::DevsimDevice>();
    ASSERT_TRUE(m_devsim->startDevsim({"--kind", "nvr", "--channels", "4"}));
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    kxGroupData *group = m_models->addGroup(QStringLiteral("Recorder"));
    DeviceIteminfo *recorder = m_models->addDevsimDevice(QStringLiteral("Recorder"), *m_devsim);
    QList<kxChannelData *> channels;
    // The channels are added in the order 0 to 3, and the checks on the frames and on the stored
    // rows expect that same order.
    for (int i = 0; i < 4; ++i)
        channels << m_models->addChannel(group, recorder, i);
    m_page.reset(qobject_cast<CruiseSetting *>(
        KXExtensionTable::instance().pageMaker(KXPage::CruiseSetting)(nullptr)));
    ASSERT_NE(m_page, nullptr);
    m_page->resize(1280, 800);
    m_page->show();
    KXCruisePlanWidget *editor = m_page->planEditor();
    // A real pointer click needs the tile to be on the screen, so the test waits for it before
    // asking for the click.
    ASSERT_TRUE(eventually([&] { return editor->addTile()->isVisible(); }));

    // Declared outside the answer because xdotool may still be running when the dialog has closed.
    QProcess pointer;
    // The click arrives through the event loop, so the frame may appear only after clickOn has
    // returned. The 30 s at the end replace the default wait of 3 s.
    const int shown = answerModal(
        [&] { kxtest::clickOn(editor->addTile()); },
        [&](Dialog_Base *frame) {
            auto *dialog = qobject_cast<AddCruiseTaskDialog *>(frame->getMainWidget());
            ASSERT_NE(dialog, nullptr);
            CruiseTaskTree *tree = dialog->tree();
            auto *proxy = qobject_cast<QSortFilterProxyModel *>(tree->model());
            ASSERT_NE(proxy, nullptr);
            // The tree shows a proxy over the model, so the group's index must be translated
            // first. A row that the proxy filters out would come back invalid.
            const QModelIndex row = proxy->mapFromSource(m_models->model()->getModelIndex(group));
            ASSERT_TRUE(row.isValid());
            ASSERT_TRUE(eventually([&] { return tree->isVisible() && !tree->visualRect(row).isEmpty(); }));
            // visualRect is in viewport coordinates, hence the mapping through the viewport and
            // not the tree; xdotool wants screen positions.
            const QPoint from = tree->viewport()->mapToGlobal(tree->visualRect(row).center());
            KXViewScreen *screen = dialog->viewScreen();
            const QPoint to = screen->mapToGlobal(screen->rect().center());
            // The operator's hand: press on the row, move past the drag distance, over the editor, release.
            // The pauses give the drag's hand-over between windows its turn, as a hand does.
            const auto at = [](const QPoint &p) {
                return QStringList{QString::number(p.x()), QString::number(p.y())};
            };
            // All steps go into one xdotool command line, so a single process performs the drag
            // while this one keeps handling events. The sleeps add up to 1.1 s.
            QStringList moves = QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync")} + at(from);
            moves << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
                  << QStringLiteral("0.2");
            // The 30 pixels to the right exceed Qt's default start distance of 10, so the press
            // turns into a drag while the pointer is still near the row.
            moves << QStringLiteral("mousemove") << at(from + QPoint(30, 0)) << QStringLiteral("sleep")
                  << QStringLiteral("0.3");
            // The pointer first comes in 20 pixels off the target and then moves onto it, so the
            // editor sees a move as well as an entry before the release.
            moves << QStringLiteral("mousemove") << at(to - QPoint(20, 20)) << QStringLiteral("sleep")
                  << QStringLiteral("0.3");
            moves << QStringLiteral("mousemove") << at(to) << QStringLiteral("sleep")
                  << QStringLiteral("0.3");
            moves << QStringLiteral("mouseup") << QStringLiteral("1");
            pointer.start(QStringLiteral("xdotool"), moves);
            // Waiting must run the event loop, since this process is both source and target of the
            // drag. The size is tested before at(3), which would otherwise reach past the end of a
            // smaller layout.
            EXPECT_TRUE(eventually([&] {
                return dialog->currentLayoutIndex() == 1 && screen->frames().size() >= 4 &&
                       screen->frames().at(3)->channel() == channels.at(3);
            })) << "the dropped group binds the four frames in order";
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(screen->frames().at(i)->channel(), channels.at(i)) << i;
            dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"))
                ->setText(QStringLiteral("Recorder"));
            // Only the name was filled in, so the time stored below is the one the dialog offers
            // by itself.
            dialog->OnSaveBtnClick();
        },
        30000);
    pointer.waitForFinished(20000);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(editor->taskTiles().size(), 1);
    const KXView *view = editor->viewOf(editor->taskTiles().first());
    // The 1 is the layout index the drop chose, and the 10 is the dialog's own time.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ScreenIndex || '|' || Time FROM TView WHERE ID = %1").arg(view->m_nID)),
        QStringLiteral("1|10"));
    // The inner SELECT sorts the rows before they are joined. Channel ids 7 to 10 would read "0:7
    // 1:8 2:9 3:10", so a missing, extra or swapped row changes the text.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(VideoIndex || ':' || ChID, ' ') FROM (SELECT * FROM "
                                 "TViewChannel WHERE ViewID = %1 ORDER BY VideoIndex)")
                      .arg(view->m_nID)),
              QStringLiteral("0:%1 1:%2 2:%3 3:%4")
                  .arg(channels.at(0)->getID())
                  .arg(channels.at(1)->getID())
                  .arg(channels.at(2)->getID())
                  .arg(channels.at(3)->getID()));
}

} // namespace
