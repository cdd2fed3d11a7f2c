// The remote playback page over the real device model: a devsim with four channels recorded on the test
// day, logged in, its channels in the group tree, and the page shown in a test window. The windows 0 to 3
// can be given their channel's recording as a day search would.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kxnet.h"
#include "support/DevsimDevice.h"
#include "support/XPointer.h"

class DeviceIteminfo;
class QWidget;
class Model_ServiceLocator;
class Widget_Playback;
class Widget_Playback_Video;
class kxChannelData;
class kxGroupData;

namespace kxpreview_test {
class LiveModels;
}

namespace kxtest {

class OnvifSim;
class RtspServer;

/** devsim's playback counters: opens (main 65003) and the playbacks streaming and ended (65008). */
struct PlaybackStreams
{
    bool answered = false;
    uint32_t opens = 0, repositions = 0, streaming = 0, ended = 0;
    std::vector<QTime> openBegins; ///< the begin time of day of each open, in order
};

class PlaybackPageTest : public ::testing::Test
{
protected:
    static constexpr const char *kBegin = "2026-12-14 10:00:00";
    static constexpr const char *kEnd = "2026-12-14 11:00:00";

    PlaybackPageTest();
    ~PlaybackPageTest() override;
    void SetUp() override;
    void TearDown() override;

    /** devsim with channels 0-3 recorded 10:00-11:00 on the test day (extra options added), logged in. */
    bool givenDevsim(std::vector<std::string> extra = {});
    /** onvifsim, streaming from a GStreamer RTSP server, logged in as an ONVIF camera with its channel 0 in
     *  the group tree (camera, cameraChannel). */
    bool givenOnvifCamera();
    /** The page in a shown test window of 1200 x 800 at the screen's origin. */
    void givenPage();
    /** Windows 0 to count - 1 hold their channel's recording on their timeline row. */
    void givenRecordsFound(int count = 4);

    /** devsim's counters, read over a connection of the test's own; answered false when unread. */
    PlaybackStreams streams() const;
    /** Texts of the message pop-ups shown since SetUp. */
    static QStringList popupTexts();
    /** Runs xdotool with the commands while the event loop runs; true when it ended well. */
    bool pointer(const QStringList &commands);
    /** The service registry the page's models live in. */
    Model_ServiceLocator *registry() const;

    kxdev_test::DevsimDevice dev;
    DeviceIteminfo *entry = nullptr;
    std::vector<kxChannelData *> channels;
    DeviceIteminfo *camera = nullptr;
    kxChannelData *cameraChannel = nullptr;
    std::unique_ptr<QWidget> top;
    Widget_Playback *page = nullptr;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    kxGroupData *m_group = nullptr;
    XPointer m_pointer;
    std::string m_password;
    KXNetConnectionHandle m_counters = nullptr;
    std::unique_ptr<RtspServer> m_rtsp;
    std::unique_ptr<OnvifSim> m_onvif;
};

} // namespace kxtest
