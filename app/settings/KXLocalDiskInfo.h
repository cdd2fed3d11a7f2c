#pragma once

#include <QObject>
#include <QPair>
#include <QString>

class KXAppSettings;

/** How much room the volume of a local folder has, in MB, and a periodic free-space check of the record
 *  folder against the settings' thresholds.
 *  Sizes are the volume's fragment size times a block count, shifted right by 20 bits. Every query asks the
 *  volume that holds the path itself, or its nearest existing parent when the path does not exist yet.
 *  Free and available space are what an unprivileged user can still write.
 *  Thread: the size queries keep no state and run on any thread; doWork, wmQuit and the check run on the
 *  thread the object lives on. */
class KXLocalDiskInfo : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 20000;
    /** Below this many free MB the check also asks to stop recording. */
    static constexpr quint64 kStopRecordBelowMB = 300;

    /** The one service object, made with no parent on the first call and never deleted.
     *  Returns null once the process has begun to exit. Thread: the first call from the GUI thread. */
    static KXLocalDiskInfo *instance();

    /** A service reading its thresholds and the record folder from settings, which must outlive it.
     *  instance() checks every kCheckIntervalMs; tests give a shorter interval. */
    explicit KXLocalDiskInfo(const KXAppSettings &settings, int checkIntervalMs = kCheckIntervalMs,
                             QObject *parent = nullptr);
    ~KXLocalDiskInfo() override;

    /** Returns the MB an unprivileged user can still write on the volume of path; 0 when it cannot be
     *  asked. */
    static quint64 getDiskFreeSpace(const QString &path);
    /** Writes the volume's total and available MB.
     *  Returns false when the volume cannot be asked, leaving total and available unchanged. */
    static bool getDiskSizeInfo(const QString &path, quint64 &total, quint64 &available);
    /** Returns the available and the total MB of the volume of path, in that order; 0 and 0 on failure. */
    static QPair<quint64, quint64> getDiskInfo(const QString &path);

    /** Checks the free space of the volume of path against "file/DiskFree" (as an unsigned number, so a
     *  negative one counts as huge): below it emits showMessageRequest(path), and stopRecordRequest(path)
     *  as well below kStopRecordBelowMB.
     *  Returns whether the warning was raised; false also when the volume reports 0 MB or cannot be asked. */
    bool checkLoaclDiskFreespace(const QString &path);

public slots:
    /** Starts the periodic check: each interval emits updateDiskSizeReq(), then, unless
     *  "file/IsSetDiskFree" is false, checks the folder "file/video". */
    void doWork();
    /** Stops the periodic check. */
    void wmQuit();

signals:
    void showMessageRequest(const QString &path);
    void stopRecordRequest(const QString &path);
    void updateDiskSizeReq();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    const KXAppSettings &m_settings;
    const int m_checkIntervalMs;
    int m_nTimerId = 0;
};
