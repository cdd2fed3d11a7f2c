// The e-map live tile and its control bar over devsim's channels: the three build forms, the live picture of
// the channel given, a closed channel's cell that the bar must not reach, buttons that follow the rights of
// the channel given, the stop entry of the operation log, and the alarm tool tip.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "widgets/CXmlLanguage.h"
#include "devices/KXChannelRights.h"
#include "emap/KXPreviewVideoForEmap.h"
#include "devices/KXUserRights.h"
#include "emap/KXVideoControlBar.h"
#include "preview/PreviewVideo.h"
#include "widgets/SSToolButton.h"
#include "devices/kxChannelData.h"
#include "support/CellFixture.h"
#include "support/DevsimSource.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "support/WithheldRights.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

// Puts e-map tiles in real windows over devsim channels and checks what they show, what their bar
// allows and what the operation log keeps. A test first starts a devsim entry, then makes channels
// on it with channel(), then gives them to a tile. The rights of those channels are read from the
// fixture's own rights member, so a test changes its denied list to change what the bar permits.
// showsSource compares a grab of the cell with devsim's picture, and stops() picks the stop
// entries out of the log. TearDown destroys the tiles before it withdraws the rights source,
// because a tile may still be previewing.
class EmapTile : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        // The source hands out the address of a member, so a later change to rights.denied counts
        // without setting the source again. The same capture is why TearDown must withdraw it
        // before the fixture is gone.
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &rights; });
    }
    void TearDown() override
    {
        // Destroying a holder destroys its tile and the cell in it, and a tile destroyed while
        // previewing still stops and logs. That has to happen while the rights source and the base
        // fixture are still in place.
        tiles.clear();
        KXChannelRights::setRightsSource(nullptr);
        CellTest::TearDown();
    }
    // A grid tile in a shown window of its own, w x h.
    KXPreviewVideoForEmap *givenGridTile(int w = 352, int h = 313)
    {
        // The holder owns the tile as its Qt parent, so the tile is never deleted by hand and the
        // returned pointer stays good until TearDown clears tiles.
        auto holder = std::make_unique<QWidget>();
        holder->setGeometry(0, 0, w, h);
        // Not cif but grid: this form sets no fixed size, so the geometry given next really makes
        // the tile w x h.
        auto *tile = new KXPreviewVideoForEmap(nullptr, holder.get(), false, true);
        tile->setGeometry(0, 0, w, h);
        holder->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
        tiles.push_back(std::move(holder));
        return tile;
    }
    kxChannelData *channel(int ch, quint64 id)
    {
        // Needs an entry made by givenDevsimEntry before, since front() of an empty list is
        // undefined.
        kxChannelData *item = newChannel(entries.front().get(), quint64(ch));
        // rights.denied names a channel by this id and not by its devsim number, so {Capture, 501}
        // means the channel that was made with id 501.
        item->setID(id);
        return item;
    }
    // Takes devsim's picture of channel number ch at the cell's present size and grabs the cell
    // again and again until the two agree to at least 30 dB over the compared rows. A picture left
    // from an earlier channel therefore only delays the answer. If the source can't be loaded it
    // returns false at once, without waiting. The entry must have been started with --dump-source
    // on folder().
    bool showsSource(PreviewVideo *video, int ch)
    {
        const QImage source = kxemap_test::devsimSource(folder(), ch, video->width(), video->height());
        const int rows = stillBarRows(video->height(), 8);
        const bool shown =
            !source.isNull() && waitFor([&] { return psnrOfRows(shotOf(video), source, rows) >= 30; });
        // The caller sees only false, so the number is reported here. It comes from a fresh grab
        // and can differ a little from the last one that was waited on.
        if (!shown && !source.isNull())
            ADD_FAILURE() << "PSNR " << psnrOfRows(shotOf(video), source, rows);
        return shown;
    }
    // filter() keeps each entry that contains the text anywhere, in the order of the log.
    QStringList stops() const { return previewLog().filter(QStringLiteral("StopPreview:")); }

    kxtest::Withheld rights;
    std::vector<std::unique_ptr<QWidget>> tiles;
};

