/*
 * Asks the volume under a folder for its size and free space, and watches the record folder on a
 * timer. The static queries share askVolume() and differ in how they report a failure. doWork()
 * starts the timer; each tick emits updateDiskSizeReq() and, if the settings ask for it, runs the
 * free-space check, which reports through signals. The timer id is the only state that changes
 * after construction.
 */
#include "KXLocalDiskInfo.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimerEvent>

#include <sys/statvfs.h>

#include "KXAppSettings.h"
#include "KXDebugLine.h"

namespace {

struct VolumeFigures
{
    quint64 totalMB = 0;
    quint64 availableMB = 0;
};

// A folder that is yet to be made lands on the volume of its nearest existing parent.
QString nearestExisting(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs one folder at a time: for /data/rec/new with only /data present it tries /data/rec
    // and stops at /data. The root is its own parent, which ends the loop.
    while (!QFileInfo::exists(current)) {
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return current;
}

bool askVolume(const QString &path, VolumeFigures *figures)
{
    struct statvfs stats = {};
    if (path.isEmpty() || statvfs(QFile::encodeName(nearestExisting(path)).constData(), &stats) != 0) {
        KXDebugLine() << "ERROR: Call to GetDiskFreeSpaceEx() failed.";
        return false;
    }
    const quint64 fragment = stats.f_frsize;
    // Multiplying before the shift rounds down only once: 1000000 blocks of 4096 bytes are
    // 4096000000 bytes, which gives 3906 MB.
    figures->totalMB = (fragment * stats.f_blocks) >> 20;
    // f_bfree would count the blocks kept for root, which this program cannot write to.
    figures->availableMB = (fragment * stats.f_bavail) >> 20;
    return true;
}

} // namespace

KXLocalDiskInfo *KXLocalDiskInfo::instance()
{
    // The lambda runs once, so a null from the settings on the first call stays the answer for the
    // rest of the process.
    static KXLocalDiskInfo *const service = [] {
        const KXAppSettings *settings = KXAppSettings::instance();
        return settings ? new KXLocalDiskInfo(*settings) : nullptr;
    }();
    return service;
}

KXLocalDiskInfo::KXLocalDiskInfo(const KXAppSettings &settings, int checkIntervalMs, QObject *parent)
    : QObject(parent), m_settings(settings), m_checkIntervalMs(checkIntervalMs)
{}

KXLocalDiskInfo::~KXLocalDiskInfo() = default;

quint64 KXLocalDiskInfo::getDiskFreeSpace(const QString &path)
{
    VolumeFigures figures;
    return askVolume(path, &figures) ? figures.availableMB : 0;
}

bool KXLocalDiskInfo::getDiskSizeInfo(const QString &path, quint64 &total, quint64 &available)
{
    VolumeFigures figures;
    if (!askVolume(path, &figures))
        return false;
    total = figures.totalMB;
    available = figures.availableMB;
    return true;
}

QPair<quint64, quint64> KXLocalDiskInfo::getDiskInfo(const QString &path)
{
    VolumeFigures figures;
    // The result needs no test, since a failed query leaves both figures at their initial 0.
    askVolume(path, &figures);
    return qMakePair(figures.availableMB, figures.totalMB);
}

bool KXLocalDiskInfo::checkLoaclDiskFreespace(const QString &path)
{
    const quint64 freeMB = getDiskFreeSpace(path);
    if (freeMB == 0)
        return false;
    const auto thresholdMB = static_cast<quint64>(static_cast<qint64>(m_settings.m_fileDiskFree.intValue()));
    if (freeMB >= thresholdMB)
        return false;
    emit showMessageRequest(path);
    // Reached only below the threshold. With a threshold of 1024, 500 MB free raises just the
    // warning and 200 MB raises both signals; with a threshold of 100, 200 MB free has already
    // returned above.
    if (freeMB < kStopRecordBelowMB)
        emit stopRecordRequest(path);
    return true;
}

void KXLocalDiskInfo::doWork()
{
    // An id of 0 means that no timer runs, so a second doWork() does not start another one.
    if (m_nTimerId == 0)
        m_nTimerId = startTimer(m_checkIntervalMs, Qt::CoarseTimer);
}

void KXLocalDiskInfo::wmQuit()
{
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

void KXLocalDiskInfo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_nTimerId) {
        QObject::timerEvent(event);
        return;
    }
    emit updateDiskSizeReq();
    if (!m_settings.m_fileIsSetDiskFree.boolValue())
        return;
    // The folder is read from the settings at each tick, so a changed record folder is checked
    // from the next tick on.
    checkLoaclDiskFreespace(m_settings.m_fileVideo.toString());
}
