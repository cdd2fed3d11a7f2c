// The tree tests' set-up: the service registry (its icons and device-login entries), a copy of the shipped
// database in a temporary folder filled with kxdb-tool and sqlite3, and the group tree model loaded from it
// the way the registry's start-up load does; the operation-log recorder and the recording live cell they use.
#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "shell/Model_ServiceLocator.h"
#include "devices/kxTreeModel.h"
#include "support/LogRecorder.h"
#include "support/RecordingCell.h"

namespace kxdev_test {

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
