// The e-map in a client without the live view: no cell maker, so a tile of any build form shows no video
// and every call on it and its bar does nothing; the same tile shows its channel once the maker is back.
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

#include "preview/KXMapCell.h"
#include "emap/KXPreviewVideoForEmap.h"
#include "emap/KXVideoControlBar.h"
#include "preview/PreviewVideo.h"
#include "widgets/SSToolButton.h"
#include "devices/kxChannelData.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

// Takes the live view's cell maker away and runs tiles of the three build forms and their bars
// without it, then puts it back and expects video again. The maker is shared by the whole process,
// so SetUp keeps it in liveView before clearing it and TearDown restores it for the tests that
// follow. Each form is tried twice: with the channel given in the constructor, and with setChannel
// on a free tile.
class EmapWithoutLiveView : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        liveView = KXMapCell::maker();
        KXMapCell::setMaker(nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so the maker comes back even when the test
        // ends early.
        KXMapCell::setMaker(liveView);
        CellTest::TearDown();
    }

    KXMapCell::Maker liveView;
};

TEST_F(EmapWithoutLiveView, TilesShowNoVideoAndDoNothingUntilTheMakerIsBack)
{
    // Without a maker to begin with, the tiles would show no video for another reason and the last
    // part could never pass.
    ASSERT_TRUE(liveView) << "the live view's library registers its cell maker";
    ASSERT_TRUE(givenDevsimEntry({"--channels", "1"}));
    kxChannelData *channel = newChannel(entries.front().get(), 0);
    ASSERT_NE(channel, nullptr);

    struct Case
    {
        const char *why;
        bool cif;
        bool grid;
    };
    const Case cases[] = {
        {"the editor's floating preview", true, false},
        {"a tile of the alarm grid", false, true},
        {"a plain tile", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QWidget parent;
        // Both tiles of a round are children of parent and are destroyed with it at the end of the
        // round.
        auto *built = new KXPreviewVideoForEmap(channel, &parent, c.cif, c.grid);
        EXPECT_EQ(built->video(), nullptr) << "a tile built with a channel";
        // With a cell the layout would hold a second item.
        EXPECT_EQ(built->layout()->count(), 1) << "the title line only";

        auto *tile = new KXPreviewVideoForEmap(nullptr, &parent, c.cif, c.grid);
        tile->setChannel(channel);
        EXPECT_EQ(tile->video(), nullptr);
        // The tile doesn't remember a channel it can't show, so it counts as free and the calls
        // below find nothing to stop or close.
        EXPECT_EQ(tile->channel(), nullptr);
        EXPECT_TRUE(tile->titleLabel()->text().isEmpty());
        tile->stopPreview();
        tile->closeChannel(channel);
        tile->setChannel(nullptr);

        KXVideoControlBar *bar = tile->controlBar();
        bar->doStartCapture();
        bar->doStartOrStopRecord();
        bar->doOpenOrCloseSound();
        bar->doSwitchMagnifierMode();
        bar->updateButtonStatus();
        EXPECT_FALSE(bar->snapButton()->isEnabled());
        EXPECT_FALSE(bar->recordButton()->isEnabled());
        EXPECT_EQ(bar->recordSkin(), QStringLiteral("playback/Controlbar_record"));

        built->OnClose();
        EXPECT_TRUE(popupTexts().isEmpty()) << popupTexts().join(QLatin1Char('|')).toStdString();
        // OnClose writes a stop entry only for a preview that ran. This tile was given a channel
        // but never showed it.
        EXPECT_TRUE(previewLog().isEmpty()) << "a closed tile that showed the channel logs its stop";
    }

    // Put back in the middle of the test. TearDown sets the same maker once more.
    KXMapCell::setMaker(liveView);
    QWidget parent;
    // Made free and given its channel afterwards, the path that left channel() null in the loop
    // above.
    KXPreviewVideoForEmap tile(nullptr, &parent, false, true);
    tile.setChannel(channel);
    ASSERT_NE(tile.video(), nullptr);
    EXPECT_TRUE(waitFor([&] { return tile.video()->isFramesArrived(); }));
    EXPECT_EQ(tile.channel(), channel);
    EXPECT_EQ(tile.video()->getChannel(), channel);
}
