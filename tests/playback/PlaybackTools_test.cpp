// The playback window's tools over a real devsim recording drawn into the window's native surface: clips
// read back by ffprobe, snapshots by PIL, digital zoom driven by the X server's pointer and compared with
// ffmpeg's crop of the source, the mouse on a fisheye recording answered by the wrapper and dewarped as
// kxplay-tool dewarps it, and the recording's sound in an ALSA WAV output of the test's own.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "playback/KxIndexObject.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Video.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/LogFileCapture.h"
#include "support/Pictures.h"
#include "support/TimelineFixture.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Widget_Popup.h"

using kxdev_test::waitFor;

namespace {

constexpr int kWidth = 352; // devsim's main stream as the test asks for it, and the surface
constexpr int kHeight = 288;
// The rows of devsim's pattern that never change: its bars, less a margin for their lower edge.
constexpr int kStillRows = kHeight * 2 / 3 - 8;
constexpr quint64 kChannelId = 31;
constexpr int kFisheyeSize = 480;
constexpr int kCeilingPanorama = 3;
const char *const kBegin = "2026-12-14 10:00:00";
const char *const kEnd = "2026-12-14 11:00:00";
const char *const kRecorded = "0=2026-12-14T10:00:00..2026-12-14T11:00:00";

QImage rgbPicture(const QByteArray &raw, int w, int h)
{
    if (w <= 0 || h <= 0 || raw.size() != w * h * 3)
        return {};
    return QImage(reinterpret_cast<const uchar *>(raw.constData()), w, h, w * 3, QImage::Format_RGB888)
        .copy();
}

// The first picture of a video file through an ffmpeg filter chain that ends at w x h.
QImage ffmpegPicture(const QString &path, const QString &filter, int w, int h)
{
    return kxdev_test::ffmpegFiltered(path, filter, w, h);
}

// A picture file as PIL reads it: its format name and its RGB pixels.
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
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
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
using kxdev_test::redEdge;

double psnrOfRows(const QImage &a, const QImage &b, int rows)
{
    return kxdev_test::psnr(a.copy(0, 0, a.width(), rows), b.copy(0, 0, b.width(), rows));
}

void setSetting(const char *key, const QVariant &value)
{
    KXAppSettingItemBase::settings()->setValue(QLatin1String(key), value);
}

// The tests' own tone finder (tests/support/tone_hz.sh) on an audio file; -1 when it finds no tone.
int toneHz(const QString &path)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral(". \"$0\" && tone_hz -i \"$1\""),
                                        QStringLiteral(KX_SOURCE_DIR "/tests/support/tone_hz.sh"), path});
    if (!bash.waitForFinished(60000) || bash.exitCode() != 0)
        return -1;
    return bash.readAllStandardOutput().trimmed().toInt();
}

// Notes the text of every message pop-up as it is shown.
class PopupWatch : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *popup = qobject_cast<Widget_Popup *>(watched))
                texts << popup->text();
        return false;
    }
};

class PlaybackTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        m_group = m_models->addGroup(QStringLiteral("playback"));
        ASSERT_NE(m_group, nullptr);
        m_pictures = m_dir.filePath(QStringLiteral("pictures"));
        m_records = m_dir.filePath(QStringLiteral("records"));
        setSetting("file/picture", m_pictures);
        setSetting("file/video", m_records);
        setSetting("file/CaptureType", 2);
        setSetting("file/RecordType", 2);
        qApp->installEventFilter(&m_popups);
        m_alsaWasSet = qEnvironmentVariableIsSet("ALSA_CONFIG_PATH");
        m_alsaBefore = qgetenv("ALSA_CONFIG_PATH");
    }
    void TearDown() override
    {
        // The window first (it stops its session), then the entry that owns the device object.
        m_window.reset();
        if (m_entry)
            m_entry->logout();
        m_entry.reset();
        qApp->removeEventFilter(&m_popups);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<Widget_Popup *>(top))
                top->deleteLater();
        m_models.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_alsaWasSet)
            qputenv("ALSA_CONFIG_PATH", m_alsaBefore);
        else
            qunsetenv("ALSA_CONFIG_PATH");
    }

    QString folder() const { return m_dir.path(); }

    /** devsim recording channel 0 from 10:00 to 11:00 on the test day (more options added), an entry logged
     *  in to it, and a shown window of a surface w x h with its timeline holding that hour, not yet playing.
     */
    void givenWindow(std::vector<std::string> options = {}, int w = kWidth, int h = kHeight)
    {
        options.insert(options.end(),
                       {"--channels", "1", "--record", kRecorded, "--dump-source", folder().toStdString()});
        ASSERT_TRUE(m_dev.startDevsim(options));
        m_entry = std::make_unique<DeviceIteminfo>(true);
        m_entry->m_nDevID = 7;
        m_entry->m_nFactoryType = 0;
        m_entry->m_strName = QStringLiteral("Device7");
        m_entry->m_strAddress = QStringLiteral("127.0.0.1");
        m_entry->m_strUser = QStringLiteral("admin");
        m_entry->m_strPassword = m_dev.password;
        m_entry->m_nPort = quint16(m_dev.port());
        m_entry->login(true);
        ASSERT_TRUE(waitFor([&] { return m_entry->m_bOnline && m_entry->m_pDev; }));
        m_channel = m_models->addChannel(m_group, m_entry.get(), 0);
        ASSERT_NE(m_channel, nullptr);
        m_channel->setID(kChannelId);
        m_channel->setTreeItemName(QStringLiteral("Device7-CH0"));
        m_channel->syncStatusWithDevice(kxChannelData::DeviceOnline);

        m_window = std::make_unique<QWidget>();
        m_window->setStyleSheet(QStringLiteral("background: black"));
        m_timeline = new Widget_Playback_TimeCtrl(m_window.get());
        m_timeline->setSearchChlNum(1);
        m_timeline->AddWndRecTime(0, kxtest::segment("10:00:00", "11:00:00", 1, QColor(0, 160, 0)));
        m_video = new Widget_Playback_Video(m_window.get(), &m_index);
        m_video->setWndIndex(0);
        m_video->setTimeControl(m_timeline);
        m_video->setChannel(m_channel);
        m_video->setStartRecoedInfo(QString::fromLatin1(kBegin), QString::fromLatin1(kEnd),
                                    QStringLiteral("main stream"), 0xFFFFFFFF);
        m_video->setGeometry(0, 0, w + 2, h + Widget_Playback_Video::kTitleHeight);
        m_timeline->setGeometry(0, h + Widget_Playback_Video::kTitleHeight + 10, 1000, 135);
        m_window->setGeometry(0, 0, 1000, h + Widget_Playback_Video::kTitleHeight + 145);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // The window's layout and its own placement of the surface differ by the frame's border: the surface
        // is within two pixels of the size asked for, and the checks take the size it has.
        ASSERT_TRUE(waitFor([&] { return surface()->width() > 0 && surface()->height() > 0; }));
        m_source = QDir(folder()).filePath(QStringLiteral("ch0_main.h264"));
    }

    /** givenWindow, played until the surface shows the recording. */
    void givenPlayingWindow(std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--main-video", "352x288@25"});
        givenWindow(options);
        m_video->play();
        ASSERT_TRUE(m_video->isPlaying());
        ASSERT_TRUE(waitFor([&] { return QFile::exists(m_source); }));
        ASSERT_TRUE(waitFor([&] { return shows(wholeSource()); }))
            << "PSNR " << psnrOfRows(shot(), wholeSource(), kStillRows);
    }

    Widget_Video *surface() const { return m_video->videoWidget(); }
    QImage shot() const { return kxdev_test::grabWindow(surface()); }
    QImage wholeSource() { return sourceThrough(QStringLiteral("null")); }
    /** The source through an ffmpeg filter, scaled to size (the surface's when invalid). */
    QImage sourceThrough(const QString &filter, QSize size = QSize())
    {
        if (!size.isValid())
            size = surface()->size();
        return ffmpegPicture(m_source,
                             filter +
                                 QStringLiteral(",scale=%1:%2:flags=bicubic+full_chroma_int+accurate_rnd")
                                     .arg(size.width())
                                     .arg(size.height()),
                             size.width(), size.height());
    }
    bool shows(const QImage &reference, int rows = kStillRows) const
    {
        const QImage now = shot();
        return !reference.isNull() && reference.size() == now.size() &&
               psnrOfRows(now, reference, rows) >= 30;
    }
    /** The source cropped to a view of surface pixels as the view area takes it: from its left and top
     *  edges to its inclusive right and bottom ones, at full chroma (a 4:2:0 crop rounds odd sizes). */
    QImage cropOf(const QRect &view)
    {
        const double sx = double(kWidth) / surface()->width();
        const double sy = double(kHeight) / surface()->height();
        return sourceThrough(QStringLiteral("format=yuv444p,crop=%1:%2:%3:%4")
                                 .arg(qRound((view.right() - view.left()) * sx))
                                 .arg(qRound((view.bottom() - view.top()) * sy))
                                 .arg(qRound(view.left() * sx))
                                 .arg(qRound(view.top() * sy)));
    }

    /** Moves the X server's pointer along points of the surface with the button held from the first on,
     *  and lets it go at the last; returns once xdotool is done and its events are handled. */
    void dragOnSurface(const std::vector<QPoint> &points)
    {
        QStringList args;
        for (size_t i = 0; i < points.size(); ++i) {
            const QPoint at = surface()->mapToGlobal(points[i]);
            args << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                 << QStringLiteral("sleep") << QStringLiteral("0.1");
            if (i == 0)
                args << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
                     << QStringLiteral("0.1");
        }
        args << QStringLiteral("mouseup") << QStringLiteral("1");
        xdotool(args);
    }
    void xdotool(const QStringList &args)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(waitFor([&] { return tool.state() == QProcess::NotRunning; }));
        ASSERT_EQ(tool.exitCode(), 0);
        kxdev_test::drainEvents();
    }

    /** From now on a new audio output writes the WAV file wav. */
    void useAlsaOutput(const QString &wav)
    {
        const QString conf = m_dir.filePath(QStringLiteral("asound.conf"));
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("pcm.kxnull { type null }\n"
                           "pcm.!default { type file slave.pcm \"kxnull\" file \"%1\" format \"wav\" }\n")
                .arg(wav)
                .toUtf8());
        file.close();
        qputenv("ALSA_CONFIG_PATH", conf.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    kxGroupData *m_group = nullptr;
    kxdev_test::DevsimDevice m_dev;
    std::unique_ptr<DeviceIteminfo> m_entry;
    kxChannelData *m_channel = nullptr;
    KxIndexObject m_index;
    std::unique_ptr<QWidget> m_window;
    Widget_Playback_TimeCtrl *m_timeline = nullptr;
    Widget_Playback_Video *m_video = nullptr;
    PopupWatch m_popups;
    QString m_pictures;
    QString m_records;
    QString m_source;
    bool m_alsaWasSet = false;
    QByteArray m_alsaBefore;
};

