// The log writer over the real tables: the rows that actions leave, read back with sqlite3.
#include <QDateTime>
#include <QRegularExpression>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommitCounter.h"
#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "devicemanagement/KXDeviceRecordFields.h"
#include "shell/KXExtensionTable.h"
#include "logs/KXLogTables.h"
#include "logs/KXLogsHooks.h"
#include "LogsFixture.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"

using namespace kxtest;

namespace {

const QString kQuoteName = QStringLiteral("a'b");
const QString kInjection = QStringLiteral("x'); DROP TABLE TOperationLog; --");

class LogRows : public LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        ASSERT_EQ(addDevice(kQuoteName, 2), 0);
        // The operator-typed channel name of the device's first channel.
        sql(QStringLiteral("UPDATE TGroupChannel SET Name = 'x''); DROP TABLE TOperationLog; --' WHERE ID = "
                           "(SELECT MIN(ID) FROM TGroupChannel)"));
        m_accountId = addAccount(QStringLiteral("clerk"), 1);
        ASSERT_GT(m_accountId, 0);
        becomeAccount(m_accountId, QStringLiteral("clerk"), 1);
        ASSERT_NO_FATAL_FAILURE(loadAsServices());
        m_device = m_deviceService->deviceList().value(0);
        ASSERT_NE(m_device, nullptr);
        m_group = m_groupService->getGroupByGrpID(m_device->m_nGroupID);
        ASSERT_NE(m_group, nullptr);
        QList<kxChannelData *> channels;
        m_groupService->getChsForDev(m_device->m_nDevID, channels, -1);
        for (kxChannelData *channel : channels)
            if (channel->itemName() == kInjection)
                m_channel = channel;
        ASSERT_NE(m_channel, nullptr);
    }

    QString operationRows() const
    {
        return sql(
            QStringLiteral("SELECT LogType, Content, UserID, GroupID, GroupChannelID, UserName, GroupName, "
                           "ChannelName, DeviceName FROM TOperationLog ORDER BY ID"));
    }

    qint64 m_accountId = 0;
    DeviceIteminfo *m_device = nullptr;
    kxGroupData *m_group = nullptr;
    kxChannelData *m_channel = nullptr;
};

// Each writer leaves one row of its kind and manner; the names, quotes and all, are stored as they are.
TEST_F(LogRows, WritersLeaveTheirRowsWithNamesUnchanged)
{
    KXLog *log = KXLog::instance();
    ASSERT_EQ(log, &m_writer);
    log->AddDeviceOperation(m_device);
    log->ModifyDeviceOperation(m_device);
    log->SetDeviceParameter(m_device);
    log->AddGroupOperation(m_group);
    log->PtzCtr(m_channel);
    log->StartNetworkPreviewOperation(m_channel);
    log->StopNetworkPreviewOperation(m_channel);
    log->AddUserAccountOperation();
    const QString id = QString::number(m_accountId);
    const QString group = QString::number(m_group->getID());
    const QString channel = QString::number(m_channel->getID());
    // The device deleted through the devices model, as the device table does; its group and channels go
    // with it, each logged.
    m_deviceService->deleteDeviceInfo(0);
    const QString deviceDeleted = QStringLiteral("1|1|%1|-1|-1|clerk|||a'b").arg(id);
    const QString groupDeleted = QStringLiteral("2|1|%1|%2|-1|clerk|a'b||").arg(id, group);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList now = operationRows().split('\n');
            return now.contains(deviceDeleted) && now.contains(groupDeleted) &&
                   now.filter(QRegularExpression(QStringLiteral("^3\\|1\\|"))).size() == 2;
        },
        20000))
        << operationRows().toStdString();

    const QStringList expected = {
        QStringLiteral("1|0|%1|-1|-1|clerk|||a'b").arg(id),
        QStringLiteral("1|2|%1|-1|-1|clerk|||a'b").arg(id),
        QStringLiteral("4|5|%1|-1|-1|clerk|||a'b").arg(id),
        QStringLiteral("2|0|%1|%2|-1|clerk|a'b||").arg(id, group),
        QStringLiteral("6|5|%1|%2|%3|clerk|a'b|%4|").arg(id, group, channel, kInjection),
        QStringLiteral("5|3|%1|%2|%3|clerk|a'b|%4|").arg(id, group, channel, kInjection),
        QStringLiteral("5|4|%1|%2|%3|clerk|a'b|%4|").arg(id, group, channel, kInjection),
        QStringLiteral("12|0|%1|-1|-1|clerk|||").arg(id),
    };
    QStringList rows = operationRows().split('\n');
    EXPECT_EQ(rows.mid(0, 8).join('\n').toStdString(), expected.join('\n').toStdString());
    const QStringList deletion = rows.mid(8);
    EXPECT_EQ(deletion.filter(QRegularExpression(QStringLiteral("^3\\|1\\|"))).size(), 2);
    EXPECT_TRUE(
        deletion.contains(QStringLiteral("3|1|%1|%2|%3|clerk|a'b|%4|").arg(id, group, channel, kInjection)));
    EXPECT_EQ(deletion.size(), 4);
    EXPECT_EQ(sql(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'TOperationLog'")),
              QStringLiteral("TOperationLog"));
}

