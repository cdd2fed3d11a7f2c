#pragma once

#include <QObject>

#include <functional>

class QThread;
class QTimer;

/** A job for the worker thread: no arguments, no result. */
using threadCallback = std::function<void()>;
Q_DECLARE_METATYPE(threadCallback)

/** The worker object of kxDiskWorkThreadWrap; lives on the worker thread and is reached only through the
 *  wrapper. */
class kxDiskThreadWork : public QObject
{
    Q_OBJECT
public:
    /** Stores the interval job; called while the thread does not run. */
    void setTimer(int intervalMs, threadCallback job);
    void setRunAtStart(bool runAtStart) { m_runAtStart = runAtStart; }

signals:
    void workFinished();

public slots:
    void startTimer();
    void timeOutWork();
    void Work(threadCallback cb);
    void stopWorkSlot();

private:
    QTimer *m_timer = nullptr;
    bool m_runAtStart = false;
    int m_intervalMs = 0;
    threadCallback m_job;
};

/** A generic worker thread: one optional interval job and any number of posted jobs, run one at a time on
 *  the worker thread in the order they were posted. The wrapper lives on the thread that made it.
 *  Thread: GUI thread (the wrapper's), except postWork and isThreadRun (any). Jobs must not touch widgets;
 *  they report by signals or posted events. */
class kxDiskWorkThreadWrap : public QObject
{
    Q_OBJECT
public:
    explicit kxDiskWorkThreadWrap(QObject *parent = nullptr);
    /** Ends the thread (waiting for the running job) and frees the worker. */
    ~kxDiskWorkThreadWrap() override;

    /** Starts the thread; with intervalMs above 0 job runs every intervalMs (first at start when
     *  runAtStart). Called while the thread does not run. */
    void startWork(int intervalMs, threadCallback job, bool runAtStart);
    /** Queues job for the worker thread; an empty job is ignored. A job posted while the thread has
     *  ended runs only when it is started again. */
    void postWork(threadCallback job);
    /** Queued behind the jobs already posted: the timer and the interval job go, then the thread ends. */
    void stopWork();
    /** True while the thread runs. */
    bool isThreadRun() const;

signals:
    void postWorkSig(threadCallback job);
    void stopWorkSig();

public slots:
    /** Ends the thread's event loop and waits until the thread has finished (the running job returns
     *  first). Blocks: as long as that job runs. */
    void exitThread();

private:
    QThread *m_thread = nullptr;
    kxDiskThreadWork *m_worker = nullptr;
};
