// Picture playback: the picture service's request and answer, and the page's picture mode against devsim's
// stored pictures through the device's face-parameter session: the page count, the grid of decoded
// pictures, paging, saving a picture, and an answer that arrives after the page has gone.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettingItemBase.h"
#include "shell/KXExtensionTable.h"
#include "widgets/KXFacePicWidget.h"
#include "playback/KXPicOperateObj.h"
#include "playback/KXPicPlayBackWidget.h"
#include "playback/KXPlayBackImageWidget.h"
#include "settings/KXSharedSettings.h"
#include "widgets/KxCalendar.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackPageSearchFixture.h"
#include "widgets/SSToolButton.h"
#include "playback/Widget_Playback.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "kxcommon/TimeScale.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/Pictures.h"
#include "ui_Widget_Playback.h"

namespace {

using kxdev_test::waitFor;

// An upper limit in milliseconds, not a delay. The waits return as soon as their condition or
// signal comes, so a passing test spends little of it.
constexpr int kWaitMs = 60000;

// Expected pop-up texts are looked up by id, as language strings, so the tests do not spell out
// their wording.
QString text(int id)
{
    return LoadStringFromID(id);
}

// ---- the service on its own -----------------------------------------------------------------------------

TEST(PictureService, AsksForThePageWindowWithTheSearchParameters)
{
    KXPicOperateObj service;
    // The last argument is the device, left null here. The request can be built without one, which
    // keeps this test free of devsim and the event loop.
    service.SetPicPlayBackParam(QStringLiteral("2026-12-14 00:00:00"), QStringLiteral("2026-12-14 23:59:59"),
                                QJsonArray{0, 3}, 0x5, nullptr);
    const QJsonObject request = QJsonDocument::fromJson(service.pageRequest(2)).object();
    EXPECT_EQ(request.value("msgType").toString(), "PIC_getPicture");
    const QJsonObject data = request.value("data").toObject();
    EXPECT_EQ(data.value("MsgId").toString(), "PicPlayBack");
    EXPECT_EQ(data.value("StartTime").toString(), "2026-12-14 00:00:00");
    EXPECT_EQ(data.value("EndTime").toString(), "2026-12-14 23:59:59");
    EXPECT_EQ(data.value("Channel").toArray(), (QJsonArray{0, 3}));
    EXPECT_EQ(data.value("TypeBits").toInt(), 5);
    // Pages count from 0 and hold 30 pictures, so page 2 starts at 2 * 30 = 60. The end index is
    // exclusive: the window 60-90 covers pictures 60 to 89.
    EXPECT_EQ(data.value("PicStartIndex").toInt(), 60);
    EXPECT_EQ(data.value("PicEndIndex").toInt(), 90);
    // Without a device nothing can be sent, and nothing breaks.
    service.getPlayBackPicForPage(0);
}

TEST(PictureService, ReadsOnlySuccessfulPictureAnswers)
{
    KXPicOperateObj service;
    // Count is 31 although the array holds two pictures. The differing numbers show that the total
    // comes from Count and the page from the array.
    const QByteArray good =
        R"({"msgType":"PIC_getPicture","data":{"MsgId":"PicPlayBack","Result":0,"Count":31,)"
        R"("Picture":[{"Channel":1},{"Channel":2}]}})";
    QSignalSpy count(&service, &KXPicOperateObj::updatePicPageCountReq);
    QSignalSpy page(&service, &KXPicOperateObj::updatePlayBackPicForPageReq);
    // The signals are counted right after the call with no event loop in between, so ParseJsonData
    // has to emit them before it returns.
    service.ParseJsonData(good.constData(), good.size(), nullptr);
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 31);
    EXPECT_EQ(page.count(), 1);
    ASSERT_EQ(service.page().size(), 2);
    EXPECT_EQ(service.page().at(1).value("Channel").toInt(), 2);

