// The grid's saved status: the window-status file the shell writes, and the restore that waits for devices.
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>

#include <functional>

#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "widgets/KXVideoScreenLayout.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "shell/Widget_Status.h"
#include "support/GridFixture.h"

using namespace kxpreview_test;

namespace {

// Ticks of 6 ms, a bound of 600 ms: the restore's behaviour, quickly.
struct FastRestore
{
    // The scale is static, so it covers grids made later too. At 1.0 the same restore would tick
    // each 600 ms and give up after 60 s, too long for these tests.
    FastRestore() { KXVideoScreen::setRestoreTimeScaleForTests(0.01); }
    // Puts normal speed back, since the static scale would otherwise carry over into later tests
    // of the same process.
    ~FastRestore() { KXVideoScreen::setRestoreTimeScaleForTests(1.0); }
};

} // namespace

class GridStatus : public GridTest
{
protected:
    // Gives both channels one group. They differ in status, which decides whether a restore can
    // open them at once or has to wait.
    void SetUp() override
    {
        GridTest::SetUp();
        m_group = addGroup(QStringLiteral("saved"));
        m_online = addChannels(m_group, 1).first();
        // Offline from the start, so a restore of savedRecord() stays pending on cell 6 until a
        // test sets this channel Online or the time bound runs out.
        m_late = addChannels(m_group, 1, kxChannelData::Offline).first();
    }

    /** Saved: a deleted channel in cell 1, the online one selected in cell 5, the late one in cell 6, page 4. */
    MainViewStatus savedRecord() const
    {
        // Returned by value: each test gets its own copy and may change it, as the maximise test
        // does with the page and the enlarge flag.
        MainViewStatus saved;
        saved.screenBeginIndex = 4;
        // 99999 is meant to match no existing channel. The third argument of savedCell marks the
        // selected cell, here cell 5.
        saved.streams << savedCell(99999, 1) << savedCell(m_online->getID(), 5, true)
                      << savedCell(m_late->getID(), 6);
        return saved;
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so the fast
    // scale is in force before a test makes its grid.
    FastRestore m_fast;
    kxGroupData *m_group = nullptr;
    kxChannelData *m_online = nullptr;
    kxChannelData *m_late = nullptr;
};

TEST_F(GridStatus, RestoreWaitsForALateDeviceAndAppliesThePageAtTheEnd)
{
    auto grid = makeGrid();
    QSignalSpy finished(grid.get(), &KXVideoScreen::restoreFinished);
    MainViewStatus saved = savedRecord();
    grid->restoreLayoutStatus(saved);
    // The restore works in timer ticks, so the result is polled with the event loop running
    // instead of being read right after the call.
    ASSERT_TRUE(eventually([&] { return KXVideoScreen::channelOf(grid->cellAt(5)) == m_online; }));
    EXPECT_TRUE(grid->isRestoring()) << "the late device's channel is still waiting";
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), nullptr);

    m_late->setPreviewStatus(kxChannelData::Online, false); // its device logged in
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    EXPECT_FALSE(grid->isRestoring());
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), m_late);
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(1)), nullptr) << "a deleted channel is skipped";
    // With four cells to a page, start 4 shows cells 4 to 7, which include both restored cells.
    EXPECT_EQ(grid->pageStart(), 4);
    EXPECT_EQ(grid->cellNumber(grid->selectedVideo()), 5);
}

TEST_F(GridStatus, RestoreOfADeviceThatNeverComesEndsAtTheBoundWithoutRepeatingItself)
{
    auto grid = makeGrid();
    QSignalSpy finished(grid.get(), &KXVideoScreen::restoreFinished);
    // Counts the page reports over the whole restore, which is how repeated work in the ticks
    // would show up.
    QSignalSpy pages(grid.get(), &KXVideoScreen::updatePageInfoRequest);
    MainViewStatus saved = savedRecord();
    saved.isScreenEnlarge = 1;
    // A maximised page holds a single cell, so its start is the number of that cell: 5, not the 4
    // of the four-cell page.
    saved.screenBeginIndex = 5;
    grid->restoreLayoutStatus(saved);
    // The late channel stays offline in this test, so the finish can come only from the time
    // bound.
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), nullptr);
    // Maximised once, on cell 5: a restore that re-applied its page and maximise every tick would have
    // toggled back and reported pages on each of its hundred ticks.
    EXPECT_TRUE(grid->isMaximised());
    EXPECT_EQ(grid->pageStart(), 5);
    // The limit of 12 leaves room for the reports of making cells, turning the page and maximising
    // once, yet lies far below one report for each of about a hundred ticks.
    EXPECT_LT(pages.size(), 12);
}

