#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

#include "LocalRecOperatModel.h"
#include "devices/devBase.h"

class devBase;
class kxChannelData;
class kxDiskWorkThreadWrap;

/** Records the started channels of the recording model to local files: every pass (10 s, on a thread of
 *  its own) it opens a window-less live stream of each channel whose strategy's plan holds the current
 *  half hour, has the device object write it into a file below the record directory's day folder, cuts the
 *  file after the strategy's switch interval and at midnight, and keeps the record index's rows. It
 *  reports a status number per channel to the model.
 *  Thread: GUI thread object; the pass and the Stop job run on the worker thread. The model's mutex guards
 *  the streams and files and the channels' started flags: every operation takes it or is called with it
 *  held. */
class KXLocalRecordOperator : public QObject, public LocalRecOperatModel::Recorder
{
    Q_OBJECT
public:
    static constexpr int kPassIntervalMs = 10000;
    static constexpr int kMaxFileSizeMb = 4096;
    /** The start result of a channel that has none. */
    static constexpr int kNoStartResult = -255;

    using Clock = std::function<QDateTime()>;

    /** A recorder over model (not owned), which it reports to and stops through. */
    explicit KXLocalRecordOperator(LocalRecOperatModel *model, QObject *parent = nullptr);
    ~KXLocalRecordOperator() override;

    /** The one recorder over the one model, made on first use; null once the program's exit destroyed
     *  it. */
    static KXLocalRecordOperator *getLocalRecOperator();
    /** The one recorder when it was made, else null; never makes it (any thread). */
    static KXLocalRecordOperator *existingInstance();

    /** The local time the plan, the file names, the switch and the midnight cut follow (tests move it). */
    void setClock(Clock clock) { m_clock = std::move(clock); }

    /** Starts the worker: a pass at once, then every kPassIntervalMs (after the time scale); a save-path
     *  change of the disk manager reaches onDiskPathChange. */
    void RecordScheRun();
    /** One pass over the model's rows. The caller holds the model's mutex. */
    void RecordScheManger();
    /** 0 when the strategy's plan records now, -1 otherwise (no such strategy, an alarm plan, a free cell).
     */
    int checkChannelNeedStartOrStopRecord(quint64 strategyId);
    /** Opens the channel's stream when it has none, then its file. The caller holds the model's mutex. */
    void startRecord(kxChannelData *channel);
    /** The file name of a recording of channel begun at start below directory, with its day folder
     *  made; empty when there is no directory, the folder cannot be made or the record type has no
     *  extension. */
    QString getFileName(kxChannelData *channel, const QDateTime &start, const QString &directory);
    /** Closes the open file and opens the next when the day changed or the switch interval passed. The
     *  caller holds the model's mutex. */
    void switchRecordFileForChannel(kxChannelData *channel);
    /** The end of a closed file of vendor types 1 and 2, from the player. */
    bool getFileTime(int vendorType, const QString &fileName, const QDateTime &begin, QDateTime &end);
    /** Closes the channel's file; stopStream also ends its stream; deferIndex queues the file's times. The
     *  caller holds the model's mutex. */
    void stopRecord(kxChannelData *channel, int status, bool stopStream, bool deferIndex) override;
    /** A channel that leaves local recording: its file and stream end, its row goes. */
    void stopRecordForDelChannel(kxChannelData *channel);
    /** A channel that joins local recording (the tree passes 10). */
    void InsertNewRow(kxChannelData *channel, int status);
    /** Whether a file is open. Takes the model's mutex. */
    bool isRecord();
    /** Recording moves to path, or stops everywhere when every save path is full (empty path). */
    void onDiskPathChange(const QString &path);

    /** The worker thread, null before RecordScheRun. */
    kxDiskWorkThreadWrap *worker() const { return m_pRecordThreadWrap; }
    /** The channel's open file, empty when none; whether it streams. The caller holds the model's mutex. */
    QString openFile(kxChannelData *channel) const { return m_files.value(channel).name; }
    bool isStreaming(kxChannelData *channel) const { return m_sessions.contains(channel); }

    bool postWork(std::function<void()> job) override;
    void stopWorker() override;
    void reportStatus(kxChannelData *channel, int status) override;
    void saveStopFiles() override;

signals:
    /** A channel joined local recording with this status; the model has taken it already (queued, while
     *  the channel exists). */
    void localRecordStatusChanegeReq(kxChannelData *channel, int status);
    void InsertChannelInfo(kxChannelData *channel);
    /** Every save path is full. */
    void SigMsgDiskFull();
    /** The channel left local recording (its row is gone). */
    void channelRemoved(kxChannelData *channel);
    /** A channel's file opened (true) or closed (false); emitted on the thread that did it. */
    void recordingChanged(kxChannelData *channel, bool recording);

private:
    struct OpenFile
    {
        QDateTime begin;
        QString name;
    };

    void getPreviewStream(devBase *device, kxChannelData *channel);
    void record(devBase *device, kxChannelData *channel);
    /** Writes the closed file's times to the index, now or queued. */
    void writeTimes(kxChannelData *channel, quint64 beginUs, quint64 endUs, bool deferIndex);
    void forgetFile(kxChannelData *channel);

    LocalRecOperatModel *m_model;
    Clock m_clock;
    QMap<kxChannelData *, kx_session_handle> m_sessions;
    QMap<kxChannelData *, OpenFile> m_files;
    QMap<kxChannelData *, int> m_results;
    kxDiskWorkThreadWrap *m_pRecordThreadWrap = nullptr;
};
