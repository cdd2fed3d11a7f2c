#include "DataBaseWork.h"

#include <QDebug>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>

#include "KXDebugLine.h"
#include "kxDataBase.h"

namespace {
std::atomic<int> g_batchIntervalMs{DataBaseWork::kBatchIntervalMs};
} // namespace

DataBaseWork::DataBaseWork() = default;

void DataBaseWork::closeStrayTransaction()
{
    if (!m_pDataBase || !m_pDataBase->isOpen())
        return;
    const QVariant handle = m_pDataBase->driver()->handle();
    auto *connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                           ? *static_cast<sqlite3 *const *>(handle.data())
                           : nullptr;
    if (!connection || sqlite3_get_autocommit(connection))
        return;
    // A job left its transaction open (a commit or release the file refused): every later statement would go
    // into it and none would reach the file, while their callers were told they were written.
    KXDebugLine() << "database: a job left its transaction open; rolled back";
    m_pDataBase->rollbackTransaction();
}

DataBaseWork::~DataBaseWork() = default;

void DataBaseWork::setBatchIntervalMsForTests(int intervalMs)
{
    g_batchIntervalMs = intervalMs;
}

void DataBaseWork::startTimer()
{
    if (m_pTimer)
        return;
    m_pDataBase = kxDataBase::registered();
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(g_batchIntervalMs.load());
    connect(m_pTimer, &QTimer::timeout, this, &DataBaseWork::timeOutWork);
    m_pTimer->start();
}

void DataBaseWork::stopTimer()
{
    dropTimer();
    if (m_pDataBase) {
        m_nBatchSize = m_pDataBase->m_vecSqls->size();
        // No later round comes: another program reading the file gets a few more busy waits to finish
        // before the last statements are given up, and the log says so.
        for (int round = 0; round < kFinalRounds && !timeOutWork(); ++round) {
        }
        if (const int left = m_pDataBase->m_vecSqls->size())
            KXDebugLine() << "database busy at the end:" << left << "statements not written";
    }
    emit sqlWorkFinished();
    thread()->quit();
}

void DataBaseWork::dropTimer()
{
    delete m_pTimer;
    m_pTimer = nullptr;
}

bool DataBaseWork::timeOutWork()
{
    if (!m_pDataBase)
        return true;
    closeStrayTransaction();
    // An empty round takes no write lock: it would only stand in other connections' way.
    if (m_pDataBase->m_vecSqls->isEmpty())
        return true;
    kxDataBase transaction;
    const bool begun = transaction.beginTransaction();
    int done = 0;
    const QVector<KXSqlStatement> pending = *m_pDataBase->m_vecSqls;
    for (const KXSqlStatement &statement : pending) {
        if (done >= m_nBatchSize)
            break;
        m_pDataBase->execSql(statement); // a failed statement is dropped; the batch goes on
        ++done;
    }
    // A commit the file refuses (another connection reading) undoes the batch: it is run again next round.
    if (begun && !transaction.endTransaction()) {
        KXDebugLine() << "database busy:" << done << "statements kept for the next round";
        return false;
    }
    m_pDataBase->m_vecSqls->remove(0, done);
    return true;
}

void DataBaseWork::recvPostData(const QVector<KXSqlStatement> &sqls, bool)
{
    if (m_pDataBase)
        *m_pDataBase->m_vecSqls += sqls;
    else
        KXDebugLine() << "database not open:" << sqls.size() << "log statements dropped";
}

void DataBaseWork::runStatement(const KXSqlStatement &sql, const sqlCallback &cb)
{
    if (!m_pDataBase)
        return;
    const bool ok = sql.isEmpty() ? true : m_pDataBase->execSql(sql);
    if (cb)
        cb(&m_pDataBase->m_query, ok);
    // An unread result would keep SQLite's read lock open until the next statement.
    m_pDataBase->m_query.finish();
    closeStrayTransaction();
}

void DataBaseWork::recvSendData(const KXSqlStatement &sql, const sqlCallback &cb)
{
    runStatement(sql, cb);
}

void DataBaseWork::recvPostSqlData(const KXSqlStatement &sql, const sqlCallback &cb)
{
    runStatement(sql, cb);
}

void DataBaseWork::recvPostDelData(const sqlCallback &cb)
{
    if (cb)
        cb(nullptr, true);
    closeStrayTransaction();
}
