/*
 * Sets up and takes down the surroundings of live preview cells. SetUp loads the language file and
 * the models; the helpers then add simulators, logged-in entries, a window of frames and open
 * channels, and TearDown undoes all this in order of dependence. A test needs an entry and
 * givenFrames before givenOpen, which takes the first entry and indexes into frames. Waits that
 * run out come back as false or as recorded test failures.
 */
#include "support/CellFixture.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "widgets/Widget_Popup.h"
#include "devices/kxChannelData.h"
#include "devices/kxItemData.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/OnvifSim.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include "support/RtspServer.h"

namespace kxpreview_test {

CellTest::CellTest() = default;
CellTest::~CellTest() = default;

void CellTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    m_models = std::make_unique<LiveModels>();
    m_group = m_models->addGroup(QStringLiteral("cells"));
    ASSERT_NE(m_group, nullptr);
    // Device-login mode's channels belong to the test's first entry.
    KXItemSources sources = KXItemSources::get();
    // The entry is looked up at each call, so the answer follows the list as tests add entries,
    // and is null while there are none.
    sources.devForDevLogin = [this]() -> DeviceIteminfo * {
        return entries.empty() ? nullptr : entries.front().get();
    };
    KXItemSources::set(sources);
    kxtest::popupWatch().start();
}

void CellTest::TearDown()
{
    // Cells first (they stop their sessions), then the entries that own the device objects.
    frames.clear();
    // The frames are children of the window and are deleted with it; the list holds bare pointers,
    // so it was emptied first.
    window.reset();
    for (const auto &entry : entries)
        entry->logout();
    entries.clear();
    kxtest::popupWatch().stop();
    // deleteLater only queues the deletion of the pop-ups; the DeferredDelete pass below carries
    // it out.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<Widget_Popup *>(top))
            top->deleteLater();
    onvif.reset();
    rtsp.reset();
    m_models.reset();
    QCoreApplication::sendPostedEvents();
    // Outside a running event loop a plain sendPostedEvents leaves deferred deletions queued, so
    // they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UnInitXmlLanguage();
}

DeviceIteminfo *CellTest::newEntry(quint64 devId, int vendor, int port)
{
    auto entry = std::make_unique<DeviceIteminfo>(true);
    entry->m_nDevID = devId;
    entry->m_nFactoryType = vendor;
    entry->m_strName = QStringLiteral("Device%1").arg(devId);
    entry->m_strAddress = QStringLiteral("127.0.0.1");
    entry->m_strUser = QStringLiteral("admin");
    entry->m_strPassword = QStringLiteral("Secret-42");
    entry->m_nPort = quint16(port);
    entries.push_back(std::move(entry));
    // The entry sits on the heap, so this pointer stays valid when the list grows; it ends when
    // TearDown clears entries.
    return entries.back().get();
}

bool CellTest::login(DeviceIteminfo *entry)
{
    entry->login(true);
    // The online flag alone is not enough: the entry must also hold its device object.
    return kxdev_test::waitFor([&] { return entry->m_bOnline && entry->m_pDev; });
}

bool CellTest::givenDevsimEntry(std::vector<std::string> options, quint64 devId)
{
    if (!dev.startDevsim(std::move(options)))
        return false;
    return login(newEntry(devId, 0, dev.port()));
}

bool CellTest::givenOnvifEntry(std::vector<std::string> rtspArgs, quint64 devId)
{
    // The RTSP server comes first because the camera is given its URL, the same one for main and
    // sub stream. The camera's account must match the user and password that newEntry sets, or the
    // login fails.
    rtsp = std::make_unique<kxtest::RtspServer>(folder().toStdString(), std::move(rtspArgs));
    if (!rtsp->running())
        return false;
    onvif = std::make_unique<kxtest::OnvifSim>(
        folder().toStdString(),
        std::vector<std::string>{"--user", "admin", "--password", "Secret-42", "--stream-main", rtsp->url(),
                                 "--stream-sub", rtsp->url()});
    if (onvif->port() <= 0)
        return false;
    return login(newEntry(devId, 3, onvif->port()));
}

kxChannelData *CellTest::newChannel(DeviceIteminfo *entry, quint64 chNo)
{
    kxChannelData *channel = m_models->addChannel(m_group, entry, int(chNo));
    if (!channel)
        return nullptr;
    channel->setStreamType(PreviewVideo::SubStream);
    // Entry 7 is named Device7 by newEntry, so its channel 1 becomes Device7-CH1.
    channel->setTreeItemName(QStringLiteral("%1-CH%2").arg(entry->m_strName).arg(chNo));
    channel->syncStatusWithDevice(kxChannelData::DeviceOnline);
    return channel;
}

kxChannelData *CellTest::givenOpen(int index, int ch)
{
    kxChannelData *channel = newChannel(entries.front().get(), quint64(ch));
    // The ASSERT macros need a function returning void, so the failure is recorded with EXPECT and
    // null returned by hand. A picture that does not arrive is recorded too, but the channel is
    // still returned.
    EXPECT_NE(channel, nullptr);
    if (!channel)
        return nullptr;
    frames.at(size_t(index))->setChannel(channel, true);
    EXPECT_TRUE(kxdev_test::waitFor([&] { return cell(index)->isFramesArrived(); })) << "cell " << index;
    return channel;
}

void CellTest::givenFrames(int count, int w, int h, int perRow)
{
    window = std::make_unique<QWidget>();
    window->setStyleSheet(QStringLiteral("background: black"));
    // Rounds up so that a part-filled last row counts: 5 frames at 4 per row give (5 + 3) / 4 = 2
    // rows. With cells of 180 x 120 each frame is 182 x 122, the window 728 x 244, and frame 4
    // starts the second row at (0, 122).
    const int rows = (count + perRow - 1) / perRow;
    window->setGeometry(0, 0, std::min(count, perRow) * (w + 2), rows * (h + 2));
    for (int i = 0; i < count; ++i) {
        auto *frame = new PreviewVideoFrame(window.get());
        frame->setCellIndex(i);
        frame->setGeometry((i % perRow) * (w + 2), (i / perRow) * (h + 2), w + 2, h + 2);
        frames.push_back(frame);
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

// An index outside the frames made by givenFrames throws from at().
PreviewVideo *CellTest::cell(int index) const
{
    return frames.at(size_t(index))->getVideo();
}

QImage CellTest::shotOf(PreviewVideo *cell)
{
    return kxdev_test::grabWindow(cell);
}

QStringList CellTest::previewLog() const
{
    return log.entries.filter(QRegularExpression(QStringLiteral("^(Start|Stop)Preview:")));
}

QStringList CellTest::popupTexts()
{
    return kxtest::popupWatch().texts();
}

double psnrOfRows(const QImage &a, const QImage &b, int rows)
{
    return kxdev_test::psnr(a.copy(0, 0, a.width(), rows), b.copy(0, 0, b.width(), rows));
}

} // namespace kxpreview_test