    // pageEmptied separates two kinds of refusal. An answer that parses but is not a successful
    // picture answer empties the stored page, while text that is not JSON leaves the earlier page
    // in place.
    struct Case
    {
        const char *why;
        const char *answer;
        bool pageEmptied;
    };
    const Case cases[] = {
        {"a failed search", R"({"msgType":"PIC_getPicture","data":{"Result":1,"Count":5,"Picture":[{}]}})",
         true},
        {"another message", R"({"msgType":"AI_getGroupConfig","data":{"Result":0,"Count":5}})", true},
        {"the type's case counts", R"({"msgType":"pic_getpicture","data":{"Result":0,"Count":5}})", true},
        {"a result that is text", R"({"msgType":"PIC_getPicture","data":{"Result":"0","Count":5}})", true},
        {"text that does not parse", R"({"msgType":"PIC_getPicture","data":{"Result":0,)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a good answer with two pictures on the page. Without this, a page
        // emptied by the previous case would make the next check pass by itself. The good answer
        // also emits both signals, so the spies are cleared after it.
        service.ParseJsonData(good.constData(), good.size(), nullptr);
        count.clear();
        page.clear();
        const QByteArray answer(c.answer);
        service.ParseJsonData(answer.constData(), answer.size(), nullptr);
        EXPECT_EQ(count.count(), 0);
        EXPECT_EQ(page.count(), 0);
        EXPECT_EQ(service.page().isEmpty(), c.pageEmptied);
        // The refused answers that parse carry Count 5, so a total of 5 here would mean that the
        // count was taken before the answer was checked.
        EXPECT_EQ(service.total(), 31) << "the total stays that of the last good answer";
    }
}

// ---- tiles and the grid ---------------------------------------------------------------------------------

QJsonObject pictureObject(const QByteArray &bytes, int channel, QJsonArray time)
{
    // The image bytes travel as base64 text, which is plain ASCII, so Latin-1 loses nothing. The
    // time is an array from year to second with the year counted from 2000: 24 stands for 2024.
    return {{"Image", QString::fromLatin1(bytes.toBase64())}, {"Channel", channel}, {"Time", time}};
}

TEST(FacePicture, StretchesItsPictureOrFillsDarkWhenMarkedWithoutOne)
{
    // A picture twice as wide as the widget, left half red and right half blue.
    QImage halves(200, 30, QImage::Format_RGB32);
    // The two colours tell a stretched picture from a cropped one. In the 100 by 60 widget, the
    // point (90, 5) maps back to about (180, 2) in the picture, which is blue. Drawn unscaled, the
    // same point would still be red.
    halves.fill(Qt::red);
    for (int y = 0; y < 30; ++y)
        for (int x = 100; x < 200; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    // PNG keeps colours exactly, so the checks below can compare with pure red and blue. The
    // buffer writes straight into png and must be open before the image is saved to it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    halves.save(&buffer, "PNG");

    KXFacePicWidget widget;
    widget.resize(100, 60);
    widget.m_picData = png;
    QImage shot = widget.grab().toImage();
    // This point fails if the aspect ratio is kept: 200 by 30 would shrink to 100 by 15, and a
    // band that low cannot reach both y 55 and y 5.
    EXPECT_EQ(shot.pixelColor(10, 55), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(90, 5), QColor(Qt::blue)) << "stretched over the whole widget";

    // The dark fill needs both conditions, no picture data and the mark set, so the bytes of the
    // first half are cleared before the second grab.
    widget.m_picData.clear();
    widget.m_bPlayMark = true;
    shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 30), QColor(18, 27, 35));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black)) << "the default pen's outline";
}

