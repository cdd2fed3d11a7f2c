/*
 * Drives the database thread through wrap(): rows queued for batched writing, jobs posted or sent
 * with a blocking call, and the two ways to stop. BatchTest counts the rows of each commit and can
 * let a second program hold the file, so that commits are refused. Posting returns before the work
 * is done, so the tests wait for a commit count, a log line or an event before they compare. The
 * table contents are then read with sql(), which also works after the thread has stopped. The last
 * test runs a separate program to see that its exit does not hang.
 */
#include <QMutex>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <numeric>

#include "settings/DataBaseWork.h"
#include "settings/DataBaseWrap.h"
#include "DbFixture.h"
#include "settings/KXEventTypes.h"
#include "KxTestEnv.h"
#include "settings/kxDataBase.h"
#include "support/LogFileCapture.h"
#include "support/SqliteHolder.h"

namespace {

// Gives the rows consecutive N values from first to first + count - 1, so that a lost, repeated or
// reordered row shows in the table.
QVector<KXSqlStatement> probeRows(int first, int count)
{
    QVector<KXSqlStatement> rows;
    for (int i = first; i < first + count; ++i)
        rows.append({QStringLiteral("INSERT INTO TProbe(N) VALUES(?)"), {i}});
    return rows;
}

int total(const std::vector<int> &commits)
{
    return std::accumulate(commits.begin(), commits.end(), 0);
}

// Adds the table TProbe to the fixture's database. SQLite numbers ID from 1, so rows numbered from
// 0 and written in order satisfy N = ID - 1, and the NOT NULL on N gives a simple way to make a
// statement fail.
class BatchTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        sql(QStringLiteral("CREATE TABLE TProbe(ID INTEGER PRIMARY KEY, N INTEGER NOT NULL)"));
    }

    // Another program reading the file: a batch's commit waits for it and is refused when the busy wait
    // ends.
    void holdTheFile()
    {
        // refused() reads this log; without it a test would wait out its whole timeout. A failed
        // ASSERT leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(m_log.isOpen());
        // BEGIN alone takes no lock in SQLite. The SELECT takes the shared one, and the open
        // transaction keeps it until release().
        ASSERT_TRUE(m_reader.hold(dbFile(), QStringLiteral("BEGIN; SELECT count(*) FROM TProbe;")))
            << m_reader.error().constData();
    }
    QString log() const { return m_log.lines().join(QLatin1Char('\n')); }
    // Stays true once a refusal has been logged, so it tells that one happened, not that the batch
    // is still waiting.
    bool refused() const { return log().contains(QStringLiteral("statements kept")); }

    // Has to be installed before rows are posted, or the first commits could go uncounted.
    CommitCounter m_counter;
    kxtest::LogFileCapture m_log;
    kxtest::SqliteHolder m_reader;
};

// Collects log lines written on any thread.
} // namespace

TEST_F(BatchTest, WritesAtMost64StatementsPerTransaction)
{
    ASSERT_TRUE(m_counter.install(wrap()));
    wrap()->postlogSqlexec(probeRows(0, 130));
    ASSERT_TRUE(kxtest::waitFor([this] { return total(m_counter.rowsPerCommit()) == 130; }));
    // 130 rows are cut into 64, 64 and the remaining 2.
    EXPECT_EQ(m_counter.rowsPerCommit(), (std::vector<int>{64, 64, 2}));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*), min(N), max(N) FROM TProbe")),
              QStringLiteral("130|0|129"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TProbe WHERE N <> ID - 1")), QStringLiteral("0"))
        << "written in the order they were queued";
}