TEST_F(GridStatus, AnOperatorActionEndsTheRestore)
{
    auto grid = makeGrid();
    QSignalSpy finished(grid.get(), &KXVideoScreen::restoreFinished);
    MainViewStatus saved = savedRecord();
    grid->restoreLayoutStatus(saved);
    // Waiting for cell 5 first makes sure the restore is under way, with just the late channel
    // left, when the operator acts.
    ASSERT_TRUE(eventually([&] { return KXVideoScreen::channelOf(grid->cellAt(5)) == m_online; }));
    // The group has no channels, so nothing opens in the cells: the request itself is what ends
    // the restore.
    grid->openGroupRequest(addGroup(QStringLiteral("empty")));
    EXPECT_FALSE(grid->isRestoring());
    // No events run between the request and this check, so the signal must be emitted before
    // openGroupRequest returns.
    EXPECT_EQ(finished.size(), 1);
    // The device comes online after the end; the pending events then run, so a restore still
    // listening would get its chance to fill cell 6.
    m_late->setPreviewStatus(kxChannelData::Online, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), nullptr);
}

TEST_F(GridStatus, StoppingACellEndsTheRestoreButTheRestoresOwnOpeningsDoNot)
{
    struct Case
    {
        const char *why;
        std::function<void(KXVideoScreen &)> act;
    };
    // The stops come by three routes: the selected cell, cell 0 which holds no channel, and the
    // video of cell 5 by device id. Even the stop of an empty cell counts as an operator action.
    const Case cases[] = {
        {"the selected cell stopped", [](KXVideoScreen &grid) { grid.selectedVideo()->stopPreview(); }},
        {"an empty cell's stop", [](KXVideoScreen &grid) { grid.cellAt(0)->stopPreview(); }},
        {"a cell stopped for its device",
         [this](KXVideoScreen &grid) {
             grid.cellAt(5)->getVideo()->stopStream(m_online->getDevice()->m_nDevID, -1);
         }},
    };
    // Each case gets a fresh grid, but the channels belong to the fixture and are shared by the
    // cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto grid = makeGrid();
        QSignalSpy finished(grid.get(), &KXVideoScreen::restoreFinished);
        MainViewStatus saved = savedRecord();
        grid->restoreLayoutStatus(saved);
        // The restore opened the online channel (its cell's stop ran first) and goes on for the late one.
        ASSERT_TRUE(eventually([&] { return KXVideoScreen::channelOf(grid->cellAt(5)) == m_online; }));
        ASSERT_TRUE(grid->isRestoring());
        c.act(*grid);
        EXPECT_FALSE(grid->isRestoring());
        EXPECT_EQ(finished.size(), 1);
        m_late->setPreviewStatus(kxChannelData::Online, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), nullptr);
        // Back to offline for the next case; otherwise its restore would find nothing to wait for
        // and could be over before the stop is tried.
        m_late->setPreviewStatus(kxChannelData::Offline, false);
    }
}

