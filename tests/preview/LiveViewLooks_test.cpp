// What the operator sees of the live-view page with the program's style sheet and pictures, grabbed from the
// display: the left panel's switches, the layout picker's numbers, the tool bar at 1600 pixels, the tree's
// channel colours by state, and the cells whose channel shows no video. The grabs and their widget lists go
// to the build's shots folder.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "preview/KXVideoScreenLayoutMenu.h"
#include "preview/PreviewTree.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "preview/VideoScreen.h"
#include "devices/kxChannelData.h"
#include "support/CellFixture.h"
#include "support/GridFixture.h"
#include "support/PageShot.h"

using kxtest::PageShot;
using namespace kxpreview_test;

namespace {

using kxtest::describe;
using kxtest::globalRectOf;
using kxtest::kMinTextContrast;
// KX_BINARY_DIR has to be a string literal macro, since it is joined with the suffix at compile
// time. The tests of this file share this one folder, so each passes its own shot name to check().
const QString kShots = QStringLiteral(KX_BINARY_DIR "/shots/preview");

// Mean absolute difference per channel of two pictures of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    // Bringing both pictures to RGB32 first takes alpha out of the comparison and makes pixel()
    // read the same layout from either one, whatever format the grab came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Pictures of different sizes, or two null ones, count as wholly different. The early return
    // also keeps the loop from reading outside the smaller picture and the division below from a
    // zero area.
    if (x.size() != y.size() || x.isNull())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // The sum covers three channels of every pixel. In a 2 by 1 picture where one pixel differs by
    // 30 in red alone, the sum is 30 and the result 30 / (3 * 2 * 1) = 5.
    return sum / (3.0 * x.width() * x.height());
}

// The distance is the largest single channel difference, and alpha is ignored. For (0x2d, 0x3e,
// 0x50) against (0x4f, 0x5f, 0x8a) the channels differ by 34, 33 and 58, so the result is 58.
int colourDistance(const QColor &a, const QColor &b)
{
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The application's style sheet, as the client loads it at start.
class AppStyleSheet
{
public:
    // Needs a running QApplication. If the resource does not open, the application's sheet is left
    // as it was, and loaded() then reports whether the application has any sheet at all.
    AppStyleSheet()
    {
        QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        if (sheet.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    // The sheet belongs to the whole application and not to one widget, so it is cleared here;
    // otherwise later tests in the same process would run with styled widgets.
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
    bool loaded() const { return !qApp->styleSheet().isEmpty(); }
};

} // namespace

// Fixture for styled pages. The sheet is a member, so it is applied when the fixture is
// constructed, before SetUp runs and before showPage() builds a page, and it stays in place until
// after TearDown.
class LiveViewLooks : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        ASSERT_TRUE(m_sheet.loaded());
        // A pointer resting on the page would light the widget under it.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    }
    void TearDown() override
    {
        // The page goes first because its tree still shows the models of the base fixture, which
        // GridTest::TearDown takes down next.
        m_page.reset();
        GridTest::TearDown();
    }

    // Builds a page of the given size, shows it and waits until the window system has exposed it,
    // because the shots read the display itself. EXPECT_TRUE is used since gtest's ASSERT macros
    // cannot stand in a function that returns a value. The fixture keeps ownership; the returned
    // pointer lasts until the next call or TearDown.
    KXPreview *showPage(int w, int h)
    {
        m_page = std::make_unique<KXPreview>();
        m_page->setObjectName(QStringLiteral("Mainview")); // as the shell names it
        m_page->setGeometry(0, 0, w, h);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        return m_page.get();
    }

    // Searches the page's whole widget tree for a child with both this object name and type T, and
    // returns null when either does not match. It needs showPage() to have run before.
    template <typename T = QWidget> T *child(const char *name) const
    {
        return m_page->findChild<T *>(QLatin1String(name));
    }

    AppStyleSheet m_sheet;
    std::unique_ptr<KXPreview> m_page;
};

TEST_F(LiveViewLooks, TheLeftPanelSwitchesShowThreeDifferentPictures)
{
    showPage(1600, 860);
    const PageShot shot = PageShot::take(m_page.get());
    const QStringList names = {QStringLiteral("m_pBtnGroup"), QStringLiteral("m_pBtnView"),
                               QStringLiteral("m_pBtnPTZ")};
    // An empty list means that check() had nothing to complain about. ASSERT ends the test here,
    // so the pixel measurements below run on a shot that passed.
    ASSERT_EQ(shot.check(kShots, QStringLiteral("left-switches"), names), QStringList());

    QList<QImage> pictures;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        auto *button = m_page->findChild<QRadioButton *>(name);
        ASSERT_NE(button, nullptr);
        const QImage picture = shot.region(globalRectOf(button));
        // The picture's light strokes stand out of the button's dark ground.
        const kxtest::TextContrast ink = kxtest::textContrast(picture);
        // The limit is 3.0 and not kMinTextContrast because these are pictures, not text. The
        // floor of 40 ink pixels below keeps a few stray dots from passing as a picture.
        EXPECT_GE(ink.ratio, 3.0) << describe(ink).toStdString();
        EXPECT_GE(ink.inkPixels, 40) << describe(ink).toStdString();
        pictures << picture;
    }
    // Bare radio circles look alike; pictures differ.
    for (int a = 0; a < pictures.size(); ++a) {
        // Three pictures give the pairs 0-1, 0-2 and 1-2. The mean runs over the entire button,
        // ground included, so a limit of 4 out of 255 already asks for clearly different strokes.
        for (int b = a + 1; b < pictures.size(); ++b)
            EXPECT_GT(meanDifference(pictures[a], pictures[b]), 4.0)
                << names[a].toStdString() << " and " << names[b].toStdString();
    }
}

