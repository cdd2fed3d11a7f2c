#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KXLocalRecordFileInfo.h"
#include "KXLocalRecordFileInfosMng.h"

class kxDiskWorkThreadWrap;
class kxLocalRecDiskModel;

/** Keeps local recording going when disks fill up. Every scan, on a worker thread of its own and with
 *  kxLocalRecDiskModel::s_localSaveMutex held, it checks the free space of every save path against its
 *  reserve, moves recording to the next stand-by folder when the current one is full, applies the
 *  overwrite policy "localRecord/overwriteIndex" when every save path is full (-1 stop recording, 0
 *  delete the oldest recordings on the full volumes, N > 0 delete recordings N days old), and warns when
 *  the volume of a watched folder holds "file/DiskFree" MB or less.
 *  Files are removed by absolute path; free space is that of each folder's own volume.
 *  Thread: GUI thread, except scanDisk (the worker thread, or a test's). The signals are emitted on the
 *  worker thread; connect them queued to GUI objects. */
class kxLocalDiskMng : public QObject
{
    Q_OBJECT
public:
    static constexpr int kScanIntervalMs = 3000;

    /** The manager over the save-path model of the program, made on the first call. Thread: GUI. */
    static kxLocalDiskMng *getInstance();
    /** The manager made by getInstance, or null when there is none yet. */
    static kxLocalDiskMng *existingInstance();

    /** A manager over model (which must outlive it), scanning every intervalMs once started. */
    explicit kxLocalDiskMng(kxLocalRecDiskModel &model, int intervalMs = kScanIntervalMs,
                            QObject *parent = nullptr);
    /** Stops the worker, waiting for a running scan. */
    ~kxLocalDiskMng() override;

    /** Starts the scans on the worker thread: the first at once, then one every interval. */
    void initDiskMng();
    /** Ends the scans after the running one; isRunning turns false once the worker thread has ended. */
    void stopWork();
    bool isRunning() const;

    /** One scan. */
    void scanDisk();
    /** Removes the empty day folders ("yyyyMMdd") below every folder of the list; the scan does not call it.
     *  Callers hold kxLocalRecDiskModel::s_localSaveMutex. */
    void delEmptyDir();
    /** The current save folder, or empty. Callers hold kxLocalRecDiskModel::s_localSaveMutex. */
    QString getRecrodDir() const;

signals:
    /** The volume of a watched folder is low. */
    void diskFullReq(const QString &path);
    /** Recording must move to path, or stop everywhere when path is empty. */
    void diskPathChange(const QString &path);

private:
    bool isEveryDirFull(QStringList &fullFolders);
    bool isCurSelDirFull();
    bool getNextDir(QString &path);
    bool isNeedDelOldFile(const QStringList &fullFolders);
    bool isNeedDelOutDateFile();
    bool delOldVideoFile(QList<KXLocalRecordFileInfo> &files, QList<qulonglong> &ids, QString &table);
    void delRecFile(const KXLocalRecordFileInfo &record);
    void modifyVideoSavePathFlag(const QString &filePath);
    void delEmptyDir(const QString &filePath);
    int overwritePolicy() const;

    kxLocalRecDiskModel &m_model;
    const int m_intervalMs;
    KXLocalRecordFileInfosMng m_files; ///< only its stateless forwarding calls
    kxDiskWorkThreadWrap *m_pThreadWrap = nullptr;

    QList<KXLocalRecordFileInfo> m_overwriteFiles;
    QList<qulonglong> m_overwriteIds;
    QString m_overwriteTable;
    QList<KXLocalRecordFileInfo> m_outdatedFiles;
    QList<qulonglong> m_outdatedIds;
    QString m_outdatedTable;
    int m_tick = 0;
};
