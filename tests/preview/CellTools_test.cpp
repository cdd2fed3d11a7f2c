// The live cell's tools over a real devsim channel drawn into its native window: snapshots read back by
// PIL, recordings read back by ffprobe, digital zoom driven by the X server's pointer and compared with
// ffmpeg's crop of the source, the channel's colour values, and the failures of each.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettingItemBase.h"
#include "devices/KXChannelRights.h"
#include "settings/KXSharedSettings.h"
#include "devices/KXUserRights.h"
#include "views/KXViews.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "preview/VideoScreen.h"
#include "widgets/Widget_Popup.h"
#include "devices/kxChannelData.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"
#include "support/Pictures.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

constexpr int kWidth = 352; // devsim's sub stream, and the cell
constexpr int kHeight = 288;
// The rows of devsim's pattern that never change: its bars, less a margin for their lower edge.
constexpr int kStillRows = kHeight * 2 / 3 - 8;
constexpr quint64 kChannelId = 31;

// A picture from a program's standard output: raw RGB24 of w x h; null when the byte count is wrong.
QImage rgbPicture(const QByteArray &raw, int w, int h)
{
    if (w <= 0 || h <= 0 || raw.size() != w * h * 3)
        return {};
    return QImage(reinterpret_cast<const uchar *>(raw.constData()), w, h, w * 3, QImage::Format_RGB888).copy();
}

// The first picture of a video file through an ffmpeg filter chain that ends at w x h.
QImage ffmpegPicture(const QString &path, const QString &filter, int w, int h)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-vf"), filter, QStringLiteral("-frames:v"),
                                            QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                            QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return rgbPicture(ffmpeg.readAllStandardOutput(), w, h);
}

// A picture file as PIL reads it: its format name ("PNG", "JPEG", "BMP") and its RGB pixels.
struct PilPicture
{
    QString format;
    QImage image;
};
PilPicture pilRead(const QString &path)
{
    static const char *const kScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
sys.stdout.buffer.write(("%s %d %d\n" % (im.format, im.width, im.height)).encode())
sys.stdout.buffer.write(im.convert("RGB").tobytes())
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    const QByteArray out = python.readAllStandardOutput();
    const int eol = out.indexOf('\n');
    const QList<QByteArray> head = out.left(eol).split(' ');
    if (eol < 0 || head.size() != 3)
        return {};
    return {QString::fromLatin1(head[0]), rgbPicture(out.mid(eol + 1), head[1].toInt(), head[2].toInt())};
}

using kxdev_test::ffprobe;
using kxdev_test::filesBelow;
using kxdev_test::Probe;

void setSetting(const char *key, const QVariant &value)
{
    KXAppSettingItemBase::settings()->setValue(QLatin1String(key), value);
}

// An account that holds every right but the ones it refuses.
struct RefusingAccount : KXUserRights
{
    std::set<KXChannelRight> refused;
    bool isPermissionChannel(KXChannelRight right, quint64) const override { return refused.count(right) == 0; }
    bool isPermissionFaceOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionAlrmConfig() const override { return true; }
};