// The two flags choose the form. The parent is never shown, so sizes, margins and the bar are
// checked as the constructor leaves them, before any resize.
TEST_F(EmapTile, BuildFormsGiveTheirSizeMarginsTitleAndBar)
{
    struct Case
    {
        const char *why;
        bool cif;
        bool grid;
        QSize fixed; // invalid: no fixed size
        int margin;
        bool titleShown;
        int barWidth; // before the first resize; 0: not fixed
    };
    const Case cases[] = {
        {"the editor's floating preview", true, false, QSize(352, 288), 3, false, 0},
        {"a tile of the alarm grid", false, true, QSize(), 0, true, 0},
        {"a plain tile", false, false, QSize(400, 300), 3, false, 400},
    };
    QWidget parent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXPreviewVideoForEmap tile(nullptr, &parent, c.cif, c.grid);
        if (c.fixed.isValid()) {
            EXPECT_EQ(tile.minimumSize(), c.fixed);
            EXPECT_EQ(tile.maximumSize(), c.fixed);
        } else {
            // Qt's defaults for a widget on which no size limit was set: 0 x 0 up to
            // QWIDGETSIZE_MAX both ways.
            EXPECT_EQ(tile.minimumSize(), QSize(0, 0));
            EXPECT_EQ(tile.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
        EXPECT_EQ(tile.layout()->contentsMargins(), QMargins(c.margin, c.margin, c.margin, c.margin));
        // isHidden() and not isVisible(): inside a parent that was never shown isVisible() is
        // false for every child, while isHidden() tells whether the child itself is kept hidden.
        EXPECT_EQ(!tile.titleLabel()->isHidden(), c.titleShown);
        EXPECT_TRUE(tile.titleLabel()->text().isEmpty());
        EXPECT_TRUE(tile.controlBar()->isHidden());
        EXPECT_EQ(tile.controlBar()->objectName(), QStringLiteral("EMappreviewBar"));
        if (c.barWidth) {
            EXPECT_EQ(tile.controlBar()->maximumWidth(), c.barWidth);
        }
        if (!c.grid) {
            EXPECT_EQ(tile.controlBar()->maximumHeight(), 30);
        }
        EXPECT_FALSE(tile.video()->isPreviewing());
    }
}

// One tile goes through its whole life: free, first channel, the same channel again, another
// channel, and free again.
TEST_F(EmapTile, AGridTileShowsTheChannelGivenAndKeepsARunningPreview)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "2", "--dump-source", folder().toStdString()}));
    kxChannelData *first = channel(0, 501);
    kxChannelData *second = channel(1, 502);
    KXPreviewVideoForEmap *tile = givenGridTile();

    tile->setChannel(first);
    ASSERT_TRUE(waitFor([&] { return tile->video()->isFramesArrived(); }));
    EXPECT_EQ(tile->titleLabel()->text(), first->itemName());
    EXPECT_EQ(tile->video()->getStreamType(), PreviewVideo::SubStream);
    // devsim counts its channels from 0, so number 0 is the one the message calls channel 1.
    EXPECT_TRUE(showsSource(tile->video(), 0)) << "channel 1's picture";

    // The session is kept to compare after the second setChannel: a preview that was stopped and
    // started again would still show the same picture, and only the session could tell.
    const auto session = tile->video()->previewSession();
    tile->setChannel(first);
    EXPECT_EQ(tile->video()->previewSession(), session) << "the same channel again keeps its preview";

    tile->setChannel(second);
    ASSERT_TRUE(waitFor([&] { return tile->video()->isFramesArrived(); }));
    EXPECT_EQ(tile->channel(), second);
    EXPECT_EQ(tile->video()->getChannel(), second);
    EXPECT_EQ(tile->titleLabel()->text(), second->itemName());
    EXPECT_TRUE(showsSource(tile->video(), 1)) << "channel 2's picture in place of channel 1's";

    // A tool tip of the test's own, so that the empty one after stopPreview proves it was cleared
    // and not just never set.
    tile->setToolTip(QStringLiteral("alarm"));
    tile->stopPreview();
    EXPECT_EQ(tile->channel(), nullptr);
    EXPECT_FALSE(tile->video()->isPreviewing());
    EXPECT_TRUE(tile->titleLabel()->text().isEmpty());
    EXPECT_TRUE(tile->toolTip().isEmpty());
    tile->stopPreview(); // a free tile: nothing
    // Setting a tile free differs here from OnClose and from destroying a previewing tile, which
    // both write a StopPreview entry.
    EXPECT_TRUE(stops().isEmpty()) << "stopPreview writes no log entry";
}

