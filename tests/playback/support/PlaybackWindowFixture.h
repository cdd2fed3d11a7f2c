// A playback window as the page holds it: over the real device model (an entry logged in to devsim, whose
// channel 0 is recorded 10:00-11:00 on the test day) with its timeline below it in a shown test window,
// the page's selection holder, and the message pop-ups shown meanwhile.
#pragma once

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "playback/KxIndexObject.h"
#include "support/DevsimDevice.h"
#include "support/XPointer.h"

class DeviceIteminfo;
class QWidget;
class Widget_Playback_TimeCtrl;
class Widget_Playback_Video;
class kxChannelData;
class kxGroupData;

namespace kxpreview_test {
class LiveModels;
}

namespace kxtest {

class PlaybackWindowTest : public ::testing::Test
{
protected:
    /** The recorded day and span of channel 0. */
    static constexpr const char *kBegin = "2026-12-14 10:00:00";
    static constexpr const char *kEnd = "2026-12-14 11:00:00";
    /** devsim's main video, which playback sends. */
    static constexpr int kVideoWidth = 352;
    static constexpr int kVideoHeight = 288;

    PlaybackWindowTest();
    ~PlaybackWindowTest() override;
    void SetUp() override;
    void TearDown() override;

    /** Starts devsim (recording and source dump added to extra), logs its entry in and makes channel 0. */
    bool givenDevsim(std::vector<std::string> extra = {});
    /** A shown test window holding a playback window (index wnd, the channel set, the recorded span as
     *  its next play) over a one-row timeline holding the span on the window's row. */
    void givenWindow(int wnd = 0);
    /** One more playback window of the same page in the test window, beside the first. */
    Widget_Playback_Video *addWindow(int wnd);

    /** The surface's picture as the X server shows it. */
    QImage shownVideo() const;
    /** devsim's main stream of channel 0 as ffmpeg decodes its first picture, scaled to w x h. */
    QImage sourcePicture(int w, int h) const;
    /** Texts of the message pop-ups shown since SetUp. */
    static QStringList popupTexts();
    /** devsim's playback opens (main 121) as requested, with their payloads ("121 SUB HEX"). */
    QStringList playOpens() const { return dev.requests(121); }
    /** The begin date-time of a logged playback open, as the hex of its 8 bytes. */
    static QString openBeginHex(const QString &line);

    /** Runs xdotool with the commands while the event loop runs; true when it ended well. */
    bool pointer(const QStringList &commands);
    /** Presses at from (global), moves to to in small steps and releases there. */
    bool dragWithPointer(QPoint from, QPoint to);

    QString folder() const { return m_dir.path(); }
    /** The group tree and registry the channels live in, and the test's group in it. */
    kxpreview_test::LiveModels *models() const { return m_models.get(); }
    kxGroupData *group() const { return m_group; }

    kxdev_test::DevsimDevice dev;
    DeviceIteminfo *entry = nullptr;
    kxChannelData *channel = nullptr;
    KxIndexObject page;
    std::unique_ptr<QWidget> top;
    Widget_Playback_Video *window = nullptr;
    Widget_Playback_TimeCtrl *timeline = nullptr;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    kxGroupData *m_group = nullptr;
    XPointer m_pointer;
};

} // namespace kxtest
