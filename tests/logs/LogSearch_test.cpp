// Searches of the local log tables: the rows sqlite3 gives for the same filter, newest first, seen by the
// account that asks.
#include <QDateTime>
#include <QPointer>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "logs/KXLog.h"
#include "logs/KXLogTables.h"
#include "LogReceiver.h"
#include "LogsFixture.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"

using namespace kxtest;

namespace {

const QDateTime kDayStart(QDate(2026, 5, 6), QTime(0, 0, 0));
const QDateTime kDayEnd(QDate(2026, 5, 6), QTime(23, 59, 59));

class LogSearch : public LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        m_boss = addAccount(QStringLiteral("boss"), 0);
        m_clerk = addAccount(QStringLiteral("clerk"), 1);
        m_helper = addAccount(QStringLiteral("helper"), 1, m_clerk);
        m_other = addAccount(QStringLiteral("other"), 1);
        // Operation rows of the four accounts over the day and its edges; group 7 channel 70 for some.
        QStringList values;
        const qint64 users[] = {m_boss, m_clerk, m_helper, m_other};
        for (int i = 0; i < 48; ++i) {
            const qint64 user = users[i % 4];
            const QString time =
                kDayStart.addSecs(qint64(i) * 1800).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            const bool onChannel = i % 3 == 0;
            values << QStringLiteral("(%1, %2, %3, '%4', %5, %6, '', 'u%1', 'g', 'c', 'd')")
                          .arg(user)
                          .arg(onChannel ? 7 : -1)
                          .arg(onChannel ? 70 : -1)
                          .arg(time)
                          .arg(onChannel ? 6 : 1)
                          .arg(onChannel ? 5 : 0);
        }
        values << QStringLiteral("(%1, -1, -1, '2026-05-05 23:59:59', 1, 0, '', 'early', '', '', '')")
                      .arg(m_clerk);
        values << QStringLiteral("(%1, -1, -1, '2026-05-06 23:59:59', 1, 0, '', 'edge', '', '', 'd')")
                      .arg(m_clerk);
        sql(QStringLiteral(
                "INSERT INTO TOperationLog(UserID, GroupID, GroupChannelID, HappenTime, LogType, Content, "
                "Comment, UserName, GroupName, ChannelName, DeviceName) VALUES ") +
            values.join(QStringLiteral(", ")));
    }

    // The operation rows of a search, as "HappenTime|UserName".
    QStringList search(KXUser *account, kxGroupData *group, kxChannelData *channel, int position,
                       const QDateTime &start, const QDateTime &end)
    {
        LogReceiver receiver;
        KXLog::getLogs(account, group, channel, position, start, end, 1, &receiver);
        if (!waitUntil([&] { return !receiver.results.isEmpty(); }, 20000))
            return {QStringLiteral("no answer")};
        EXPECT_EQ(receiver.users.value(0), &receiver);
        return LogReceiver::texts(receiver.results.value(0), [](const KXLogBaseClass &log) {
            return log.happenTime + QLatin1Char('|') + log.userName;
        });
    }

    QStringList rows(const QString &where) const
    {
        const QString out =
            sql(QStringLiteral(
                    "SELECT HappenTime, UserName FROM TOperationLog WHERE %1 ORDER BY HappenTime DESC, ID "
                    "DESC")
                    .arg(where));
        return out.isEmpty() ? QStringList() : out.split('\n');
    }

    qint64 m_boss = 0, m_clerk = 0, m_helper = 0, m_other = 0;
};

// Who sees what: the super user everything, an ordinary account its own rows and those of the accounts
// under it, a named account its own rows only. Bounds are inclusive; newest first.
TEST_F(LogSearch, AccountsSeeTheRowsSqliteGivesNewestFirst)
{
    const QString day =
        QStringLiteral("HappenTime >= '2026-05-06 00:00:00' AND HappenTime <= '2026-05-06 23:59:59'");
    becomeAccount(m_boss, QStringLiteral("boss"), 0);
    const QStringList all = search(nullptr, nullptr, nullptr, 0, kDayStart, kDayEnd);
    EXPECT_EQ(all, rows(day));
    EXPECT_EQ(all.size(), 49);
    EXPECT_EQ(all.first(), QStringLiteral("2026-05-06 23:59:59|edge"));

    becomeAccount(m_clerk, QStringLiteral("clerk"), 1);
    const QStringList family = search(nullptr, nullptr, nullptr, 0, kDayStart, kDayEnd);
    EXPECT_EQ(family, rows(day + QStringLiteral(" AND UserID IN (%1, %2)").arg(m_clerk).arg(m_helper)));
    EXPECT_EQ(family.size(), 25);

    KXUser helper;
    helper.m_nID = m_helper;
    EXPECT_EQ(search(&helper, nullptr, nullptr, 0, kDayStart, kDayEnd),
              rows(day + QStringLiteral(" AND UserID = %1").arg(m_helper)));
}

