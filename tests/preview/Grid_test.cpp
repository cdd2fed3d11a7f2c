// The grid over the real group tree model and cells: pages, selection, maximise, opening and the limits.
#include <QLayout>
#include <QSignalSpy>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"
#include "preview/KXVideoScreenLayout.h"
#include "preview/PreviewMap.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "support/GridFixture.h"

using namespace kxpreview_test;

namespace {

// Dereferences without a check, so the index must name an existing predefined layout. The manager
// hands out its own object instead of a copy, which lets a test compare shownLayout() with
// &layoutAt(0) by address.
KXVideoScreenLayout &layoutAt(int index)
{
    return *KXVideoScreenLayoutManager::instance()->getLayout(index);
}

// The page numbers (from 0) and page counts the grid reported, as "page/count".
QStringList pageReports(const QSignalSpy &spy)
{
    // Argument 0 of the signal is the page and argument 1 the count, so "1/2" means the second of
    // two pages.
    QStringList reports;
    for (const QList<QVariant> &args : spy)
        reports << QStringLiteral("%1/%2").arg(args.at(0).toInt()).arg(args.at(1).toInt());
    return reports;
}

// An account that holds every right except live view on the channels listed.
class RightsWithout : public KXUserRights
{
public:
    // Changed between cases while the rights source is installed. The source returns a pointer to
    // this same object, so a new list applies to the next question asked.
    QList<quint64> noLiveView;
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    bool isPermissionChannel(KXChannelRight right, quint64 channelId) const override
    {
        // Only the pair of live view and a listed channel is refused; with an empty list
        // everything is granted.
        return right != KXChannelRight::Liveview || !noLiveView.contains(channelId);
    }
};

} // namespace

// Adds to the shared grid fixture a way to start with channels in chosen cells, so that paging,
// selection and opening can be tested without starting any stream.
class Grid : public GridTest
{
protected:
    /** A grid whose cells listed hold channels of one group, bound without starting. */
    std::unique_ptr<KXVideoScreen> gridWithChannelsIn(const QList<int> &cells)
    {
        // The channel at position i goes into cell cells.at(i): for {0, 6} the group gets two
        // channels, the first in cell 0 and the second in cell 6. Cells between them stay empty.
        auto grid = makeGrid();
        kxGroupData *group = addGroup(QStringLiteral("cells"));
        const QList<kxChannelData *> channels = addChannels(group, cells.size());
        for (int i = 0; i < cells.size(); ++i) {
            // A new grid has 4 cells, so a higher cell must be created before cellAt() can be used
            // on it. The loop ends only because each restoreLayout() call given the present count
            // adds cells.
            while (grid->cellCount() <= cells.at(i))
                grid->restoreLayout(grid->cellCount());
            grid->cellAt(cells.at(i))->setChannel(channels.at(i), false);
        }
        // Every test using this helper starts from page 0, whichever cells were filled; the page
        // starts expected later are counted from there.
        grid->turnToPage(0);
        return grid;
    }
};