class CellTools : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        m_pictures = QDir(folder()).filePath(QStringLiteral("pictures"));
        m_records = QDir(folder()).filePath(QStringLiteral("records"));
        setSetting("file/picture", m_pictures);
        setSetting("file/video", m_records);
        setSetting("file/CaptureType", 2);
        setSetting("file/RecordType", 2);
    }
    void TearDown() override
    {
        KXChannelRights::setRightsSource(nullptr);
        CellTest::TearDown();
    }

    // One frame playing channel ch of a devsim (more options added) in a cell of the sub stream's size, once
    // the cell shows its source.
    void givenPlayingCell(std::vector<std::string> options = {}, int ch = 0)
    {
        options.insert(options.end(), {"--channels", "4", "--dump-source", folder().toStdString()});
        ASSERT_TRUE(givenDevsimEntry(options));
        givenFrames(1, kWidth, kHeight);
        m_channel = newChannel(entries.front().get(), quint64(ch));
        m_channel->setID(kChannelId);
        frames[0]->setChannel(m_channel, true);
        ASSERT_TRUE(cell(0)->isPreviewing());
        m_source = QDir(folder()).filePath(QStringLiteral("ch%1_sub.h264").arg(ch));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(m_source); }));
        ASSERT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }))
            << "PSNR " << psnrOfRows(shotOf(cell(0)), wholeSource(), kStillRows);
    }
    QImage wholeSource() { return sourceThrough(QStringLiteral("null")); }
    // The source through an ffmpeg filter, scaled back to the sub stream's size.
    QImage sourceThrough(const QString &filter)
    {
        return ffmpegPicture(m_source,
                             filter + QStringLiteral(",scale=%1:%2:flags=bicubic+full_chroma_int+accurate_rnd")
                                          .arg(kWidth)
                                          .arg(kHeight),
                             kWidth, kHeight);
    }
    static bool matches(PreviewVideo *video, const QImage &reference, int rows = kStillRows)
    {
        return !reference.isNull() && psnrOfRows(shotOf(video), reference, rows) >= 30;
    }
    // Moves the X server's pointer along points (surface pixels of cell 0) with the button held from the
    // first on, and lets the button go at the last unless release is false; returns once xdotool is done.
    void dragOnSurface(const std::vector<QPoint> &points, bool release = true)
    {
        VideoScreen *surface = cell(0)->getSurface();
        QStringList args;
        for (size_t i = 0; i < points.size(); ++i) {
            const QPoint at = surface->mapToGlobal(points[i]);
            args << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y());
            args << QStringLiteral("sleep") << QStringLiteral("0.1");
            if (i == 0)
                args << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
                     << QStringLiteral("0.1");
        }
        if (release)
            args << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(waitFor([&] { return xdotool.state() == QProcess::NotRunning; }));
        ASSERT_EQ(xdotool.exitCode(), 0);
        kxdev_test::drainEvents();
    }

    QString m_pictures;
    QString m_records;
    QString m_source;
    kxChannelData *m_channel = nullptr;
};

// ---- snapshots --------------------------------------------------------------------------------------------

TEST_F(CellTools, SnapshotIsNamedForTheChannelAndHoldsTheSourcePicture)
{
    givenPlayingCell();
    struct Case
    {
        int captureType;
        const char *suffix;
        const char *pilFormat;
    };
    const Case cases[] = {{2, "png", "PNG"}, {0, "jpg", "JPEG"}, {1, "bmp", "BMP"}};
    const QImage source = wholeSource();
    ASSERT_FALSE(source.isNull());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        setSetting("file/CaptureType", c.captureType);
        const QStringList before = filesBelow(m_pictures);
        const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
        frames[0]->startCapture();
        const QDateTime to = QDateTime::currentDateTime().addSecs(1);

        QStringList made;
        ASSERT_TRUE(waitFor([&] {
            made = filesBelow(m_pictures);
            for (const QString &old : before)
                made.removeAll(old);
            return made.size() == 1 && QFileInfo(made.first()).size() > 0;
        }));
        const QString path = made.first();
        EXPECT_TRUE(popupTexts().contains(path)) << "the pop-up names the file";
        const QRegularExpression name(
            QStringLiteral("^%1/Manual Capture/(\\d{8})/31_0_Device7-CH0_(\\d{14})\\.%2$")
                .arg(QRegularExpression::escape(m_pictures), QLatin1String(c.suffix)));
        const QRegularExpressionMatch match = name.match(path);
        ASSERT_TRUE(match.hasMatch()) << path.toStdString();
        const QDateTime stamp = QDateTime::fromString(match.captured(2), QStringLiteral("yyyyMMddhhmmss"));
        EXPECT_TRUE(stamp >= from.addMSecs(-from.time().msec()) && stamp <= to) << "the local time of the shot";
        EXPECT_EQ(match.captured(1), stamp.toString(QStringLiteral("yyyyMMdd"))) << "the day folder";

        // Wait until the picture is written whole, then read it as PIL does.
        PilPicture picture;
        ASSERT_TRUE(waitFor([&] { return !(picture = pilRead(path)).image.isNull(); }));
        EXPECT_EQ(picture.format.toStdString(), c.pilFormat);
        ASSERT_EQ(picture.image.size(), QSize(kWidth, kHeight));
        EXPECT_GE(psnrOfRows(picture.image, source, kStillRows), 30.0);
    }
}

