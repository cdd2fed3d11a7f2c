// The live grid's control bar and right-click menu over cells of a devsim recorder (a channel with talk, a
// fisheye channel, a channel the user may not record) and an onvifsim camera, driven by the X server's
// pointer (xdotool) on the test's own display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXUserRights.h"
#include "preview/KXVideoScreen.h"
#include "preview/KXVideoScreenLayout.h"
#include "preview/KXWidgetAction.h"
#include "preview/KXWidgetActionWidget.h"
#include "shell/Model_ServiceLocator.h"
#include "preview/PreviewRgbPanel.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "preview/VideoControlBarManager.h"
#include "preview/Widget_Video_Controlbar.h"
#include "preview/Widget_Video_Controlbar_Menu.h"
#include "devices/kxChannelData.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"
#include "support/XPointer.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

// The account of the test: every right except recording on the channels listed.
class NoRecordOn final : public KXUserRights
{
public:
    // Rights other than Record are granted whatever the id. Record is refused for ids in the set:
    // with 503 listed, channel 503 gives false and 501 gives true.
    bool isPermissionChannel(KXChannelRight right, quint64 id) const override
    {
        return right != KXChannelRight::Record || ids.count(id) == 0;
    }
    bool isPermissionAlrmConfig() const override { return true; }
    // Filled in SetUp; an empty set would allow recording on all channels.
    std::set<quint64> ids;
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
};

// Recorder channels: 0 offers talk, 1 is a fisheye camera, 2 offers talk and may not be recorded.
const std::vector<std::string> kRecorder = {"--kind",         "nvr",
                                            "--channels",     "4",
                                            "--devinfo",      "462=03",
                                            "--channel-caps", "0:2:1:0x10000003:0",
                                            "--channel-caps", "1:2:1:0x00080003:0",
                                            "--channel-caps", "2:2:1:0x10000003:0"};
// The id SetUp gives to recorder channel 2: 501 + 2.
constexpr quint64 kNoRecordChannelId = 503;

// The colour pages of recorder channels 0 and 1: hue, brightness, contrast, saturation, a spare byte and
// sharpness.
const std::vector<int> kColours[] = {{11, 22, 33, 44, 0, 55}, {66, 77, 88, 99, 0, 120}};

// Writes the colour pages as a JSON parameter store for the simulated recorder and returns its
// path, or an empty string when the file cannot be opened.
std::string colourPageStore(const QString &folder)
{
    QByteArrayList elements;
    for (const std::vector<int> &colours : kColours) {
        // Each element is 96 bytes, zero apart from its first byte, which repeats the size, and
        // the colours from offset 8. For channel 0 the hue 11 lands in byte 8 and the sharpness 55
        // in byte 13.
        QByteArray element(96, 0);
        element[0] = 96;
        for (size_t i = 0; i < colours.size(); ++i)
            element[int(8 + i)] = char(colours[i]);
        // Appended in the order of kColours, so the position in the list is the channel number.
        elements << element.toHex();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("colour-store.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The separator carries the closing and opening quotes between two elements; the outer
    // literals supply the first and the last quote.
    file.write(R"({"params": {"508": {"struct": "04000000", "elements": [")" + elements.join(R"(", ")") +
               R"("]}}})");
    // The file is closed when the function returns, so its content is written out before SetUp
    // starts the recorder with this path.
    return path.toStdString();
}

