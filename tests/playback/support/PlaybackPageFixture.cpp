/*
 * Runs the playback page against simulated devices and reads back what the recorder counted. A
 * test calls givenDevsim() to fill the channels, givenPage() to show the page, and then
 * givenRecordsFound(), which needs both. streams() asks the recorder over a connection separate
 * from the page's device entry. TearDown() takes everything apart in a fixed order, with the page
 * ahead of the models and the simulators last.
 */
#include "PlaybackPageFixture.h"

#include <QApplication>
#include <QColor>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "devices/DeviceIteminfo.h"
#include "TimelineFixture.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "widgets/Widget_Popup.h"
#include "devices/kxChannelData.h"
#include "kxnet.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/OnvifSim.h"
#include "support/PopupWatch.h"
#include "support/RtspServer.h"

namespace kxtest {

namespace {

// Puts the bytes together lowest first, whatever the host's byte order or the pointer's alignment:
// 10 27 00 00 in hex gives 10000. Four bytes must be readable at p.
uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The answer must be sized by the caller, because its size is passed as the room for the reply. It
// is not shrunk afterwards, so its size says nothing about how much was received.
bool control(KXNetConnectionHandle handle, uint32_t mainType, std::vector<uint8_t> &answer)
{
    KXNetReqControlParam request{};
    request.main_type = mainType;
    request.rsp_param = answer.data();
    request.rsp_param_size = uint32_t(answer.size());
    request.timeout = 5000;
    return KXNetReqControl(handle, &request);
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the types
// held by its unique_ptr members, and destroying those needs the complete types.
PlaybackPageTest::PlaybackPageTest() = default;
PlaybackPageTest::~PlaybackPageTest() = default;

void PlaybackPageTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    m_group = m_models->addGroup(QStringLiteral("playback"));
    ASSERT_NE(m_group, nullptr);
    kxtest::popupWatch().start();
}

void PlaybackPageTest::TearDown()
{
    // The page first (its windows end their sessions), then the entries that own the device objects.
    top.reset();
    // The page was a child of top and went with it, so this pointer would otherwise dangle.
    page = nullptr;
    m_pointer.stop();
    kxtest::popupWatch().stop();
    // Pop-ups are top-level widgets that top does not own. deleteLater() only queues their
    // deletion; the last line of this method carries it out.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Widget_Popup *>(w))
            w->deleteLater();
    m_models.reset();
    m_onvif.reset();
    m_rtsp.reset();
    // Null when the test never called givenDevsim() or it failed before connecting.
    if (m_counters)
        KXNetConnectionStop(&m_counters);
    entry = nullptr;
    channels.clear();
    camera = nullptr;
    cameraChannel = nullptr;
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are not delivered by the plain call above when no event loop is running,
    // so they are requested by type. Without this, old pop-ups could live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool PlaybackPageTest::givenDevsim(std::vector<std::string> extra)
{
    std::vector<std::string> args{"--channels", "4", "--main-video", "352x288@25"};
    for (int ch = 0; ch < 4; ++ch) {
        args.push_back("--record");
        args.push_back(std::to_string(ch) + "=2026-12-14T10:00:00..2026-12-14T11:00:00");
    }
    // The extra options go last, after the defaults.
    args.insert(args.end(), extra.begin(), extra.end());
    if (!dev.startDevsim(args))
        return false;
    entry = m_models->addDevsimDevice(QStringLiteral("Recorder"), dev);
    if (!kxpreview_test::LiveModels::logIn(entry))
        return false;
    // The counters' own connection logs in meanwhile; it is ready once a read is answered.
    KXNetConnectionParam param{};
    // Kept in a member so that the pointer in param stays valid beyond this function, while the
    // connection is in use.
    m_password = dev.password.toStdString();
    param.ip_or_id = "127.0.0.1";
    param.port = uint32_t(dev.port());
    param.user = "admin";
    param.password = m_password.c_str();
    m_counters = KXNetConnectionStart(&param);
    // Starting the connection doesn't mean it is logged in, so streams() is polled until both of
    // its reads succeed.
    if (!m_counters || !kxdev_test::waitFor([this] { return streams().answered; }))
        return false;
    // Channels are appended in device order, so channels[i] is device channel i;
    // givenRecordsFound() relies on this to match windows with channels.
    for (int ch = 0; ch < 4; ++ch) {
        kxChannelData *channel = m_models->addChannel(m_group, entry, ch);
        if (!channel)
            return false;
        channels.push_back(channel);
    }
    return true;
}

bool PlaybackPageTest::givenOnvifCamera()
{
    static const char *const kCameraPassword = "Secret-42";
    // The RTSP server has to run first, because its URL is passed to the ONVIF simulator as both
    // the main and the sub stream.
    m_rtsp = std::make_unique<RtspServer>(m_dir.path().toStdString(), std::vector<std::string>{});
    if (!m_rtsp->running())
        return false;
    m_onvif = std::make_unique<OnvifSim>(
        m_dir.path().toStdString(),
        std::vector<std::string>{"--user", "admin", "--password", kCameraPassword, "--stream-main",
                                 m_rtsp->url(), "--stream-sub", m_rtsp->url()});
    if (m_onvif->port() <= 0)
        return false;
    camera = m_models->addDevice(QStringLiteral("Camera"), 3);
    camera->CreateConnection();
    camera->m_strAddress = QStringLiteral("127.0.0.1");
    camera->m_nPort = quint16(m_onvif->port());
    camera->m_strUser = QStringLiteral("admin");
    camera->m_strPassword = QLatin1String(kCameraPassword);
    if (!kxpreview_test::LiveModels::logIn(camera))
        return false;
    // Kept apart from channels, whose indexes therefore still match the recorder's channel
    // numbers.
    cameraChannel = m_models->addChannel(m_group, camera, 0);
    return cameraChannel != nullptr;
}

Model_ServiceLocator *PlaybackPageTest::registry() const
{
    return m_models->registry();
}

void PlaybackPageTest::givenPage()
{
    top = std::make_unique<QWidget>();
    top->setWindowTitle(QStringLiteral("kx-playback-page-test"));
    auto *box = new QVBoxLayout(top.get());
    box->setContentsMargins(0, 0, 0, 0);
    page = new Widget_Playback(top.get());
    box->addWidget(page);
    top->setGeometry(0, 0, 1200, 800);
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.get()));
}

// Gives window i channel i and the same hour both as its next play and as a segment on its
// timeline row. The page must exist and count must not exceed the number of channels, since at()
// throws beyond it.
void PlaybackPageTest::givenRecordsFound(int count)
{
    for (int i = 0; i < count; ++i) {
        Widget_Playback_Video *video = page->videoByIndex(i);
        ASSERT_NE(video, nullptr);
        video->setChannel(channels.at(size_t(i)));
        video->setStartRecoedInfo(QString::fromLatin1(kBegin), QString::fromLatin1(kEnd),
                                  QStringLiteral("main stream"), 0xFFFFFFFFull);
        page->timeCtrl()->AddWndRecTime(i, segment("10:00:00", "11:00:00", 1, QColor(0, 160, 0)));
        video->showVideoCtrlBar(true);
    }
}

PlaybackStreams PlaybackPageTest::streams() const
{
    PlaybackStreams s;
    if (!m_counters)
        return s;
    std::vector<uint8_t> counters(4096);
    std::vector<uint8_t> playing(64);
    // Both reads have to succeed; if either fails, answered stays false and the numbers stay zero.
    if (control(m_counters, 65003, counters) && control(m_counters, 65008, playing)) {
        s.answered = true;
        s.repositions = get32(counters.data() + 12);
        s.opens = get32(counters.data() + 16);
        s.streaming = get32(playing.data());
        s.ended = get32(playing.data() + 4);
        // Entry i occupies the 8 bytes from 24 + 8 * i, with hour, minute and second at offsets 4
        // to 6. The second condition keeps the read inside the buffer: 4096 bytes hold (4096 - 24)
        // / 8 = 509 entries, so openBegins can be shorter than opens.
        for (uint32_t i = 0; i < s.opens && 24 + 8 * (i + 1) <= counters.size(); ++i) {
            const uint8_t *at = counters.data() + 24 + 8 * i;
            s.openBegins.push_back(QTime(at[4], at[5], at[6]));
        }
    }
    return s;
}

QStringList PlaybackPageTest::popupTexts()
{
    return kxtest::popupWatch().texts();
}

bool PlaybackPageTest::pointer(const QStringList &commands)
{
    return m_pointer.xdotool(commands);
}

} // namespace kxtest
