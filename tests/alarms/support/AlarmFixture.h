// The alarms tests' set-up: a copy of the shipped database in a folder of the test's own, the live models
// (service registry, group tree, alarm distributor) made as the client makes them, the one live alarm model
// emptied before and after each test, and the linkage map emptied likewise.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "devices/DevMsgDistributor.h"
#include "alarms/KXChannelAlarmConfig.h"
#include "support/LiveModels.h"

class alarm_tablemodel;
class alarm_modelitem;

namespace kxalarms_test {

/** Runs the Qt event loop until done holds or timeoutMs has passed; returns whether it held. */
bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000);

/** An alarm report as the distributor hands it on, at a fixed local time plus seconds. */
AlarmCache alarmOf(int type, quint64 channelNumber, int state, int seconds = 0);

class AlarmTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Runs SQL with the sqlite3 tool on the test database; its output, trimmed. */
    QString sql(const QString &text) const;
    /** Puts a linkage record for (channel, type) into the map. */
    KXChannelAlarmConfig *link(kxChannelData *channel, qint32 type, bool capture, bool record, bool popup,
                               bool sound, int intelligentBits = 0);
    /** A device entry not connected to anything, with count channels numbered from 0 in one group. */
    QList<kxChannelData *> channelsOf(DeviceIteminfo *device, int count);
    DeviceIteminfo *addDevice(const QString &name, int vendor = 0);
    /** The text of the last message pop-up, empty when none showed. */
    static QString lastPopupText();

    QTemporaryDir m_dir;
    QString m_dbFile;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    alarm_tablemodel *m_alarms = nullptr;
    QList<DeviceIteminfo *> m_devices;
};

} // namespace kxalarms_test