// In screen coordinates, because the pointer is driven from outside Qt. The widget must already be
// placed, or the point refers to an old position.
QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class GridTools : public CellTest
{
protected:
    // The rights and the sound configuration are in place before the devices start, and the
    // channels are made once the recorder has reported what it can do. A failed ASSERT here skips
    // the test body, but TearDown still runs.
    void SetUp() override
    {
        CellTest::SetUp();
        // Talk opens the capture side of the sound: the tests' ALSA devices, no sound card.
        m_alsaConfig = qgetenv("ALSA_CONFIG_PATH");
        // Set before a test opens talk, so the sound library finds the test devices when it first
        // looks for its configuration.
        qputenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf");
        m_rights.ids = {kNoRecordChannelId};
        // The source hands out the address of a member of this fixture, so TearDown has to remove
        // it before the fixture goes.
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &m_rights; });
        std::vector<std::string> options = kRecorder;
        // The store's path is known only at run time, hence a copy of the constant options with
        // this pair added.
        options.insert(options.end(), {"--param-store", colourPageStore(folder())});
        ASSERT_TRUE(givenDevsimEntry(options));
        ASSERT_TRUE(givenOnvifEntry({"--pattern", "bars", "--width", "320", "--height", "240"}));
        // The recorder was added first and the camera last, so front and back tell them apart. The
        // entries list keeps ownership; these pointers just borrow.
        recorder = entries.front().get();
        camera = entries.back().get();
        // The capabilities arrive some time after the device is added, and the wrapper may be null
        // until then. Without this wait the bar and menu tests could see a recorder without talk
        // or fisheye.
        ASSERT_TRUE(waitFor([this] {
            const KXDevParamWrap *caps = recorder->m_pParamWrap;
            return caps && caps->isSupportChannelTalk(0) && caps->isSupportFisheye(1);
        }));
        // Opens three of the recorder's four channels, with ids 501 to 503. They are pushed in
        // order, so recorderChannels[n] is device channel n throughout the tests.
        for (int ch = 0; ch < 3; ++ch) {
            recorderChannels.push_back(newChannel(recorder, quint64(ch)));
            recorderChannels.back()->setID(501 + quint64(ch));
        }
        cameraChannel = newChannel(camera, 0);
        // Kept clear of the recorder's ids, so the rights check cannot mistake the camera for a
        // listed channel.
        cameraChannel->setID(601);
    }
    // The grid is destroyed while the devices and channels of the base fixture still exist, and
    // the rights source is removed after the widgets that may ask it are gone. Keep this order.
    void TearDown() override
    {
        m_pointer.stop();
        gridWindow.reset();
        KXChannelRights::setRightsSource(nullptr);
        CellTest::TearDown();
        qputenv("ALSA_CONFIG_PATH", m_alsaConfig);
    }

    /** A window holding a side strip and, right of it, a 4-view grid of width x height in a stack, as on
     *  the page. */
    KXVideoScreen *givenGrid(int width, int height)
    {
        // The window owns the widgets built below through Qt's parent links, so side, stack and
        // grid stay valid until gridWindow is reset.
        gridWindow = std::make_unique<QWidget>();
        auto *box = new QHBoxLayout(gridWindow.get());
        // Without margins and spacing the grid gets exactly the width asked for: a window of 902
        // less the strip of 100 leaves 802.
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        side = new QLabel;
        side->setFixedWidth(kSideWidth);
        box->addWidget(side);
        stack = new QStackedWidget;
        grid = new KXVideoScreen;
        stack->addWidget(grid);
        box->addWidget(stack);
        grid->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
        gridWindow->setGeometry(0, 0, kSideWidth + width, height);
        gridWindow->show();
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(gridWindow.get()));
        return grid;
    }
    /** Opens channel in cell number and waits until it previews. */
    void givenPlaying(int number, kxChannelData *channel)
    {
        // A failed ASSERT in this helper leaves the helper and not the calling test.
        grid->cellAt(number)->setChannel(channel, true);
        ASSERT_TRUE(grid->cellAt(number)->getVideo()->isPreviewing());
    }

    /** Moves the pointer to at, then does then (an xdotool command) there. */
    bool pointTo(QPoint at, const QStringList &then = {}) { return m_pointer.pointTo(at, then); }
    /** Onto the side strip: the pointer leaves the cells but stays in the window, as an operator's would. */
    bool pointAway() { return pointTo(centreOf(side)); }
    /** Into widget from the side strip. The cells' video windows are the X server's own children of the
     *  cells: Qt sees the pointer come in only by its moves from another widget of the window. */
    bool pointInto(const QWidget *widget, const QStringList &then = {})
    {
        return pointAway() && pointTo(centreOf(widget), then);
    }
    // Succeeds once the menu is visible. Callers hide the menu before the next right click,
    // because a menu left open would satisfy the wait at once.
    bool rightClick(const QWidget *cell)
    {
        return pointInto(cell, {QStringLiteral("click"), QStringLiteral("3")}) &&
               waitFor([this] { return grid->contextMenu()->isVisible(); }, 10000);
    }

    VideoControlBarManager *bar() const { return grid->controlBarManager(); }
    /** Whether the bar is shown over frame, which made room for it. */
    bool barOver(const PreviewVideoFrame *frame) const
    {
        // A grid has one bar, which moves between cells by changing its parent. The parent, the
        // frame's own flag and the manager's current frame therefore have to agree; any one alone
        // could lag behind during a move.
        const Widget_Video_Controlbar *controls = bar()->controlBar();
        return controls->isVisible() && controls->parentWidget() == frame && frame->isControlBarShown() &&
               bar()->currentFrame() == frame;
    }
    bool barGone(const PreviewVideoFrame *frame) const
    {
        // Both sides are checked: the bar is hidden and the frame has taken its room back. A bar
        // that merely moved to another cell does not count as gone.
        return !bar()->controlBar()->isVisible() && !frame->isControlBarShown();
    }

    DeviceIteminfo *recorder = nullptr;
    DeviceIteminfo *camera = nullptr;
    std::vector<kxChannelData *> recorderChannels;
    kxChannelData *cameraChannel = nullptr;
    // Part of each window width below, so the sizes given to givenGrid describe the grid alone.
    static constexpr int kSideWidth = 100;
    std::unique_ptr<QWidget> gridWindow;
    QLabel *side = nullptr;
    QStackedWidget *stack = nullptr;
    KXVideoScreen *grid = nullptr;

