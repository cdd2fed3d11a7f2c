#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

#include "KXLocalRecordFileInfo.h"

class kxDiskWorkThreadWrap;

/** Gives record files their begin and end times as the player reads them from the files. At start-up it
 *  repairs the rows of the newest day table that a previous run left without times; for the local
 *  playback window it reads the times of the files it is about to show. The files are opened on a worker
 *  thread of the repairer's own, made on first use and ended after every run.
 *  Thread: GUI thread; the progress signal repairCurNullFsNumber comes from the worker thread. */
class repairRecFile : public QObject
{
    Q_OBJECT
public:
    explicit repairRecFile(QObject *parent = nullptr);
    /** Ends a run after the file being read and waits for the worker thread. */
    ~repairRecFile() override;

    /** Reads a record file's begin and end through the player as local times. Returns false when the
     *  file does not open or its answer lacks either time. Blocks: while the file is opened. */
    static bool readFileTimes(const QString &path, QDateTime *begin, QDateTime *end);

    /** Starts the start-up repair: the index is searched for the rows to repair, repairNullFsCount
     *  tells their number, and sendRepairFishToUI follows when the repaired times are stored (at once
     *  when there is nothing to repair). Returns false, doing nothing, while a start-up repair runs. */
    bool repairLocalRecFiles();
    /** Reads the times of the rows not yet complete whose files are the own player's; a row becomes
     *  complete when both times are read and lie within first..second. sendRepairFishToUI follows.
     *  Ownership: the caller keeps rows, first and second and leaves them alone until then. */
    void repairFile(QList<KXLocalRecordFileInfo *> &rows, QDateTime &first, QDateTime &second);
    /** Asks the running job to end after its current file and waits for it; runs not done by then end
     *  without sendRepairFishToUI. The repairer can be used again afterwards. */
    void stopRepairFile();

signals:
    void repairFishSig();
    void repairNullFsFishSig();
    /** The number of rows the start-up repair will try. */
    void repairNullFsCount(int count);
    /** The number of rows repaired so far; from the worker thread. */
    void repairCurNullFsNumber(int number);
    void sendRepairFishToUI();

protected:
    /** The index search's answer starts the repair proper. */
    void customEvent(QEvent *event) override;

private:
    void repairLocalRecFileInfo();
    void repairFishSlot();
    void repairNullFsFishSlot();
    void post(std::function<void()> job);
    void jobEnded();

    QString m_tableName;
    QList<KXLocalRecordFileInfo> m_rows; ///< written by the worker only while its job runs
    kxDiskWorkThreadWrap *m_worker = nullptr;
    int m_runningJobs = 0;
    bool m_startupRunning = false;
    std::atomic<bool> m_stopping{false}; ///< read by the worker between files
};
