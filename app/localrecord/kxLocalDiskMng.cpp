/*
 * Watches the save folders and decides, scan by scan, where recording goes and which old files are
 * deleted. scanDisk holds the model's mutex throughout, since it reads and writes the shared
 * entries. It first asks whether every save folder is full, then whether the current one is, and
 * looks for outdated files only when neither holds. Files to delete are loaded as a batch of
 * records, ids and table name that stays in the members between scans; the record index is updated
 * once the batch is used up.
 */
#include "kxLocalDiskMng.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include "KXDiskSpaceProvider.h"
#include "KXLocalRecordFileInfoTable.h"
#include "KXLocalRecorderState.h"
#include "kxDiskWorkThreadWrap.h"
#include "kxLocalRecDiskModel.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLine.h"

namespace {

// The slot does not own the manager; the destructor clears it, so getInstance makes a new one
// after a deletion.
kxLocalDiskMng *&instanceSlot()
{
    static kxLocalDiskMng *manager = nullptr;
    return manager;
}

bool isSavePath(const SavePathInfo &entry)
{
    return entry.status == SavePathInfo::StandBy || entry.status == SavePathInfo::Current;
}

quint64 freeOf(const KXDiskSpaceProvider &provider, const QString &path)
{
    KXVolumeSpace space;
    return provider.space(path, &space) ? space.freeMB : 0; // a volume that cannot be asked counts as full
}

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

kxLocalDiskMng *kxLocalDiskMng::getInstance()
{
    kxLocalDiskMng *&manager = instanceSlot();
    if (!manager)
        manager = new kxLocalDiskMng(*kxLocalRecDiskModel::getInstance());
    return manager;
}

kxLocalDiskMng *kxLocalDiskMng::existingInstance()
{
    return instanceSlot();
}

kxLocalDiskMng::kxLocalDiskMng(kxLocalRecDiskModel &model, int intervalMs, QObject *parent)
    : QObject(parent), m_model(model), m_intervalMs(intervalMs)
{}

kxLocalDiskMng::~kxLocalDiskMng()
{
    // Done here and not left to the QObject base, which deletes children only after this class's
    // members are gone; a scan still running would then use destroyed lists.
    delete m_pThreadWrap; // ends the thread after the running scan
    m_pThreadWrap = nullptr;
    if (instanceSlot() == this)
        instanceSlot() = nullptr;
}

void kxLocalDiskMng::initDiskMng()
{
    if (!m_pThreadWrap)
        m_pThreadWrap = new kxDiskWorkThreadWrap(this);
    if (!m_pThreadWrap->isThreadRun())
        m_pThreadWrap->startWork(
            m_intervalMs, [this] { scanDisk(); }, true);
}

void kxLocalDiskMng::stopWork()
{
    if (m_pThreadWrap)
        m_pThreadWrap->stopWork();
}

bool kxLocalDiskMng::isRunning() const
{
    return m_pThreadWrap && m_pThreadWrap->isThreadRun();
}

int kxLocalDiskMng::overwritePolicy() const
{
    KXAppSettings *settings = KXAppSettings::instance();
    return settings ? settings->m_localRecordOverwriteIndex.intValue() : -1;
}

QString kxLocalDiskMng::getRecrodDir() const
{
    return m_model.currentFolderLocked();
}

void kxLocalDiskMng::scanDisk()
{
    // Held to the end of the scan, also while signals are emitted: a slot called directly that
    // takes this mutex would deadlock.
    QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
    QStringList fullFolders;
    if (isEveryDirFull(fullFolders)) {
        // With every folder full, recording goes on without a signal only when the deletion
        // returns true, which it can do under policy 0 alone; otherwise the empty path tells it to
        // stop.
        if (isNeedDelOldFile(fullFolders) &&
            delOldVideoFile(m_overwriteFiles, m_overwriteIds, m_overwriteTable))
            return;
        emit diskPathChange(QString());
        m_model.setRecording(KXLocalRecorderState::recording());
    } else if (isCurSelDirFull()) {
        QString next;
        if (getNextDir(next))
            emit diskPathChange(next);
    } else {
        m_model.setRecording(KXLocalRecorderState::recording());
        if (isNeedDelOutDateFile())
            delOldVideoFile(m_outdatedFiles, m_outdatedIds, m_outdatedTable);
    }
}

bool kxLocalDiskMng::isEveryDirFull(QStringList &fullFolders)
{
    const KXDiskSpaceProvider &provider = m_model.provider();
    KXAppSettings *settings = KXAppSettings::instance();
    const quint64 warnMB = settings ? quint64(qMax(0, settings->m_fileDiskFree.intValue())) : 0;
    const QList<SavePathInfo> entries = m_model.entriesLocked();
    QList<KXVolumeSpace> volumes;
    QList<bool> known;
    QSet<quint64> fullVolumes;
    int used = 0;
    int full = 0;
    // volumes and known grow by one for each entry, also for those that are not save folders,
    // because the second loop reads them by the same index.
    for (const SavePathInfo &entry : entries) {
        KXVolumeSpace space;
        known << provider.space(entry.path, &space); // a volume that cannot be asked has 0 MB free
        volumes << space;
        if (isSavePath(entry)) {
            ++used;
            // Free space equal to the reserve already counts as full: with a reserve of 3072 MB,
            // 3072 free is full and 3073 is not.
            if (space.freeMB <= entry.reserveMB) {
                ++full;
                if (known.last())
                    fullVolumes.insert(space.volume);
                else
                    fullFolders << entry.path;
            }
        } else if (entry.status == SavePathInfo::Watched && !entry.path.isEmpty() && space.freeMB <= warnMB) {
            emit diskFullReq(entry.path);
        }
    }
    // Deleting helps only on a full volume: the files to delete are those of every save folder on one.
    for (int i = 0; i < entries.size(); ++i) {
        if (isSavePath(entries.at(i)) && known.at(i) && fullVolumes.contains(volumes.at(i).volume))
            fullFolders << entries.at(i).path;
    }
    // With no folder in use the answer is false, so a list without save folders does not lead to
    // the stop signal.
    return used > 0 && full == used;
}

bool kxLocalDiskMng::isCurSelDirFull()
{
    const KXDiskSpaceProvider &provider = m_model.provider();
    // Counts 1, 2, 0 from its start at 0, so every third call writes the free space to the entries
    // and reports it; at the default interval that is about every nine seconds when each scan gets
    // here.
    m_tick = m_tick < 2 ? m_tick + 1 : 0;
    bool currentFull = false;
    for (SavePathInfo &entry : m_model.entriesLocked()) {
        const quint64 free = freeOf(provider, entry.path);
        if (m_tick == 0) {
            entry.freeMB = free;
            emit m_model.UpdataFreesize();
        }
        if (free > entry.reserveMB) {
            entry.room = 1;
        } else {
            entry.room = 0;
            // The full folder goes back to StandBy with room 0, so getNextDir passes over it now
            // and can choose it again once a later scan finds room.
            if (entry.status == SavePathInfo::Current) {
                entry.status = SavePathInfo::StandBy;
                currentFull = true;
            }
        }
    }
    return currentFull;
}

bool kxLocalDiskMng::getNextDir(QString &path)
{
    for (SavePathInfo &entry : m_model.entriesLocked()) {
        if (entry.status == SavePathInfo::StandBy && entry.room == 1) {
            entry.status = SavePathInfo::Current;
            path = entry.path;
            return true;
        }
    }
    return false;
}

bool kxLocalDiskMng::isNeedDelOldFile(const QStringList &fullFolders)
{
    const int policy = overwritePolicy();
    if (policy < 0)
        return false;
    // The batch of an earlier scan is used up before a new one is loaded; its ids and table name
    // belong to it and are replaced together with it.
    if (m_overwriteFiles.isEmpty()) {
        m_overwriteIds.clear();
        m_overwriteTable = m_files.getOldestRecordFile(m_overwriteFiles, 0, fullFolders);
    }
    if (m_overwriteFiles.isEmpty())
        return false;
    // With policy 7, a first file saved on the 1st allows deletion from the 8th on.
    return policy == 0 || m_overwriteFiles.first().SaveTime.date().addDays(policy) <= QDate::currentDate();
}

bool kxLocalDiskMng::isNeedDelOutDateFile()
{
    const int policy = overwritePolicy();
    if (policy <= 0)
        return false;
    QDate day;
    // If a load gave a table name but no files, the name stays, and no further load happens until
    // bOutdateTable answers true for it.
    if (m_outdatedTable.isEmpty() ||
        KXLocalRecordFileInfoTable::bOutdateTable(day, m_outdatedTable, policy)) {
        if (m_outdatedFiles.isEmpty()) {
            m_outdatedIds.clear();
            m_outdatedTable = m_files.getOldestRecordFile(m_outdatedFiles, policy);
        }
    }
    return !m_outdatedFiles.isEmpty() &&
           m_outdatedFiles.first().SaveTime.date().addDays(policy) < QDate::currentDate();
}

// Takes due records off files, hands each to delRecFile and gathers its id in ids. All three
// arguments are the caller's batch and keep their state for the next scan when the list is not
// used up.
bool kxLocalDiskMng::delOldVideoFile(QList<KXLocalRecordFileInfo> &files, QList<qulonglong> &ids,
                                     QString &table)
{
    if (files.isEmpty())
        return false;
    const int policy = overwritePolicy();
    const QString firstPath = slashed(files.first().filePath);
    bool deleted = false;
    if (policy > 0) {
        // i moves on only past a kept record, as takeAt shifts the next one into its place.
        for (int i = 0; i < files.size();) {
            KXLocalRecordFileInfo &record = files[i];
            record.filePath = slashed(record.filePath);
            if (record.SaveTime.date().addDays(policy) <= QDate::currentDate()) {
                ids << record.ID;
                delRecFile(files.takeAt(i));
                deleted = true;
            } else {
                ++i;
            }
        }
    } else if (policy == 0) {
        QDate tableDay;
        KXLocalRecordFileInfoTable::bOutdateTable(tableDay, table, 0);
        const bool isToday = tableDay == QDate::currentDate();
        // Bounds how much goes in one scan: with 4 channels, a batch of 10 finished files goes in
        // three scans of 4, 4 and 2, and only the third touches the index.
        const int most = qMax(1, KXLocalRecorderState::channels());
        int count = 0;
        for (int i = 0; i < files.size();) {
            const KXLocalRecordFileInfo &record = files.at(i);
            // Today's unfinished files are still being written.
            if (isToday && !record.complete) {
                ++i;
                continue;
            }
            // The id is read first, because record refers to the element that takeAt removes.
            ids << record.ID;
            delRecFile(files.takeAt(i));
            deleted = true;
            // The day is cleaned below also when its last file was the last one this scan may take;
            // otherwise its rows would be loaded again and walked without end.
            if (++count >= most)
                break;
        }
    } else {
        return false;
    }
    if (files.isEmpty() && !ids.isEmpty()) {
        QDate tableDay;
        KXLocalRecordFileInfoTable::bOutdateTable(tableDay, table, 0);
        // Today's table may still get rows, so only the gathered ids leave it; an older day's
        // table is dropped whole and its day folder goes if it is empty.
        if (tableDay == QDate::currentDate()) {
            m_files.delRecordFileByID(table, ids);
        } else {
            m_files.delTableByName(table);
            delEmptyDir(firstPath);
        }
    }
    if (files.isEmpty()) {
        table.clear();
        ids.clear();
    }
    return policy == 0 && deleted;
}

void kxLocalDiskMng::delRecFile(const KXLocalRecordFileInfo &record)
{
    const QString path = slashed(record.filePath);
    if (!QFileInfo::exists(path))
        return;
    if (!QFile::remove(path)) {
        KXDebugLine() << "local record file not removed:" << path;
        return;
    }
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot counts only after the last slash: "/rec.d/a.mp4" gives "/rec.d/a", while "/rec.d/a"
    // stays whole.
    const QString stem = dot > slash ? path.left(dot) : path;
    QFile::remove(stem + QStringLiteral(".png"));
    modifyVideoSavePathFlag(path);
}

void kxLocalDiskMng::modifyVideoSavePathFlag(const QString &filePath)
{
    // Two levels go: "/mnt/rec/20240105/a.mp4" leads to "/mnt/rec", which is then compared with
    // the entries with and without a closing slash.
    const QString dayFolder = QFileInfo(slashed(filePath)).path();
    const QString saveFolder = QFileInfo(dayFolder).path();
    const QString saveFolderSlash = saveFolder + QLatin1Char('/');
    QList<SavePathInfo> &entries = m_model.entriesLocked();
    // Looked for in the whole list first, so that a stand-by folder is promoted only when no other
    // is current.
    bool anyCurrent = false;
    for (const SavePathInfo &entry : entries)
        anyCurrent = anyCurrent || entry.status == SavePathInfo::Current;
    for (SavePathInfo &entry : entries) {
        const QString path = slashed(entry.path);
        if (path != saveFolder && path != saveFolderSlash)
            continue;
        entry.room = 1;
        if (!anyCurrent && entry.status == SavePathInfo::StandBy) {
            entry.status = SavePathInfo::Current;
            anyCurrent = true;
        }
    }
}

void kxLocalDiskMng::delEmptyDir(const QString &filePath)
{
    const int daySlash = filePath.lastIndexOf(QLatin1Char('/'));
    if (daySlash <= 0)
        return;
    const QString dayFolder = filePath.left(daySlash);
    const int saveSlash = dayFolder.lastIndexOf(QLatin1Char('/'));
    if (saveSlash < 0)
        return;
    if (QFileInfo(dayFolder.left(saveSlash)).isDir())
        QDir().rmdir(dayFolder); // only an empty day folder goes
}

void kxLocalDiskMng::delEmptyDir()
{
    for (const SavePathInfo &entry : m_model.entriesLocked()) {
        QString path = slashed(entry.path);
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QFileInfo folder(path);
        if (folder.isFile())
            return;
        if (!folder.isDir())
            continue;
        const QDir save(path);
        for (const QString &name : save.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (!QDate::fromString(name, QStringLiteral("yyyyMMdd")).isValid())
                continue;
            const QString day = save.absoluteFilePath(name);
            // Hidden and system entries count as content, so a folder holding just those is kept.
            if (QDir(day).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
                !QDir().rmdir(day))
                KXDebugLine() << "rmdir file failure." << day;
        }
    }
}
