/*
 * Tests one playback window with its timeline, using a KxIndexObject in place of the whole page.
 * givenDevsim() has to succeed before givenWindow(), whose window takes the channel, and further
 * windows from addWindow() need the parent and timeline made there. Input goes through xdotool as
 * real pointer events. The picture on screen can be compared with one that ffmpeg decodes from the
 * stream devsim dumps into the test's folder.
 */
#include "PlaybackWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include "devices/DeviceIteminfo.h"
#include "TimelineFixture.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "widgets/Widget_Popup.h"
#include "playback/Widget_Video.h"
#include "devices/kxChannelData.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"

namespace kxtest {

namespace {

constexpr int kWindowWidth = 400;
// The 288 equals kVideoHeight and has to follow it. The sum of 310 is also where the timeline
// starts, which makes the test window 310 + 135 = 445 high.
constexpr int kWindowHeight = 20 + 288 + 2;
constexpr int kTimelineWidth = 1000;
constexpr int kTimelineHeight = 135;

} // namespace

PlaybackWindowTest::PlaybackWindowTest() = default;
PlaybackWindowTest::~PlaybackWindowTest() = default;

void PlaybackWindowTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    m_group = m_models->addGroup(QStringLiteral("playback"));
    ASSERT_NE(m_group, nullptr);
    kxtest::popupWatch().start();
}

void PlaybackWindowTest::TearDown()
{
    // Windows first (they end their sessions), then the entries that own the device objects.
    top.reset();
    window = nullptr;
    timeline = nullptr;
    m_pointer.stop();
    kxtest::popupWatch().stop();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Widget_Popup *>(w))
            w->deleteLater();
    m_models.reset();
    entry = nullptr;
    channel = nullptr;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool PlaybackWindowTest::givenDevsim(std::vector<std::string> extra)
{
    // The source dump goes to the temporary folder, where sourcePicture() looks for it.
    std::vector<std::string> args{"--record",      "0=2026-12-14T10:00:00..2026-12-14T11:00:00",
                                  "--main-video",  "352x288@25",
                                  "--dump-source", folder().toStdString()};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!dev.startDevsim(args))
        return false;
    entry = m_models->addDevsimDevice(QStringLiteral("Recorder"), dev);
    if (!kxpreview_test::LiveModels::logIn(entry))
        return false;
    channel = m_models->addChannel(m_group, entry, 0);
    return channel != nullptr;
}

void PlaybackWindowTest::givenWindow(int wnd)
{
    top = std::make_unique<QWidget>();
    top->setGeometry(0, 0, kTimelineWidth, kWindowHeight + kTimelineHeight);
    timeline = new Widget_Playback_TimeCtrl(top.get());
    timeline->setSearchChlNum(1);
    // The one-row timeline is set to the window's index, so the segment added for wnd below
    // belongs to the row shown.
    timeline->setCurSelWnd(wnd);
    timeline->setGeometry(0, kWindowHeight, kTimelineWidth, kTimelineHeight);
    timeline->AddWndRecTime(wnd, segment("10:00:00", "11:00:00", 1, QColor(0, 160, 0)));
    window = addWindow(wnd);
    // Overrides the place addWindow() chose from the index, so the first window sits at the left
    // edge even when wnd is not 0.
    window->setGeometry(0, 0, kWindowWidth, kWindowHeight);
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.get()));
}

Widget_Playback_Video *PlaybackWindowTest::addWindow(int wnd)
{
    auto *w = new Widget_Playback_Video(top.get(), &page);
    w->setWndIndex(wnd);
    w->setTimeControl(timeline);
    w->setChannel(channel);
    w->setStartRecoedInfo(QString::fromLatin1(kBegin), QString::fromLatin1(kEnd),
                          QStringLiteral("main stream"), 0xFFFFFFFFull);
    // Windows are 410 apart: index 1 starts at 410 and ends within the 1000 wide parent, while
    // index 2 would start at 820 and be cut off.
    w->setGeometry(wnd * (kWindowWidth + 10), 0, kWindowWidth, kWindowHeight);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    w->show();
    return w;
}

QImage PlaybackWindowTest::shownVideo() const
{
    return kxdev_test::grabWindow(window->videoWidget());
}

QImage PlaybackWindowTest::sourcePicture(int w, int h) const
{
    const QString path = QDir(folder()).filePath(QStringLiteral("ch0_main.h264"));
    // devsim writes the file in its own time, so its appearance is awaited; a null image is
    // returned if it never comes.
    if (!kxdev_test::waitFor([&] { return QFile::exists(path); }))
        return {};
    return kxdev_test::ffmpegFrame(path, w, h);
}

QString PlaybackWindowTest::openBeginHex(const QString &line)
{
    // Channel at byte 4, begin at 12, end at 20 of the open's payload.
    const QStringList parts = line.split(QLatin1Char(' '));
    // Two hex digits stand for one byte, so byte 12 starts at character 24 and 8 bytes take 16
    // characters. A line without exactly three parts gives an empty string.
    return parts.size() == 3 ? parts[2].mid(24, 16) : QString();
}

QStringList PlaybackWindowTest::popupTexts()
{
    return kxtest::popupWatch().texts();
}

bool PlaybackWindowTest::pointer(const QStringList &commands)
{
    return m_pointer.xdotool(commands);
}

bool PlaybackWindowTest::dragWithPointer(QPoint from, QPoint to)
{
    QStringList script{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                       QStringLiteral("sleep"),     QStringLiteral("0.2"),     QStringLiteral("mousedown"),
                       QStringLiteral("1")};
    for (int i = 1; i <= 12; ++i) {
        // Each step is worked out from the start, multiplying before dividing, so rounding doesn't
        // build up: over 100 pixels step 1 is at 8, step 6 at 50 and step 12 exactly at the
        // target.
        const QPoint at = from + (to - from) * i / 12;
        script << QStringLiteral("sleep") << QStringLiteral("0.08") << QStringLiteral("mousemove")
               << QString::number(at.x()) << QString::number(at.y());
    }
    script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
           << QStringLiteral("1");
    return pointer(script);
}

} // namespace kxtest