private:
    // Has to outlive the rights source set in SetUp, which returns its address.
    NoRecordOn m_rights;
    kxtest::XPointer m_pointer;
    QByteArray m_alsaConfig;
};

TEST_F(GridTools, HoverShowsTheButtonsTheChannelAndTheUserAllowAndLeavingHidesThem)
{
    // 802 pixels are two columns of 400 and 2 pixels between and around them; 602 give two rows of
    // 300 in the same way.
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    givenPlaying(1, recorderChannels[1]);
    givenPlaying(2, recorderChannels[2]);
    givenPlaying(3, cameraChannel);
    // Starts with the pointer outside the cells, so the first hover is a real entry.
    ASSERT_TRUE(pointAway());

    struct Case
    {
        const char *why;
        int cell;
        bool talk;
        bool fisheye;
        bool record;
    };
    // The cell number is also the recorder channel for the first three cases. Talk and fisheye
    // come from the channel's capabilities, record from the account's rights.
    const Case cases[] = {
        {"a recorder channel with talk", 0, true, false, true},
        {"a fisheye channel", 1, false, true, true},
        {"talk, but no right to record", 2, true, false, false},
        {"an ONVIF camera", 3, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        PreviewVideoFrame *frame = grid->cellAt(c.cell);
        ASSERT_TRUE(pointInto(frame));
        ASSERT_TRUE(waitFor([&] { return barOver(frame); }, 10000));
        // One pixel stays free on either side: 400 - 2 = 398.
        EXPECT_EQ(bar()->controlBar()->width(), frame->width() - 2);
        // QRect's bottom is the last row inside it. In a cell of 300 rows, numbered 0 to 299, the
        // bar ends at 298 and leaves one row free.
        EXPECT_EQ(bar()->controlBar()->geometry().bottom(), frame->height() - 2);
        EXPECT_TRUE(bar()->captureButton()->isVisible());
        EXPECT_TRUE(bar()->captureButton()->isEnabled());
        EXPECT_TRUE(bar()->recordButton()->isVisible());
        // A missing right disables the record button but keeps it in place, while talk and fisheye
        // disappear where the channel lacks them.
        EXPECT_EQ(bar()->recordButton()->isEnabled(), c.record);
        EXPECT_TRUE(bar()->zoomButton()->isVisible()) << "own devices and ONVIF cameras zoom";
        EXPECT_EQ(bar()->talkButton()->isVisible(), c.talk);
        EXPECT_EQ(bar()->fisheyeButton()->isVisible(), c.fisheye);
        EXPECT_FALSE(bar()->colourButton()->isVisible()) << "the colour button is never placed";
        EXPECT_FALSE(bar()->controlBar()->menuButton()->isVisible()) << "five buttons fit in 398 pixels";
    }

    // The loop ended on cell 3, so that is where the bar has to disappear.
    PreviewVideoFrame *last = grid->cellAt(3);
    ASSERT_TRUE(pointAway());
    EXPECT_TRUE(waitFor([&] { return barGone(last); }, 10000));

    // Onto its own bar at the bottom edge, the bar stays with the cell.
    PreviewVideoFrame *first = grid->cellAt(0);
    // The bar covers part of the cell, so moving onto it takes the pointer off the cell as Qt sees
    // it. The manager must not treat that as leaving.
    ASSERT_TRUE(pointInto(first));
    ASSERT_TRUE(waitFor([&] { return barOver(first); }, 10000));
    ASSERT_TRUE(pointTo(centreOf(bar()->captureButton())));
    // Three polling periods give a wrong hide time to happen before the check.
    kxdev_test::drainEvents(3 * VideoControlBarManager::kPollMs);
    EXPECT_TRUE(barOver(first));

    // A resized grid places the bar anew on the cell, at the cell's new width.
    gridWindow->resize(kSideWidth + 602, 602);
    // The grid is now 602 wide, so each column is (602 - 2) / 2 = 300 and the bar 298.
    ASSERT_TRUE(waitFor([&] { return first->width() == 300; }));
    EXPECT_TRUE(waitFor([&] { return bar()->controlBar()->width() == 298 && barOver(first); }));
    EXPECT_EQ(bar()->controlBar()->geometry().bottom(), first->height() - 2);

    // A stopped cell gets no bar.
    grid->cellAt(1)->stopPreview();
    // The bar is first brought up over cell 0, so its disappearance over the stopped cell 1 is a
    // change that can be observed.
    ASSERT_TRUE(pointInto(grid->cellAt(0)));
    ASSERT_TRUE(waitFor([&] { return barOver(grid->cellAt(0)); }, 10000));
    // Straight from one cell to its neighbour, without the strip, so the hiding cannot come from
    // leaving the grid.
    ASSERT_TRUE(pointTo(centreOf(grid->cellAt(1))));
    EXPECT_TRUE(waitFor([&] { return !bar()->controlBar()->isVisible(); }, 10000));
}

TEST_F(GridTools, ACellTakenByAnotherGridTakesTheBarAlong)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    // A local grid, destroyed at the end of the test body and so before the fixture's grid and
    // devices.
    KXVideoScreen other;
    other.setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
    // Starts at x = 1000, clear of the first window, which ends at 902, so the pointer is over one
    // grid at a time.
    other.setGeometry(1000, 0, 400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    PreviewVideoFrame *source = grid->cellAt(0);
    ASSERT_TRUE(pointInto(source));
    ASSERT_TRUE(waitFor([&] { return barOver(source); }, 10000));

    other.doSwitchVideoFrame(source, other.cellAt(2));
    EXPECT_EQ(other.cellAt(2)->getChannel(), recorderChannels[0]);
    // Checked without a wait: the first grid's bar has to be gone when the switch returns, not at
    // the next poll.
    EXPECT_TRUE(barGone(source)) << "the bar of the grid the channel left";
}

TEST_F(GridTools, TalkOpenInOneCellDisablesTheTalkButtonOverTheOthers)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    givenPlaying(2, recorderChannels[2]);
    PreviewVideo *talking = grid->cellAt(0)->getVideo();
    // openTalk works as a switch: this call starts talk and the same call at the end of the test
    // stops it.
    talking->openTalk();
    ASSERT_TRUE(talking->isTalking());

    struct Case
    {
        const char *why;
        int cell;
        bool enabled;
        bool checked;
    };
    // The second cell's channel offers talk as well, so its button stays visible and is merely
    // disabled while cell 0 holds the talk.
    const Case cases[] = {
        {"the talking cell", 0, true, true},
        {"another cell with talk", 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(pointInto(grid->cellAt(c.cell)));
        ASSERT_TRUE(waitFor([&] { return barOver(grid->cellAt(c.cell)); }, 10000));
        EXPECT_TRUE(bar()->talkButton()->isVisible());
        EXPECT_EQ(bar()->talkButton()->isEnabled(), c.enabled);
        EXPECT_EQ(bar()->talkButton()->isChecked(), c.checked);
    }
    talking->openTalk();
    EXPECT_FALSE(talking->isTalking());
}

TEST_F(GridTools, ANarrowBarShowsTwoButtonsAndTheRestInItsMenu)
{
    // Two columns of 122 pixels: a bar of 120.
    givenGrid(246, 400);
    givenPlaying(0, recorderChannels[0]);
    PreviewVideoFrame *frame = grid->cellAt(0);
    // (246 - 2) / 2 = 122. The button layout depends on this width, so the test stops here if it
    // differs.
    ASSERT_EQ(frame->width(), 122);
    ASSERT_TRUE(pointInto(frame));
    ASSERT_TRUE(waitFor([&] { return barOver(frame); }, 10000));
    Widget_Video_Controlbar *controls = bar()->controlBar();
    EXPECT_EQ(controls->width(), 120);
    EXPECT_TRUE(bar()->captureButton()->isVisible());
    EXPECT_TRUE(bar()->recordButton()->isVisible());
    // The parent tells where a button lives: buttons that fit belong to the bar, the others are
    // moved into the pop-up menu.
    EXPECT_EQ(bar()->captureButton()->parentWidget(), controls);
    EXPECT_EQ(bar()->recordButton()->parentWidget(), controls);
    QToolButton *menuButton = controls->menuButton();
    ASSERT_TRUE(menuButton->isVisible());

    // Goes straight to the button; a detour over the side strip would take the bar away first.
    ASSERT_TRUE(pointTo(centreOf(menuButton), {QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return controls->isShowMenu(); }, 10000));
    Widget_Video_Controlbar_Menu *menu = controls->menu();
    // Read after the menu has opened, when the buttons that did not fit can be seen in it.
    EXPECT_EQ(bar()->zoomButton()->parentWidget(), menu);
    EXPECT_EQ(bar()->talkButton()->parentWidget(), menu);
    EXPECT_TRUE(bar()->zoomButton()->isVisible());
    EXPECT_TRUE(bar()->talkButton()->isVisible());
    EXPECT_FALSE(bar()->fisheyeButton()->isVisible()) << "not a fisheye channel";

    // Over the pop-up, below the cell, the bar stays.
    ASSERT_TRUE(pointTo(centreOf(bar()->talkButton())));
    // Again three polling periods: the pop-up reaches outside the cell, and the pointer over it
    // has to count as still being on the bar.
    kxdev_test::drainEvents(3 * VideoControlBarManager::kPollMs);
    EXPECT_TRUE(controls->isShowMenu());
    EXPECT_TRUE(barOver(frame));

    // Leaving has to close the pop-up together with the bar, or it would stay behind without its
    // cell.
    ASSERT_TRUE(pointAway());
    EXPECT_TRUE(waitFor([&] { return barGone(frame) && !controls->isShowMenu(); }, 10000));
}

TEST_F(GridTools, BarButtonsActOnTheCellUnderThePointer)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    givenPlaying(1, recorderChannels[1]);
    PreviewVideoFrame *frame = grid->cellAt(1);
    PreviewVideo *video = frame->getVideo();
    // Another cell is selected on purpose. If the buttons acted on the selection and not on the
    // bar's cell, cell 0 would start recording.
    grid->setSelectedVideo(grid->cellAt(0));
    ASSERT_TRUE(pointInto(frame));
    ASSERT_TRUE(waitFor([&] { return barOver(frame); }, 10000));
    // Does not pass over the side strip, since that would hide the bar before the click.
    const auto click = [this](QWidget *button) {
        return pointTo(centreOf(button), {QStringLiteral("click"), QStringLiteral("1")});
    };
    // The button shows its state by the picture named in its style sheet. "Controlbar_record.png"
    // is not contained in "Controlbar_recording.png", so the two states cannot be confused.
    const auto recordPicture = [this] { return bar()->recordButton()->styleSheet(); };
    EXPECT_TRUE(recordPicture().contains(QLatin1String("Controlbar_record.png")));

    ASSERT_TRUE(click(bar()->recordButton()));
    // The click arrives through the X server and is handled in the event loop, so the recording
    // state is polled.
    ASSERT_TRUE(waitFor([&] { return video->isRecording(); }, 10000));
    EXPECT_TRUE(recordPicture().contains(QLatin1String("Controlbar_recording.png")));
    EXPECT_EQ(grid->selectedVideo(), frame) << "the bar's cell becomes the selected one";
    EXPECT_FALSE(grid->cellAt(0)->getVideo()->isRecording());
    ASSERT_TRUE(click(bar()->recordButton()));
    ASSERT_TRUE(waitFor([&] { return !video->isRecording(); }, 10000));
    EXPECT_TRUE(recordPicture().contains(QLatin1String("Controlbar_record.png")));

    ASSERT_TRUE(click(bar()->zoomButton()));
    ASSERT_TRUE(waitFor([&] { return video->isZooming(); }, 10000));
    // Refreshes the buttons by hand, so the check below does not depend on when the manager next
    // does it.
    bar()->updateButtonStatus();
    EXPECT_TRUE(bar()->zoomButton()->isChecked());
    // A second click on the same button turns zoom off again.
    ASSERT_TRUE(click(bar()->zoomButton()));
    ASSERT_TRUE(waitFor([&] { return !video->isZooming(); }, 10000));
}

