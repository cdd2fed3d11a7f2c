// The operation log of the device model and live preview tests: a KXLog that notes each call.
#pragma once

#include <QStringList>

#include "logs/KXLog.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"

namespace kxdev_test {

/** A log writer that records each call as "<writer>:<name>" ("-" for a null item). */
class LogRecorder : public KXLog
{
public:
    LogRecorder() { KXLog::setInstance(this); }
    ~LogRecorder() override { KXLog::setInstance(nullptr); }
    void AddGroupOperation(kxGroupData *group) override { note("AddGroup", group); }
    void ModifyGroupOperation(kxGroupData *group) override { note("ModifyGroup", group); }
    void DelGroupOperation(kxGroupData *group) override { note("DelGroup", group); }
    void AddGroupChannelOperation(kxChannelData *channel) override { note("AddChannel", channel); }
    void DelGroupChannelOperation(kxChannelData *channel) override { note("DelChannel", channel); }
    void DelDeviceOperation(DeviceIteminfo *device) override;
    void PtzCtr(kxChannelData *channel) override { note("Ptz", channel); }
    void StartNetworkPreviewOperation(kxChannelData *channel) override { note("StartPreview", channel); }
    void StopNetworkPreviewOperation(kxChannelData *channel) override { note("StopPreview", channel); }
    void addAlarmLog(const QVector<KXSqlStatement> &lines) override
    {
        for (const KXSqlStatement &line : lines)
            entries << line.sql;
    }

    QStringList entries;

private:
    void note(const char *writer, const kxItemData *item);
};

} // namespace kxdev_test
