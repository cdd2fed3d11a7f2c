/*
 * Owns a worker thread and turns calls into signals, which Qt queues to the worker object living
 * there; the write result comes back the same way. The single object is made on first use and torn
 * down by a post routine of the application object, after which no new one is made. The thread is
 * started only in the constructor, so jobs queued after a stop do not run.
 */
#include "DiskThreadWrap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaType>
#include <QMutex>
#include <QThread>

#include <memory>

#include "settings/KXDebugLog.h"

Q_DECLARE_METATYPE(diskCallback)
Q_DECLARE_METATYPE(facePicCallback)

namespace {

QMutex g_creation;
// Guarded by g_creation; keeps a late getDkWrap() from making a second worker during exit.
bool g_destroyed = false;

std::unique_ptr<DiskThreadWrap> &holder()
{
    static std::unique_ptr<DiskThreadWrap> wrap;
    return wrap;
}

// Destroys the worker before the application object goes, so its thread ends while Qt still runs.
void destroyAtExit()
{
    QMutexLocker lock(&g_creation);
    holder().reset();
    g_destroyed = true;
}

} // namespace

DiskThreadWrap *DiskThreadWrap::getDkWrap()
{
    QMutexLocker lock(&g_creation);
    if (g_destroyed)
        return nullptr;
    if (!holder()) {
        holder().reset(new DiskThreadWrap());
        qAddPostRoutine(destroyAtExit);
    }
    return holder().get();
}

DiskThreadWrap::DiskThreadWrap()
{
    // Queued signals copy their arguments, which needs these types registered by name; without
    // that Qt would not deliver the jobs.
    qRegisterMetaType<diskCallback>("diskCallback");
    qRegisterMetaType<facePicCallback>("facePicCallback");
    qRegisterMetaType<QList<QJsonObject>>("facePicData");
    m_thread = new QThread(this);
    // Has no parent, since moveToThread() refuses an object with one.
    auto *work = new DiskThreadWork();
    connect(this, &DiskThreadWrap::saveDataSig, work, &DiskThreadWork::SaveDataSlot);
    connect(this, &DiskThreadWrap::getDataSig, work, &DiskThreadWork::GetDataSlot);
    connect(work, &DiskThreadWork::WriteFinished, this, &DiskThreadWrap::writeFinishedResp);
    connect(work, &DiskThreadWork::diskWorkFinished, this, &DiskThreadWrap::stopDiskWork);
    connect(this, &DiskThreadWrap::delDiskSig, work, &DiskThreadWork::delDiskSlot);
    // The worker goes with its thread.
    connect(m_thread, &QThread::finished, work, &QObject::deleteLater);
    work->moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

DiskThreadWrap::~DiskThreadWrap()
{
    // The thread must have ended before the base class deletes it as a child: destroying a running
    // QThread aborts the program.
    stopDiskWork();
}

void DiskThreadWrap::saveData(QJsonObject *record, QString path, diskCallback callback)
{
    // The job carries a copy, so a job that never runs (queued behind a stop) frees nothing by hand.
    const std::unique_ptr<QJsonObject> owned(record);
    emit saveDataSig(owned ? *owned : QJsonObject(), std::move(path), std::move(callback));
}

void DiskThreadWrap::getData(QStringList paths, facePicCallback callback)
{
    emit getDataSig(std::move(paths), std::move(callback));
}

void DiskThreadWrap::delDisk(QString folder)
{
    emit delDiskSig(std::move(folder));
}

bool DiskThreadWrap::isThreadWork() const
{
    return m_thread && m_thread->isRunning();
}

void DiskThreadWrap::stopDiskWork()
{
    if (!m_thread)
        return;
    QElapsedTimer waited;
    waited.start();
    // exit() only ends the event loop, so a running job finishes first; on a thread that has
    // already ended wait() returns at once.
    m_thread->exit(0);
    m_thread->wait();
    KXDebugLog::write("wait time:%lld", static_cast<long long>(waited.elapsed()));
}

void DiskThreadWrap::writeFinishedResp(QString path, bool ok)
{
    emit WriteFinishSig(path, ok);
}
