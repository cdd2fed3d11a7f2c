// The live-view page's saved views and view tour: the grid saved as a view (TView and TViewChannel rows
// read back with the sqlite3 tool) and reopened over channels of a devsim recorder, the plan selector over
// the plan service the test registers (or none), and the tour through a plan's views, each for its own
// dwell time under the test time scale.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "views/KXCruisePlans.h"
#include "shell/KXExtensionTable.h"
#include "widgets/KXModifyNameDialog.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "settings/KXView.h"
#include "preview/ListWidgetItem.h"
#include "preview/PreviewMap.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewViewScreenList.h"
#include "settings/kxDataBase.h"
#include "kxcommon/TimeScale.h"
#include "support/DevsimDevice.h"
#include "support/GridFixture.h"
#include "support/ModalAnswer.h"

using namespace kxpreview_test;

namespace {

// SetUp sets this divisor and TearDown puts 1 back, so dwell times are expected through scaledMs
// and not as plain milliseconds.
constexpr unsigned kTimeScale = 10;

// One value of KXView::m_mapChannels. The cell's position is not in it: that is the map's key.
ViewChInfo cell(quint64 channel, quint64 stream)
{
    ViewChInfo info;
    info.m_nChID = channel;
    info.m_nStream = stream;
    return info;
}

class LiveViewViews : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        ASSERT_TRUE(m_dbDir.isValid());
        m_dbFile = m_dbDir.filePath(QStringLiteral("kxclient.db"));
        // The tests save views, so they work on a copy and leave the default database as it was.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
        // QFile::copy carries the source's permissions over, so a read-only default database would
        // give a copy that refuses the saved view.
        QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
        kxDataBase::setDatabaseFile(m_dbFile);
        kxcommon::setTimeScaleDivisor(kTimeScale);
    }
    void TearDown() override
    {
        // The page is destroyed before the base fixture is torn down and before the recorder
        // stops, so it never runs with either of them already gone.
        m_page.reset();
        GridTest::TearDown();
        m_devsim.reset();
        kxcommon::setTimeScaleDivisor(1);
        // The database wrapper is released before the file is changed, and both happen before
        // m_dbDir removes the folder, which it does only when the fixture itself is destroyed.
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(QString());
    }

    /** The plan service as the plan subsystem registers it, with the registry as its parent. */
    KXCruisePlans *registerPlanService()
    {
        // Registering only hands over a factory; createServices has to follow before
        // getCruisePlans can answer the service. Tests that want plans call this before showPage,
        // so that the page finds the service when it is built.
        KXExtensionTable::instance().registerService(
            {QStringLiteral("kx_cruisePlans"),
             [](QObject *registry) { return new KXCruisePlans(registry); }});
        m_models->registry()->createServices();
        return Model_ServiceLocator::getCruisePlans();
    }
    /** A plan of the service with its views (the plan shares them). */
    static KXCruisePlan *addPlan(KXCruisePlans *service, qint64 id, const QString &name,
                                 const QList<KXView *> &views)
    {
        auto *plan = new KXCruisePlan(service);
        plan->m_nID = id;
        plan->m_strName = name;
        // Each raw view passes into a shared pointer here, so the caller must not delete it or
        // hand the same view to a second plan.
        for (KXView *view : views)
            plan->m_listViews << QSharedPointer<KXView>(view);
        // The plan goes straight into the list and no signal is emitted, so plans have to be added
        // before the page is built; later changes go through planOPReq.
        service->m_listPlan << plan;
        return plan;
    }
    // The keys of cells are cell positions, counted from 0. The result has no owner until addPlan
    // wraps it.
    static KXView *view(int layout, int dwellSeconds, const QMap<qint64, ViewChInfo> &cells)
    {
        auto *made = new KXView;
        made->m_nScreenIndex = layout;
        made->m_nTime = dwellSeconds;
        made->m_mapChannels = cells;
        return made;
    }

    KXPreview *showPage()
    {
        m_page = std::make_unique<KXPreview>();
        m_page->resize(1280, 800);
        m_page->show();
        // Lets the events of the showing run, so a test starts with a page that is already laid
        // out and can be clicked.
        QCoreApplication::processEvents();
        return m_page.get();
    }
    // This and the helpers below look inside m_page, so they need showPage first.
    QComboBox *selector() const { return m_page->findChild<QComboBox *>(QStringLiteral("m_pComSwitch")); }
    QToolButton *tourButton() const
    {
        return m_page->findChild<QToolButton *>(QStringLiteral("m_pBtnAutoSwitchScreen"));
    }
    /** The tour timer: the page's one timer of its own. */
    QTimer *tourTimer() const
    {
        // Timers inside child widgets are left out. If the page had none or several of its own the
        // answer is null, so a test cannot watch the wrong timer by accident.
        const QList<QTimer *> timers = m_page->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        return timers.size() == 1 ? timers.first() : nullptr;
    }
    /** The selector's items as "text=data". */
    QStringList selectorItems() const
    {
        // Text and data are checked together: plan 4 named Day reads "Day=4", and the placeholder
        // ends in "=-1".
        QStringList items;
        for (int i = 0; i < selector()->count(); ++i)
            items << selector()->itemText(i) + QLatin1Char('=') + selector()->itemData(i).toString();
        return items;
    }

    QString sql(const QString &text) const
    {
        // A separate process reads the file, so it sees what was really committed and not what the
        // program holds in memory. The .timeout lets it wait up to 5 seconds for a lock; if the
        // tool cannot run, the answer is empty and the comparison fails.
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"),
                   {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<KXPreview> m_page;
    std::unique_ptr<kxdev_test::DevsimDevice> m_devsim;
    QTemporaryDir m_dbDir;
    QString m_dbFile;
};

/** Answers the name dialog with name. */
std::function<void(Dialog_Base *)> nameIt(const QString &name)
{
    // The name is captured by value because the answer runs later, once the dialog is open.
    return [name](Dialog_Base *frame) {
        auto *dialog = qobject_cast<KXModifyNameDialog *>(frame->getMainWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>(QStringLiteral("m_pEditName"))->setText(name);
        // A click on the dialog's own button takes the same path as a user's, including whatever
        // the dialog does with the name.
        dialog->findChild<QToolButton *>(QStringLiteral("m_pBtnOK"))->click();
    };
}

TEST_F(LiveViewViews, SavingStoresTheGridAndOpeningTheViewReopensItsCells)
{
    m_devsim = std::make_unique<kxdev_test::DevsimDevice>();
    ASSERT_TRUE(m_devsim->startDevsim({"--kind", "nvr", "--channels", "4"}));
    DeviceIteminfo *entry = m_models->addDevsimDevice(QStringLiteral("nvr"), *m_devsim);
    ASSERT_TRUE(LiveModels::logIn(entry));
    kxGroupData *group = addGroup(QStringLiteral("yard"));
    QList<kxChannelData *> channels;
    for (int i = 0; i < 4; ++i) {
        channels << addChannel(group, entry, i);
        // All channels start on stream 1, so the one moved to stream 0 below stands out in the
        // saved rows.
        channels.last()->setStreamType(1);
    }
    KXPreview *page = showPage();
    KXVideoScreen *grid = page->videoScreen();
    page->switchScreenLayout(2);
    channels.at(2)->setStreamType(0);
    // Channel and cell numbers differ on purpose, with gaps at cells 1, 2 and 4: a save that
    // numbered the used cells 0, 1, 2 would show up in the rows.
    grid->openChannelsForView({{channels.at(0), 0}, {channels.at(2), 3}, {channels.at(3), 5}});
    // Playing starts some time after the opening, so the test waits until all three cells preview
    // before it saves.
    ASSERT_TRUE(eventually([&] {
        for (int i : {0, 2, 3}) {
            PreviewVideo *cell = PreviewMap::getPreviewVideo(channels.at(i));
            if (!cell || !cell->isPreviewing())
                return false;
        }
        return true;
    }));

    auto *list = page->findChild<PreviewViewScreenList *>(QStringLiteral("m_pListView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(answerModal([&] { page->findChild<QToolButton *>(QStringLiteral("m_pBtnSaveView"))->click(); },
                          nameIt(QStringLiteral("Yard"))),
              1);
    // Name, layout 2 and plan -1, as the view was saved outside any plan. There is no WHERE, so a
    // second row would add a line and fail the comparison.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || ':' || ScreenIndex || ':' || CruisePlanID FROM TView")),
              QStringLiteral("Yard:2:-1"));
    // The inner query sorts the rows so that the joined text has a fixed order. Empty cells leave
    // no row: only 0, 3 and 5 appear, with channel 2 on stream 0 and the others on 1.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(VideoIndex || '=' || ChID || '/' || ViewChStream) FROM "
                                 "(SELECT * FROM TViewChannel ORDER BY VideoIndex)")),
              QStringLiteral("0=%1/1,3=%2/0,5=%3/1")
                  .arg(channels.at(0)->getID())
                  .arg(channels.at(2)->getID())
                  .arg(channels.at(3)->getID()));
    // Fatal, because item(0) is used below.
    ASSERT_EQ(list->count(), 1);

    // Everything stops, another layout shows; the view's double click brings back its layout and cells.
    page->findChild<QToolButton *>(QStringLiteral("m_pBtnStopAll"))->click();
    // Layout and stream are both moved away from the saved values, so finding 2 and 0 again later
    // can only be the view's doing.
    page->switchScreenLayout(0);
    channels.at(2)->setStreamType(1);
    // No cell may still be in use, or the cells found after the double click could be left over
    // from before.
    ASSERT_TRUE(usedCells(*grid).isEmpty());
    // The click goes to the row's own widget and not to the list's viewport; the point has to lie
    // inside that row.
    QTest::mouseDClick(list->itemWidget(list->item(0)), Qt::LeftButton, Qt::NoModifier, QPoint(100, 19));
    EXPECT_EQ(page->currentView(), list->views().value(0));
    EXPECT_EQ(page->currentLayoutIndex(), 2);
    EXPECT_EQ(usedCells(*grid), (QList<int>{0, 3, 5}));
    // Zeros stand for empty cells, so the channels are checked at their exact positions: 0, 3 and
    // 5 of the first six.
    EXPECT_EQ(
        cellChannels(*grid).mid(0, 6),
        (QList<quint64>{channels.at(0)->getID(), 0, 0, channels.at(2)->getID(), 0, channels.at(3)->getID()}));
    EXPECT_EQ(channels.at(2)->getStreamType(), 0u) << "the view's stream, in memory";
    EXPECT_TRUE(eventually([&] {
        PreviewVideo *cell = PreviewMap::getPreviewVideo(channels.at(2));
        return cell && cell->isPreviewing() && cell->getStreamType() == 0;
    })) << "the reopened cell plays the view's stream";
}

