// The tree tests' set-up: the service registry (its icons and device-login entries), a copy of the shipped
// database in a temporary folder filled with kxdb-tool and sqlite3, and the group tree model loaded from it
// the way the registry's start-up load does.
#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "KXLog.h"
#include "Model_ServiceLocator.h"
#include "kxTreeModel.h"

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
    void addAlarmLog(const QVector<QString> &lines) override { entries << lines.toList(); }

    QStringList entries;

private:
    void note(const char *writer, const kxItemData *item);
};

class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Runs SQL with the sqlite3 tool on the test database; its output, trimmed. */
    QString sql(const QString &text) const;
    /** Stores a device with kxdb-tool add-device (its group under the root group, channels 0..n-1); its
     *  id. Call before the database is opened by this process (before loadModel). */
    quint64 addDevice(const QString &name, int channels);
    /** A model loaded from the database: both start-up reads answered, then initModel. Qt's model tester
     *  watches it from before the load on; testerReport() holds what it found. */
    std::unique_ptr<kxTreeModel> loadModel();
    /** What the model testers reported since SetUp; empty while they are silent. */
    static QStringList testerReport();
    /** The names of the rows below parent, in row order. */
    static QStringList rowNames(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex());

    QTemporaryDir m_dir;
    QString m_dbFile;
    std::unique_ptr<Model_ServiceLocator> m_registry;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace kxdev_test