TEST_F(LiveViewLooks, TheLayoutPickersNumbersReadUnderTheirPictures)
{
    showPage(1600, 860);
    child<QToolButton>("m_pBtnLayout")->click();
    KXVideoScreenLayoutMenu *menu = m_page->layoutMenu();
    ASSERT_TRUE(eventually([menu] { return menu->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The picker is a window of its own, so the shot is taken of the menu and not of the page. It
    // has to follow the wait for exposure, because isVisible() turns true before anything is
    // painted on the display.
    const PageShot shot = PageShot::take(menu);
    ASSERT_EQ(shot.check(kShots, QStringLiteral("layout-picker"), {QStringLiteral("toolbutton")}),
              QStringList());

    for (int i = 0; i < KXVideoScreenLayoutMenu::kEntryCount; ++i) {
        QToolButton *entry = menu->entry(i);
        SCOPED_TRACE(entry->text().toStdString());
        ASSERT_TRUE(entry->isVisible());
        // The number lies under the picture: below the icon's height, the button holds only text.
        QRect text = globalRectOf(entry);
        // setTop() moves the upper edge and leaves the lower one, so the rectangle shrinks to the
        // strip under the picture. With an icon 32 high and the entry's top at 100, the strip
        // starts at 138.
        text.setTop(text.top() + entry->iconSize().height() + 6);
        const kxtest::TextContrast c = kxtest::textContrast(shot.region(text));
        EXPECT_GE(c.ratio, kMinTextContrast) << describe(c).toStdString();
        // Each digit should leave at least one run of ink, so a two-digit number needs two or
        // more. A number that is cut off to one digit fails here even when its contrast is good.
        EXPECT_GE(c.inkRuns, entry->text().size()) << describe(c).toStdString();
    }
    menu->hide();
}

TEST_F(LiveViewLooks, AtSixteenHundredPixelsTheToolBarFitsAndTheGridHasTheRoom)
{
    showPage(1600, 860);
    const PageShot shot = PageShot::take(m_page.get());
    ASSERT_EQ(shot.check(kShots, QStringLiteral("tool-bar-1600"), {QStringLiteral("m_pControlBar")}),
              QStringList());

    // The left panel is a side panel, the grid takes the rest.
    EXPECT_LE(child("m_pLeftWidget")->width(), 1600 / 5);
    // The limits work out to at most 320 pixels for the left panel and at least 1200 for the
    // grid's stack.
    EXPECT_GE(child("m_pStackRight")->width(), 1600 * 3 / 4);

    QWidget *bar = child("m_pControlBar");
    const QRect barRect = globalRectOf(bar);
    QList<QWidget *> items;
    // Direct children only: a combo box or line edit can hold child widgets of its own, and these
    // would be reported as overlapping the control they sit in.
    for (QWidget *w : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisible() && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
                               qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w)))
            items << w;
    }
    // Without this floor the overlap check below would pass on an empty or nearly empty bar.
    ASSERT_GE(items.size(), 10);
    for (int a = 0; a < items.size(); ++a) {
        const QRect ra = globalRectOf(items[a]);
        EXPECT_TRUE(barRect.contains(ra)) << items[a]->objectName().toStdString() << " lies outside the bar";
        // Starting at a + 1 compares each pair once and no item with itself. Items that merely
        // touch edge to edge pass, as QRect::intersects needs a shared pixel.
        for (int b = a + 1; b < items.size(); ++b)
            EXPECT_FALSE(ra.intersects(globalRectOf(items[b])))
                << items[a]->objectName().toStdString() << " overlaps "
                << items[b]->objectName().toStdString();
    }

    // The page count reads on the bar.
    const kxtest::TextContrast count = kxtest::textContrast(shot.region(globalRectOf(child("m_pLabPage"))));
    EXPECT_GE(count.ratio, kMinTextContrast) << describe(count).toStdString();

    // Each picture button shows its strip's normal tile once: where the tile is clear, the bar shows through
    // with no shrunken copies of the strip over it.
    const std::pair<const char *, const char *> strips[] = {
        {"m_pBtnStopAll", "preview/bar_stop"}, {"m_pBtnAutoSwitchScreen", "preview/auto-switch-screen"},
        {"m_pBtnPrve", "preview/action_back"}, {"m_pBtnNext", "preview/bar_next"},
        {"m_pBtnLayout", "preview/Clip"},      {"m_pBtnSaveView", "preview/SaveView"},
        {"m_pBtnFullScreen", "preview/Full"},
    };
    for (const auto &[name, picture] : strips) {
        auto *button = child<SSToolButton>(name);
        ASSERT_NE(button, nullptr) << name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        const QImage got = shot.region(globalRectOf(button)).convertToFormat(QImage::Format_RGB32);
        const QImage strip(ResFun::GetPngResUrlByName(QLatin1String(picture), true));
        // The tile is cut as a square whose side is the strip's height, so the height has to be
        // right. A picture that could not be loaded has height 0 and stops here too.
        ASSERT_EQ(strip.height(), 48);
        // Takes the leftmost 48 by 48 tile and stretches it to exactly the grabbed button's size,
        // so that both images can be read at the same x and y. ARGB32 keeps the alpha that sorts
        // the pixels below.
        const QImage tile = strip.copy(0, 0, strip.height(), strip.height())
                                .scaled(got.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        // Samples the bar's own colour near its lower left corner. Subtracting the shot's origin
        // turns display into image coordinates, and subtracting (-2, 2) steps two pixels right and
        // two up: a corner at (300, 859) in a shot from (0, 0) is read at (302, 857).
        const QRgb ground =
            shot.image.pixel(globalRectOf(bar).bottomLeft() - shot.globalRect.topLeft() - QPoint(-2, 2));
        int clear = 0, stray = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                // This pass takes fully clear pixels and the next one nearly opaque ones. Pixels
                // with alpha 1 to 249 mix picture and ground, match neither reliably, and are
                // counted in neither.
                if (qAlpha(tile.pixel(x, y)) != 0)
                    continue;
                ++clear;
                if (colourDistance(QColor(got.pixel(x, y)), QColor(ground)) > 24)
                    ++stray;
            }
        }
        // A tile with hardly any clear area would prove nothing, hence the floor. The next line
        // allows 2 percent stray pixels: with 500 clear pixels, up to 10.
        EXPECT_GT(clear, 100);
        EXPECT_LE(stray, clear / 50) << stray << " of " << clear << " clear pixels carry ink";
        // And the tile itself is there: its drawn pixels differ from the bar's ground.
        int drawn = 0, shown = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                if (qAlpha(tile.pixel(x, y)) < 250)
                    continue;
                ++drawn;
                // The tolerance is 48 here against 24 for the flat ground, because the scaled tile
                // and the button's own drawing need not agree exactly at the strokes.
                if (colourDistance(QColor(got.pixel(x, y)), QColor(tile.pixel(x, y))) <= 48)
                    ++shown;
            }
        }
        EXPECT_GT(drawn, 30);
        // At least 80 percent of the drawn pixels must show, with the integer division rounding
        // down: 31 drawn pixels need 24.
        EXPECT_GE(shown, drawn * 8 / 10) << shown << " of " << drawn << " drawn pixels show";
    }
}