TEST_F(GridTools, ColourPanelOpensBesideTheBarWithTheChannelsValues)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    givenPlaying(1, recorderChannels[1]);
    PreviewRgbPanel *panel = bar()->rgbPanel();
    EXPECT_EQ(panel->size(), QSize(230, 170)) << "the manager's size holds";
    // getRgbValue fills five bytes by reference; they are widened to int so they compare with
    // kColours and print as numbers on failure.
    const auto values = [panel] {
        unsigned char v[5] = {};
        panel->getRgbValue(v[0], v[1], v[2], v[3], v[4]);
        return std::vector<int>(v, v + 5);
    };
    struct Case
    {
        const char *why;
        int windowX;
        int cell;
        bool onTheRight;
    };
    const int screenWidth = QApplication::primaryScreen()->geometry().width();
    // In the second case the window's right edge meets the screen's, and cell 1 is in the right
    // column. Next to the bar there are far fewer than the panel's 230 pixels, so the panel has to
    // open on the left.
    const Case cases[] = {
        {"room on the right of the bar", 0, 0, true},
        {"the bar ends at the screen's right edge", screenWidth - gridWindow->width(), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Hidden first, so the wait for exposure further down refers to this case's opening and
        // not to the previous one.
        panel->hide();
        gridWindow->move(c.windowX, 0);
        PreviewVideoFrame *frame = grid->cellAt(c.cell);
        // The window's move takes effect later, and the pointer targets are computed from its real
        // position.
        ASSERT_TRUE(waitFor([&] { return frame->mapToGlobal(QPoint(0, 0)).x() >= c.windowX; }));
        ASSERT_TRUE(pointInto(frame));
        ASSERT_TRUE(waitFor([&] { return barOver(frame); }, 10000));
        // With nothing selected, the check below proves that the call itself selects the bar's
        // cell.
        grid->setSelectedVideo(nullptr);
        // Called directly, because the colour button is not placed in the bar and cannot be
        // clicked.
        bar()->OnRGBBtnClick();
        EXPECT_EQ(grid->selectedVideo(), frame);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const QWidget *controls = bar()->controlBar();
        const QPoint barAt = controls->mapToGlobal(QPoint(0, 0));
        // On the right, the panel starts where the bar ends; on the left, it ends where the bar
        // starts, 230 pixels before the bar's x.
        EXPECT_EQ(panel->x(), c.onTheRight ? barAt.x() + controls->width() : barAt.x() - panel->width());
        EXPECT_EQ(panel->y() + panel->height(), barAt.y() + controls->height()) << "bottoms aligned";
        // Hue, brightness, contrast, saturation and the page's fifth value.
        const std::vector<int> &page = kColours[c.cell];
        // The panel yields five values, so the page's sixth, the sharpness, is left out: 11, 22,
        // 33, 44, 0 for cell 0.
        EXPECT_EQ(values(), std::vector<int>(page.begin(), page.begin() + 5));
    }

    // Reset: the cell's values come back into the panel.
    panel->slider(PreviewRgbPanel::Brightness)->setValue(200);
    QTest::mouseClick(panel->defaultButton(), Qt::LeftButton);
    // The last case was cell 1, so its page is expected, and the brightness of 200 set by hand is
    // back to 77.
    EXPECT_EQ(values(), (std::vector<int>{66, 77, 88, 99, 0}));
}