TEST_F(LiveViewViews, OpeningAViewLeavesOutChannelsThatAreGoneAndOneChannelTakesItsLastCell)
{
    QList<kxChannelData *> channels = addChannels(addGroup(QStringLiteral("g")), 2);
    // Stream 2 is in neither of this channel's two cells below, so the final 0 cannot be the
    // starting value.
    channels.at(0)->setStreamType(2);
    KXPreview *page = showPage();
    KXView stored;
    stored.m_nScreenIndex = 1;
    // Channel 0 is listed for cells 0 and 3, and no channel has the id 999999. Cell 1 therefore
    // stays empty and cell 3 takes channel 0 away from cell 0, which gives 0, 0, channel 1,
    // channel 0.
    stored.m_mapChannels = {{0, cell(channels.at(0)->getID(), 1)},
                            {1, cell(999999, 1)},
                            {2, cell(channels.at(1)->getID(), 1)},
                            {3, cell(channels.at(0)->getID(), 0)}};
    page->OnSwitchScreenViewRsp(&stored);
    EXPECT_EQ(cellChannels(*page->videoScreen()),
              (QList<quint64>{0, 0, channels.at(1)->getID(), channels.at(0)->getID()}));
    EXPECT_EQ(channels.at(0)->getStreamType(), 0u) << "the later cell's stream";
}