TEST_F(LiveViewLooks, TheTreeDrawsEachChannelStateInItsOwnColour)
{
    struct Case
    {
        const char *why;
        int status;
        QColor colour;
    };
    // Seven states share five colours: offline and lost are the same grey, and both alarm states
    // the same red. The position in this table is also the channel number and the index into
    // channels below.
    const Case cases[] = {
        {"offline", kxChannelData::Offline, QColor(0x6b, 0x6b, 0x6b)},
        {"online", kxChannelData::Online, QColor(0x2d, 0x3e, 0x50)},
        {"online and playing", kxChannelData::OnlineShown, QColor(0x00, 0x70, 0x3c)},
        {"lost while playing", kxChannelData::LostWhileShown, QColor(0x6b, 0x6b, 0x6b)},
        {"alarm", kxChannelData::Alarm, QColor(0xc0, 0x00, 0x00)},
        {"alarm while playing", kxChannelData::AlarmWhileShown, QColor(0xc0, 0x00, 0x00)},
        {"asleep", kxChannelData::Asleep, QColor(0x4f, 0x5f, 0x8a)},
    };
    kxGroupData *group = addGroup(QStringLiteral("Yard"));
    DeviceIteminfo *device = addDevice(QStringLiteral("gate"));
    QList<kxChannelData *> channels;
    for (int i = 0; i < int(std::size(cases)); ++i)
        channels << addChannel(group, device, i, cases[i].status);
    showPage(1600, 860);
    auto *tree = child<PreviewTree>("m_pGroupTree");
    // Rows under a collapsed parent have no visual rectangle, so the tree is opened first. The
    // selection is cleared because a highlighted row would be measured against the highlight
    // instead of the plain row.
    tree->expandAll();
    tree->clearSelection();
    const PageShot shot = PageShot::take(m_page.get());
    ASSERT_EQ(shot.check(kShots, QStringLiteral("tree-states"), {QStringLiteral("m_pGroupTree")}),
              QStringList());

    auto *proxy = qobject_cast<QSortFilterProxyModel *>(tree->model());
    ASSERT_NE(proxy, nullptr);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.why);
        // The tree shows a proxy, so the source model's index has to be mapped before visualRect()
        // can use it. A row that the proxy filters out maps to an invalid index and stops the
        // test.
        const QModelIndex index = proxy->mapFromSource(m_model->getModelIndex(channels[i]));
        ASSERT_TRUE(index.isValid());
        QRect row = tree->visualRect(index);
        row.moveTopLeft(tree->viewport()->mapToGlobal(row.topLeft()));
        // The status picture at the row's left shows on the white row, not only its coloured dot.
        const QRect iconArea(row.left(), row.top(), tree->iconSize().width() + 4, row.height());
        const kxtest::TextContrast icon = kxtest::textContrast(shot.region(iconArea));
        EXPECT_GE(icon.ratio, 3.0) << "status picture: " << describe(icon).toStdString();
        EXPECT_GE(icon.inkPixels, 25) << "status picture: " << describe(icon).toStdString();
        // The name only.
        row.setLeft(row.left() + tree->iconSize().width() + 6);
        const kxtest::TextContrast text = kxtest::textContrast(shot.region(row));
        EXPECT_GE(text.ratio, kMinTextContrast) << describe(text).toStdString();
        // The closest two of the different wanted colours, the offline grey and the asleep blue,
        // are 31 apart. The limit has to stay below that, or one state drawn in the other's colour
        // would pass.
        EXPECT_LE(colourDistance(text.text, c.colour), 24)
            << describe(text).toStdString() << ", wanted " << c.colour.name().toStdString();
    }
}

