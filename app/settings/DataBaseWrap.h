#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

#include "DataBaseWork.h"
#include "KXSqlStatement.h"

class QThread;

/** The one front end of the local database.
 *  It owns the database thread, on which every statement and every callback runs, one at a time, through
 *  one connection (kxDataBase). Calls from any other thread become queued jobs ("post") or jobs the caller
 *  waits for ("send"); jobs run in the order they were queued, and a waiting job runs behind those queued
 *  before it. Log statements wait in a pending list and are written in batches of at most 64 per 1000 ms,
 *  each batch in one transaction.
 *  Values go into statements only as bound values (KXSqlStatement).
 *  Thread: any. A "send" call made on the database thread itself runs the job at once. Once the thread has
 *  stopped, jobs are not run: "send" calls return false, "post" calls drop the job. */
class DataBaseWrap : public QObject
{
    Q_OBJECT
public:
    /** The process-wide instance, built with its thread on the first call.
     *  Returns null once the process has begun to exit. */
    static DataBaseWrap *getDbWrap();
    /** Stops the thread (writing what is pending) and deletes the instance; the next getDbWrap() builds a
     *  new one on the database file of that moment. For tools and tests that switch databases.
     *  Thread: not the database thread. */
    static void releaseDbWrap();

    /** Runs the statement, then cb(query, ok), and returns once both have run.
     *  Returns whether the job ran (false when the database thread has stopped or has no connection).
     *  Blocks: until the jobs queued before it and this one have run. */
    bool sendSqlexec(const KXSqlStatement &sql, const sqlCallback &cb);
    /** Runs cb(query, true) on the database thread and returns once it has run; false as above. */
    bool sendSqlexec(const sqlCallback &cb);
    /** Queues the statement; the worker then calls cb(query, ok). An empty statement runs no SQL and gives
     *  ok true. Blocks: no. */
    void postSqlexec(const KXSqlStatement &sql, const sqlCallback &cb = sqlCallback());
    /** Queues cb(null, true): for jobs that open their own transaction. Blocks: no. */
    void postSqlexec(const sqlCallback &cb);
    /** Queues a job without arguments. Blocks: no. */
    void postSqlexec(const std::function<void()> &job);
    /** Adds log statements to the pending list; the batch timer writes them. Blocks: no. */
    void postlogSqlexec(const QVector<KXSqlStatement> &sqls);
    /** Asks the worker to write everything pending in one transaction and stop; when obj is given it gets a
     *  plain QEvent of type KXEvDataBaseStopped once the thread has ended. Blocks: no. */
    void stopWaitSql(QObject *obj = nullptr);
    /** Ends the database thread and waits for it; pending log statements are not written. */
    void stopSqlnoWait();
    /** True while the database thread runs. */
    bool isDataThreadWork() const;

public slots:
    /** Runs on the wrap's thread after the worker has finished its last batch. */
    void waitSqlStop();

private:
    DataBaseWrap();
    ~DataBaseWrap() override;
    bool runAndWait(std::function<void()> job);
    void queue(std::function<void()> job);
    void shutdown(bool flush);

    QThread *m_pThread = nullptr;
    QPointer<QObject> m_pWaitObj;
    DataBaseWork *m_pWork = nullptr;
};