// closeChannel destroys the cell while the tile and its bar live on, so the bar must cope with
// having no cell and then find the next one.
TEST_F(EmapTile, TheBarNeverReachesTheCellAClosedChannelDestroyed)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "2", "--dump-source", folder().toStdString()}));
    kxChannelData *first = channel(0, 501);
    kxChannelData *other = channel(1, 502);
    KXPreviewVideoForEmap *tile = givenGridTile();
    tile->setChannel(first);
    ASSERT_TRUE(waitFor([&] { return tile->video()->isFramesArrived(); }));

    // The tile shows 501 and is told that 502 closed: the cell and its preview must both survive.
    tile->closeChannel(other);
    ASSERT_NE(tile->video(), nullptr) << "another channel closes nothing";
    EXPECT_TRUE(tile->video()->isPreviewing());

    // A QPointer turns null when its object is destroyed, which tells a destroyed cell from one
    // the tile merely forgot. It is checked right after closeChannel, so the cell must be gone by
    // the time that call returns.
    QPointer<PreviewVideo> cell = tile->video();
    tile->closeChannel(first);
    EXPECT_TRUE(cell.isNull()) << "the cell is destroyed";
    EXPECT_EQ(tile->video(), nullptr);
    EXPECT_EQ(tile->channel(), nullptr);
    EXPECT_TRUE(tile->titleLabel()->isHidden());
    EXPECT_TRUE(tile->toolTip().isEmpty());

    // Every button and slot of the bar on a tile without a cell: nothing happens (ASan watches).
    KXVideoControlBar *bar = tile->controlBar();
    bar->doStartCapture();
    bar->doStartOrStopRecord();
    bar->doOpenOrCloseSound();
    bar->doSwitchMagnifierMode();
    bar->updateButtonStatus();
    EXPECT_FALSE(bar->snapButton()->isEnabled());
    // A refusal or an error would come up as a popup text, so an empty list shows that the calls
    // above passed silently.
    EXPECT_TRUE(popupTexts().isEmpty()) << popupTexts().join(QLatin1Char('|')).toStdString();

    // The bar pointer taken before is used again below, so the bar has to follow the tile to its
    // new cell.
    tile->setChannel(other);
    ASSERT_NE(tile->video(), nullptr) << "a new channel gets a new cell";
    ASSERT_TRUE(waitFor([&] { return tile->video()->isFramesArrived(); }));
    EXPECT_FALSE(tile->titleLabel()->isHidden());
    EXPECT_TRUE(showsSource(tile->video(), 1));

    // The bar acts on the new cell.
    bar->doStartOrStopRecord();
    EXPECT_TRUE(tile->video()->isRecording());
    EXPECT_EQ(bar->recordSkin(), QStringLiteral("playback/Controlbar_recording"));
    // The same call ends the recording it started, and the button's skin goes back with it.
    bar->doStartOrStopRecord();
    EXPECT_FALSE(tile->video()->isRecording());
    EXPECT_EQ(bar->recordSkin(), QStringLiteral("playback/Controlbar_record"));
    EXPECT_TRUE(stops().isEmpty()) << "closeChannel writes no log entry";
}

// Checks the rights at two moments: when a channel is given, which sets the buttons' state, and
// when a button is pressed, which asks again.
TEST_F(EmapTile, ButtonsFollowTheRightsOfTheChannelGiven)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "2"}));
    kxChannelData *noCapture = channel(0, 501);
    kxChannelData *full = channel(1, 502);
    // Only the capture right of 501 is withheld, so the two buttons must differ on that channel:
    // snap off, record on. Nothing is withheld from 502.
    rights.denied = {{int(KXChannelRight::Capture), 501}};
    KXPreviewVideoForEmap *tile = givenGridTile();
    KXVideoControlBar *bar = tile->controlBar();
    EXPECT_FALSE(bar->snapButton()->isEnabled()) << "no channel, no right";
    EXPECT_FALSE(bar->recordButton()->isEnabled());

    tile->setChannel(noCapture);
    EXPECT_FALSE(bar->snapButton()->isEnabled());
    EXPECT_TRUE(bar->recordButton()->isEnabled());

    tile->setChannel(full);
    ASSERT_TRUE(waitFor([&] { return tile->video()->isFramesArrived(); }));
    EXPECT_TRUE(bar->snapButton()->isEnabled());
    EXPECT_TRUE(bar->recordButton()->isEnabled());

    // Rights taken away after the channel was given: the still enabled buttons refuse with text 183.
    rights.denied = {{int(KXChannelRight::Capture), 502}, {int(KXChannelRight::Record), 502}};
    // A disabled button ignores a click, so the refusal texts also prove that the buttons were
    // still enabled after the rights had gone.
    QTest::mouseClick(bar->snapButton(), Qt::LeftButton);
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    // Two clicks, two refusals: each button must bring the text up exactly once.
    EXPECT_TRUE(waitFor([&] { return popupTexts().count(LoadStringFromID(183)) == 2; }))
        << popupTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(tile->video()->isRecording());
}