TEST_F(GridStatus, ADropFromAnotherProgramIsRefusedAndLeavesTheRestore)
{
    auto grid = makeGrid();
    MainViewStatus saved = savedRecord();
    grid->restoreLayoutStatus(saved);
    QMimeData data;
    // The payload is a well-formed channel drag in the grid's own format, so a refusal cannot be
    // put down to unknown or broken data.
    data.setData(QLatin1String(KXVideoScreen::kGroupTreeDragFormat),
                 KXVideoScreen::encodeGroupTreeDrag(kxItemData::Channel, m_online->getID()));
    // A drop that no widget of this process started has no source.
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the accepted flag can be read straight
    // away.
    QCoreApplication::sendEvent(grid.get(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(grid->isRestoring());
}

TEST_F(GridStatus, RestoreIsOffWithTheSetting)
{
    KXAppSettings *settings = KXAppSettings::instance();
    // Written before the grid is made, so the setting is off for the grid's whole life.
    KXAppSettingItemBase::settings()->setValue(settings->m_genLiveViewStatus.key(), false);
    auto grid = makeGrid();
    MainViewStatus saved = savedRecord();
    grid->restoreLayoutStatus(saved);
    EXPECT_FALSE(grid->isRestoring());
    // The settings store outlives this test. The check above is an EXPECT, so this line is reached
    // even when it fails.
    KXAppSettingItemBase::settings()->setValue(settings->m_genLiveViewStatus.key(), true);
}

TEST_F(GridStatus, ACellNumberPastTheLimitIsNotRestored)
{
    auto grid = makeGrid();
    // 1 << 30 is 1073741824. Such a number has to be refused before cells are made up to it, as
    // the unchanged count of 4 below confirms.
    EXPECT_EQ(grid->restoreChannelStatus(savedCell(m_online->getID(), 1 << 30)), -1);
    EXPECT_EQ(grid->restoreChannelStatus(savedCell(m_online->getID(), -1)), -1);
    EXPECT_EQ(grid->cellCount(), 4);
    EXPECT_EQ(grid->restoreChannelStatus(savedCell(m_online->getID(), 20)), 1);
    // Cells count from 0, so reaching cell 20 takes 21 of them.
    EXPECT_EQ(grid->cellCount(), 21);
}

TEST_F(GridStatus, StatusFileRoundTripsThroughTheShellsWriter)
{
    auto grid = makeGrid();
    QList<kxChannelData *> channels = addChannels(m_group, 2);
    grid->restoreLayout(4); // cells 4 to 7
    // Cell 1 lies outside the shown page of cells 4 to 7, so the saved status has to cover the
    // whole grid and not just what is visible.
    grid->cellAt(1)->setChannel(channels.at(0), false);
    grid->cellAt(6)->setChannel(channels.at(1), false);
    grid->setSelectedVideo(grid->cellAt(6));

    MainViewStatus status;
    status.screenIndex = 1;
    grid->getLastStatus(status);
    // Two streams for the two used cells: empty cells leave no record.
    ASSERT_EQ(status.streams.size(), 2);
    WindowStatus window;
    window.isMainWindow = true;
    ViewStatus view;
    view.viewType = 1;
    // The shell's file nests the grid status in a view and the view in a window, so both levels
    // are built around it by hand.
    view.mainViews << status;
    window.views << view;
    QList<WindowStatus> windows{window};
    Widget_Status::saveWidgetsStatus(windows);

    // Python's own INI reader finds the grid's keys where the shell put them.
    const QString script = QStringLiteral(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.read(sys.argv[1])\n"
        "for s in c.sections():\n"
        "  for k,v in c.items(s):\n"
        "    if 'mainview_status' in k and ('stream_status' in k or 'screen' in k.lower()):\n"
        "      print(k.split('\\\\')[-1]+'='+v)\n");
    QProcess python;
    // With -c, the first argument after the script is sys.argv[1], here the path of the status
    // file.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, *GlobalArg::statusConfigPath()});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList keys = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // configparser turns keys into lower case, so the expected names are lower case whatever the
    // shell wrote. The script prints just the part after the last backslash, dropping the group
    // path.
    EXPECT_TRUE(keys.contains(QStringLiteral("screenbeginindex=4"))) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("videoindex=6"))) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("groupchannelid=%1").arg(channels.at(1)->getID())));
    EXPECT_TRUE(keys.contains(QStringLiteral("iscurselected=1")));

    // A new grid restores the same cells from what the shell reads back.
    const QList<WindowStatus> read = Widget_Status::readWidgetsStatus();
    ASSERT_EQ(read.size(), 1);
    ASSERT_EQ(read.first().views.size(), 1);
    MainViewStatus back = read.first().views.first().mainViews.value(0);
    // The first grid goes before the second is made, so its cells no longer hold the two channels.
    grid.reset();
    auto restored = makeGrid();
    QSignalSpy finished(restored.get(), &KXVideoScreen::restoreFinished);
    restored->restoreLayoutStatus(back);
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    // Cell 1 has to come back too, although the restored page starts at 4 and does not show it.
    EXPECT_EQ(usedCells(*restored), (QList<int>{1, 6}));
    EXPECT_EQ(KXVideoScreen::channelOf(restored->cellAt(6)), channels.at(1));
    EXPECT_EQ(restored->cellNumber(restored->selectedVideo()), 6);
    EXPECT_EQ(restored->pageStart(), 4);
}
