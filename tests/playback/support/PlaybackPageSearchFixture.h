// The playback page as the client builds it in account mode: over the real device model (a devsim entry
// logged in with the channels the test asks for, in one group of the channel tree), shown in a window of
// its own, with the message pop-ups it shows noted.
#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/DevsimDevice.h"

class DeviceIteminfo;
class Widget_Playback;
class kxChannelData;
class kxGroupData;

namespace kxpreview_test {
class LiveModels;
}

namespace kxtest {

class PlaybackPageSearchTest : public ::testing::Test
{
protected:
    /** The day the recordings of the tests lie on. */
    static QDate testDay() { return QDate(2026, 12, 14); }

    PlaybackPageSearchTest();
    ~PlaybackPageSearchTest() override;
    void SetUp() override;
    void TearDown() override;

    /** Starts devsim with channels channels and the extra arguments, logs its entry in and adds the channels
     *  to the tree. */
    bool givenDevsim(std::vector<std::string> extra, int channels = 4);
    /** The page, shown, its calendar on day. */
    void givenPage(QDate day = testDay());

    /** Ticks or unticks a channel in the tree as the operator's click does; true when the tree took it. */
    bool tick(int channel, bool on = true);
    /** Ticks a channel and waits for its month search to end. */
    bool tickAndWaitForMarks(int channel, bool on = true);
    /** Presses Search and waits until the search's wait has ended. */
    bool search();
    /** Starts a search as pressing Search does, from the event loop, without waiting. */
    void pressSearchLater();
    /** The days of the shown month marked as holding records. */
    QSet<int> markedDays() const;
    /** The segments of a timeline row as "hh:mm:ss-hh:mm:ss". */
    QStringList rowSegments(int wnd) const;

    static QStringList popupTexts();

    kxdev_test::DevsimDevice dev;
    DeviceIteminfo *entry = nullptr;
    std::vector<kxChannelData *> channels;
    std::unique_ptr<Widget_Playback> page;
    std::unique_ptr<kxpreview_test::LiveModels> models;

private:
    kxGroupData *m_group = nullptr;
};

} // namespace kxtest