TEST_F(EmapTile, TheBarShowsOnlyWhileThePointerIsOverATileShowingAChannel)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "1"}));
    KXPreviewVideoForEmap *tile = givenGridTile();
    // The events are made by hand and delivered by sendEvent before it returns, so the bar can be
    // checked at once and the real pointer need not move.
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(tile->controlBar()->isHidden()) << "a free tile never shows its bar";

    tile->setChannel(channel(0, 501));
    QApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(tile->controlBar()->isVisible());
    // For the default 352 x 313 tile the bar stands at (1, 281) and is 349 wide, so it covers x
    // from 1 to 349.
    EXPECT_EQ(tile->controlBar()->pos(), QPoint(1, tile->height() - 32));
    EXPECT_EQ(tile->controlBar()->width(), tile->width() - 3);
    QApplication::sendEvent(tile, &leave);
    EXPECT_TRUE(tile->controlBar()->isHidden());
}

// Both ways a preview can end with its tile, OnClose and plain destruction, must leave one entry,
// and a tile that was closed first must not add another when it dies.
TEST_F(EmapTile, AStopIsLoggedOnceWhetherClosedOrDestroyed)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "2"}));
    kxChannelData *first = channel(0, 501);
    kxChannelData *second = channel(1, 502);
    {
        // Given in the constructor, the channel starts previewing without a setChannel call. The
        // inner scope destroys the tile before the log is read, so the check after it covers
        // OnClose and the destructor together.
        KXPreviewVideoForEmap closed(first, nullptr, true, false);
        ASSERT_TRUE(waitFor([&] { return closed.video()->isPreviewing(); })) << "a tile built with a channel";
        closed.OnClose();
        EXPECT_FALSE(closed.video()->isPreviewing());
        EXPECT_TRUE(closed.isStopped());
    }
    EXPECT_EQ(stops(), QStringList{QStringLiteral("StopPreview:%1").arg(first->itemName())});
    {
        // OnClose is never called here, so the entry can only come from the destructor.
        KXPreviewVideoForEmap destroyed(second, nullptr, false, false);
        ASSERT_TRUE(waitFor([&] { return destroyed.video()->isPreviewing(); }));
    }
    // The whole list is compared, which fixes the order of the entries and rules out a second one
    // for either channel.
    EXPECT_EQ(stops(), (QStringList{QStringLiteral("StopPreview:%1").arg(first->itemName()),
                                    QStringLiteral("StopPreview:%1").arg(second->itemName())}));
    {
        KXPreviewVideoForEmap empty(nullptr, nullptr, false, true);
    }
    EXPECT_EQ(stops().size(), 2) << "a free tile logs nothing";
}

// alarmToolTip is static and takes only the raw type and the time, so neither a tile nor devsim is
// needed.
TEST_F(EmapTile, TheAlarmToolTipNamesTheKindAndTheTime)
{
    // Month, day, hour, minute and second have one digit each, so the expected 2026-03-04 05:06:07
    // also checks the leading zeros.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    struct Case
    {
        const char *why;
        int rawType;
        int kindText; // 0: an empty kind
    };
    // Kinds 6 and 12 share one text while 13 has none. A kind without a text still gets its second
    // line, which then ends after the colon.
    const Case cases[] = {
        {"motion", 0, 148},
        {"alarm input", 1, 733},
        {"an analysis kind", 6, 111},
        {"another analysis", 12, 111},
        {"PIR", 8, 190},
        {"video cover", 9, 309},
        {"video loss", 2, 0},
        {"kind 3", 3, 0},
        {"kind 13", 13, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QStringList lines =
            KXPreviewVideoForEmap::alarmToolTip(c.rawType, time).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], LoadStringFromID(108) + QLatin1Char(':'));
        EXPECT_EQ(lines[1], LoadStringFromID(12) + QLatin1Char(':') +
                                (c.kindText ? LoadStringFromID(c.kindText) : QString()));
        EXPECT_EQ(lines[2], LoadStringFromID(11) + QStringLiteral(":2026-03-04 05:06:07"));
    }
}
