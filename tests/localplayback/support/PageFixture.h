// The local playback page over the models the client makes at start: the service registry with the group
// tree and the local playback services, a group of channels, the record day's database holding the record
// index, and the X pointer that checks channels, picks days and presses Search.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RecordDay.h"
#include "support/LiveModels.h"
#include "support/XPointer.h"

class QWidget;
class Widget_LocalPlayback;
class Widget_LocalPlayback_Video;
class kxChannelData;
class kxGroupData;

namespace kxlocalplayback_test {

constexpr int kWaitMs = 30000;

class PageFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Channels named "Cam_1".. of one device in the group "Hall". */
    void givenChannels(int count);
    /** Indexes a record file of channel that begins at start and lasts seconds, in a day folder of the
     *  record folder: a few bytes that no player reads, or none when it is to be missing (indexed, then
     *  removed). Enough for the searches; files that play come from m_day. Returns its path. */
    QString givenFile(kxChannelData *channel, const QDateTime &start, int seconds, bool missing = false);
    /** Indexes an existing file as a record of channel from start to start + seconds. */
    bool indexFile(kxChannelData *channel, const QString &path, const QDateTime &start, int seconds);
    /** The page, shown and exposed, its tree open. */
    Widget_LocalPlayback *givenPage();

    /** Clicks the channel's check box in the page's tree and waits until the page is idle with the box in
     *  the state asked for. */
    bool tick(kxChannelData *channel, bool checked);
    /** Clicks the day in the calendar (shown month or a neighbour's cell) and waits for the month search. */
    bool clickDay(const QDate &day);
    /** Clicks Search and waits until the page is idle again. */
    bool clickSearch();
    /** Drags the channel's row of the page's tree onto target with the pointer and drops it there; true
     *  once the drop arrived and the page is idle again. */
    bool dragChannel(kxChannelData *channel, QWidget *target);
    /** Right-clicks the window and picks the grid menu's play entry; true once the window shows a time. */
    bool playFromMenu(Widget_LocalPlayback_Video *window);
    /** Whether the page waits for nothing and shows no waiting dialog. */
    bool idle() const;
    /** The dates the calendar marks as having records. */
    QList<QDate> markedDays() const;
    /** The texts of the pop-ups shown since the last call. */
    QStringList takePopups();

    /** One xdotool command of a pointer gesture and what shows that the application has taken it. */
    struct PointerStep
    {
        QString why;
        std::function<QStringList()> command; ///< made when the step runs
        std::function<bool()> taken;
    };
    /** Runs the steps in order, each after the one before was taken; the events flow meanwhile, inside a
     *  drag's or a modal dialog's own loop too. Returns an empty text, or the step that was not taken. */
    QString runPointerSteps(const QList<PointerStep> &steps);

    std::unique_ptr<RecordDay> m_day;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    kxGroupData *m_group = nullptr;
    DeviceIteminfo *m_device = nullptr;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<Widget_LocalPlayback> m_page;
    kxtest::XPointer m_pointer;
    int m_popupsSeen = 0;
};

} // namespace kxlocalplayback_test