namespace {

// One menu entry as the menu shows it: '-' hidden, 'D' disabled, 'E' enabled; its text when one is given.
struct EntryLook
{
    // A single letter keeps the tables of nine entries readable on one line.
    char state;
    int textId; // 0: not checked
};

// Visibility is tested first: a hidden entry reads as "-" whether or not it is enabled.
std::string lookOf(KXWidgetAction *action)
{
    return !action->isVisible() ? "-" : action->isEnabled() ? "E" : "D";
}

// looks needs an element for each entry, in the order of the MenuEntry enum, because it is indexed
// by entry number without a range check.
void expectMenu(KXVideoScreen *grid, const std::vector<EntryLook> &looks)
{
    for (int e = 0; e < KXVideoScreen::MenuEntryCount; ++e) {
        SCOPED_TRACE(testing::Message() << "entry " << e);
        KXWidgetAction *action = grid->menuAction(KXVideoScreen::MenuEntry(e));
        // Compared as one-letter strings, so a failure prints the letters.
        EXPECT_EQ(lookOf(action), std::string(1, looks[size_t(e)].state));
        if (looks[size_t(e)].textId) {
            // The expected text is looked up by its id, so the check holds in whatever language is
            // loaded.
            EXPECT_EQ(action->rowWidget()->textLabel()->text(), LoadStringFromID(looks[size_t(e)].textId));
        }
    }
}

// QIcon has no comparison of its own, so both icons are rendered at the same size and their pixels
// compared. The name is that of the picture resource, without its ending.
bool showsIcon(KXWidgetAction *action, const char *name)
{
    const QIcon expected(ResFun::GetPngResUrlByName(QLatin1String(name), true));
    return action->rowWidget()->iconButton()->icon().pixmap(40).toImage() == expected.pixmap(40).toImage();
}

} // namespace