TEST_F(LiveViewViews, WithoutAPlanServiceTheSelectorHoldsThePlaceholderAndTheTourSaysSo)
{
    KXPreview *page = showPage();
    EXPECT_EQ(selectorItems(), QStringList({LoadStringFromID(158) + QStringLiteral("=-1")}));
    QString said;
    EXPECT_EQ(answerModal([&] { tourButton()->click(); },
                          [&said](Dialog_Base *frame) {
                              // Title and message are read before the click, while the dialog is
                              // still there.
                              said = frame->windowTitle() + QLatin1Char('/') +
                                     frame->findChild<QLabel *>(QStringLiteral("m_pMsg"))->text();
                              for (QPushButton *button : frame->findChildren<QPushButton *>()) {
                                  if (button->text() == LoadStringFromID(315)) {
                                      button->click();
                                      return;
                                  }
                              }
                              // Without the expected button the dialog is closed anyway; otherwise
                              // its modal loop would keep the test waiting.
                              frame->closeDialog(-1);
                          }),
              1);
    EXPECT_EQ(said, LoadStringFromID(312) + QLatin1Char('/') + LoadStringFromID(887));
    EXPECT_FALSE(page->isTouring());
    // A tour that could not start must not leave the selector locked, as a running one does.
    EXPECT_TRUE(selector()->isEnabled());
}

