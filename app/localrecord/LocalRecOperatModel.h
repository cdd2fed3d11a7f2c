#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include <functional>

#include "KXLocalRecordScheduleTable.h"

class kxChannelData;
class kxTreeModel;

/** The channels that take part in local recording, as the local record page shows them, and what the
 *  recorder shares with the page: each channel's status number, the record directory and the lock of local
 *  recording. Start arms the checked rows for the recorder's next pass; Stop closes every started or
 *  checked row on the recorder's thread.
 *  Thread: GUI thread; mutex() guards the rows, the statuses, the record directory and the channels'
 *  started flags against the recorder's thread. */
class LocalRecOperatModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /** Status numbers of a row (the recorder reports them; Start sets Waiting). */
    enum Status : int
    {
        Recording = 0,
        Stopped = 2,
        NotConnected = 3,
        NoStream = 4,
        DiskFull = 5,
        NoFileName = 6,
        OutsidePlan = 8,
        Relay = 9,
        Added = 10,
        Wireless = 11,
        Waiting = 12,
    };
    enum Column : int
    {
        CheckColumn = 0,
        NumberColumn,
        DeviceColumn,
        ChannelColumn,
        StreamColumn,
        StatusColumn,
        StrategyColumn,
        ColumnCount
    };

    /** What the model asks of the recorder that owns the streams and files. */
    class Recorder
    {
    public:
        virtual ~Recorder() = default;
        /** Closes the channel's open file (and with stopStream its stream); deferIndex queues the file's
         *  times for the record index's saveStopFile. The caller holds the model's mutex. */
        virtual void stopRecord(kxChannelData *channel, int status, bool stopStream, bool deferIndex) = 0;
        /** Runs job on the recorder's thread, queued; false when that thread does not run. */
        virtual bool postWork(std::function<void()> job) = 0;
        /** Ends the recorder's pass timer and thread (called on that thread). */
        virtual void stopWorker() = 0;
        /** Tells the model (queued) the channel's new status. */
        virtual void reportStatus(kxChannelData *channel, int status) = 0;
        /** Writes the queued times of closed files to the record index. */
        virtual void saveStopFiles() = 0;
    };

    explicit LocalRecOperatModel(QObject *parent = nullptr);
    ~LocalRecOperatModel() override;

    /** The one model, made on first use; null once the program's exit destroyed it. */
    static LocalRecOperatModel *getLocalReModel();
    /** The one model when it was made, else null; never makes it (any thread). */
    static LocalRecOperatModel *existingModel();

    /** The text id shown for a status number. */
    static int statusTextId(int status);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /** The check-state role of a valid index only. Unchecking a started row stops its recording. */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    /** Adds every channel of tree (null: the registry's group tree) that has a strategy and that the user
     *  may schedule, with status Added. */
    void Initdata(kxTreeModel *tree = nullptr);
    /** Sets the channel's status, adding its row when it has none. Takes the mutex. */
    void insertNewRow(kxChannelData *channel, int status);
    /** Sets the status of a channel that has a row; nothing for another one. */
    void updateStatus(kxChannelData *channel, int status);
    /** Drops the channel's row and clears its started flag and check mark; nothing for an unknown one.
     *  The caller holds the mutex. */
    void removeitem(kxChannelData *channel);
    /** Emits checkStateToHeaderView with the rows' combined check state. */
    void analyseDataChange();
    void updataTable();

    /** Replaces the stored schedule rows of the ids with rows of the channels. */
    void saveLocalRecordSche(const QList<quint64> &ids, const QMap<quint64, kxChannelData *> &channels);
    /** The number of started rows. Takes the mutex. */
    int getRecordChs();

    /** Keeps directory as the record directory and arms every checked row that is not started yet with
     *  status Waiting; the recorder opens them at its next pass. */
    void StartCheckedRecord(const QString &directory);
    /** Closes every started or checked row's file on the recorder's thread, with status Stopped; exiting
     *  also stores the rows' marks, ends the streams and the recorder's thread, then recThreadStop, else
     *  StopRecordComplete. Without a recorder the job runs here. A second exit does nothing. */
    void StopCheckedRecord(bool exiting);
    /** Whether StopCheckedRecord(true) was called. */
    bool exitRequested() const { return m_exitRequested; }

    /** The lock of local recording. */
    QMutex *mutex() { return &m_mutex; }
    /** Rows by item id. The caller holds the mutex. */
    QMap<quint64, kxChannelData *> rows() const { return m_rows; }
    /** The channel's status (0 without one). The caller holds the mutex or is on the GUI thread. */
    int status(kxChannelData *channel) const { return m_status.value(channel, Recording); }
    bool hasStatus(kxChannelData *channel) const { return m_status.contains(channel); }
    /** The record directory. The caller holds the mutex. */
    QString recordDir() const { return m_recordDir; }
    void setRecordDir(const QString &directory) { m_recordDir = directory; }

    /** The recorder whose streams and files Stop closes (not owned; null detaches). */
    void setRecorder(Recorder *recorder) { m_recorder = recorder; }
    Recorder *recorder() const { return m_recorder; }

public slots:
    /** The recorder's status report (queued to the GUI thread). */
    void localRecordStatusChanegeRes(kxChannelData *channel, int status);
    /** The header's check box: every row takes state. Unchecking stops the started rows. */
    void onCheckStateChange(int state);

signals:
    void checkStateToHeaderView(int state);
    void dbSchedulesNotify(int kind, bool ok);
    void StopRecordComplete();
    void recThreadStop();

private:
    /** The Stop job; on the recorder's thread when there is one. */
    void stopJob(bool exiting);
    /** Stops the started channels that are no longer checked. */
    void stopUnchecked(const QList<kxChannelData *> &channels);
    kxChannelData *channelAt(int row) const;
    void insertLocked(kxChannelData *channel, int status);

    QStringList m_headers;
    QMap<quint64, kxChannelData *> m_rows;
    QMap<kxChannelData *, int> m_status;
    QMutex m_mutex;
    KXLocalRecordScheduleTable m_scheduleTable;
    QString m_recordDir;
    Recorder *m_recorder = nullptr;
    bool m_exitRequested = false;
};