// ---- clip recording and snapshots -------------------------------------------------------------------------

TEST_F(PlaybackTools, ToolsOfAStoppedWindowDoNothing)
{
    givenWindow();
    QSignalSpy recordSpy(m_video, &Widget_Playback_Video::updateVideoRecord);
    m_video->record();
    m_video->capture();
    EXPECT_FALSE(m_video->isRecording());
    EXPECT_TRUE(recordSpy.isEmpty()) << "nothing emitted";
    m_video->videoZoom();
    EXPECT_FALSE(m_video->isZoom());
    EXPECT_EQ(m_popups.texts, QStringList{LoadStringFromID(852)}) << "zoom says it needs a playback";
    kxdev_test::drainEvents();
    EXPECT_TRUE(filesBelow(m_pictures).isEmpty());
    EXPECT_TRUE(filesBelow(m_records).isEmpty());
}

// A clip opens with the first key frame shown after its start: key frames every 0.2 s keep that wait well
// inside the second its length may differ from the time it ran.
const std::vector<std::string> kShortGroups{"--gop", "5"};

TEST_F(PlaybackTools, AClipIsAnMp4WithItsPictureAndQuickClipsNeverShareAName)
{
    givenPlayingWindow(kShortGroups);
    m_video->stop();
    const auto showsPicture = [&] { return qGray(shot().pixel(kWidth / 8, kHeight / 3)) >= 128; };
    ASSERT_TRUE(waitFor([&] { return !showsPicture(); })) << "the surface is dark again";
    QSignalSpy recordSpy(m_video, &Widget_Playback_Video::updateVideoRecord);

    // Started, ended and started again before the title's first tick: the title still reads zeros.
    m_video->play();
    ASSERT_EQ(m_video->titleTime(), QStringLiteral("0000-00-00 00:00:00"));
    m_video->record();
    ASSERT_TRUE(m_video->isRecording());
    const QString first = m_video->recordFile();
    m_video->record();
    m_video->record();
    ASSERT_TRUE(m_video->isRecording());
    // The clip holds what is shown, from the first picture on: the playback is still opening.
    ASSERT_TRUE(waitFor(showsPicture)) << "devsim's first bar is bright";
    QElapsedTimer recorded;
    recorded.start();
    const QString second = m_video->recordFile();
    EXPECT_NE(first, second);
    // Both named by the segment's begin, the play time the title will show.
    const QString day = m_records + QStringLiteral("/Manual Record/20261214/");
    for (const QString &path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(day + QStringLiteral("31_3_Device7-CH0_20261214100000")));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".mp4")));
    }
    EXPECT_EQ(m_video->pictureFile(),
              second.left(second.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".png"));
    ASSERT_EQ(recordSpy.size(), 3);
    EXPECT_EQ(recordSpy.at(0).at(0).toBool(), true);
    EXPECT_EQ(recordSpy.at(1).at(0).toBool(), false);
    EXPECT_EQ(recordSpy.at(2).at(0).toBool(), true);
    EXPECT_TRUE(m_popups.texts.contains(LoadStringFromID(265)));

    ASSERT_TRUE(waitFor([&] { return recorded.elapsed() >= 4000; }));
    m_video->record();
    const double seconds = double(recorded.elapsed()) / 1000.0;
    EXPECT_FALSE(m_video->isRecording());
    EXPECT_EQ(recordSpy.last().at(0).toBool(), false);
    EXPECT_TRUE(m_popups.texts.contains(second)) << "the pop-up names the clip";

    const Probe probe = ffprobe(second);
    EXPECT_EQ(probe.codec.toStdString(), "h264");
    EXPECT_EQ(probe.width, kWidth);
    EXPECT_EQ(probe.height, kHeight);
    // A loaded machine shows (and so records) fewer pictures than the clock allows: a lower bound that
    // only a truncated clip misses.
    EXPECT_GE(probe.seconds, seconds / 2) << "the clip holds what played while it ran";
    EXPECT_LE(probe.seconds, seconds + 1.0) << "and not what the playback read ahead";
    PilPicture picture;
    EXPECT_TRUE(waitFor([&] { return !(picture = pilRead(m_video->pictureFile())).image.isNull(); }, 10000));
    EXPECT_EQ(picture.format.toStdString(), "PNG");
    EXPECT_EQ(picture.image.size(), QSize(kWidth, kHeight));
}

