/*
 * Runs an interval job and posted jobs on one worker thread. Calls on the wrapper become signals
 * that queue in the worker's event loop, so jobs run one after another. To stop, the worker drops
 * its timer and job and then reports back, and the wrapper ends the loop from its own thread.
 */
#include "kxDiskWorkThreadWrap.h"

#include <QThread>
#include <QTimer>

void kxDiskThreadWork::setTimer(int intervalMs, threadCallback job)
{
    m_intervalMs = intervalMs;
    m_job = std::move(job);
}

void kxDiskThreadWork::startTimer()
{
    if (m_timer || m_intervalMs <= 0)
        return;
    // Made in this slot, which runs on the worker thread, because a QTimer must be started and
    // stopped on the thread it lives on.
    m_timer = new QTimer(this);
    m_timer->setInterval(m_intervalMs);
    connect(m_timer, &QTimer::timeout, this, &kxDiskThreadWork::timeOutWork);
    // Runs before the timer starts, so the first interval counts from the end of this job.
    if (m_runAtStart && m_job)
        m_job();
    m_timer->start();
}

void kxDiskThreadWork::timeOutWork()
{
    if (m_job)
        m_job();
}

void kxDiskThreadWork::Work(threadCallback cb)
{
    if (cb)
        cb();
}

void kxDiskThreadWork::stopWorkSlot()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    m_job = nullptr;
    emit workFinished();
}

kxDiskWorkThreadWrap::kxDiskWorkThreadWrap(QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new kxDiskThreadWork)
{
    qRegisterMetaType<threadCallback>("threadCallback");
    m_worker->moveToThread(m_thread);
    connect(m_worker, &kxDiskThreadWork::workFinished, this, &kxDiskWorkThreadWrap::exitThread);
    connect(this, &kxDiskWorkThreadWrap::stopWorkSig, m_worker, &kxDiskThreadWork::stopWorkSlot);
    connect(this, &kxDiskWorkThreadWrap::postWorkSig, m_worker, &kxDiskThreadWork::Work);
}

kxDiskWorkThreadWrap::~kxDiskWorkThreadWrap()
{
    // The thread must have ended before the worker is deleted, since the worker's slots run there.
    exitThread();
    delete m_worker;
}

void kxDiskWorkThreadWrap::startWork(int intervalMs, threadCallback job, bool runAtStart)
{
    if (!m_thread || m_thread->isRunning())
        return;
    m_worker->setTimer(intervalMs, std::move(job));
    m_worker->setRunAtStart(runAtStart);
    // UniqueConnection keeps a restart from connecting the slot twice.
    if (intervalMs > 0)
        connect(m_thread, &QThread::started, m_worker, &kxDiskThreadWork::startTimer, Qt::UniqueConnection);
    m_thread->start(QThread::InheritPriority);
}

void kxDiskWorkThreadWrap::postWork(threadCallback job)
{
    if (job)
        emit postWorkSig(std::move(job));
}

void kxDiskWorkThreadWrap::stopWork()
{
    emit stopWorkSig();
}

bool kxDiskWorkThreadWrap::isThreadRun() const
{
    return m_thread && m_thread->isRunning();
}

void kxDiskWorkThreadWrap::exitThread()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
}
