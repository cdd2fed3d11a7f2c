// The live view's tour through a plan that the cruise plan page made: each task shown in turn for its own
// dwell time (under the test time scale), its cells holding the task's channels, and a task deleted on the
// page while the tour runs, which the tour outlives without touching freed memory.
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "kxcommon/TimeScale.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "settings/KXView.h"
#include "shell/KXExtensionTable.h"
#include "support/CruiseFixture.h"
#include "views/AddCruiseTaskDialog.h"
#include "views/CruiseSetting.h"
#include "views/KXCruisePlanWidget.h"
#include "views/KXCruisePlans.h"
#include "views/KXCruiseTaskWidget.h"
#include "views/KXViewFrame.h"
#include "views/KXViewScreen.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Widget_ConfirmBox.h"

using namespace kxviews_test;

namespace {

// The divisor handed to setTimeScaleDivisor. By plain division a dwell of 5 s shrinks to 100 ms,
// which keeps the test short yet leaves many 2 ms samples for each view.
constexpr unsigned kTimeScale = 50;

class CruiseTour : public CruiseTest
{
protected:
    void SetUp() override
    {
        CruiseTest::SetUp();
        // The divisor belongs to the whole process and not to this fixture, so TearDown has to put
        // it back to 1 or later tests would run on the short times.
        kxcommon::setTimeScaleDivisor(kTimeScale);
    }
    void TearDown() override
    {
        // The live view and the page go before the base TearDown, which drops the models and the
        // database they were built over.
        m_live.reset();
        m_page.reset();
        kxcommon::setTimeScaleDivisor(1);
        CruiseTest::TearDown();
    }

    /** Adds a task of the channels (dropped one by one, cell after cell) through the page's editor. */
    void addTask(const QString &name, int seconds, const QList<kxChannelData *> &channels)
    {
        KXCruisePlanWidget *editor = m_page->planEditor();
        // The second function runs from answerModal's timer while the dialog is open. A failed
        // ASSERT there leaves only that function; answerModal then finds the frame still open,
        // reports it and closes it.
        answerModal([&] { editor->addTask(); },
                    [&](Dialog_Base *frame) {
                        auto *dialog = qobject_cast<AddCruiseTaskDialog *>(frame->getMainWidget());
                        ASSERT_NE(dialog, nullptr);
                        KXViewScreen *screen = dialog->viewScreen();
                        // Channel i lands in the middle of frame i, so the layout needs at least
                        // as many frames as there are channels. Two channels go to frames 0 and 1.
                        for (int i = 0; i < channels.size(); ++i)
                            screen->dropItem(m_models->model()->getModelIndex(channels.at(i)),
                                             screen->frames().at(i)->geometry().center());
                        dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"))->setText(name);
                        dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditTime"))
                            ->setText(QString::number(seconds));
                        // Saving must also end the frame, otherwise answerModal counts a failure.
                        dialog->OnSaveBtnClick();
                    });
    }
    /** The channel ids of the live grid's cells that hold one. */
    QList<quint64> liveChannels() const
    {
        QList<quint64> ids;
        KXVideoScreen *grid = m_live->videoScreen();
        // Empty cells are skipped, so a task with one channel gives a list of one id whatever the
        // size of the grid.
        for (int i = 0; i < grid->cellCount(); ++i) {
            if (kxChannelData *channel = KXVideoScreen::channelOf(grid->cellAt(i)))
                ids << channel->getID();
        }
        return ids;
    }

    std::unique_ptr<CruiseSetting> m_page;
    std::unique_ptr<KXPreview> m_live;
};

TEST_F(CruiseTour, ShowsEachTaskInTurnAndOutlivesADeletedTask)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    const QList<kxChannelData *> gate = addChannels(QStringLiteral("gate"), 1);
    const QList<kxChannelData *> hall = addChannels(QStringLiteral("hall"), 2);
    // The maker gets no parent, which leaves m_page as the sole owner. startPlans has to run
    // first, since it registers the views in this same table.
    m_page.reset(qobject_cast<CruiseSetting *>(
        KXExtensionTable::instance().pageMaker(KXPage::CruiseSetting)(nullptr)));
    ASSERT_NE(m_page, nullptr);
    m_page->show();
    addTask(QStringLiteral("task 1"), 5, gate);
    addTask(QStringLiteral("task 2"), 6, hall);
    KXCruisePlan *plan = plans->m_listPlan.first();
    ASSERT_EQ(plan->m_listViews.size(), 2);
    // These raw pointers serve as identities to compare with. The test never reads through them,
    // which matters for the second once its task is deleted.
    KXView *first = plan->m_listViews.at(0).data();
    KXView *second = plan->m_listViews.at(1).data();