TEST_F(GridTools, RightClickMenusFollowTheCellUnderThePointer)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    givenPlaying(2, recorderChannels[2]);
    givenPlaying(3, cameraChannel);
    // A channel that previews may not yet have the OnlineShown status, and without it the menu
    // disables snapshot and record, as the later part of this test shows.
    ASSERT_TRUE(waitFor([&] { return cameraChannel->getPreviewStatus() == kxChannelData::OnlineShown; }));
    QMenu *menu = grid->contextMenu();
    // Stop, snapshot, record, talk, fisheye, colour (no image-settings dialog registered: never shown),
    // previous and next page, full screen.
    struct Case
    {
        const char *why;
        int cell;
        bool talkInCell0;
        std::vector<EntryLook> looks;
    };
    // The cases without talk come first. The fourth then opens talk in cell 0 and the fifth keeps
    // it open, so talk is switched once in the loop.
    const Case cases[] = {
        {"an empty cell: only the pages and full screen",
         1,
         false,
         {{'D', 271}, {'D', 30}, {'D', 0}, {'D', 0}, {'D', 0}, {'-', 0}, {'E', 118}, {'E', 150}, {'E', 99}}},
        {"an ONVIF camera: no fisheye, talk or colour",
         3,
         false,
         {{'E', 0}, {'E', 0}, {'E', 263}, {'-', 0}, {'-', 0}, {'-', 0}, {'E', 0}, {'E', 0}, {'E', 99}}},
        {"a recorder channel the user may not record",
         2,
         false,
         {{'E', 0}, {'E', 0}, {'D', 263}, {'E', 266}, {'-', 0}, {'-', 0}, {'E', 0}, {'E', 0}, {'E', 0}}},
        {"talk open in another cell",
         2,
         true,
         {{'E', 0}, {'E', 0}, {'D', 0}, {'D', 266}, {'-', 0}, {'-', 0}, {'E', 0}, {'E', 0}, {'E', 0}}},
        {"the talking cell",
         0,
         true,
         {{'E', 0}, {'E', 0}, {'E', 263}, {'E', 273}, {'-', 0}, {'-', 0}, {'E', 0}, {'E', 0}, {'E', 0}}},
    };
    PreviewVideo *talker = grid->cellAt(0)->getVideo();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.talkInCell0 != talker->isTalking())
            talker->openTalk();
        // Checked before the menu opens, since the talk entry depends on it for this cell and the
        // others.
        ASSERT_EQ(talker->isTalking(), c.talkInCell0);
        ASSERT_TRUE(rightClick(grid->cellAt(c.cell)));
        EXPECT_EQ(grid->selectedVideo(), grid->cellAt(c.cell))
            << "the cell under the pointer is selected first";
        // The menu opens 2 pixels right of and below the pointer, which rests on the centre of the
        // cell.
        EXPECT_EQ(menu->pos(), centreOf(grid->cellAt(c.cell)) + QPoint(2, 2));
        expectMenu(grid, c.looks);
        // Closed before the next case, so the next rightClick waits for a new menu.
        menu->hide();
    }
    // Talk is still open from the last case and the menu was last filled for the talking cell, so
    // the entry carries the "on" picture.
    EXPECT_TRUE(showsIcon(grid->menuAction(KXVideoScreen::MenuTalk), "preview/action_talk_on"));
    talker->openTalk();

    // A channel still being opened: no snapshot or recording, whatever the rights.
    recorderChannels[0]->setPreviewStatus(kxChannelData::Online, false);
    // The status is now Online while the cell still holds its channel: stopping stays possible,
    // but there is no shown picture to save or record.
    ASSERT_TRUE(rightClick(grid->cellAt(0)));
    EXPECT_FALSE(grid->menuAction(KXVideoScreen::MenuSnapshot)->isEnabled());
    EXPECT_FALSE(grid->menuAction(KXVideoScreen::MenuRecord)->isEnabled());
    EXPECT_TRUE(grid->menuAction(KXVideoScreen::MenuStop)->isEnabled());
    menu->hide();

    // The stop entry stops the cell once the menu has closed.
    ASSERT_TRUE(rightClick(grid->cellAt(3)));
    // Its position on screen is valid only while the menu is open, so it is used after the right
    // click.
    QWidget *stopRow = grid->menuAction(KXVideoScreen::MenuStop)->rowWidget();
    ASSERT_TRUE(pointTo(centreOf(stopRow), {QStringLiteral("click"), QStringLiteral("1")}));
    // Stopping releases the cell's channel, which is what the wait looks for.
    ASSERT_TRUE(waitFor([&] { return !grid->cellAt(3)->getChannel(); }, 10000));
    EXPECT_FALSE(menu->isVisible());
    // Cells 0 and 2 still hold their channels, so the grid as a whole is not stopped.
    EXPECT_FALSE(grid->isAllPreviewStop());
}