// Cells whose channel shows no video say why, over the empty cell's colour.
class CellMarks : public CellTest
{
};

TEST_F(CellMarks, AnOfflineAndAFailedCellSayWhyTheyShowNoVideo)
{
    // This fixture has no sheet member, so the sheet is a local. It is removed when the test body
    // ends, which is before TearDown.
    AppStyleSheet sheet;
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4"}));
    givenFrames(3, 320, 240, 3);
    kxChannelData *playing = givenOpen(0, 0);
    ASSERT_NE(playing, nullptr);
    kxChannelData *pastLimit =
        newChannel(entries.front().get(), 260); // the dispatch opens no channel past 255
    frames[1]->setChannel(pastLimit, true);

    // The device stops only once the channel is open, so cell 0 loses a running stream instead of
    // failing to open one. Cell 1 covers the failed opening.
    dev.stopDevsim();
    // Waits for the channel's status and for the cell to stop playing, as both are needed before
    // the marks and the single shot below are taken.
    ASSERT_TRUE(kxdev_test::waitFor([&] {
        return playing->getPreviewStatus() == kxChannelData::LostWhileShown && !cell(0)->isPreviewing();
    })) << "status "
        << playing->getPreviewStatus();

    struct Case
    {
        const char *why;
        int cell;
        VideoScreen::Mark mark;
        QString text;
    };
    const Case cases[] = {
        {"the device went away while the cell played", 0, VideoScreen::Mark::Offline,
         QStringLiteral("The channel is offline.")},
        {"the stream did not open", 1, VideoScreen::Mark::Failed,
         QStringLiteral("Channel not opened: Device7-CH260")},
        {"a cell without channel stays empty", 2, VideoScreen::Mark::None, QString()},
    };
    const PageShot shot = PageShot::take(window.get());
    ASSERT_EQ(shot.check(kShots, QStringLiteral("cell-marks"), {}), QStringList());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        VideoScreen *surface = cell(c.cell)->getSurface();
        EXPECT_EQ(surface->mark(), c.mark);
        EXPECT_EQ(surface->markText(), c.text);
        const QRect area = globalRectOf(surface);
        // A cell without a channel must be one flat colour, hence no ink at all. It has no text to
        // measure, so the rest of the loop is skipped.
        if (c.mark == VideoScreen::Mark::None) {
            const kxtest::TextContrast blank = kxtest::textContrast(shot.region(area));
            EXPECT_EQ(blank.inkPixels, 0) << describe(blank).toStdString();
            continue;
        }
        // The text is drawn where the surface says, legible on the empty cell's colour, one glyph a letter.
        const QRect textArea = surface->markTextRect().translated(area.topLeft());
        const kxtest::TextContrast text = kxtest::textContrast(shot.region(textArea));
        EXPECT_GE(text.ratio, kMinTextContrast) << describe(text).toStdString();
        // Both texts contain three spaces, so each needs at least 11 runs of ink. That is below
        // their letter count, which leaves room for letters that touch.
        EXPECT_GE(text.inkRuns, c.text.count(QLatin1Char(' ')) + 8) << describe(text).toStdString();
        EXPECT_EQ(colourDistance(text.background, QColor::fromRgba(VideoScreen::kEmptyColour)) <= 3, true)
            << describe(text).toStdString();
        // The picture above the text shows too.
        QRect pictureArea = area;
        // The area ends one pixel above the text, so the ink counted next comes from the picture
        // and not from the letters.
        pictureArea.setBottom(textArea.top() - 1);
        EXPECT_GE(kxtest::textContrast(shot.region(pictureArea)).inkPixels, 100);
    }
}

