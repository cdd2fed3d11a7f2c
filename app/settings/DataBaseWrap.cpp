#include "DataBaseWrap.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdlib>
#include <memory>

#include <openssl/crypto.h>

#include "KXDebugLine.h"
#include "KXEventTypes.h"
#include "kxDataBase.h"

namespace {

QBasicMutex g_wrapMutex;
std::atomic<DataBaseWrap *> g_wrap{nullptr};
std::atomic<bool> g_wrapGone{false};
bool g_exitHandlerSet = false;

// What a waiting caller and the job it waits for share.
struct Completion
{
    QMutex mutex;
    QWaitCondition done;
    bool finished = false;
};

} // namespace

DataBaseWrap *DataBaseWrap::getDbWrap()
{
    if (g_wrapGone)
        return nullptr;
    if (DataBaseWrap *existing = g_wrap.load())
        return existing;
    QMutexLocker lock(&g_wrapMutex);
    if (g_wrapGone)
        return nullptr;
    if (!g_wrap.load()) {
        g_wrap = new DataBaseWrap();
        // Once the application object is gone the thread's loop takes no more jobs, so the exit handler
        // would wait for it forever: stop it while the application still lives. The exit handler stays for
        // programs without one.
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            qAddPostRoutine(&DataBaseWrap::releaseDbWrap);
        if (!g_exitHandlerSet) {
            g_exitHandlerSet = true;
            std::atexit([] {
                g_wrapGone = true;
                DataBaseWrap::releaseDbWrap();
            });
        }
    }
    return g_wrap.load();
}

void DataBaseWrap::releaseDbWrap()
{
    DataBaseWrap *wrap = g_wrap.load();
    if (!wrap)
        return;
    if (QThread::currentThread() == wrap->m_pThread) {
        KXDebugLine(QtWarningMsg) << "the database thread cannot release its own front end";
        return;
    }
    // The instance stays reachable while its thread drains: a running job may still ask for it, and must
    // neither wait for this lock nor build a second instance.
    wrap->shutdown(true);
    QMutexLocker lock(&g_wrapMutex);
    g_wrap = nullptr;
    delete wrap;
}

DataBaseWrap::DataBaseWrap()
{
    m_pThread = new QThread(this);
    m_pThread->setObjectName(QStringLiteral("kxdatabase"));
    m_pWork = new DataBaseWork();
    connect(m_pThread, &QThread::started, m_pWork, &DataBaseWork::startTimer);
    // Runs on the database thread before a waiter is released. OpenSSL's state for this thread (the password
    // cipher runs here) is freed now too: left to the thread's exit, it can race OpenSSL's exit-time cleanup
    // when the program ends right after the wait, and both free it.
    connect(
        m_pThread, &QThread::finished, m_pWork,
        [work = m_pWork] {
            work->dropTimer();
            OPENSSL_thread_stop();
        },
        Qt::DirectConnection);
    connect(m_pWork, &DataBaseWork::sqlWorkFinished, this, &DataBaseWrap::waitSqlStop);
    m_pWork->moveToThread(m_pThread);
    m_pThread->start(QThread::InheritPriority);
}

DataBaseWrap::~DataBaseWrap()
{
    shutdown(true);
    delete m_pWork; // its thread has ended: nothing runs on it any more
}

void DataBaseWrap::shutdown(bool flush)
{
    if (QThread::currentThread() == m_pThread) {
        KXDebugLine(QtWarningMsg) << "database thread cannot stop itself from a job";
        return;
    }
    if (m_pThread->isRunning()) {
        if (flush)
            queue([work = m_pWork] { work->stopTimer(); });
        else
            m_pThread->quit();
    }
    m_pThread->wait();
}

void DataBaseWrap::queue(std::function<void()> job)
{
    if (m_pThread->isFinished()) {
        KXDebugLine() << "database thread stopped: job dropped";
        return;
    }
    QMetaObject::invokeMethod(m_pWork, std::move(job), Qt::QueuedConnection);
}

bool DataBaseWrap::runAndWait(std::function<void()> job)
{
    if (QThread::currentThread() == m_pThread) {
        job();
        return true;
    }
    if (!m_pThread->isRunning()) {
        KXDebugLine() << "database thread stopped: blocking job not run";
        return false;
    }
    auto completion = std::make_shared<Completion>();
    QMetaObject::invokeMethod(
        m_pWork,
        [job = std::move(job), completion] {
            job();
            QMutexLocker lock(&completion->mutex);
            completion->finished = true;
            completion->done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&completion->mutex);
    while (!completion->finished) {
        // A thread that ends before reaching the job never runs it; waiting on would never return.
        if (!completion->done.wait(&completion->mutex, 50) && m_pThread->isFinished() &&
            !completion->finished) {
            KXDebugLine() << "database thread stopped: blocking job not run";
            return false;
        }
    }
    return true;
}

bool DataBaseWrap::sendSqlexec(const KXSqlStatement &sql, const sqlCallback &cb)
{
    bool ran = false;
    const bool done = runAndWait([this, &sql, &cb, &ran] {
        m_pWork->recvSendData(sql, [&cb, &ran](QSqlQuery *query, bool ok) {
            ran = true;
            if (cb)
                cb(query, ok);
        });
    });
    return done && ran;
}

bool DataBaseWrap::sendSqlexec(const sqlCallback &cb)
{
    return sendSqlexec(KXSqlStatement(), cb);
}

void DataBaseWrap::postSqlexec(const KXSqlStatement &sql, const sqlCallback &cb)
{
    queue([work = m_pWork, sql, cb] { work->recvPostSqlData(sql, cb); });
}

void DataBaseWrap::postSqlexec(const sqlCallback &cb)
{
    queue([work = m_pWork, cb] { work->recvPostDelData(cb); });
}

void DataBaseWrap::postSqlexec(const std::function<void()> &job)
{
    queue([job] {
        if (job)
            job();
    });
}

void DataBaseWrap::postlogSqlexec(const QVector<KXSqlStatement> &sqls)
{
    queue([work = m_pWork, sqls] { work->recvPostData(sqls, true); });
}

void DataBaseWrap::stopWaitSql(QObject *obj)
{
    m_pWaitObj = obj;
    queue([work = m_pWork] { work->stopTimer(); });
}

void DataBaseWrap::stopSqlnoWait()
{
    shutdown(false);
}

bool DataBaseWrap::isDataThreadWork() const
{
    return m_pThread && m_pThread->isRunning();
}

void DataBaseWrap::waitSqlStop()
{
    m_pThread->quit();
    if (!m_pWaitObj)
        return;
    m_pThread->wait();
    QCoreApplication::postEvent(m_pWaitObj, new QEvent(kxEventType(KXEvDataBaseStopped)),
                                Qt::NormalEventPriority);
}