TEST_F(CellTools, SnapshotAndRecordingFailuresSaySo)
{
    givenPlayingCell();
    // A picture or record folder that cannot be made: no name, so nothing is asked of the session.
    QFile blocker(QDir(folder()).filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setSetting("file/picture", blocker.fileName());
    setSetting("file/video", blocker.fileName());

    cell(0)->capture();
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("Capture failed."))) << popupTexts().join('|').toStdString();
    cell(0)->record();
    EXPECT_FALSE(cell(0)->isRecording());
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("Failed to start recording.")))
        << popupTexts().join('|').toStdString();

    // Names the player cannot open (longer than a file name may be): the session refuses both.
    setSetting("file/picture", m_pictures);
    setSetting("file/video", m_records);
    m_channel->m_strName = QString(300, QLatin1Char('x'));
    const int before = popupTexts().size();
    cell(0)->capture();
    cell(0)->record();
    EXPECT_FALSE(cell(0)->isRecording());
    EXPECT_EQ(popupTexts().mid(before),
              (QStringList{QStringLiteral("Capture failed."), QStringLiteral("Failed to start recording.")}));
    m_channel->m_strName = QStringLiteral("Device7-CH0");

    // Without the account's rights the frame refuses both tools.
    RefusingAccount account;
    account.refused = {KXChannelRight::Capture, KXChannelRight::Record};
    KXChannelRights::setRightsSource([&account]() -> const KXUserRights * { return &account; });
    const int shown = popupTexts().size();
    frames[0]->startCapture();
    frames[0]->startOrStopRecord();
    EXPECT_FALSE(cell(0)->isRecording());
    EXPECT_EQ(popupTexts().mid(shown).count(QStringLiteral("No permission.")), 2);
    kxdev_test::drainEvents();
    EXPECT_TRUE(filesBelow(m_pictures).isEmpty());
    EXPECT_TRUE(filesBelow(m_records).isEmpty());
}

// ---- recording --------------------------------------------------------------------------------------------

