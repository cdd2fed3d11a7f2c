/*
 * Gives each test its own database file and the means to observe the database thread: a sink that
 * records posted events and a counter fed by SQLite hooks. SetUp must redirect the path before the
 * first table call starts the thread, and TearDown stops that thread before the path changes back.
 * The hooks run during database work while tests read the counts, so a mutex guards them.
 */
#include "DbFixture.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include "settings/DataBaseWork.h"
#include "settings/DataBaseWrap.h"
#include "KxTestEnv.h"
#include "settings/QDataBaseEvent.h"
#include "settings/kxDataBase.h"

bool EventSink::waitForEvents(int count, int deadlineMs)
{
    return kxtest::waitFor([this, count] { return events.size() >= count; }, deadlineMs);
}

void EventSink::customEvent(QEvent *event)
{
    Got got;
    got.type = event->type();
    // Other custom events are recorded too, but keep the defaults, such as operation -1.
    if (auto *db = dynamic_cast<QDataBaseEvent *>(event)) {
        got.operation = db->m_nOperation;
        got.success = db->m_bSuccess;
        got.text = db->m_strText;
        got.user = db->m_pUser;
    }
    events.append(got);
}

bool CommitCounter::install(DataBaseWrap *wrap)
{
    bool installed = false;
    // The call blocks until the job is done, so capturing the local flag by reference is valid.
    wrap->sendSqlexec([this, &installed](QSqlQuery *query, bool) {
        const QVariant handle = query->driver()->handle();
        // The cast below is only valid for a handle of exactly this type; otherwise installed
        // stays false.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return;
        sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
        // SQLite keeps the bare pointer, so the counter must outlive the connection or its hooks.
        sqlite3_update_hook(db, &CommitCounter::onUpdate, this);
        sqlite3_commit_hook(db, &CommitCounter::onCommit, this);
        sqlite3_rollback_hook(db, &CommitCounter::onRollback, this);
        installed = true;
    });
    return installed;
}

std::vector<int> CommitCounter::rowsPerCommit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commits;
}

void CommitCounter::onUpdate(void *self, int, const char *, const char *, long long)
{
    auto *counter = static_cast<CommitCounter *>(self);
    std::lock_guard<std::mutex> lock(counter->m_mutex);
    ++counter->m_rows;
}

int CommitCounter::onCommit(void *self)
{
    auto *counter = static_cast<CommitCounter *>(self);
    std::lock_guard<std::mutex> lock(counter->m_mutex);
    // Commits that changed no rows are left out.
    if (counter->m_rows > 0)
        counter->m_commits.push_back(counter->m_rows);
    counter->m_rows = 0;
    // Zero lets the commit proceed; any other value would turn it into a rollback.
    return 0;
}

void CommitCounter::onRollback(void *self)
{
    auto *counter = static_cast<CommitCounter *>(self);
    std::lock_guard<std::mutex> lock(counter->m_mutex);
    counter->m_rows = 0;
}

void DbFixture::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_file));
    // QFile::copy also copies the permissions, and a read-only source would make the copy
    // unwritable.
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(m_file);
    DataBaseWork::setBatchIntervalMsForTests(100);
}

void DbFixture::TearDown()
{
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
    DataBaseWork::setBatchIntervalMsForTests(DataBaseWork::kBatchIntervalMs);
    QCoreApplication::sendPostedEvents(); // events for sinks of this test go now
}

QString DbFixture::sql(const QString &text) const
{
    return kxtest::sqlite(m_file, text);
}

DataBaseWrap *DbFixture::wrap() const
{
    return DataBaseWrap::getDbWrap();
}