TEST(PictureGrid, TilesShowTimeChannelAndPictureAndMoveTheSelection)
{
    KXPicPlayBackWidget grid;
    grid.resize(700, 500);
    // The grid is really shown because the positions and colours checked further down depend on
    // the layout having run.
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy finished(&grid, &KXPicPlayBackWidget::addPicPlayBackFinish);
    const QSize size(64, 48);
    // The three tiles cover a full time of six elements, one with a seventh element, and one with
    // the date alone. The third image is valid base64, but its bytes are no picture, so its tile
    // must still appear with its labels.
    grid.AddPlayBackPicWidget({pictureObject(kxdev_test::jpeg(size, Qt::red), 0, {24, 3, 5, 14, 7, 9}),
                               pictureObject(kxdev_test::jpeg(size, Qt::blue), 2, {26, 12, 14, 10, 0, 1, 99}),
                               pictureObject("not a picture", 1, {26, 12, 14})});
    // One signal for the whole page, not one for each tile, and it is out before the call returns.
    EXPECT_EQ(finished.count(), 1);
    const QList<QWidget *> tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 3);
    auto *first = qobject_cast<KXPlayBackImageWidget *>(tiles.at(0));
    auto *second = qobject_cast<KXPlayBackImageWidget *>(tiles.at(1));
    auto *broken = qobject_cast<KXPlayBackImageWidget *>(tiles.at(2));
    ASSERT_TRUE(first && second && broken);
    EXPECT_EQ(first->timeLabel()->text(), "2024-03-05 14-07-09");
    // Channels count from 0 in the data and from 1 on the label, so channel 0 reads CH1 and
    // channel 2 reads CH3.
    EXPECT_EQ(first->channelLabel()->text(), "[CH1]");
    EXPECT_EQ(second->timeLabel()->text(), "2026-12-14 10-00-01") << "extra elements are ignored";
    EXPECT_EQ(second->channelLabel()->text(), "[CH3]");
    EXPECT_EQ(broken->timeLabel()->text(), "2026-12-14 00-00-00") << "missing elements count as 0";
    // Label and button have fixed places within the tile. The label ends at x 52 + 50 = 102, two
    // pixels before the button starts at 104, so widening the label would make them overlap.
    EXPECT_EQ(second->channelLabel()->geometry(), QRect(52, 146, 50, 20));
    EXPECT_EQ(second->downloadButton()->geometry(), QRect(104, 126, 48, 48));

    // The flow layout puts the tiles side by side in the 700-pixel-wide grid.
    ASSERT_TRUE(waitFor([&] { return second->x() > 0; }, kWaitMs));
    // Comparing positions makes sense only after the wait above: until the layout has run, the
    // second tile has not been moved to the right of the first.
    EXPECT_EQ(first->y(), second->y());
    EXPECT_LT(first->x(), second->x());

    // Each picture fills its area; the one that does not decode leaves it blank.
    const QImage shot = grid.grab().toImage();
    // Finds the colour in the middle of a tile's picture area. The point is mapped to grid
    // coordinates and then multiplied by the pixel ratio, because the grabbed image is measured in
    // device pixels.
    const auto centreOf = [&](KXPlayBackImageWidget *tile) {
        KXFacePicWidget *area = tile->pictureWidget();
        return shot.pixelColor(area->mapTo(&grid, area->rect().center()) * shot.devicePixelRatio());
    };
    // The pictures are JPEG, which does not keep colours exactly, so the checks use thresholds
    // instead of comparing with pure red and blue.
    EXPECT_GT(centreOf(first).red(), 200);
    EXPECT_LT(centreOf(first).blue(), 60);
    EXPECT_GT(centreOf(second).blue(), 200);
    EXPECT_LT(centreOf(second).red(), 60);
    // The blank colour itself is not fixed. The check rules out the red of the first tile.
    const QColor blank = centreOf(broken);
    EXPECT_FALSE(blank.red() > 200 && blank.blue() < 60);

    const QString off = KXPlayBackImageWidget::borderStyle(false);
    const QString on = KXPlayBackImageWidget::borderStyle(true);
    EXPECT_EQ(off, "KXPlayBackImageWidget {border:2px solid #f5f7f8;}");
    // The selection is static, one for the whole class rather than one for each grid or page. A
    // new page therefore has to set it again.
    EXPECT_EQ(KXPlayBackImageWidget::selected(), first) << "a new page selects its first tile";
    EXPECT_EQ(first->styleSheet(), on);
    // The click goes to the picture area, a child of the tile, and must still select the tile
    // around it. Both style sheets are then checked, since the old tile has to lose its border
    // colour as the new one gains it.
    QTest::mouseClick(second->pictureWidget(), Qt::LeftButton);
    EXPECT_EQ(KXPlayBackImageWidget::selected(), second);
    EXPECT_EQ(first->styleSheet(), off);
    EXPECT_EQ(second->styleSheet(), on);

    grid.AddPlayBackPicWidget({});
    EXPECT_EQ(finished.count(), 2) << "also an empty page ends the wait";
    EXPECT_TRUE(grid.tiles().isEmpty());
    // The selection has to go back to null along with the tiles, or it would still name a tile
    // that is no longer in the grid.
    EXPECT_EQ(KXPlayBackImageWidget::selected(), nullptr);
}

} // namespace

