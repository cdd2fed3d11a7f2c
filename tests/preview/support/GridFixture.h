// The grid tests' set-up: the live models (service registry, group tree model, alarm distributor), device
// entries and channel items made in memory (no database), and a grid shown on the test's display.
#pragma once

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

#include "preview/KXVideoScreen.h"
#include "support/LiveModels.h"

namespace kxpreview_test {

/** Waits (running the event loop) until done() or the deadline; the last answer of done(). */
bool eventually(const std::function<bool()> &done, int deadlineMs = 20000);

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A device entry of vendor (0 own, 3 ONVIF) that the channels of the tests name, as a logged-in device
     *  leaves it (its login answer kept; the test sets the channels' states). */
    DeviceIteminfo *addDevice(const QString &name, int vendor = 0)
    {
        return m_models->addDevice(name, vendor);
    }
    /** A group under the root group. */
    kxGroupData *addGroup(const QString &name);
    /** A channel of device in group, numbered number, with the preview status given. */
    kxChannelData *addChannel(kxGroupData *group, DeviceIteminfo *device, int number,
                              int status = kxChannelData::Online);
    /** count channels 0..count-1 of a new device in group. */
    QList<kxChannelData *> addChannels(kxGroupData *group, int count, int status = kxChannelData::Online);

    /** A new grid of the 4-view layout, shown at 800 x 600. */
    std::unique_ptr<KXVideoScreen> makeGrid();
    /** A saved cell of the grid's status: channel item channelId in cell number cell. */
    static StreamStatus savedCell(quint64 channelId, int cell, bool selected = false);
    /** The numbers of the cells that hold a channel. */
    static QList<int> usedCells(const KXVideoScreen &grid);
    /** The channel ids of the cells, 0 for an empty cell. */
    static QList<quint64> cellChannels(const KXVideoScreen &grid);
    /** The text of the last pop-up, empty when none was shown. */
    static QString lastPopupText();

    std::unique_ptr<LiveModels> m_models;
    kxTreeModel *m_model = nullptr;
    int m_deviceCount = 0;
};

} // namespace kxpreview_test