TEST_F(CellTools, RecordingWritesTheStreamInTheConfiguredFormat)
{
    // A record file begins at a key frame: short groups keep that wait well inside the duration's tolerance.
    QElapsedTimer streamed; // since the cell's stream was opened: no file can hold more than was sent
    streamed.start();
    givenPlayingCell({"--gop", "5"});
    struct Case
    {
        int recordType;
        const char *suffix;
        bool stopThePreview; // end the recording by stopping the cell instead of the record tool
    };
    const Case cases[] = {{2, "mp4", false}, {1, "avi", false}, {2, "mp4", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.suffix << (c.stopThePreview ? " ended by the stop" : ""));
        setSetting("file/RecordType", c.recordType);
        if (!cell(0)->isPreviewing()) {
            streamed.start();
            frames[0]->setChannel(m_channel, true);
            ASSERT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }));
        }
        QElapsedTimer recorded;
        recorded.start();
        frames[0]->startOrStopRecord();
        ASSERT_TRUE(cell(0)->isRecording());
        const QString path = cell(0)->recordFile();
        EXPECT_TRUE(path.startsWith(m_records + QStringLiteral("/Manual Record/")));
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("31_1_Device7-CH0_")));
        EXPECT_TRUE(path.endsWith(QLatin1Char('.') + QLatin1String(c.suffix))) << path.toStdString();
        EXPECT_TRUE(popupTexts().contains(QStringLiteral("Recording started.")));

        ASSERT_TRUE(waitFor([&] { return recorded.elapsed() >= 4000; }));
        if (c.stopThePreview) {
            frames[0]->stopPreview();
            EXPECT_EQ(cell(0)->getChannel(), nullptr);
        } else {
            frames[0]->startOrStopRecord();
        }
        const double seconds = double(recorded.elapsed()) / 1000.0;
        const double sent = double(streamed.elapsed()) / 1000.0;
        EXPECT_FALSE(cell(0)->isRecording());
        EXPECT_TRUE(popupTexts().contains(path)) << "the pop-up names the file";

        const Probe probe = ffprobe(path);
        EXPECT_EQ(probe.codec.toStdString(), "h264");
        EXPECT_EQ(probe.width, kWidth);
        EXPECT_EQ(probe.height, kHeight);
        // The player records frames as they arrive: on a loaded machine the frames queued at the click (seconds
        // of them) are written too, and those still in flight at the stop are not. So the file's length follows
        // the recorded time only roughly; a truncated file, or one longer than all the stream devsim has sent
        // since the cell opened it, is the fault (how much was queued at the click depends on the load).
        EXPECT_GT(probe.seconds, seconds / 2);
        EXPECT_LT(probe.seconds, sent + 0.5);
        // The record's picture beside it: its name with ".png".
        const QString snapshot = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".png");
        PilPicture picture;
        EXPECT_TRUE(waitFor([&] { return !(picture = pilRead(snapshot)).image.isNull(); }, 10000));
        EXPECT_EQ(picture.format.toStdString(), "PNG");
        EXPECT_EQ(picture.image.size(), QSize(kWidth, kHeight));
    }
}

TEST_F(CellTools, ALocalRecordingShowsTheRecordMarkUntilItsStopNamesTheFile)
{
    // Channel 1's last bars are blue, black and white: the mark's red dot stands out on each.
    givenPlayingCell({}, 1);
    const QRect markPlace = PreviewVideo::recordMarkRect(kWidth, kHeight, 0);
    const QRect around = markPlace.adjusted(-8, -5, 4, 8);
    const auto redDots = [&] {
        const QImage shot = shotOf(cell(0));
        int count = 0;
        QRect box;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                if (std::abs(qRed(c) - 0xe4) <= 30 && qGreen(c) <= 0x50 && qBlue(c) <= 0x50) {
                    ++count;
                    box |= QRect(x, y, 1, 1);
                }
            }
        return std::make_pair(count, box);
    };
    ASSERT_EQ(redDots().first, 0) << "no mark while the device records nothing";

    frames[0]->startOrStopRecord();
    ASSERT_TRUE(cell(0)->isRecording());
    std::pair<int, QRect> mark;
    ASSERT_TRUE(waitFor([&] { return (mark = redDots()).first >= 20; })) << "the mark while the cell records";
    EXPECT_TRUE(markPlace.adjusted(-1, -1, 1, 1).contains(mark.second))
        << mark.second.x() << "," << mark.second.y() << " " << mark.second.width() << "x"
        << mark.second.height();

    const QString path = cell(0)->recordFile();
    frames[0]->startOrStopRecord();
    EXPECT_FALSE(cell(0)->isRecording());
    EXPECT_TRUE(waitFor([&] { return redDots().first == 0; })) << "the mark goes with the recording";
    // The stop's word: the record pop-up under its title, naming the file the operator can open.
    EXPECT_TRUE(popupTexts().contains(path)) << popupTexts().join(QLatin1Char('|')).toStdString();
    bool titled = false;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *popup = qobject_cast<Widget_Popup *>(window);
        if (!popup || !popup->isVisible() || popup->text() != path)
            continue;
        for (const QLabel *label : popup->getTitle()->findChildren<QLabel *>())
            titled = titled || label->text() == LoadStringFromID(306);
    }
    EXPECT_TRUE(titled) << "a shown pop-up titled as a record names the file";
    EXPECT_TRUE(QFile::exists(path));
}

