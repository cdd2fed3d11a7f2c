#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include "DiskThreadWork.h"

class QThread;

/** The face disk worker: one object per process on the GUI thread that owns a worker thread and hands it
 *  the jobs of DiskThreadWork, which run one after the other in the order they were queued. Stopped by
 *  the program's close (or by a delete job); a stopped worker runs no further job. Thread: GUI thread. */
class DiskThreadWrap : public QObject
{
    Q_OBJECT
public:
    /** The one worker, made (and its thread started) on the first call; null once it was destroyed at
     *  process exit. */
    static DiskThreadWrap *getDkWrap();
    ~DiskThreadWrap() override;

    /** Queues writing record to path; WriteFinishSig(path, ok) follows on the GUI thread.
     *  Ownership: takes record. callback is carried with the job and never called. */
    void saveData(QJsonObject *record, QString path, diskCallback callback);
    /** Queues reading paths; callback gets the records on the worker thread, only when one was read. */
    void getData(QStringList paths, facePicCallback callback);
    /** Queues emptying folder (its plain files, then the folder when left empty); the worker ends after it.
     */
    void delDisk(QString folder);
    /** True while the worker thread runs. */
    bool isThreadWork() const;

    /** Ends the worker thread once its running job is done; queued jobs are dropped. Blocks: until then. */
    void stopDiskWork();

signals:
    void WriteFinishSig(QString path, bool ok);
    void saveDataSig(QJsonObject record, QString path, diskCallback callback);
    void getDataSig(QStringList paths, facePicCallback callback);
    void delDiskSig(QString folder);

private:
    DiskThreadWrap();
    void writeFinishedResp(QString path, bool ok);

    QThread *m_thread = nullptr;
};
