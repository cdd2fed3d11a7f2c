#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

/** Called once a save job has ended: the record and whether it was written. Carried, never called. */
using diskCallback = std::function<void(QJsonObject, bool)>;
/** Gets the records a read job read, on the face disk worker's thread. */
using facePicCallback = std::function<void(QList<QJsonObject>)>;

/** The face disk worker's jobs, run one after another on its thread: write one record as a file, read files
 *  back, empty a folder. Every file it writes is readable by the user alone. Thread: the worker thread. */
class DiskThreadWork : public QObject
{
    Q_OBJECT
public:
    explicit DiskThreadWork(QObject *parent = nullptr);

    /** Writes record as indented JSON to path, replacing what the file held, then emits WriteFinished. */
    void SaveDataSlot(QJsonObject record, QString path, diskCallback callback);
    /** Reads each existing, non-empty file of paths (in order) as one JSON object (text that is no object:
     *  an empty one) and hands them to callback when at least one was read. */
    void GetDataSlot(QStringList paths, facePicCallback callback);
    /** Removes the plain files directly in folder, then the folder when it is left empty; nothing above or
     *  below it. Emits diskWorkFinished in every case. */
    void delDiskSlot(QString folder);

signals:
    void WriteFinished(QString path, bool ok);
    void diskWorkFinished();
};