TEST_F(BatchTest, AFailingStatementIsDroppedAndTheBatchGoesOn)
{
    ASSERT_TRUE(m_counter.install(wrap()));
    QVector<KXSqlStatement> rows = probeRows(0, 1);
    // An invalid QVariant is bound as NULL, which the column refuses.
    rows.append({QStringLiteral("INSERT INTO TProbe(N) VALUES(?)"), {QVariant()}}); // NOT NULL fails
    rows += probeRows(2, 1);
    wrap()->postlogSqlexec(rows);
    ASSERT_TRUE(kxtest::waitFor([this] { return total(m_counter.rowsPerCommit()) == 2; }));
    // A further batch gives a retry the chance to show: the first commit holds rows 0 and 2, and
    // the second must hold row 3 alone.
    wrap()->postlogSqlexec(probeRows(3, 1));
    ASSERT_TRUE(kxtest::waitFor([this] { return total(m_counter.rowsPerCommit()) == 3; }));
    EXPECT_EQ(m_counter.rowsPerCommit(), (std::vector<int>{2, 1})) << "the failed one is not retried";
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(N) FROM TProbe")), QStringLiteral("0,2,3"));
}

TEST_F(BatchTest, AWaitingStopWritesEverythingPendingInOneTransaction)
{
    DataBaseWork::setBatchIntervalMsForTests(60000); // no tick before the stop
    ASSERT_TRUE(m_counter.install(wrap()));
    wrap()->postlogSqlexec(probeRows(0, 200));
    EventSink sink;
    wrap()->stopWaitSql(&sink);
    // The event marks the end of the stop, so the thread's state and the table are looked at after
    // it.
    ASSERT_TRUE(sink.waitForEvents(1));
    EXPECT_EQ(sink.events[0].type, KXEvDataBaseStopped);
    EXPECT_FALSE(wrap()->isDataThreadWork());
    // The limit of 64 does not hold for the final batch: all 200 rows go into one commit.
    EXPECT_EQ(m_counter.rowsPerCommit(), (std::vector<int>{200}));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TProbe")), QStringLiteral("200"));
}

TEST_F(BatchTest, AStopWithoutWaitingLosesWhatIsPendingAndLaterCallsReturn)
{
    DataBaseWork::setBatchIntervalMsForTests(60000);
    ASSERT_TRUE(m_counter.install(wrap()));
    wrap()->postlogSqlexec(probeRows(0, 50));
    wrap()->stopSqlnoWait();
    EXPECT_FALSE(wrap()->isDataThreadWork());
    // With a tick a minute away nothing had been written when the stop came, and this kind of stop
    // does not write it either.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TProbe")), QStringLiteral("0"));
    bool ran = false;
    // No thread is left to run the job, so the blocking call must report false without calling it.
    EXPECT_FALSE(wrap()->sendSqlexec([&ran](QSqlQuery *, bool) { ran = true; })) << "returns, does not hang";
    EXPECT_FALSE(ran);
}

// A commit refused while another program reads the file used to leave the transaction open: later
// batches went into it, none reached the file, and the file stayed locked for everyone else.
TEST_F(BatchTest, ABatchWhoseCommitAnotherReaderRefusesIsWrittenInALaterRound)
{
    ASSERT_NO_FATAL_FAILURE(holdTheFile());
    ASSERT_TRUE(m_counter.install(wrap()));
    wrap()->postlogSqlexec(probeRows(0, 3));
    // The refusal comes after the busy wait has run out, hence the long limit. Releasing the
    // reader earlier would let the first commit succeed and test nothing.
    ASSERT_TRUE(kxtest::waitFor([this] { return refused(); }, 60000)) << "no commit was refused";
    m_reader.release();

    ASSERT_TRUE(kxtest::waitFor([this] { return total(m_counter.rowsPerCommit()) == 3; }, 60000));
    // A refused commit adds no entry. A second entry would mean that the kept rows had been
    // written again.
    EXPECT_EQ(m_counter.rowsPerCommit(), (std::vector<int>{3})) << "the kept batch, written once";
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(N) FROM TProbe")), QStringLiteral("0,1,2"));
    // The insert needs the write lock, so it fails if the batch's transaction is still open; 3
    // rows and this one make 4.
    EXPECT_EQ(sql(QStringLiteral("INSERT INTO TProbe(N) VALUES(9); SELECT count(*) FROM TProbe")),
              QStringLiteral("4"))
        << "the file is not left locked";
}

