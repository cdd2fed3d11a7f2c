#pragma once

#include <QObject>
#include <QVector>

#include <functional>

#include "KXSqlStatement.h"

class QSqlQuery;
class QTimer;
class kxDataBase;

/** A job's callback: the connection's query positioned after the statement (null for a statement-less job)
 *  and whether the statement succeeded. Always runs on the database thread. */
using sqlCallback = std::function<void(QSqlQuery *, bool)>;

/** The worker on the database thread: runs the jobs DataBaseWrap hands it, one at a time, and writes the
 *  queued log statements in batches, each batch in one transaction. */
class DataBaseWork : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchSize = 64;
    static constexpr int kBatchIntervalMs = 1000;
    static constexpr int kFinalRounds = 3;

    DataBaseWork();
    ~DataBaseWork() override;

    /** Opens the thread's connection and starts the batch timer; runs first on the new thread. */
    void startTimer();
    /** Stops the timer, writes every pending statement in one transaction, emits sqlWorkFinished and ends
     *  the thread's event loop. A transaction the file refuses is tried kFinalRounds times in all. */
    void stopTimer();
    /** One batch: at most m_nBatchSize pending statements inside "BEGIN IMMEDIATE" ... "END". False when the
     *  file refused the batch, which then stays pending. */
    bool timeOutWork();
    void recvPostData(const QVector<KXSqlStatement> &sqls, bool flag);
    void recvSendData(const KXSqlStatement &sql, const sqlCallback &cb);
    void recvPostSqlData(const KXSqlStatement &sql, const sqlCallback &cb);
    void recvPostDelData(const sqlCallback &cb);
    /** Drops the timer on the thread that owns it; runs when the thread finishes. */
    void dropTimer();

    /** Batch interval for tests; production code keeps kBatchIntervalMs. */
    static void setBatchIntervalMsForTests(int intervalMs);

signals:
    void sqlWorkFinished();

private:
    /** Rolls back a transaction that a finished job left open on the thread's connection. */
    void closeStrayTransaction();
    void runStatement(const KXSqlStatement &sql, const sqlCallback &cb);

    QTimer *m_pTimer = nullptr;
    kxDataBase *m_pDataBase = nullptr; ///< the thread's registered handle, owned by its thread
    int m_nBatchSize = kBatchSize;
};
