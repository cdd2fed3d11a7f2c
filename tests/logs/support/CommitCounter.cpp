/*
 * Counts rows through SQLite's update, commit and rollback hooks, which install sets from inside a
 * job on the database connection. After that onUpdate adds to a running count, onCommit moves it
 * to the list and onRollback drops it. Hooks and reader may run on different threads, so one mutex
 * guards both the count and the list.
 */
#include "CommitCounter.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include "settings/DataBaseWrap.h"

namespace {

sqlite3 *handleOf(QSqlQuery *query)
{
    // QVariant::data() is untyped, so the type name is checked before the cast; a null query or
    // another driver's handle gives null.
    const QVariant handle = query ? query->driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

} // namespace

CommitCounter::~CommitCounter()
{
    // SQLite keeps a raw pointer to this object, so the hooks are cleared before it goes.
    if (m_wrap)
        m_wrap->sendSqlexec([](QSqlQuery *query, bool) {
            if (sqlite3 *db = handleOf(query)) {
                sqlite3_update_hook(db, nullptr, nullptr);
                sqlite3_commit_hook(db, nullptr, nullptr);
                sqlite3_rollback_hook(db, nullptr, nullptr);
            }
        });
}

bool CommitCounter::install(DataBaseWrap *wrap)
{
    bool installed = false;
    wrap->sendSqlexec([this, &installed](QSqlQuery *query, bool) {
        sqlite3 *db = handleOf(query);
        if (!db)
            return;
        sqlite3_update_hook(db, &CommitCounter::onUpdate, this);
        sqlite3_commit_hook(db, &CommitCounter::onCommit, this);
        sqlite3_rollback_hook(db, &CommitCounter::onRollback, this);
        installed = true;
    });
    if (installed)
        m_wrap = wrap;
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
    // Commits with no counted rows leave no entry: three inserts, an empty commit and two inserts
    // give {3, 2}.
    if (counter->m_rows > 0)
        counter->m_commits.push_back(counter->m_rows);
    counter->m_rows = 0;
    // Zero lets the commit go on; any other value would turn it into a rollback.
    return 0;
}

void CommitCounter::onRollback(void *self)
{
    auto *counter = static_cast<CommitCounter *>(self);
    std::lock_guard<std::mutex> lock(counter->m_mutex);
    counter->m_rows = 0;
}