// The stop's batch is the last: a refusal there used to lose it, as no later round comes.
TEST_F(BatchTest, AStopWhoseCommitAReaderRefusesWritesOnceTheReaderLetsGo)
{
    DataBaseWork::setBatchIntervalMsForTests(60000); // the stop's batch is the only one
    ASSERT_NO_FATAL_FAILURE(holdTheFile());
    ASSERT_TRUE(m_counter.install(wrap()));
    wrap()->postlogSqlexec(probeRows(0, 5));
    EventSink sink;
    wrap()->stopWaitSql(&sink);
    // The first refusal must come before the release, so that the row count below is the work of a
    // later attempt within the stop.
    ASSERT_TRUE(kxtest::waitFor([this] { return refused(); }, 60000)) << "no commit was refused";
    m_reader.release();
    ASSERT_TRUE(sink.waitForEvents(1, 60000));
    EXPECT_EQ(sink.events[0].type, KXEvDataBaseStopped);
    EXPECT_EQ(m_counter.rowsPerCommit(), (std::vector<int>{5}));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(N) FROM TProbe")), QStringLiteral("0,1,2,3,4"));
    EXPECT_FALSE(log().contains(QStringLiteral("not written"))) << log().toStdString();
}

TEST_F(BatchTest, AStopOnAFileLockedForGoodEndsAndSaysWhatWasNotWritten)
{
    DataBaseWork::setBatchIntervalMsForTests(60000);
    ASSERT_NO_FATAL_FAILURE(holdTheFile());
    wrap()->postlogSqlexec(probeRows(0, 5));
    EventSink sink;
    wrap()->stopWaitSql(&sink);
    // The reader keeps its lock throughout, so each final round runs into a refusal; the limit
    // leaves time for all of them.
    ASSERT_TRUE(sink.waitForEvents(1, 120000)) << "the stop hangs";
    EXPECT_FALSE(wrap()->isDataThreadWork());
    const QString text = log();
    // One line for each refused round shows that the stop gives up after kFinalRounds and not
    // earlier or later.
    EXPECT_EQ(text.count(QStringLiteral("statements kept")), DataBaseWork::kFinalRounds)
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("database busy at the end: 5 statements not written")))
        << text.toStdString();
    m_reader.release();
    // None of the five rows arrived, so the row inserted here is the only one.
    EXPECT_EQ(sql(QStringLiteral("INSERT INTO TProbe(N) VALUES(9); SELECT count(*) FROM TProbe")),
              QStringLiteral("1"))
        << "the file is not left locked";
}

TEST_F(DbFixture, JobsRunInOrderOnTheDatabaseThread)
{
    QStringList order;
    QThread *jobThread = nullptr;
    // An empty statement still hands its callback a query object and counts as successful.
    wrap()->postSqlexec(KXSqlStatement(), [&order, &jobThread](QSqlQuery *query, bool ok) {
        order << QStringLiteral("empty:%1:%2").arg(query != nullptr).arg(ok);
        jobThread = QThread::currentThread();
    });
    // A callback posted without any statement gets a null query, so it must not use the pointer.
    wrap()->postSqlexec([&order](QSqlQuery *query, bool ok) {
        order << QStringLiteral("plain:%1:%2").arg(query != nullptr).arg(ok);
    });
    // A failing statement still calls its callback, with ok false, and does not hold up the jobs
    // behind it.
    wrap()->postSqlexec(KXSqlStatement(QStringLiteral("SELECT * FROM TNoSuchTable")),
                        [&order](QSqlQuery *, bool ok) { order << QStringLiteral("failing:%1").arg(ok); });
    wrap()->postSqlexec([&order] { order << QStringLiteral("job"); });
    // The blocking call is queued last and returns after its own job. As jobs run in order, the
    // four before it are done too, and the list can be read here.
    ASSERT_TRUE(wrap()->sendSqlexec(
        QStringLiteral("SELECT Name FROM TGroup WHERE ID = 1"), [&order](QSqlQuery *query, bool ok) {
            order << QStringLiteral("send:%1:%2")
                         .arg(ok)
                         .arg(query->next() ? query->value(0).toString() : QString());
        }));
    EXPECT_EQ(order, QStringList({"empty:1:1", "plain:0:1", "failing:0", "job", "send:1:root"}));
    EXPECT_NE(jobThread, QThread::currentThread());
}