TEST_F(LiveViewLooks, AGridCellWhoseDeviceWentAwaySaysTheChannelIsOffline)
{
    kxdev_test::DevsimDevice dev;
    ASSERT_TRUE(dev.startDevsim({"--channels", "2"}));
    DeviceIteminfo *entry = m_models->addDevsimDevice(QStringLiteral("yard"), dev);
    ASSERT_TRUE(LiveModels::logIn(entry));
    kxChannelData *channel = addChannel(addGroup(QStringLiteral("Yard")), entry, 0);
    showPage(1600, 860);
    m_page->videoScreen()->openChannel(channel);
    PreviewVideo *video = m_page->videoScreen()->cellAt(0)->getVideo();
    ASSERT_TRUE(eventually([video] { return video->isFramesArrived(); }));

    dev.stopDevsim();
    // The frames had arrived before the device stopped, so this is the loss of a running picture.
    // The mark is awaited because the program notices the loss some time after stopDevsim().
    ASSERT_TRUE(eventually([video] { return video->getSurface()->mark() == VideoScreen::Mark::Offline; }))
        << "status " << channel->getPreviewStatus();
    const PageShot shot = PageShot::take(m_page.get());
    ASSERT_EQ(shot.check(kShots, QStringLiteral("grid-offline-cell"), {QStringLiteral("m_pStackRight")}),
              QStringList());
    VideoScreen *surface = video->getSurface();
    const QRect textArea = surface->markTextRect().translated(globalRectOf(surface).topLeft());
    const kxtest::TextContrast text = kxtest::textContrast(shot.region(textArea));
    EXPECT_GE(text.ratio, kMinTextContrast) << describe(text).toStdString();
    // The text has 20 characters besides its spaces; 12 runs are enough, since neighbouring
    // letters can touch on the display.
    EXPECT_GE(text.inkRuns, 12) << describe(text).toStdString();
    EXPECT_EQ(surface->markText(), QStringLiteral("The channel is offline."));
    EXPECT_EQ(KXVideoScreen::channelOf(m_page->videoScreen()->cellAt(0)), channel)
        << "the cell keeps its channel";
}