TEST_F(LiveViewViews, TheSelectorFollowsThePlansAddedRenamedAndDeleted)
{
    KXCruisePlans *plans = registerPlanService();
    ASSERT_NE(plans, nullptr);
    // Present before the page is built, so these two test the first filling; the signals below
    // test the updates.
    addPlan(plans, 4, QStringLiteral("Day"), {});
    addPlan(plans, 9, QStringLiteral("Night"), {});
    showPage();
    EXPECT_EQ(selectorItems(), QStringList({QStringLiteral("Day=4"), QStringLiteral("Night=9")}));

    // The last argument is the operation: 0 adds, 1 renames, 2 deletes. The plan is found by its
    // id, and a deletion needs no name.
    emit plans->planOPReq(9, QStringLiteral("Late"), 1);
    emit plans->planOPReq(4, QString(), 2);
    EXPECT_EQ(selectorItems(), QStringList({QStringLiteral("Late=9")})) << "renamed in place, then one gone";
    emit plans->planOPReq(9, QString(), 2);
    EXPECT_EQ(selectorItems(), QStringList({LoadStringFromID(158) + QStringLiteral("=-1")}));
    emit plans->planOPReq(12, QStringLiteral("Weekend"), 0);
    emit plans->planOPReq(13, QStringLiteral("Holiday"), 0);
    EXPECT_EQ(selectorItems(), QStringList({QStringLiteral("Weekend=12"), QStringLiteral("Holiday=13")}))
        << "the placeholder makes way";
    // Renaming an id the selector doesn't hold changes nothing and adds no item.
    emit plans->planOPReq(77, QStringLiteral("Nobody"), 1);
    EXPECT_EQ(selectorItems(), QStringList({QStringLiteral("Weekend=12"), QStringLiteral("Holiday=13")}));
}