TEST_F(Grid, PagesReachTheLastUsedCellAndWrap)
{
    // Cells 0 to 5 are used and a page shows 4, so the last used cell is on page 5 / 4 = 1. That
    // gives two pages, starting at cells 0 and 4.
    auto grid = gridWithChannelsIn({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(grid->screenPageCount(), 2);
    // Created after the helper has turned to page 0, so it records only the page turns made below.
    QSignalSpy pages(grid.get(), &KXVideoScreen::updatePageInfoRequest);
    grid->nextScreenPage();
    EXPECT_EQ(grid->pageStart(), 4);
    grid->nextScreenPage();
    EXPECT_EQ(grid->pageStart(), 0) << "wraps past the last used cell";
    grid->lastScreenPage();
    EXPECT_EQ(grid->pageStart(), 4) << "wraps below page 0 to the last page";
    EXPECT_EQ(pageReports(pages).last(), QStringLiteral("1/2"));
    // The selection follows the page when it is not on the page shown.
    EXPECT_EQ(grid->cellNumber(grid->selectedVideo()), 4);
    EXPECT_TRUE(grid->cellAt(4)->isVisible());
    EXPECT_FALSE(grid->cellAt(0)->isVisible());
}

TEST_F(Grid, AnEmptyGridHasOnePage)
{
    auto grid = makeGrid();
    EXPECT_EQ(grid->cellCount(), 4);
    // The page count does not fall to 0 without used cells. With one page, stepping either way
    // wraps to the page already shown.
    EXPECT_EQ(grid->screenPageCount(), 1);
    grid->nextScreenPage();
    EXPECT_EQ(grid->pageStart(), 0);
    grid->lastScreenPage();
    EXPECT_EQ(grid->pageStart(), 0);
}

TEST_F(Grid, SelectingACellTurnsToItsPageOrBackToTheLastUsedOne)
{
    auto grid = gridWithChannelsIn({0, 6});
    // Cell 6 is on page 6 / 4 = 1, which starts at cell 4. Selecting it is enough to turn the
    // page; no paging call is made.
    grid->setSelectedVideo(grid->cellAt(6));
    EXPECT_EQ(grid->pageStart(), 4);
    // The style sheet is compared as a whole string, so even a change of spacing in the selected
    // cell's border rule must be repeated here.
    EXPECT_EQ(grid->cellAt(6)->styleSheet(), QStringLiteral(".PreviewVideoFrame { border:1px solid #ffd237; }"));

    // Stopping the only channel past page 0 moves back to the page of the last used cell, selecting it.
    grid->cellAt(6)->setChannel(nullptr, false);
    // With cell 6 empty the last used cell is 0, so the page starting at 4 is no longer within the
    // used pages and the selection cannot stay there.
    EXPECT_EQ(grid->pageStart(), 0);
    EXPECT_EQ(grid->cellNumber(grid->selectedVideo()), 0);
}

TEST_F(Grid, MaximiseShowsOneCellAndRestoreItsPage)
{
    auto grid = gridWithChannelsIn({0, 5});
    QSignalSpy stream(grid.get(), &KXVideoScreen::updateStreamBtnStatusReq);
    grid->setSelectedVideo(grid->cellAt(5));
    // The call toggles and works on the selected cell, so the selection above has to come first.
    grid->maxmizeOrRestoreVideo();
    EXPECT_TRUE(grid->isMaximised());
    // While maximised, the page start is the cell's own number, 5, and not a multiple of the page
    // size. Restoring brings back 4, the start of the four-view page containing cell 5.
    EXPECT_EQ(grid->pageStart(), 5);
    EXPECT_TRUE(grid->cellAt(5)->isVisible());
    EXPECT_FALSE(grid->cellAt(4)->isVisible());
    grid->maxmizeOrRestoreVideo();
    EXPECT_FALSE(grid->isMaximised());
    EXPECT_EQ(grid->pageStart(), 4);
    // One report for each toggle: true on maximising, false on restoring. The size is asserted
    // first because the next lines index into the spy.
    ASSERT_EQ(stream.size(), 2);
    EXPECT_TRUE(stream.at(0).at(0).toBool());
    EXPECT_FALSE(stream.at(1).at(0).toBool());

    // An empty cell does not maximise, nor does anything on the single-view layout.
    grid->setSelectedVideo(grid->cellAt(6));
    grid->maxmizeOrRestoreVideo();
    EXPECT_FALSE(grid->isMaximised());
    grid->setLayout(layoutAt(0));
    grid->setSelectedVideo(grid->cellAt(0));
    grid->maxmizeOrRestoreVideo();
    // Cell 0 does hold a channel, so here it is the single-view layout, not an empty cell, that
    // prevents maximising.
    EXPECT_EQ(grid->shownLayout(), &layoutAt(0));
    EXPECT_FALSE(grid->isMaximised());
}

TEST_F(Grid, CellsOfTheGridExchangePlaces)
{
    auto grid = gridWithChannelsIn({0, 2});
    // The list has an entry for empty cells too; with only two channels, index 2 would otherwise
    // not exist for the swap below.
    const QList<quint64> before = cellChannels(*grid);
    PreviewVideoFrame *first = grid->cellAt(0);
    // The frames themselves change places, each keeping its channel. That is why the pointer taken
    // from cell 0 is found at cell 2 afterwards and both cell indexes have to be updated.
    grid->doSwitchVideoFrame(first, grid->cellAt(2));
    EXPECT_EQ(grid->cellAt(2), first);
    EXPECT_EQ(first->cellIndex(), 2);
    EXPECT_EQ(grid->cellAt(0)->cellIndex(), 0);
    QList<quint64> expected = before;
    expected.swapItemsAt(0, 2);
    EXPECT_EQ(cellChannels(*grid), expected);
    // The placed page follows the list: the moved frame sits in the third position (row 1).
    grid->layout()->activate();
    // Qt computes layout geometry lazily, so the positions are reliable only after activate(). In
    // the 2 x 2 layout, cell 2 is row 1, column 0: the same x as cell 0 and a larger y.
    EXPECT_LT(grid->cellAt(0)->geometry().y(), first->geometry().y());
    EXPECT_EQ(grid->cellAt(0)->geometry().x(), first->geometry().x());
}

TEST_F(Grid, OpenChannelChoosesTheCell)
{
    // Each case gives the grid before the call and the one cell openChannel() must pick. When
    // every cell of a 4-cell grid is used, the channel in cell 3 is replaced; with 8 cells, cell 4
    // is taken and nothing is replaced.
    struct Case
    {
        const char *why;
        int cells;         // cells of the grid before
        QList<int> used;   // cells holding a channel before
        int selected;      // -1: none
        int expectedCell;
    };
    const Case cases[] = {
        {"the selected cell, even with empty ones", 4, {0}, 2, 2},
        {"the first empty cell of the first page", 4, {0, 2}, -1, 1},
        {"all used on a 4-cell grid: the last cell", 4, {0, 1, 2, 3}, -1, 3},
        {"all used on an 8-cell grid: the first cell past the page", 8, {0, 1, 2, 3}, -1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto grid = gridWithChannelsIn(c.used);
        // The helper grows the grid only as far as the used cells need. For {0, 1, 2, 3} it stops
        // at 4, so the 8-cell case has to be extended here.
        while (grid->cellCount() < c.cells)
            grid->restoreLayout(grid->cellCount());
        grid->turnToPage(0);
        // A null pointer clears the selection, which would otherwise decide the cell before the
        // rules for empty and used cells apply.
        grid->setSelectedVideo(c.selected < 0 ? nullptr : grid->cellAt(c.selected));
        kxChannelData *channel = addChannels(addGroup(QStringLiteral("new")), 1).first();
        grid->openChannel(channel);
        EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(c.expectedCell)), channel);
        EXPECT_EQ(grid->cellNumber(grid->selectedVideo()), c.expectedCell);
        EXPECT_EQ(channel->getStreamType(), 1u) << "own devices open the sub stream";
    }
}

TEST_F(Grid, OpenChannelRefusesOfflineChannels)
{
    auto grid = makeGrid();
    // LostWhileShown is refused just as an offline channel is, although the channel was lost only
    // while being shown.
    kxChannelData *lost = addChannels(addGroup(QStringLiteral("g")), 1, kxChannelData::LostWhileShown).first();
    grid->openChannel(lost);
    EXPECT_TRUE(usedCells(*grid).isEmpty());
    EXPECT_EQ(lastPopupText(), LoadStringFromID(164));
}

TEST_F(Grid, AGroupFillsCellsAndAsksForALayout)
{
    auto grid = makeGrid();
    kxGroupData *group = addGroup(QStringLiteral("twenty"));
    const QList<kxChannelData *> channels = addChannels(group, 20);
    QSignalSpy layout(grid.get(), &KXVideoScreen::ChangeScreenLayoutRequest);
    grid->openGroupRequest(group);
    // The grid grows from 4 cells to exactly the number of channels, and the same number is sent
    // with the layout request.
    EXPECT_EQ(grid->cellCount(), 20);
    EXPECT_EQ(usedCells(*grid).size(), 20);
    ASSERT_EQ(layout.size(), 1);
    EXPECT_EQ(layout.at(0).at(0).toInt(), 20);

    // Channels already shown are not opened a second time.
    grid->openChannels(channels, -1, false);
    EXPECT_EQ(grid->cellCount(), 20);
}

TEST_F(Grid, AGroupWithAnOfflineChannelNamesIt)
{
    auto grid = makeGrid();
    kxGroupData *group = addGroup(QStringLiteral("mixed"));
    QList<kxChannelData *> channels = addChannels(group, 3);
    // The middle channel is the offline one, to show that the others close up: they take cells 0
    // and 1, leaving no gap at 1.
    channels.at(1)->m_nPreviewStatus = kxChannelData::Offline;
    grid->openGroupRequest(group);
    EXPECT_EQ(usedCells(*grid), (QList<int>{0, 1}));
    EXPECT_EQ(lastPopupText(), LoadStringFromID(282) + channels.at(1)->itemName() + QLatin1Char(' ') +
                                   LoadStringFromID(37));
}

TEST_F(Grid, ChannelsWithoutRightAreLeftOutAndNamed)
{
    RightsWithout rights;
    // The source captures the local rights object by reference. It is cleared at the end of the
    // test, before that object goes out of scope, so that no later question about rights reaches
    // it.
    KXChannelRights::setRightsSource([&rights] { return &rights; });
    struct Case
    {
        const char *why;
        // The group is built in this order: offline channels first, then those without right, then
        // those that open. With 1, 1, 1, channel 0 is offline, channel 1 lacks the right and
        // channel 2 opens.
        int offline, withoutRight, opened;
        QList<int> texts; // after the leading text: 282 and the name for one channel left out, else 254
    };
    const Case cases[] = {
        {"two without right", 0, 2, 1, {254, 183}},
        {"one offline, one without right", 1, 1, 1, {254, 182}},
        {"one without right", 0, 1, 2, {282, 183}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto grid = makeGrid();
        kxGroupData *group = addGroup(QStringLiteral("rights"));
        const QList<kxChannelData *> channels = addChannels(group, c.offline + c.withoutRight + c.opened);
        // The list still holds the channel numbers of the previous case; only this case's channels
        // may be refused.
        rights.noLiveView.clear();
        for (int i = 0; i < c.offline; ++i)
            channels.at(i)->m_nPreviewStatus = kxChannelData::Offline;
        for (int i = c.offline; i < c.offline + c.withoutRight; ++i)
            rights.noLiveView << channels.at(i)->getID();
        grid->openGroupRequest(group);
        EXPECT_EQ(usedCells(*grid).size(), c.opened);
        QString expected = LoadStringFromID(c.texts.at(0));
        // A name appears only when a single channel is left out. In that case offline is 0, so
        // index c.offline is the channel without right.
        if (c.texts.at(0) == 282)
            expected += channels.at(c.offline)->itemName() + QLatin1Char(' ');
        EXPECT_EQ(lastPopupText(), expected + LoadStringFromID(c.texts.at(1)));
    }
    // One channel without right: a message, no cell; the restore counts it as never restorable.
    auto grid = makeGrid();
    kxChannelData *refused = addChannels(addGroup(QStringLiteral("one")), 1).first();
    rights.noLiveView = {refused->getID()};
    grid->openChannel(refused);
    EXPECT_TRUE(usedCells(*grid).isEmpty());
    EXPECT_EQ(lastPopupText(), LoadStringFromID(183));
    StreamStatus entry;
    entry.groupChannelID = qint64(refused->getID());
    EXPECT_EQ(grid->restoreChannelStatus(entry), -1);
    KXChannelRights::setRightsSource({});
}

TEST_F(Grid, AnOwnDeviceWithoutLoginAnswerGrantsNoLiveView)
{
    // An own device keeps its rights in its login answer: none yet, none granted, whatever its channels show.
    auto grid = makeGrid();
    kxChannelData *own = addChannels(addGroup(QStringLiteral("own")), 1).first();
    // The answer is emptied after the channel is made, so the channel itself still looks usable
    // and only the missing rights can cause the refusal.
    own->getDevice()->m_jsonLoginRsp = QJsonObject();
    grid->openChannel(own);
    EXPECT_TRUE(usedCells(*grid).isEmpty());
    EXPECT_EQ(lastPopupText(), LoadStringFromID(183));

    // Its login answer grants it; a camera of another maker keeps no rights of its own.
    own->getDevice()->m_jsonLoginRsp = loginAnswerWithAllRights();
    grid->openChannel(own);
    // value(0) gives 0 for an empty list instead of failing hard, so an unopened channel shows up
    // as a plain mismatch.
    EXPECT_EQ(cellChannels(*grid).value(0), own->getID());
    DeviceIteminfo *camera = addDevice(QStringLiteral("camera"), 3);
    camera->m_jsonLoginRsp = QJsonObject();
    kxChannelData *cameraChannel = addChannel(addGroup(QStringLiteral("onvif")), camera, 0);
    grid->openChannel(cameraChannel);
    EXPECT_TRUE(cellChannels(*grid).contains(cameraChannel->getID()));
}

TEST_F(Grid, AGroupStopsAtTheCellLimit)
{
    struct Case
    {
        const char *why;
        bool variant;
        int cells;
    };
    const Case cases[] = {{"account login", false, 128}, {"customer flag 2", true, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The flag is set before the grid is made and cleared after each case, because the
        // settings object is shared with the tests that follow.
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, c.variant);
        auto grid = makeGrid();
        kxGroupData *group = addGroup(QStringLiteral("many"));
        // Two rounds of 75 make 150 channels, more than either limit, so the grid has to stop at
        // 128 or 64 with every cell used.
        for (int device = 0; device < 2; ++device)
            addChannels(group, 75);
        grid->openGroupRequest(group);
        EXPECT_EQ(grid->cellCount(), c.cells);
        EXPECT_EQ(usedCells(*grid).size(), c.cells);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
    }
}

TEST_F(Grid, SavedViewsOpenIntoTheirCellsAndTheSnapshotTakesTheFirstPage)
{
    auto grid = makeGrid();
    const QList<kxChannelData *> channels = addChannels(addGroup(QStringLiteral("view")), 3);
    // A stream type of 0 makes this channel differ from the sub stream, 1, so the snapshot check
    // below shows that the channel's own stream is saved.
    channels.at(1)->setStreamType(0);
    // Maps each channel to its cell. The keys are pointers, so iteration follows addresses and not
    // the order of insertion; the result must not depend on it.
    QMap<kxChannelData *, qint64> view;
    view.insert(channels.at(0), 3);
    view.insert(channels.at(1), 0);
    view.insert(channels.at(2), 9); // no such cell: left out
    grid->openChannelsForView(view);
    EXPECT_EQ(usedCells(*grid), (QList<int>{0, 3}));
    // The entry for cell 9 is dropped and does not make the grid grow.
    EXPECT_EQ(grid->cellCount(), 4);

    grid->restoreLayout(4);
    grid->cellAt(5)->setChannel(channels.at(2), false); // past the first page: not in the snapshot
    QMap<qint64, ViewChInfo> snapshot;
    grid->getOpenChAndVideoIndex(snapshot);
    // The snapshot is keyed by cell number, and QMap returns its keys sorted. Asserting the keys
    // first matters because value() on a missing key would return a default entry.
    ASSERT_EQ(snapshot.keys(), (QList<qint64>{0, 3}));
    EXPECT_EQ(snapshot.value(0).m_nChID, channels.at(1)->getID());
    EXPECT_EQ(snapshot.value(0).m_nStream, 0u);
    EXPECT_EQ(snapshot.value(3).m_nChID, channels.at(0)->getID());
}