// A group restricts to its rows (never the rows of no group), a channel with its group further; a sub-kind
// filters on LogType; a start after the end finds nothing.
TEST_F(LogSearch, FiltersAndEmptySpans)
{
    becomeAccount(m_boss, QStringLiteral("boss"), 0);
    kxGroupData group;
    group.setID(7);
    kxChannelData channel;
    channel.setID(70);
    const QString day =
        QStringLiteral("HappenTime >= '2026-05-06 00:00:00' AND HappenTime <= '2026-05-06 23:59:59'");
    EXPECT_EQ(search(nullptr, &group, nullptr, 0, kDayStart, kDayEnd),
              rows(day + QStringLiteral(" AND GroupID = 7")));
    EXPECT_EQ(search(nullptr, &group, &channel, 0, kDayStart, kDayEnd).size(), 16);
    // Position 6 of the operation list is PTZ control (6), position 1 devices (1).
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 6, kDayStart, kDayEnd),
              rows(day + QStringLiteral(" AND LogType = 6")));
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 1, kDayStart, kDayEnd).size(), 33);
    // A channel without its group has no statement: the answer is empty.
    EXPECT_EQ(search(nullptr, nullptr, &channel, 0, kDayStart, kDayEnd), QStringList());
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 0, kDayEnd, kDayStart), QStringList());
}

// Values are bound: a name with quotes is found as it is, and the read-back texts come from the kinds.
TEST_F(LogSearch, ReadBackTextsAndQuotedNames)
{
    becomeAccount(m_boss, QStringLiteral("boss"), 0);
    sql(QStringLiteral(
        "UPDATE TOperationLog SET DeviceName = 'x''); DROP TABLE TUser; --' WHERE UserName = 'edge'"));
    LogReceiver receiver;
    KXLog::getLogs(nullptr, nullptr, nullptr, 1, kDayEnd.addSecs(-1), kDayEnd, 1, &receiver);
    ASSERT_TRUE(waitUntil([&] { return !receiver.results.isEmpty(); }, 20000));
    ASSERT_EQ(receiver.results[0].size(), 1);
    const KXLogBaseClass *log = receiver.results[0][0];
    EXPECT_EQ(log->deviceName, QStringLiteral("x'); DROP TABLE TUser; --"));
    EXPECT_EQ(log->typeName, LoadStringFromID(919));
    EXPECT_EQ(log->details, QStringLiteral("edge: ") + LoadStringFromID(690) + log->deviceName);
}

// System rows take the account's name from TUser; alarm rows their group and channel names, and a kind
// without texts shows none.
TEST_F(LogSearch, SystemAndAlarmNamesComeFromTheirTables)
{
    becomeAccount(m_boss, QStringLiteral("boss"), 0);
    sql(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES "
                       "(%1, '2026-05-06 10:00:00', 3, 3, ''), (%2, '2026-05-06 11:00:00', 9, 9, '')")
            .arg(m_clerk)
            .arg(m_other));
    LogReceiver system;
    KXLog::getLogs(nullptr, nullptr, nullptr, 0, kDayStart, kDayEnd, 2, &system);
    ASSERT_TRUE(waitUntil([&] { return !system.results.isEmpty(); }, 20000));
    EXPECT_EQ(LogReceiver::texts(system.results[0],
                                 [](const KXLogBaseClass &l) { return l.typeName + '|' + l.details; }),
              QStringList({LoadStringFromID(713) + QStringLiteral("|other: "),
                           LoadStringFromID(715) + QStringLiteral("|clerk: ") + LoadStringFromID(715)}));

    const QString group = sql(
        QStringLiteral("INSERT INTO TGroup(Name, ParentID) VALUES('Yard', 1); SELECT last_insert_rowid();"));
    sql(QStringLiteral(
            "INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, "
            "Content, Comment) VALUES (%1, %2, 1, 999, '2026-05-06 09:00:00', 7, 7, ''), "
            "(%1, %2, 1, 999, '2026-05-06 09:00:01', 3, 3, '')")
            .arg(m_clerk)
            .arg(group));
    LogReceiver alarms;
    KXLog::getLogs(nullptr, nullptr, nullptr, 0, kDayStart, kDayEnd, 0, &alarms);
    ASSERT_TRUE(waitUntil([&] { return !alarms.results.isEmpty(); }, 20000));
    EXPECT_EQ(
        LogReceiver::texts(
            alarms.results[0],
            [](const KXLogBaseClass &l) {
                return QStringList({l.userName, l.groupName, l.channelName, l.typeName, l.details}).join('|');
            }),
        QStringList({QStringLiteral("clerk|Yard||") + LoadStringFromID(731) + '|' + LoadStringFromID(685),
                     QStringLiteral("clerk|Yard|||")}));
}

// The sub-kind lists of the three main kinds, and none for any other number.
TEST_F(LogSearch, SubKindListsByMainKind)
{
    EXPECT_EQ(KXLog::getLogSubTypeList(0).size(), 12);
    const QStringList operations = KXLog::getLogSubTypeList(1);
    ASSERT_EQ(operations.size(), 13);
    EXPECT_EQ(operations.first(), LoadStringFromID(729));
    EXPECT_EQ(operations.last(), LoadStringFromID(654));
    EXPECT_EQ(KXLog::getLogSubTypeList(2).size(), 5);
    EXPECT_TRUE(KXLog::getLogSubTypeList(3).isEmpty());
}

// An event dropped undelivered frees its records; one whose records were taken leaves them alone.
TEST(LogEvent, OwnsItsRecordsUntilTaken)
{
    QPointer<KXLogBaseClass> dropped = new KXLogBaseClass;
    QPointer<KXLogBaseClass> taken = new KXLogBaseClass;
    delete new QlogEvent(QEvent::Type(KXEvLogEntries), {dropped.data()}, nullptr);
    EXPECT_TRUE(dropped.isNull());
    QList<KXLogBaseClass *> mine;
    {
        QlogEvent event(QEvent::Type(KXEvLogEntries), {taken.data()}, nullptr);
        mine = event.takeLogs();
    }
    EXPECT_FALSE(taken.isNull());
    qDeleteAll(mine);
}

} // namespace