TEST_F(GridTools, InFullScreenTheLastEntryLeavesIt)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    grid->dofullOrRestoreScreen();
    ASSERT_TRUE(grid->isFullScreen());
    // The grid changes its window state here, and pointer positions taken before it is exposed
    // could be wrong.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    ASSERT_TRUE(rightClick(grid->cellAt(0)));
    KXWidgetAction *full = grid->menuAction(KXVideoScreen::MenuFullScreen);
    // The same entry has two texts: 205 while the grid is in full screen and 99 otherwise.
    EXPECT_EQ(full->rowWidget()->textLabel()->text(), LoadStringFromID(205));
    QWidget *row = full->rowWidget();
    ASSERT_TRUE(pointTo(centreOf(row), {QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return !grid->isFullScreen(); }, 10000));
    // Leaving full screen has to put the grid back into the stack as its current page, not leave
    // it as a window of its own.
    EXPECT_EQ(stack->currentWidget(), grid);

    // Opened again because the entry's text is set for each opening of the menu.
    ASSERT_TRUE(rightClick(grid->cellAt(0)));
    EXPECT_EQ(full->rowWidget()->textLabel()->text(), LoadStringFromID(99));
    grid->contextMenu()->hide();
}

TEST_F(GridTools, StreamTypeReachesTheShownPageOnly)
{
    givenGrid(802, 602);
    givenPlaying(0, recorderChannels[0]);
    grid->turnToPage(1); // makes cells 4 to 7; with none used yet the grid shows page 0 again
    givenPlaying(5, recorderChannels[2]);
    // Cell 5 is in use now, so this time the turn to page 1 holds and the page starts at cell 4.
    grid->turnToPage(1);
    ASSERT_EQ(grid->pageStart(), 4);
    // The starting type is asserted so that the change below is known to come from
    // switchStreamType.
    ASSERT_EQ(grid->cellAt(5)->getVideo()->getStreamType(), PreviewVideo::SubStream);
    grid->switchStreamType(PreviewVideo::MainStream);
    EXPECT_EQ(grid->cellAt(5)->getVideo()->getStreamType(), PreviewVideo::MainStream);
    // Cell 0 is playing as well, so it would show a switch that reached beyond the page.
    EXPECT_EQ(grid->cellAt(0)->getVideo()->getStreamType(), PreviewVideo::SubStream) << "page 0 is not shown";
}