// The devices model's own calls, as the device pages make them: a stored change and a deletion each leave
// their row under the edited name, quotes and all.
TEST_F(LogRows, DeviceModelChangesLeaveTheirRows)
{
    const int row = m_deviceService->deviceList().indexOf(m_device);
    ASSERT_GE(row, 0);
    DeviceIteminfo edited;
    kxCopyEditableFields(*m_device, edited);
    edited.m_strName = kInjection;
    ASSERT_TRUE(m_deviceService->ModifyDeviceInfo(row, &edited));
    const QString id = QString::number(m_accountId);
    const QString modified = QStringLiteral("1|2|%1|-1|-1|clerk|||%2").arg(id, kInjection);
    ASSERT_TRUE(waitUntil([&] { return operationRows() == modified; }, 20000))
        << operationRows().toStdString();
    m_deviceService->deleteDeviceInfo(m_deviceService->deviceList().indexOf(m_device));
    ASSERT_TRUE(waitUntil(
        [&] {
            return operationRows().split('\n').contains(
                QStringLiteral("1|1|%1|-1|-1|clerk|||%2").arg(id, kInjection));
        },
        20000))
        << operationRows().toStdString();
    EXPECT_EQ(operationRows().split('\n').first(), modified);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevice WHERE Name = '%1'")
                      .arg(QString(kInjection).replace(QLatin1Char('\''), QStringLiteral("''")))),
              QStringLiteral("0"));
}

// Logins, log-offs, locks and unlocks; the lock through the shell's lock logger.
TEST_F(LogRows, SystemWritersLeaveTheirSubKinds)
{
    KXLog *log = KXLog::instance();
    log->UserLogin();
    log->UserLogoff();
    log->Lock();
    log->Unlock();
    ASSERT_TRUE(waitForRows(QStringLiteral("TSystemLog"), 4));
    const QString id = QString::number(m_accountId);
    EXPECT_EQ(sql(QStringLiteral("SELECT UserID, LogType, Content, Comment FROM TSystemLog ORDER BY ID")),
              QStringLiteral("%1|1|1|\n%1|2|2|\n%1|3|3|\n%1|4|4|").arg(id));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(sql(QStringLiteral("SELECT MIN(HappenTime) FROM TSystemLog")).startsWith(now));
}

// The device alarm types map to their sub-kinds; types 3, 4 and those past 14 are not logged, and no
// channel gives nothing. A statement that chAlarm gives stores the level-5 row.
TEST_F(LogRows, AlarmTypesBecomeStatementsOfTheirSubKind)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const int expected[] = {3, 5, 4, 0, 0, 8, 9, 10, 11, 4, 12, 13, 14, 7, 6, 0, 0};
    QVector<KXSqlStatement> batch;
    for (int type = -1; type <= 15; ++type) {
        const KXSqlStatement statement = m_writer.chAlarm(type, m_channel, at);
        const int sub = type < 0 ? 0 : expected[type];
        EXPECT_EQ(statement.isEmpty(), sub == 0) << "type " << type;
        if (!statement.isEmpty()) {
            EXPECT_EQ(statement.values.value(5).toInt(), sub) << "type " << type;
            batch << statement;
        }
    }
    EXPECT_TRUE(m_writer.chAlarm(0, nullptr, at).isEmpty());
    KXLog::instance()->addAlarmLog(batch);
    ASSERT_TRUE(waitForRows(QStringLiteral("TAlarmLog"), batch.size()));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, "
                           "Content FROM TAlarmLog WHERE LogType = 7")),
        QStringLiteral("%1|%2|%3|%4|2026-03-04 05:06:07|7|7")
            .arg(m_accountId)
            .arg(m_group->getID())
            .arg(m_device->m_nDevID)
            .arg(m_channel->getID()));
}