TEST_F(LiveViewViews, TheTourShowsEachViewForItsOwnDwellTimeRoundAndRound)
{
    QList<kxChannelData *> channels = addChannels(addGroup(QStringLiteral("tour")), 3);
    KXCruisePlans *plans = registerPlanService();
    ASSERT_NE(plans, nullptr);
    // The two views differ in layout, cells and dwell time, so a tour that kept the first view's
    // interval for the second would be noticed.
    KXView *first = view(0, 1, {{0, cell(channels.at(0)->getID(), 1)}});
    KXView *second =
        view(1, 2, {{1, cell(channels.at(1)->getID(), 1)}, {2, cell(channels.at(2)->getID(), 1)}});
    // Plans appear in the order they are added: the empty one is selector index 0, the one with
    // views index 1.
    addPlan(plans, 3, QStringLiteral("Empty"), {});
    addPlan(plans, 5, QStringLiteral("Gate and hall"), {first, second});
    KXPreview *page = showPage();
    QTimer *timer = tourTimer();
    ASSERT_NE(timer, nullptr);

    // A plan without views starts and stops at once, without a word.
    selector()->setCurrentIndex(0);
    EXPECT_EQ(answerModal([&] { tourButton()->click(); }, [](Dialog_Base *frame) { frame->closeDialog(-1); }),
              0);
    EXPECT_FALSE(page->isTouring());
    EXPECT_FALSE(timer->isActive());

    selector()->setCurrentIndex(1);
    QList<KXView *> shown;
    QList<int> dwellMs;
    QTimer watch;
    // Samples the page and notes each change of view with the interval the tour timer has at that
    // moment. Only the last entry is compared, so a view that comes round again is noted again.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (page->currentView() && (shown.isEmpty() || shown.last() != page->currentView())) {
            shown << page->currentView();
            dwellMs << timer->interval();
        }
    });
    // Started before the tour so that the first view is caught too. The 5 ms step has to stay well
    // under the shortest scaled dwell time, or a view could pass unseen.
    watch.start(5);
    tourButton()->click();
    EXPECT_TRUE(page->isTouring());
    EXPECT_FALSE(selector()->isEnabled());
    // The click itself shows the first view; the tour does not wait one dwell time before it
    // begins.
    EXPECT_EQ(page->currentView(), first);
    EXPECT_EQ(cellChannels(*page->videoScreen()).value(0), channels.at(0)->getID());
    // Four changes make two full rounds, which proves that the tour wraps from the last view to
    // the first.
    ASSERT_TRUE(eventually([&] { return shown.size() >= 4; }, 30000));
    EXPECT_EQ(shown.mid(0, 4), (QList<KXView *>{first, second, first, second}));
    const int one = int(kxcommon::scaledMs(1000));
    const int two = int(kxcommon::scaledMs(2000));
    EXPECT_EQ(dwellMs.mid(0, 4), (QList<int>{one, two, one, two}));
    // The tour keeps running after the wait, so either view may be on show by now; the layout is
    // checked against whichever it is.
    EXPECT_EQ(page->currentLayoutIndex(), page->currentView() == first ? 0 : 1);

    tourButton()->click();
    EXPECT_FALSE(page->isTouring());
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(selector()->isEnabled());
}

TEST_F(LiveViewViews, StopAllEndsTheTour)
{
    QList<kxChannelData *> channels = addChannels(addGroup(QStringLiteral("tour")), 1);
    KXCruisePlans *plans = registerPlanService();
    ASSERT_NE(plans, nullptr);
    // The only plan, so the selector already stands on it and the tour button can be clicked at
    // once.
    addPlan(plans, 5, QStringLiteral("One"), {view(0, 1, {{0, cell(channels.at(0)->getID(), 1)}})});
    KXPreview *page = showPage();
    tourButton()->click();
    ASSERT_TRUE(page->isTouring());
    page->findChild<QToolButton *>(QStringLiteral("m_pBtnStopAll"))->click();
    EXPECT_FALSE(page->isTouring());
    // With the timer still active, the next tick would open the view's cells again after the stop.
    EXPECT_FALSE(tourTimer()->isActive());
    EXPECT_TRUE(selector()->isEnabled());
    EXPECT_TRUE(usedCells(*page->videoScreen()).isEmpty());
}

} // namespace