// ---- the page against devsim ----------------------------------------------------------------------------

namespace kxtest {

// Runs the page against devsim from search to tiles. devsim logs each index window it is asked for
// and stores the pictures it sends in m_dump, so the tests can compare what was requested and sent
// with what the page shows. givenPictures must come first in a test, as it starts devsim and opens
// the page that the other helpers use.
class PicturePlayback : public PlaybackPageSearchTest
{
protected:
    // Goes to devsim with --devinfo. givenPictures then waits until the device entry reports
    // picture playback as supported before it opens the page.
    static constexpr const char *kPictureBit = "552=00080000"; // ControlBitArray[0] bit 11

    void SetUp() override
    {
        PlaybackPageSearchTest::SetUp();
        ASSERT_TRUE(m_capture.isValid() && m_dump.isValid());
        // The table entry must be there before createServices runs, since the lookup below expects
        // the service to exist by then. The service is built with the registry as its parent, not
        // the page, so it can outlive the page.
        KXExtensionTable::instance().registerService(
            {QStringLiteral("kx_PicOprateObj"),
             [](QObject *registry) { return new KXPicOperateObj(registry); }});
        models->registry()->createServices();
        ASSERT_NE(Model_ServiceLocator::getService(QStringLiteral("kx_PicOprateObj")), nullptr);
        // Saved pictures go to a temporary folder instead of the folder the user has set.
        // captureFolder() builds on the same path, so the two have to change together.
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"),
                                                   m_capture.filePath(QStringLiteral("pictures")));
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/CaptureType"), 0);
    }

    /** devsim holding count pictures a minute apart from 10:00 of the test day, on channels 0 and 1 in
     *  turn, logged in with its face-parameter session up; the page in picture mode, both channels ticked
     *  in the picture tree. */
    void givenPictures(int count, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--devinfo", kPictureBit, "--dump-source", m_dump.path().toStdString()};
        args.insert(args.end(), extra.begin(), extra.end());
        // An extra argument is taken to mean that the session will not come up, as with the
        // refusal option. A test that passes another option therefore does not wait for the
        // session either.
        const bool sessionUp = extra.empty();
        const QDateTime first(testDay(), QTime(10, 0));
        // Builds one argument for each picture, channel first. For i = 3 this is channel 3 % 2 = 1
        // at 10:03, so the picture's index gives both its channel and its time.
        for (int i = 0; i < count; ++i)
            args.insert(args.end(),
                        {"--picture", std::to_string(i % 2) + "=" +
                                          first.addSecs(60 * i).toString(Qt::ISODate).toStdString()});
        ASSERT_TRUE(givenDevsim(args, 2));
        ASSERT_TRUE(waitFor(
            [this, sessionUp] {
                // When the session is refused, its status never becomes success, so the support
                // flag is all that can be waited for.
                return entry->m_bSupportPicPlayBack &&
                       (!sessionUp || (entry->m_pFaceParamSession &&
                                       entry->m_jsonFaceLink.value(QStringLiteral("status")) == "success"));
            },
            kWaitMs));
        givenPage();
        ui()->m_pRadioImage->click();
        ASSERT_EQ(page->pageMode(), 1);
        ASSERT_EQ(ui()->m_pshowstackedwidget->currentWidget(), ui()->m_pPicWidget);
        // The search covers the day chosen in the calendar, and the pictures were stored on the
        // test day.
        page->pictureCalendar()->setSelectDate(testDay());
        kxTreeModel *model = models->model();
        for (kxChannelData *channel : channels)
            ASSERT_TRUE(model->setData(model->getModelIndex(channel), Qt::Checked,
                                       kxTreeModel::PicturePlaybackCheckRole));
    }
    Ui::Widget_Playback *ui() const { return page->form(); }