// ---- digital zoom -----------------------------------------------------------------------------------------

TEST_F(CellTools, ZoomShowsTheDraggedPartAndAClickTheWholePicture)
{
    givenPlayingCell();
    frames[0]->setDragArmed(true); // as a grid arms it on a press: a zoom drag must not become a cell drag
    cell(0)->Zoom();
    ASSERT_TRUE(cell(0)->isZooming());
    EXPECT_FALSE(cell(0)->getSurface()->cursor().pixmap().isNull()) << "the zoom cursor";

    // Dragged from the lower right to the upper left: the rectangle is the same.
    dragOnSurface({{200, 150}, {150, 110}, {100, 60}, {40, 30}});
    EXPECT_EQ(cell(0)->appliedZoom(), QRect(40, 30, 160, 120));
    EXPECT_TRUE(cell(0)->zoomSelection().isNull()) << "no selection is left drawn";
    // The view area runs from the left and top edges to the inclusive right and bottom ones: pixels 40 to
    // 198 and 30 to 148 of the source fill the cell. (Cropped at full chroma: a 4:2:0 crop would round the
    // odd size to the chroma grid.)
    const QImage zoomed = sourceThrough(QStringLiteral("format=yuv444p,crop=159:119:40:30"));
    ASSERT_FALSE(zoomed.isNull());
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), zoomed, kHeight); }))
        << "PSNR " << psnrOfRows(shotOf(cell(0)), zoomed, kHeight);

    // A drag of 3 pixels on one axis is a click: nothing is applied, the whole picture shows again.
    dragOnSurface({{100, 100}, {103, 110}, {103, 130}});
    EXPECT_TRUE(cell(0)->appliedZoom().isNull());
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }));

    dragOnSurface({{20, 20}, {60, 60}, {100, 90}});
    EXPECT_EQ(cell(0)->appliedZoom(), QRect(20, 20, 80, 70));
    dragOnSurface({{50, 50}});
    EXPECT_TRUE(cell(0)->appliedZoom().isNull()) << "a click restores";
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }));
    EXPECT_TRUE(cell(0)->isZooming()) << "a click stays in zoom";

    // Leaving zoom shows the whole picture; a drag then changes nothing.
    dragOnSurface({{20, 20}, {60, 60}, {100, 90}});
    cell(0)->Zoom();
    EXPECT_FALSE(cell(0)->isZooming());
    EXPECT_TRUE(cell(0)->appliedZoom().isNull());
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }));
    dragOnSurface({{20, 20}, {60, 60}, {100, 90}});
    EXPECT_TRUE(cell(0)->appliedZoom().isNull());
    EXPECT_TRUE(matches(cell(0), wholeSource()));
}

// Whether row y of the cell, between x0 and x1, is drawn in the selection's red.
bool redRow(const QImage &shot, int y, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        const QRgb p = shot.pixel(x, y);
        if (qRed(p) < 180 || qGreen(p) > 90 || qBlue(p) > 90)
            return false;
    }
    return true;
}
// Whether the selection's top edge (row y, give or take a pixel) is drawn from x0 to x1.
bool selectionDrawn(const QImage &shot, int y, int x0, int x1)
{
    return redRow(shot, y - 1, x0, x1) || redRow(shot, y, x0, x1) || redRow(shot, y + 1, x0, x1);
}