TEST_F(GridTools, StopAllKeepsTheChannelsOnlyInDeviceLoginMode)
{
    givenGrid(802, 602);
    struct Case
    {
        const char *why;
        int loginType;
        bool channelsStay;
    };
    const Case cases[] = {
        {"device-login mode pauses the cells", 1, true},
        {"account login stops them", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A static of the whole process; it is set before the cells are opened and stopped, so the
        // case runs in one mode throughout.
        Model_ServiceLocator::kx_nLoginType = c.loginType;
        // Opened anew in each case. After the first, the paused cells still hold these same
        // channels.
        givenPlaying(0, recorderChannels[0]);
        givenPlaying(3, cameraChannel);
        EXPECT_FALSE(grid->isAllPreviewStop());
        grid->stopAllPreview();
        for (int cell : {0, 3})
            EXPECT_FALSE(grid->cellAt(cell)->getVideo()->isPreviewing()) << "cell " << cell;
        // The comparison yields whether the channel is still in its cell, so one line covers both
        // modes.
        EXPECT_EQ(grid->cellAt(0)->getChannel() == recorderChannels[0], c.channelsStay);
        EXPECT_EQ(grid->cellAt(3)->getChannel() == cameraChannel, c.channelsStay);
        // A paused cell has no preview but keeps its channel, and the grid then does not count as
        // stopped. What matters here is the channel, not the picture.
        EXPECT_EQ(grid->isAllPreviewStop(), !c.channelsStay);
    }
    // Back to account login, because the static would carry device-login mode into later tests.
    Model_ServiceLocator::kx_nLoginType = 0;
}