// The page as a whole passes the page-shot check with a channel chosen in the tree: the chosen row's text
// reads on its colour, the panel's hide arrow stands out of its strip and each bar button shows its picture
// in its middle, where the check looks for it.
TEST_F(LiveViewLooks, ThePageWithAChosenChannelIsLegible)
{
    kxGroupData *group = addGroup(QStringLiteral("Yard"));
    DeviceIteminfo *device = addDevice(QStringLiteral("gate"));
    // A braced list is evaluated from left to right, so channel 0 is added before channel 1. The
    // two states have different text colours, and both must read on the chosen row.
    const QList<kxChannelData *> channels = {addChannel(group, device, 0, kxChannelData::Online),
                                             addChannel(group, device, 1, kxChannelData::OnlineShown)};
    showPage(1600, 860);
    auto *tree = child<PreviewTree>("m_pGroupTree");
    tree->expandAll();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(tree->model());
    ASSERT_NE(proxy, nullptr);
    for (kxChannelData *channel : channels) {
        const QModelIndex index = proxy->mapFromSource(m_model->getModelIndex(channel));
        ASSERT_TRUE(index.isValid());
        SCOPED_TRACE(index.data().toString().toStdString());
        tree->setFocus();
        tree->setCurrentIndex(index);
        // Choosing the current index should select the row as well. Were it not selected, the
        // measurements below would pass on an ordinary row and say nothing about the highlight.
        ASSERT_TRUE(tree->selectionModel()->isSelected(index));
        const PageShot shot = PageShot::take(m_page.get());
        EXPECT_EQ(shot.check(kShots, QStringLiteral("page-chosen-channel"),
                             {QStringLiteral("m_pGroupTree"), QStringLiteral("showorhide"),
                              QStringLiteral("m_pBtnFullScreen")},
                             PageShot::Checks::ShownAndLegible),
                  QStringList());
        QRect row = tree->visualRect(index);
        row.moveTopLeft(tree->viewport()->mapToGlobal(row.topLeft()));
        // The status picture is cut off, as in the tree's colour test, so that its strokes cannot
        // stand in for the name's.
        row.setLeft(row.left() + tree->iconSize().width() + 6);
        const kxtest::TextContrast text = kxtest::textContrast(shot.region(row));
        EXPECT_GE(text.ratio, kMinTextContrast) << describe(text).toStdString();
        EXPECT_GE(text.inkRuns, 3) << describe(text).toStdString();
    }
}