TEST_F(PlaybackTools, StoppingTheWindowEndsItsClip)
{
    givenPlayingWindow(kShortGroups);
    QSignalSpy recordSpy(m_video, &Widget_Playback_Video::updateVideoRecord);
    m_video->record();
    ASSERT_TRUE(m_video->isRecording());
    const QString clip = m_video->recordFile();
    QElapsedTimer recorded;
    recorded.start();
    ASSERT_TRUE(waitFor([&] { return recorded.elapsed() >= 3000; }));
    m_video->stop();
    const double seconds = double(recorded.elapsed()) / 1000.0;
    EXPECT_FALSE(m_video->isRecording());
    ASSERT_EQ(recordSpy.size(), 2);
    EXPECT_FALSE(recordSpy.last().at(0).toBool());
    // Named by the play time the title showed, inside the recorded hour.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("_(\\d{14})(_\\d{3})?\\.mp4$")).match(QFileInfo(clip).fileName());
    ASSERT_TRUE(match.hasMatch()) << clip.toStdString();
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmss"));
    EXPECT_GE(stamp,
              QDateTime::fromString(QString::fromLatin1(kBegin), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    EXPECT_LT(stamp, QDateTime::fromString(QString::fromLatin1(kEnd), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    const Probe probe = ffprobe(clip);
    EXPECT_EQ(probe.codec.toStdString(), "h264");
    // A loaded machine shows (and so records) fewer pictures than the clock allows: a lower bound that
    // only a truncated clip misses.
    EXPECT_GE(probe.seconds, seconds / 2) << "the clip holds what played while it ran";
    EXPECT_LE(probe.seconds, seconds + 1.0) << "and not what the playback read ahead";
}

TEST_F(PlaybackTools, ASnapshotHoldsThePlayedPictureNamedByThePlayTime)
{
    givenPlayingWindow();
    ASSERT_TRUE(waitFor([&] { return m_video->titleTime().startsWith(QStringLiteral("2026-12-14 10:00")); }));
    const QImage source = sourceThrough(QStringLiteral("null"), QSize(kWidth, kHeight));
    for (int shotNo = 0; shotNo < 2; ++shotNo) {
        SCOPED_TRACE(shotNo);
        const QStringList before = filesBelow(m_pictures);
        m_video->capture();
        QStringList made;
        ASSERT_TRUE(waitFor([&] {
            made = filesBelow(m_pictures);
            for (const QString &old : before)
                made.removeAll(old);
            return made.size() == 1 && QFileInfo(made.first()).size() > 0;
        }));
        const QString path = made.first();
        EXPECT_TRUE(m_popups.texts.contains(path)) << "the pop-up names the file";
        const QRegularExpressionMatch match =
            QRegularExpression(
                QStringLiteral("^%1/Manual Capture/20261214/31_2_Device7-CH0_(\\d{14})(_\\d{3})?\\.png$")
                    .arg(QRegularExpression::escape(m_pictures)))
                .match(path);
        ASSERT_TRUE(match.hasMatch()) << path.toStdString();
        EXPECT_TRUE(match.captured(1).startsWith(QStringLiteral("2026121410")))
            << "the play time, not the clock's";
        PilPicture picture;
        ASSERT_TRUE(waitFor([&] { return !(picture = pilRead(path)).image.isNull(); }));
        EXPECT_EQ(picture.format.toStdString(), "PNG");
        ASSERT_EQ(picture.image.size(), QSize(kWidth, kHeight));
        EXPECT_GE(psnrOfRows(picture.image, source, kStillRows), 30.0);
    }
}

// ---- digital zoom -----------------------------------------------------------------------------------------

TEST_F(PlaybackTools, ZoomShowsTheDraggedPartNarrowsItAndAClickRestores)
{
    givenPlayingWindow();
    m_video->videoZoom();
    ASSERT_TRUE(m_video->isZoom());
    EXPECT_FALSE(surface()->cursor().pixmap().isNull()) << "the zoom cursor";

    // Dragged from the lower right to the upper left: the rectangle is the same.
    dragOnSurface({{200, 150}, {150, 110}, {100, 60}, {40, 30}});
    const QRect first(40, 30, 160, 120);
    EXPECT_EQ(m_video->viewRect(), first);
    EXPECT_TRUE(m_video->zoomRect().isNull()) << "no selection is left drawn";
    EXPECT_TRUE(waitFor([&] { return shows(cropOf(first), surface()->height()); }))
        << "PSNR " << psnrOfRows(shot(), cropOf(first), surface()->height());

    // A second drag selects within the zoomed picture: its rectangle scales into the first view.
    dragOnSurface({{88, 72}, {150, 120}, {264, 216}});
    const double fx = double(first.width()) / surface()->width();
    const double fy = double(first.height()) / surface()->height();
    const QRect second(first.left() + int(88 * fx), first.top() + int(72 * fy), int(176 * fx), int(144 * fy));
    EXPECT_EQ(m_video->viewRect(), second);
    EXPECT_TRUE(waitFor([&] { return shows(cropOf(second), surface()->height()); }))
        << "PSNR " << psnrOfRows(shot(), cropOf(second), surface()->height());

    // One that would leave fewer than 10 pixels of the whole picture is refused: the view stays.
    dragOnSurface({{100, 100}, {120, 120}, {140, 140}});
    EXPECT_EQ(m_video->viewRect(), second);

    // Moves of less than 4 pixels on an axis select nothing: the release counts as a click and restores.
    dragOnSurface({{100, 100}, {103, 120}, {103, 140}});
    EXPECT_TRUE(m_video->viewRect().isNull());
    EXPECT_TRUE(waitFor([&] { return shows(wholeSource()); }));
    EXPECT_TRUE(m_video->isZoom()) << "a click stays in zoom";

    dragOnSurface({{20, 20}, {60, 60}, {100, 90}});
    EXPECT_EQ(m_video->viewRect(), QRect(20, 20, 80, 70));
    dragOnSurface({{50, 50}});
    EXPECT_TRUE(m_video->viewRect().isNull()) << "a click restores";
    EXPECT_TRUE(waitFor([&] { return shows(wholeSource()); }));

    // Leaving zoom shows the whole picture; a drag then narrows nothing.
    dragOnSurface({{20, 20}, {60, 60}, {100, 90}});
    m_video->videoZoom();
    EXPECT_FALSE(m_video->isZoom());
    EXPECT_TRUE(m_video->viewRect().isNull());
    EXPECT_TRUE(surface()->cursor().pixmap().isNull());
    EXPECT_TRUE(waitFor([&] { return shows(wholeSource()); }));
    dragOnSurface({{20, 20}, {60, 60}, {100, 90}});
    EXPECT_TRUE(m_video->viewRect().isNull());
}

TEST_F(PlaybackTools, TheSelectionIsDrawnOverThePictureWhileDragging)
{
    givenPlayingWindow();
    m_video->videoZoom();
    const QPoint from = surface()->mapToGlobal(QPoint(60, 40));
    const QPoint to = surface()->mapToGlobal(QPoint(240, 160));
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    EXPECT_EQ(m_video->zoomRect(), QRect(60, 40, 180, 120));
    EXPECT_TRUE(waitFor([&] { return redEdge(shot(), 40, 70, 230); })) << "the top edge in red";
    EXPECT_TRUE(m_video->viewRect().isNull()) << "nothing applied before the release";
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_EQ(m_video->viewRect(), QRect(60, 40, 180, 120));
    const QImage zoomed = cropOf(QRect(60, 40, 180, 120));
    EXPECT_TRUE(waitFor([&] { return shows(zoomed, surface()->height()); })) << "no red edge left";
}

// ---- fisheye ----------------------------------------------------------------------------------------------

class PlaybackFisheye : public PlaybackTools
{
protected:
    void SetUp() override
    {
        PlaybackTools::SetUp();
        m_clip = QDir(folder()).filePath(QStringLiteral("fisheye.h264"));
        // A still picture, so the window's drawing and the reference show the same moment.
        const int made = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"),
             QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-y"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("testsrc=size=960x480:rate=25"),
             QStringLiteral("-vf"),
             QStringLiteral("loop=loop=-1:size=1:start=0,v360=input=e:output=fisheye:h_fov=180:v_fov=180:"
                            "pitch=-90:w=%1:h=%1")
                 .arg(kFisheyeSize),
             QStringLiteral("-frames:v"),
             QStringLiteral("50"),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-bf"),
             QStringLiteral("0"),
             QStringLiteral("-g"),
             QStringLiteral("25"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-f"),
             QStringLiteral("h264"),
             m_clip});
        ASSERT_EQ(made, 0);
    }

    /** kxplay-tool's drawing of the clip dewarped in mode at size. */
    QImage reference(int mode, QSize size)
    {
        const QString shot = QDir(folder()).filePath(QStringLiteral("reference%1.png").arg(mode));
        QProcess tool;
        tool.start(QStringLiteral(KXPLAY_TOOL),
                   {QStringLiteral("view"), QStringLiteral("--codec"), QStringLiteral("h264"), m_clip,
                    QStringLiteral("--fisheye"), QString::number(mode), QStringLiteral("--size"),
                    QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                    QStringLiteral("--screenshot"), shot, QStringLiteral("--at"), QStringLiteral("1.0")});
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return {};
        return QImage(shot).convertToFormat(QImage::Format_RGB888);
    }

    /** The flags of the fisheye requests other than moves the window logged, each with its answer. */
    static QStringList sentFlags(const kxtest::LogFileCapture &log)
    {
        static const QRegularExpression line(
            QStringLiteral("playback fisheye \"([^\"]*)\" wnd: 0 result: (-?\\d+)"));
        QStringList flags;
        for (const QString &text : log.lines()) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                flags << match.captured(1) + QLatin1Char('=') + match.captured(2);
        }
        return flags;
    }

    bool settles()
    {
        QImage last = shot();
        return waitFor([&] {
            kxdev_test::drainEvents(100);
            const QImage now = shot();
            const bool same = kxdev_test::psnr(now, last) >= 45.0;
            last = now;
            return same;
        });
    }

    QString m_clip;
};

TEST_F(PlaybackFisheye, TheMouseReachesTheDewarperAndThePictureIsKxplayToolsDewarping)
{
    kxtest::LogFileCapture log;
    ASSERT_TRUE(log.isOpen());
    givenWindow({"--video-file", "0=" + m_clip.toStdString(), "--fisheye-frames"}, kFisheyeSize,
                kFisheyeSize);
    m_video->openFisheyeMode();
    EXPECT_TRUE(m_video->isFisheye());
    m_video->play();
    ASSERT_TRUE(m_video->isPlaying());
    m_video->setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E(kCeilingPanorama));
    const QImage panorama = reference(kCeilingPanorama, surface()->size());
    ASSERT_FALSE(panorama.isNull());
    double last = 0;
    EXPECT_TRUE(waitFor([&] { return (last = kxdev_test::psnr(shot(), panorama)) >= 30.0; }))
        << "PSNR against kxplay-tool: " << last;

    // A drag turns the panorama; then a double click. Every press, release and double click is answered 0.
    const QPoint middle(kFisheyeSize / 2, kFisheyeSize / 2);
    dragOnSurface({middle, middle - QPoint(40, 0), middle - QPoint(80, 0), middle - QPoint(81, 0)});
    EXPECT_TRUE(waitFor([&] { return kxdev_test::psnr(shot(), panorama) < 22.0; })) << "the drag turned it";
    ASSERT_TRUE(settles());
    const QPoint at = surface()->mapToGlobal(middle);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_EQ(sentFlags(log),
              (QStringList{QStringLiteral("mouse lbutton down=0"), QStringLiteral("mouse lbutton up=0"),
                           QStringLiteral("mouse lbutton down=0"), QStringLiteral("mouse lbutton up=0"),
                           QStringLiteral("mouse lbutton dbclick=0"), QStringLiteral("mouse lbutton up=0")}));

    // Zoom takes the mouse from the dewarper; a stop leaves fisheye mode.
    m_video->videoZoom();
    EXPECT_FALSE(m_video->isFisheye());
    m_video->stop();
    EXPECT_FALSE(m_video->isZoom());
}

// ---- sound ------------------------------------------------------------------------------------------------

TEST_F(PlaybackTools, SoundOnPlaysTheRecordingsTone)
{
    const QString wav = m_dir.filePath(QStringLiteral("out.wav"));
    useAlsaOutput(wav);
    givenPlayingWindow({"--audio", "g711a"});
    QSignalSpy soundSpy(m_video, &Widget_Playback_Video::updateVideoSound);
    m_video->openSound();
    ASSERT_TRUE(m_video->isSoundOn());
    EXPECT_EQ(soundSpy.size(), 1);
    // Two seconds of 8000 Hz 16-bit mono, and its head.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(wav).size() > 44 + 2 * 16000; }));
    m_video->closeSound();
    EXPECT_FALSE(m_video->isSoundOn());
    EXPECT_EQ(toneHz(wav), 1000);
}

} // namespace
