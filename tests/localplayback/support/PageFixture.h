// The local playback page over the models the client makes at start: the service registry with the group
// tree and the local playback services, a group of channels, a fresh copy of the shipped database holding
// the record index, and the X pointer that checks channels, picks days and presses Search.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "support/XPointer.h"

class DeviceIteminfo;
class Widget_LocalPlayback;
class kxChannelData;
class kxGroupData;

namespace kxpreview_test {
class LiveModels;
}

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
     *  save folder; the file is made with bytes of content unless it is to be missing. Returns its path. */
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
    /** Whether the page waits for nothing and shows no waiting dialog. */
    bool idle() const;
    /** The dates the calendar marks as having records. */
    QList<QDate> markedDays() const;
    /** The texts of the pop-ups shown since the last call. */
    QStringList takePopups();

    QTemporaryDir m_dir;
    QString m_records; ///< the save folder
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    kxGroupData *m_group = nullptr;
    DeviceIteminfo *m_device = nullptr;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<Widget_LocalPlayback> m_page;
    kxtest::XPointer m_pointer;
    int m_popupsSeen = 0;
};

} // namespace kxlocalplayback_test