TEST_F(CellTools, TheSelectionIsDrawnWhileDragging)
{
    givenPlayingCell();
    cell(0)->Zoom();
    dragOnSurface({{60, 40}, {120, 90}, {240, 160}}, false);
    EXPECT_EQ(cell(0)->zoomSelection(), QRect(60, 40, 180, 120));
    EXPECT_TRUE(waitFor([&] { return selectionDrawn(shotOf(cell(0)), 40, 70, 230); })) << "the top edge in red";
    EXPECT_TRUE(cell(0)->appliedZoom().isNull()) << "nothing applied before the release";

    dragOnSurface({{240, 160}});
    EXPECT_EQ(cell(0)->appliedZoom(), QRect(60, 40, 180, 120));
    EXPECT_TRUE(cell(0)->zoomSelection().isNull());
    // The zoomed picture has no red row left where the edge was.
    const QImage zoomed = sourceThrough(QStringLiteral("format=yuv444p,crop=179:119:60:40"));
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), zoomed, kHeight); }))
        << "PSNR " << psnrOfRows(shotOf(cell(0)), zoomed, kHeight);

    // Moves of less than 4 pixels on either axis draw nothing.
    dragOnSurface({{100, 100}, {140, 103}}, false);
    EXPECT_TRUE(cell(0)->zoomSelection().isNull());
    kxdev_test::drainEvents(500);
    EXPECT_FALSE(selectionDrawn(shotOf(cell(0)), 100, 105, 135));
    dragOnSurface({{140, 103}});
}

TEST_F(CellTools, DisplayProportionLettersTheBoxThePictureIsDrawnIn)
{
    givenPlayingCell();
    struct Case
    {
        int kind;
        int margin; // rows left empty above and below the picture
    };
    // The cell is 352 x 288: 4:3 leaves (288 - 264) / 2 rows, 16:9 (288 - 198) / 2; the picture's own
    // proportion is the cell's; an unknown kind sends an empty text, which fills the cell.
    const Case cases[] = {{3, 45}, {0, 0}, {2, 12}, {1, 0}, {3, 45}, {4, 0}};
    const QImage source = wholeSource();
    ASSERT_FALSE(source.isNull());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        frames[0]->switchDispalyScale(c.kind);
        if (c.margin == 0) {
            EXPECT_TRUE(waitFor([&] { return matches(cell(0), source); }));
            continue;
        }
        const auto dark = [](const QImage &shot, const QRect &area) {
            const QRgb mean = kxdev_test::meanColour(shot, area);
            return qRed(mean) < 40 && qGreen(mean) < 40 && qBlue(mean) < 40;
        };
        EXPECT_TRUE(waitFor([&] {
            const QImage shot = shotOf(cell(0));
            return dark(shot, QRect(0, 0, kWidth, c.margin - 2)) &&
                   dark(shot, QRect(0, kHeight - c.margin + 2, kWidth, c.margin - 2)) &&
                   !dark(shot, QRect(0, c.margin + 2, kWidth, 20));
        }));
    }
}

TEST_F(CellTools, AStopLeavesZoomAndARestartShowsTheWholePicture)
{
    givenPlayingCell();
    cell(0)->Zoom();
    dragOnSurface({{40, 30}, {100, 80}, {200, 150}});
    ASSERT_FALSE(cell(0)->appliedZoom().isNull());
    cell(0)->pausePlayer();
    EXPECT_FALSE(cell(0)->isZooming());
    EXPECT_TRUE(cell(0)->appliedZoom().isNull());
    cell(0)->startPreview();
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }));
    // Without a session the tools do nothing.
    cell(0)->pausePlayer();
    cell(0)->Zoom();
    EXPECT_FALSE(cell(0)->isZooming());
    cell(0)->record();
    EXPECT_FALSE(cell(0)->isRecording());
}

// ---- colour values ----------------------------------------------------------------------------------------