// Device-login mode stores nothing and refuses the log search; a channel writer given no channel writes
// nothing in account mode either.
TEST_F(LogRows, DeviceLoginModeAndMissingChannelWriteNothing)
{
    KXLog *log = KXLog::instance();
    log->PtzCtr(nullptr);
    log->DelGroupChannelOperation(nullptr);
    Model_ServiceLocator::kx_nLoginType = 1;
    log->AddDeviceOperation(m_device);
    log->UserLogin();
    EXPECT_FALSE(log->LogSearchOperation());
    Model_ServiceLocator::kx_nLoginType = 0;
    // A later entry in account mode is written, and only it.
    EXPECT_TRUE(log->LogSearchOperation());
    EXPECT_EQ(sql(QStringLiteral("SELECT LogType FROM TOperationLog")), QStringLiteral("10"));
    DeviceModelTest::drainDatabase();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TSystemLog")), QStringLiteral("0"));
}

// The log queue writes at most 64 statements a tick, each tick in one transaction.
TEST_F(LogRows, HundredQueuedStatementsTakeTwoTicks)
{
    CommitCounter commits;
    ASSERT_TRUE(commits.install(DataBaseWrap::getDbWrap()));
    QVector<KXSqlStatement> batch;
    for (int i = 0; i < 100; ++i)
        batch << m_writer.chAlarm(0, m_channel, QDateTime::currentDateTime());
    KXLog::instance()->addAlarmLog(batch);
    ASSERT_TRUE(waitForRows(QStringLiteral("TAlarmLog"), 100));
    EXPECT_EQ(commits.rowsPerCommit(), std::vector<int>({64, 36}));
}

} // namespace

namespace {

// The registration: an older database gets the three tables from the repair, the page of kind 3 is made,
// and the shell's lock logger writes the lock entry.
TEST_F(LogsTest, RegistrationRepairsTablesAndLogsLocks)
{
    sql(QStringLiteral("DROP TABLE TAlarmLog; DROP TABLE TSystemLog; DROP TABLE TOperationLog;"));
    registerLogs(KXExtensionTable::instance());
    registry()->repairDB();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                 "('TAlarmLog', 'TSystemLog', 'TOperationLog')")),
              QStringLiteral("3"));
    EXPECT_TRUE(KXExtensionTable::instance().hasPageMaker(KXPage::LocalLog));
    becomeAccount(addAccount(QStringLiteral("guard"), 1), QStringLiteral("guard"), 1);
    KXExtensionTable::instance().logsHooks().lockLogger();
    ASSERT_TRUE(waitForRows(QStringLiteral("TSystemLog"), 1));
    EXPECT_EQ(sql(QStringLiteral("SELECT LogType FROM TSystemLog")), QStringLiteral("3"));
}

} // namespace

namespace {

// The process's writer: made once on the first call, from any thread, and gone after the exit routine.
TEST(LogWriterInstance, MadeOnceAndNullAfterTheExitRoutine)
{
    KXLogWriter::install();
    std::vector<KXLog *> seen(8, nullptr);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < seen.size(); ++i)
        callers.emplace_back([&seen, i] { seen[i] = KXLog::instance(); });
    for (std::thread &caller : callers)
        caller.join();
    KXLog *made = KXLog::instance();
    ASSERT_NE(dynamic_cast<KXLogWriter *>(made), nullptr);
    for (KXLog *log : seen)
        EXPECT_EQ(log, made);
    KXLog::destroyMade();
    EXPECT_EQ(KXLog::instance(), nullptr);
}

} // namespace