    m_live = std::make_unique<KXPreview>();
    m_live->resize(1280, 800);
    m_live->show();
    auto *selector = m_live->findChild<QComboBox *>(QStringLiteral("m_pComSwitch"));
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->count(), 1);
    EXPECT_EQ(selector->itemData(0).toLongLong(), plan->m_nID);
    // The tour timer is known only by being the single direct QTimer child of the live view;
    // another direct timer there would make this assertion fail.
    const QList<QTimer *> timers = m_live->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    QTimer *tourTimer = timers.first();

    QList<KXView *> shown;
    QList<QList<quint64>> cells;
    QList<int> dwellMs;
    // Declared after the lists it fills, so on an early return it is destroyed before them, and
    // before TearDown resets m_live.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        KXView *now = m_live->currentView();
        // Only a change of view is recorded, with its cells and interval read at that moment, so
        // equal indexes in the three lists belong together. A view followed by itself adds
        // nothing.
        if (now && (shown.isEmpty() || shown.last() != now)) {
            shown << now;
            cells << liveChannels();
            dwellMs << tourTimer->interval();
        }
    });
    watch.start(2);
    m_live->findChild<QToolButton *>(QStringLiteral("m_pBtnAutoSwitchScreen"))->click();
    ASSERT_TRUE(m_live->isTouring());
    // The third entry is needed to see the tour wrap from the last task back to the first.
    ASSERT_TRUE(eventually([&] { return shown.size() >= 3; }));
    EXPECT_EQ(shown.mid(0, 3), (QList<KXView *>{first, second, first}));
    EXPECT_EQ(cells.at(0), QList<quint64>({gate.at(0)->getID()}));
    EXPECT_EQ(cells.at(1), QList<quint64>({hall.at(0)->getID(), hall.at(1)->getID()}));
    EXPECT_EQ(dwellMs.mid(0, 2), (QList<int>{int(kxcommon::scaledMs(5000)), int(kxcommon::scaledMs(6000))}));

    // Task 2 goes while the tour runs; the tour goes on through the views it took.
    KXCruiseTaskWidget *tile = m_page->planEditor()->taskTiles().at(1);
    answerModal([&] { m_page->planEditor()->deleteTask(tile); },
                [](Dialog_Base *frame) {
                    // Emitting the box's own signal stands in for the press on its confirm button.
                    emit qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget())
                        ->doneRequest(ResultConfirmed, nullptr);
                });
    EXPECT_EQ(plan->m_listViews.size(), 1);
    const int before = shown.size();
    // Since repeats are not recorded, three further entries need a tour that still alternates
    // between views. With 3 entries before, the wait ends at 6; a tour left with task 1 alone
    // would never get there.
    ASSERT_TRUE(eventually([&] { return shown.size() >= before + 3; }));
    EXPECT_TRUE(m_live->isTouring());
    m_live->findChild<QToolButton *>(QStringLiteral("m_pBtnAutoSwitchScreen"))->click();
    EXPECT_FALSE(m_live->isTouring());

    // A new tour takes the plan as it is now: task 1 alone.
    shown.clear();
    m_live->findChild<QToolButton *>(QStringLiteral("m_pBtnAutoSwitchScreen"))->click();
    // The cleared list lets the first view be recorded again even if it was the last one seen. The
    // cells and intervals were not cleared, so their indexes no longer match.
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.first(), first);
    m_live->findChild<QToolButton *>(QStringLiteral("m_pBtnAutoSwitchScreen"))->click();
    watch.stop();
}

} // namespace
