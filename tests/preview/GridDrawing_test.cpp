// A live grid draws every picture its cells receive: the players' own counts, read through the cells over
// the qt_* dispatch, over a long stretch of play of devsim channels on the test's own display.
#include <QTest>

#include "widgets/KXVideoScreenLayout.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "support/DevsimDevice.h"
#include "support/GridFixture.h"

using namespace kxpreview_test;

namespace {

constexpr int kCells = 16;
constexpr int kPlaySeconds = 20;
constexpr int kFps = 25; // devsim's streams
// A picture is waiting while it is queued behind the one being drawn: at most the player's two decoded
// pictures and the one in hand.
constexpr uint32_t kMostWaiting = 3;

} // namespace

class GridDrawing : public GridTest
{
protected:
    void TearDown() override
    {
        m_grid.reset();
        GridTest::TearDown(); // the entry logs out while its device still answers
        m_devsim.reset();
    }

    /** A grid of the layout with views views, shown at w x h. */
    KXVideoScreen *showGrid(int views, int w, int h)
    {
        m_grid = std::make_unique<KXVideoScreen>();
        KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
        for (int i = 0; i < layouts->count(); ++i)
            if (layouts->getLayout(i)->count() == views)
                m_grid->setLayout(*layouts->getLayout(i));
        m_grid->setGeometry(0, 0, w, h);
        m_grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_grid.get()));
        return m_grid.get();
    }

    std::unique_ptr<kxdev_test::DevsimDevice> m_devsim;
    std::unique_ptr<KXVideoScreen> m_grid;
};

TEST_F(GridDrawing, SixteenLiveCellsDrawEveryPictureTheyReceive)
{
    m_devsim = std::make_unique<kxdev_test::DevsimDevice>();
    ASSERT_TRUE(m_devsim->startDevsim({"--channels", std::to_string(kCells)}));
    DeviceIteminfo *entry = m_models->addDevsimDevice(QStringLiteral("devsim"), *m_devsim);
    ASSERT_TRUE(entry && LiveModels::logIn(entry));
    kxGroupData *group = addGroup(QStringLiteral("hall"));
    QList<kxChannelData *> channels;
    for (int i = 0; i < kCells; ++i)
        channels << addChannel(group, entry, i);

    KXVideoScreen *grid = showGrid(kCells, 1280, 960);
    ASSERT_EQ(grid->cellCount(), kCells);
    grid->openChannels(channels, -1, false);
    ASSERT_TRUE(eventually(
        [&] {
            for (int i = 0; i < kCells; ++i)
                if (!grid->cellAt(i)->getVideo()->isFramesArrived())
                    return false;
            return true;
        },
        60000));

    std::vector<KXPlayPictureCounts> before(kCells);
    for (int i = 0; i < kCells; ++i)
        ASSERT_TRUE(grid->cellAt(i)->getVideo()->pictureCounts(before[size_t(i)])) << "cell " << i;
    // A long stretch of play counted in pictures, not in seconds: a loaded machine takes longer over it.
    const auto receivedSince = [&](int i) {
        KXPlayPictureCounts now{};
        grid->cellAt(i)->getVideo()->pictureCounts(now);
        return now.Received - before[size_t(i)].Received;
    };
    ASSERT_TRUE(eventually(
        [&] {
            for (int i = 0; i < kCells; ++i)
                if (receivedSince(i) < uint64_t(kPlaySeconds * kFps))
                    return false;
            return true;
        },
        180000));

    for (int i = 0; i < kCells; ++i) {
        SCOPED_TRACE(testing::Message() << "cell " << i);
        KXPlayPictureCounts after{};
        ASSERT_TRUE(grid->cellAt(i)->getVideo()->pictureCounts(after));
        // Since the open, not only over the stretch: the first pictures count as much as the others.
        EXPECT_EQ(after.DroppedUndrawable, 0u);
        EXPECT_EQ(after.DroppedCleared, 0u);
        EXPECT_EQ(after.FramesUndecoded, 0u);
        EXPECT_LE(after.Waiting, kMostWaiting);
        EXPECT_EQ(after.Drawn + after.Waiting, after.Received);
        // Frames the live queue cuts before decoding (a machine too busy to decode every stream at its
        // rate keeps the picture current instead of falling behind) are not pictures received; an idle
        // display cuts none, which the live-view bench counts and prints.
        RecordProperty("cut_cell_" + std::to_string(i), int(after.FramesCut));
    }

}