TEST_F(DbFixture, ABlockingCallFromAJobRunsAtOnce)
{
    bool inner = false;
    ASSERT_TRUE(wrap()->sendSqlexec([this, &inner](QSqlQuery *, bool) {
        inner = wrap()->sendSqlexec([](QSqlQuery *, bool) {}); // would wait for itself
    }));
    EXPECT_TRUE(inner);
}

TEST_F(DbFixture, GetNameByIdTakesOnlyTableNames)
{
    QStringList names;
    ASSERT_TRUE(wrap()->sendSqlexec([&names](QSqlQuery *, bool) {
        // Built inside a job because a Qt database connection may be used only on the thread that
        // created it.
        kxDataBase db;
        // An unknown ID and a table name with SQL in it both give an empty text; the query below
        // shows that the DROP did not run.
        names << db.getNameByID(QStringLiteral("TGroup"), 1) << db.getNameByID(QStringLiteral("TGroup"), 999)
              << db.getNameByID(QStringLiteral("TGroup WHERE 1=1; DROP TABLE TUser; --"), 1);
    }));
    EXPECT_EQ(names, QStringList({"root", "", ""}));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TUser'")),
              QStringLiteral("1"));
}

TEST_F(DbFixture, WithoutADatabaseOnlyStatementlessJobsRun)
{
    // SQLite can create a missing file but not the folders above it, so opening fails.
    kxDataBase::setDatabaseFile(m_dir->filePath(QStringLiteral("missing/folder/kxclient.db")));
    bool statementRan = false;
    EXPECT_FALSE(
        wrap()->sendSqlexec(QStringLiteral("SELECT 1"), [&](QSqlQuery *, bool) { statementRan = true; }));
    EXPECT_FALSE(statementRan);
    bool plainRan = false;
    wrap()->postSqlexec([&plainRan](QSqlQuery *query, bool ok) { plainRan = query == nullptr && ok; });
    EXPECT_TRUE(kxtest::waitFor([&plainRan] { return plainRan; }));
}

TEST_F(DbFixture, FailedStatementsAreLoggedWithoutTheirValues)
{
    kxtest::LogFileCapture capture;
    ASSERT_TRUE(capture.isOpen());
    bool failed = false;
    // ID 1 belongs to the group "root", so the insert breaks the primary key. The value is bound
    // and not part of the statement text, which is what lets the log show the statement without
    // it.
    wrap()->sendSqlexec({QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(?, ?)"),
                         {1, QStringLiteral("SECRET-VALUE-123")}},
                        [&failed](QSqlQuery *, bool ok) { failed = !ok; });
    capture.stop();
    EXPECT_TRUE(failed);
    const QString log = capture.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("sql errno:"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("INSERT INTO TGroup"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET-VALUE-123"))) << log.toStdString();
}

TEST(DataBaseThread, AProgramEndsWhenItsApplicationGoesWithTheThreadRunning)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // What is tested is that the process ends. Ending without the close sequence can leave an allocation
    // of Qt's own thread object unfreed at exit when the thread finishes late (seen on a loaded machine),
    // which the leak check of sanitized builds would report as the child's failure.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Appended, so options already set for the test run stay in force for the child.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(KX_DBEXIT_CHILD), QStringList());
    ASSERT_TRUE(child.waitForStarted(10000));
    // A hang is the fault: the bound is far above the child's normal run of well under a second.
    const bool ended = child.waitForFinished(60000);
    // A hung child is ended first, as the failed ASSERT below leaves the test at once.
    if (!ended)
        child.kill();
    ASSERT_TRUE(ended) << "the exit waited for the database thread";
    // The exit code has a meaning only after a normal exit, so that is checked before it.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}