    /** Runs button's click from the event loop (it waits in a modal loop) until the page's wait ends. */
    bool clickAndWait(QAbstractButton *button)
    {
        // The spy is made before the click is queued, and the click runs inside the loop that
        // wait() starts, so the end of the search falls within the wait. The result is false if no
        // end comes within kWaitMs.
        QSignalSpy ended(page.get(), &Widget_Playback::searchFinished);
        QTimer::singleShot(0, button, &QAbstractButton::click);
        return ended.wait(kWaitMs);
    }
    QList<KXPlayBackImageWidget *> tiles() const
    {
        // Holds the tiles of the page shown now. Ask again after paging, as a list taken earlier
        // describes the page before.
        QList<KXPlayBackImageWidget *> out;
        for (QWidget *tile : page->pictureGrid()->tiles())
            out << qobject_cast<KXPlayBackImageWidget *>(tile);
        return out;
    }
    /** The index windows devsim was asked for, in order. */
    QStringList askedWindows() const
    {
        // One line for each request, such as 60-90. With no file the list is empty, which a test
        // can read as devsim not having been asked.
        QFile file(m_dump.filePath(QStringLiteral("picplayback_requests.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray sentPicture(int index) const
    {
        // The index counts over the whole search, not within a page: the first tile of page 2 is
        // picture 60. A missing file gives an empty array.
        QFile file(m_dump.filePath(QStringLiteral("picplayback_%1.jpg").arg(index)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString captureFolder() const { return m_capture.filePath(QStringLiteral("pictures/Download Capture")); }

private:
    QTemporaryDir m_capture;
    QTemporaryDir m_dump;
};

TEST_F(PicturePlayback, PagesThroughTheStoredPictures)
{
    // 61 pictures make two full pages and a third with a single picture, 30 + 30 + 1. The macro is
    // needed because an ASSERT that fails inside the helper leaves only the helper, and the test
    // would run on.
    ASSERT_NO_FATAL_FAILURE(givenPictures(61));
    ASSERT_TRUE(ui()->m_pRadioImage->isVisible());
    ASSERT_TRUE(clickAndWait(ui()->m_pBtnSearch));
    EXPECT_EQ(page->picPageLabel()->text(), "/3");
    // The field counts pages from 1 for the operator, while currentPicPage() counts from 0.
    EXPECT_EQ(page->picPageField()->text(), "1");
    EXPECT_TRUE(page->picPageLabel()->isVisible());
    EXPECT_EQ(askedWindows(), QStringList{"0-30"});

    QList<KXPlayBackImageWidget *> shown = tiles();
    ASSERT_EQ(shown.size(), 30);
    for (int i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        // Comes before the byte comparison for a reason: if both the tile and the dump were empty,
        // the comparison alone would pass.
        EXPECT_FALSE(QImage::fromData(shown.at(i)->picture()).isNull());
        EXPECT_EQ(shown.at(i)->picture(), sentPicture(i));
        EXPECT_EQ(shown.at(i)->channel(), i % 2);
        EXPECT_EQ(shown.at(i)->time(), QDateTime(testDay(), QTime(10, 0)).addSecs(60 * i));
    }
    EXPECT_TRUE(waitFor([&] { return shown.at(29)->isVisible(); }, kWaitMs));

    // What the operator sees: the first tile's picture, stretched over its area, on the page's grab.
    const QImage shot = page->grab().toImage();
    KXFacePicWidget *area = shown.at(0)->pictureWidget();
    // Repeats the tile's stretching on the picture devsim sent, so both images can be compared
    // point by point at the size of the area.
    const QImage expected = QImage::fromData(sentPicture(0)).scaled(area->size(), Qt::IgnoreAspectRatio);
    const QPoint origin = area->mapTo(page.get(), QPoint(0, 0)) * shot.devicePixelRatio();
    // Keeps the largest difference found in red, green or blue over the sampled points. Two
    // scalings of a JPEG need not agree exactly, so the limit below allows some distance.
    int worst = 0;
    // Above the channel label and the save button, which float over the lower part.
    for (int y = 10; y < 90; y += 20)
        for (int x = 10; x < area->width(); x += 25) {
            const QColor seen = shot.pixelColor(origin + QPoint(x, y));
            const QColor want = expected.pixelColor(x, y);
            worst = std::max({worst, std::abs(seen.red() - want.red()), std::abs(seen.green() - want.green()),
                              std::abs(seen.blue() - want.blue())});
        }
    EXPECT_LT(worst, 40) << "the page shows the picture devsim sent";

    ASSERT_TRUE(clickAndWait(page->picPageButton(Widget_Playback::PicPage::Last)));
    EXPECT_EQ(page->currentPicPage(), 2);
    EXPECT_EQ(page->picPageField()->text(), "3");
    ASSERT_EQ(tiles().size(), 1);
    EXPECT_EQ(tiles().at(0)->picture(), sentPicture(60));
    EXPECT_EQ(page->picPageLabel()->text(), "/3") << "later answers of a search leave the count alone";

    // Next on the last page asks nothing; the answer to Previous proves that nothing went before it.
    page->picPageButton(Widget_Playback::PicPage::Next)->click();
    // A plain click is enough here, because with nothing to fetch the page does not go into its
    // modal wait.
    EXPECT_FALSE(page->isWaiting());
    ASSERT_TRUE(clickAndWait(page->picPageButton(Widget_Playback::PicPage::Prev)));
    EXPECT_EQ(page->picPageField()->text(), "2");
    EXPECT_EQ(tiles().size(), 30);
    // The log settles it: Last asked for 60-90 and Previous for 30-60, with nothing from Next
    // between them.
    EXPECT_EQ(askedWindows(), (QStringList{"0-30", "60-90", "30-60"}));

    // A page number typed into the field and Return go to that page.
    page->picPageField()->setText(QStringLiteral("1"));
    QSignalSpy ended(page.get(), &Widget_Playback::searchFinished);
    // Return starts the same modal wait as a button, so the key press is queued too. clickAndWait
    // cannot be used, as it takes a button.
    QTimer::singleShot(0, page->picPageField(),
                       [this] { QTest::keyClick(page->picPageField(), Qt::Key_Return); });
    ASSERT_TRUE(ended.wait(kWaitMs));
    EXPECT_EQ(page->currentPicPage(), 0);
    // The first page is asked for again and not taken from an earlier answer.
    EXPECT_EQ(askedWindows(), (QStringList{"0-30", "60-90", "30-60", "0-30"}));
    EXPECT_TRUE(popupTexts().isEmpty()) << popupTexts().join('|').toStdString();
}

TEST_F(PicturePlayback, SavesAPictureAsTheDeviceSentIt)
{
    ASSERT_NO_FATAL_FAILURE(givenPictures(3));
    ASSERT_TRUE(clickAndWait(ui()->m_pBtnSearch));
    ASSERT_EQ(tiles().size(), 3);
    // The second tile is used on purpose. The first is selected as soon as the page appears, so it
    // could not show that the click on the save button moves the selection.
    KXPlayBackImageWidget *tile = tiles().at(1);
    QTest::mouseClick(tile->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(KXPlayBackImageWidget::selected(), tile);
    // Read straight after the click, so the file has to be written before the click handler
    // returns.
    const QStringList saved = QDir(captureFolder()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    // The name starts with the time of the picture, 10:01 for index 1, and not with the time of
    // saving. What follows the time is left open.
    EXPECT_TRUE(saved.at(0).startsWith("2026_12_14_10_01_00_")) << saved.at(0).toStdString();
    EXPECT_TRUE(saved.at(0).endsWith(".jpg"));
    QFile file(QDir(captureFolder()).filePath(saved.at(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes must match exactly. Decoding the picture and encoding it again would give a file
    // that looks alike but fails here.
    EXPECT_EQ(file.readAll(), sentPicture(1));
    ASSERT_FALSE(popupTexts().isEmpty());
    EXPECT_TRUE(popupTexts().last().contains(saved.at(0))) << popupTexts().last().toStdString();
}

TEST_F(PicturePlayback, TellsWhenThereIsNothingToShow)
{
    ASSERT_NO_FATAL_FAILURE(givenPictures(0));
    ASSERT_TRUE(clickAndWait(ui()->m_pBtnSearch));
    // A count of 0 still counts as a successful answer: the label changes to /0 and the wait ends
    // with one pop-up.
    EXPECT_EQ(page->picPageLabel()->text(), "/0");
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_EQ(popupTexts(), QStringList{text(1224)});
    // With no page, paging only says so again and asks nothing.
    page->picPageButton(Widget_Playback::PicPage::Next)->click();
    EXPECT_FALSE(page->isWaiting());
    EXPECT_EQ(popupTexts(), (QStringList{text(1224), text(1224)}));
    EXPECT_EQ(askedWindows(), QStringList{"0-30"});

    // Nothing ticked: no device to ask.
    kxTreeModel *model = models->model();
    for (kxChannelData *channel : channels)
        ASSERT_TRUE(model->setData(model->getModelIndex(channel), Qt::Unchecked,
                                   kxTreeModel::PicturePlaybackCheckRole));
    // Clicked directly, since the search stops at its pop-up and no wait begins. clickAndWait
    // would look for an end that has no start.
    ui()->m_pBtnSearch->click();
    EXPECT_FALSE(page->isWaiting());
    EXPECT_EQ(popupTexts().last(), text(1225));
}

TEST_F(PicturePlayback, ASearchThatGetsNoAnswerEndsAtItsTimeOut)
{
    // The device refuses its face-parameter session: the request cannot go out and nothing answers.
    ASSERT_NO_FATAL_FAILURE(givenPictures(3, {"--alarm-param-refuse", "1"}));
    // Set after givenPictures, so that connecting to devsim still has its full time and just the
    // search is shortened.
    kxcommon::setTimeScaleDivisor(100); // the 90 s wait becomes 0.9 s
    const bool ended = clickAndWait(ui()->m_pBtnSearch);
    // Put back before the result is asserted. A failing ASSERT leaves the test at once, and the
    // shortened times would then carry over to the tests after it.
    kxcommon::setTimeScaleDivisor(1);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(page->isWaiting());
    // The operator sees the same text as for a search that found nothing.
    EXPECT_EQ(popupTexts(), QStringList{text(1224)});
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_TRUE(askedWindows().isEmpty());
}

TEST_F(PicturePlayback, AnAnswerAfterThePageIsGoneReachesNoPage)
{
    ASSERT_NO_FATAL_FAILURE(givenPictures(5));
    KXPicOperateObj *service = page->pictureService();
    ASSERT_NE(service, nullptr);
    // Drives the service directly, without a search on the page, so no modal wait is running when
    // the page is destroyed.
    service->SetPicPlayBackParam(QStringLiteral("2026-12-14 00:00:00"), QStringLiteral("2026-12-14 23:59:59"),
                                 QJsonArray{0, 1}, 0, entry);
    QSignalSpy answered(service, &KXPicOperateObj::updatePlayBackPicForPageReq);
    service->getPlayBackPicForPage(0);
    // The page goes between the request and the wait for its answer. The service must still take
    // the answer in and emit its signal, with no page left to receive it.
    page.reset();
    ASSERT_TRUE(answered.wait(kWaitMs));
    EXPECT_EQ(service->page().size(), 5);
    EXPECT_EQ(service->total(), 5);
}

} // namespace kxtest