// Page 508 holding channels 0 and 1: channel 1's element carries distinct values (the mode word with bits
// above the ones the cell keeps); channel 0's counts up from a seed.
std::string colourStore(const QString &folder)
{
    QByteArray zero(96, 0);
    zero[0] = 96;
    for (int i = 8; i < 96; ++i)
        zero[i] = char(i);
    QByteArray one(96, 0);
    one[0] = 96;
    const char values[] = {11, 22, 33, 44, 99, 55, 0x5A, 0x03, 66};
    std::memcpy(one.data() + 8, values, sizeof values);
    const QString path = QDir(folder).filePath(QStringLiteral("store.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("{\"params\": {\"508\": {\"struct\": \"04000000\", \"elements\": [\"" + zero.toHex() + "\", \"" +
               one.toHex() + "\"]}}}");
    return path.toStdString();
}

TEST_F(CellTools, ColourValuesComeFromTheChannelsPage)
{
    givenPlayingCell({"--param-store", colourStore(folder())}, 1);
    uchar v[6] = {1, 1, 1, 1, 1, 1};
    cell(0)->getRgbInfo(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{11, 22, 33, 44, 0, 2}))
        << "hue, brightness, contrast, saturation, the spare byte, colour mode";
    const PreviewVideo::ColourRecord &record = cell(0)->colourRecord();
    EXPECT_EQ(record.sharpness, 55);
    EXPECT_EQ(record.modeWord, 0x5A) << "colour mode 2, display rule 6, show-default 1";
    EXPECT_EQ(record.gamma, 66);
    cell(0)->setRgbInfo(1, 2, 3, 4, 5, true);
    cell(0)->getRgbInfo(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(v[1], 22) << "setRgbInfo changes nothing";

    // Channel 3 has no element in the store: the query fails and leaves zeros, whatever was read before.
    frames[0]->setChannel(newChannel(entries.front().get(), 3), true);
    ASSERT_TRUE(cell(0)->isPreviewing());
    cell(0)->getRgbInfo(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cell(0)->colourRecord().gamma, 0);
}

TEST_F(CellTools, ARefusedColourQueryLeavesZeros)
{
    givenPlayingCell({"--param-store", colourStore(folder()), "--param-result", "508=50"}, 1);
    uchar v[6] = {1, 1, 1, 1, 1, 1};
    cell(0)->getRgbInfo(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// ---- image settings ---------------------------------------------------------------------------------------

TEST_F(CellTools, ImageSettingsRunTheRegisteredDialogWithTheCellPaused)
{
    givenPlayingCell({}, 2);
    cell(0)->openSound();
    ASSERT_TRUE(cell(0)->isSoundOn());
    ASSERT_FALSE(PreviewVideo::hasLightAndRGBSetting());
    const kx_session_handle first = cell(0)->previewSession();
    cell(0)->openLightAndRGBSetting();
    EXPECT_EQ(cell(0)->previewSession(), first) << "nothing happens without a maker";

    // The views subsystem's maker, as it registers it: content bound to the device object and channel.
    devBase *boundDevice = nullptr;
    int boundChannel = -1;
    QPointer<QWidget> content;
    KXViews::setPreviewVideoSettingMaker([&](devBase *device, kxChannelData *channel) {
        boundDevice = device;
        boundChannel = channel ? int(channel->getChNo()) : -1;
        content = new QWidget;
        return content.data();
    });
    ASSERT_TRUE(PreviewVideo::hasLightAndRGBSetting());
    bool pausedMeanwhile = false;
    QString title;
    QTimer::singleShot(0, [&] {
        // Runs inside the dialog's own loop.
        auto *dialog = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        pausedMeanwhile = !cell(0)->isPreviewing() && cell(0)->getChannel() == m_channel;
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->getMainWidget(), content.data());
        dialog->reject();
    });
    cell(0)->openLightAndRGBSetting();
    KXViews::setPreviewVideoSettingMaker(nullptr);

    EXPECT_EQ(boundDevice, cell(0)->deviceObject());
    EXPECT_EQ(boundChannel, 2);
    EXPECT_TRUE(pausedMeanwhile);
    EXPECT_EQ(title.toStdString(), "Colour");
    EXPECT_TRUE(content.isNull()) << "the content goes with its dialog";
    EXPECT_TRUE(cell(0)->isPreviewing()) << "the cell plays again";
    EXPECT_TRUE(cell(0)->isSoundOn()) << "with its sound";
    EXPECT_TRUE(waitFor([&] { return matches(cell(0), wholeSource()); }));
}

} // namespace
