/*
 * Builds the folders and names under which captures and records are stored, and finds such files
 * again by time and channel. Naming goes from generateFilePath through generateFileName to the
 * functions that add the extension; an empty string on that path means failure and is passed on.
 * The name carries channel id, type index, channel name and time joined by underscores, and
 * getFileInfo and the search take these parts apart again, so the layout has to stay the same on
 * both sides. A search narrows type folders to day folders to files, reading its parameters from
 * globals held under one mutex.
 */
#include "FileSearch.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "widgets/Model_MsgHelper.h"
#include "Model_ServiceLocator.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kTextDownloadFolderEmpty = 637;
constexpr int kTextFileLabel = 794;
constexpr int kDefaultCaptureType = 2;
constexpr int kDefaultRecordType = 2;
// The customer variant whose private record files end in ".lf".
constexpr int kFlagLfRecords = KXAppSettings::customerPemra;

// Ties a file kind to its folder below the base path and to the number written into its file
// names. The number also indexes kTypeTexts, and files on disk carry it, so existing numbers must
// keep their meaning.
struct KindFolder
{
    FileSearch::FileType kind;
    const char *folder;
    int typeIndex;
};
constexpr KindFolder kKindFolders[] = {
    {FileSearch::FT_MainViewCapture, "Manual Capture", 0}, {FileSearch::FT_MainViewRecord, "Manual Record", 1},
    {FileSearch::FT_PlaybackCapture, "Manual Capture", 2}, {FileSearch::FT_PlaybackRecord, "Manual Record", 3},
    {FileSearch::FT_TimeCapture, "Manual Capture", 4},     {FileSearch::FT_TimeRecord, "Manual Record", 5},
    {FileSearch::FT_AlarmRecord, "Alarm Record", 6},       {FileSearch::FT_AlarmCapture, "Alarm Capture", 7},
    {FileSearch::FT_DownloadRecord, "Download Record", 8}, {FileSearch::FT_VideoCapture, "Manual Capture", 9},
    {FileSearch::FT_VideoRecord, "Manual Record", 10},     {FileSearch::FT_LocalCapture, "Manual Capture", 11},
};

// By type index.
const char *const kTypeTexts[] = {"MainView Capture", "MainView Record", "Playback Capture", "Playback Record",
                                  "Time Capture",     "Time Record",     "Alarm Record",     "Alarm Capture",
                                  "Download Record",  "Video Capture",   "Video Record",     "Local Captrue"};

const KindFolder *kindFolderOf(FileSearch::FileType kind)
{
    for (const KindFolder &entry : kKindFolders)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

const QString kTimeFormat = QStringLiteral("yyyyMMddhhmmss");

// The second of the last general name and the count of general names inside it. One lock for both, so
// that two callers in one second can never be handed the same counter.
QMutex g_generalNameMutex;
QTime g_lastTime;
int g_suffixNumber = 0;

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The time and channel id a name carries: time in the last "_" part (dashes dropped), channel in the first.
QDateTime timeOfName(const QStringList &parts)
{
    // Both 20240501093000 and 20240501-093000 parse; text of another form gives an invalid time,
    // which the callers test for.
    QString text = parts.last();
    text.remove(QLatin1Char('-'));
    return QDateTime::fromString(text, kTimeFormat);
}

QStringList partsOfName(const QFileInfo &file)
{
    const QString name = file.fileName();
    // Cuts at the last dot: 12_0_Door_20240501093000.jpg gives 12, 0, Door and 20240501093000. A
    // channel name with underscores adds parts in the middle, so only the first two and the last
    // have a fixed place.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).split(QLatin1Char('_'));
}

bool hasSuffixIn(const QString &name, const QStringList &suffixes)
{
    // A name without a dot is compared as a whole. The name is lowered but the list is not, so the
    // list must hold lower-case suffixes without a dot.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return suffixes.contains((dot < 0 ? name : name.mid(dot + 1)).toLower());
}

QString filterOf(const QStringList &suffixes)
{
    QString filter;
    for (const QString &suffix : suffixes)
        filter += QStringLiteral("*.") + suffix + QLatin1Char(' ');
    return filter;
}

// The running search's parameters, read while its folders are walked; one search at a time.
QMutex g_searchMutex;
int g_selectType = 0;
int g_searchFileWidget = 0;
QVector<quint64> g_channelIds; // sorted

QFileInfoList subFolders(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

int settingValue(const KXAppSettingItem KXAppSettings::*item, int fallback)
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    return settings ? (settings->*item).intValue() : fallback;
}

} // namespace

QString FileSearch::cleanName(QString name)
{
    // Gate:1/2 becomes Gate_1_2. The slash is replaced too, so pass a bare file name, not a path.
    for (const char *bad : {"/", ":", "\\", "*", "<", ">", "|", "\"", "\n"})
        name.replace(QLatin1String(bad), QLatin1String("_"));
    return name;
}

QString FileSearch::generateFilePath(const QDateTime &time, FileType kind, int &typeIndex)
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!settings)
        return QString();
    // The lowest bit of the enum value chooses the base: odd kinds go to the record path, even
    // ones to the capture path. A new kind must be numbered accordingly.
    const QString base = (int(kind) & 1) ? settings->getRecordPath() : settings->getCapturePath();
    QString typeFolder;
    if (const KindFolder *entry = kindFolderOf(kind)) {
        typeFolder = QString::fromLatin1(entry->folder);
        // For a kind outside the table typeIndex keeps the caller's value, so the callers here set
        // it to 0 beforehand.
        typeIndex = entry->typeIndex;
    }
    QString folder;
    if (kind == FT_DownloadRecord) {
        // Null and empty differ here: null, or the same path as base, means the usual folder,
        // while empty stops with a message. Another path is used as it is, without type or day
        // folder.
        const QString remembered = Model_ServiceLocator::getPlaybackVideoPath();
        if (!remembered.isNull() && remembered != base) {
            if (remembered.isEmpty()) {
                Msg() << LoadStringFromID(kTextDownloadFolderEmpty);
                return QString();
            }
            folder = remembered;
        }
    }
    // A manual record of 1 May 2024 goes to Manual Record/20240501 below the base; getSearchDirLs
    // relies on the day folder having this form.
    if (folder.isNull())
        folder = withSlash(base + QLatin1Char('/') + typeFolder) + time.date().toString(QStringLiteral("yyyyMMdd"));
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return folder;
    KXDebugLog::write("cannot make the folder %s", qPrintable(folder));
    return QString();
}

QString FileSearch::createFileName(const QDateTime &time)
{
    return QLatin1Char('_') + time.toString(kTimeFormat);
}

QString FileSearch::createGeneralFileName(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime whole = time.time();
    // Milliseconds are dropped so that the comparison below goes by whole seconds.
    QTime t(whole.hour(), whole.minute(), whole.second());
    QMutexLocker lock(&g_generalNameMutex);
    if (g_suffixNumber >= 999 && t == g_lastTime) {
        g_suffixNumber = -1;
        t = t.addSecs(1);
        g_lastTime = g_lastTime.addSecs(1);
    }
    if (t == g_lastTime) {
        ++g_suffixNumber;
        if (g_suffixNumber != 0) {
            // The counter travels in the milliseconds field, which zzz prints with three digits:
            // the second name for 09:30:00 ends in 093000_001.
            t.setHMS(t.hour(), t.minute(), t.second(), g_suffixNumber);
            return QLatin1Char('_') + QDateTime(date, t).toString(QStringLiteral("yyyyMMddhhmmss_zzz"));
        }
        return QLatin1Char('_') + QDateTime(date, t).toString(kTimeFormat);
    }
    g_suffixNumber = 0;
    g_lastTime = t;
    return QLatin1Char('_') + QDateTime(date, t).toString(kTimeFormat);
}

QString FileSearch::generateFileName(const QDateTime &time, kxChannelData *channel, FileType kind, bool general)
{
    if (!channel)
        return QString();
    int typeIndex = 0;
    const QString folder = generateFilePath(time, kind, typeIndex);
    if (folder.isEmpty())
        return QString();
    const QString name = QString::number(channel->getID()) + QLatin1Char('_') + QString::number(typeIndex) +
                         QLatin1Char('_') + channel->itemName() +
                         (general ? createGeneralFileName(time) : createFileName(time));
    return withSlash(folder) + cleanName(name);
}

QString FileSearch::getCaptureFileName(const QDateTime &time, kxChannelData *channel, FileType kind, bool,
                                       bool general)
{
    const QString path = generateFileName(time, channel, kind, general);
    if (path.isEmpty())
        return path;
    // A null channel has already given an empty path, so it is not dereferenced here.
    const DeviceIteminfo *device = channel->getDevice();
    // Alarm captures and devices of factory type 1 get .jpg whatever the capture setting says.
    if (kind == FT_AlarmCapture || (device && device->m_nFactoryType == 1))
        return path + QStringLiteral(".jpg");
    return path + getLocalCaptureFileType();
}

QString FileSearch::getRecordFileName(const QDateTime &time, kxChannelData *channel, FileType kind, bool general)
{
    const QString path = generateFileName(time, channel, kind, general);
    if (path.isEmpty())
        return path;
    const int type = settingValue(&KXAppSettings::m_fileRecordType, kDefaultRecordType);
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    const bool lf = type == 0 && settings && settings->flag(kFlagLfRecords);
    return QDir::toNativeSeparators(path) + KXAppSettings::recordFileExtension(type, lf);
}

QString FileSearch::getLocalCaptureFileType()
{
    return KXAppSettings::captureFileExtension(settingValue(&KXAppSettings::m_fileCaptureType, kDefaultCaptureType));
}

QString FileSearch::getLocalCaptureFileName(const QString &sourceFile, const QString &timeText)
{
    // The source file is only checked for existence; the new name comes from timeText and has no
    // channel or type part.
    if (!QFileInfo::exists(sourceFile))
        return QString();
    const QDateTime time = QDateTime::fromString(timeText, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!time.isValid())
        return QString();
    int typeIndex = 0;
    const QString folder = generateFilePath(time, FT_LocalCapture, typeIndex);
    if (folder.isEmpty())
        return QString();
    return withSlash(folder) + time.toString(kTimeFormat) + QStringLiteral(".png");
}

QString FileSearch::captureFilter()
{
    return filterOf(captureSuffixs());
}

QString FileSearch::recordFilter()
{
    return filterOf(recordSuffixs());
}

bool FileSearch::IsPictureFile(const QString &name)
{
    return hasSuffixIn(name, captureSuffixs());
}

bool FileSearch::IsRecordFile(const QString &name)
{
    return hasSuffixIn(name, recordSuffixs());
}

QString FileSearch::getFileInfo(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QString();
    const QStringList parts = partsOfName(file);
    const QDateTime time = timeOfName(parts);
    const int typeIndex = parts.size() > 1 ? parts.at(1).toInt() : 0;
    const bool known = typeIndex >= 0 && typeIndex < int(sizeof kTypeTexts / sizeof kTypeTexts[0]);
    return QStringLiteral("Type:") + QLatin1String(known ? kTypeTexts[typeIndex] : "UNKNOWN_TYPE") +
           QStringLiteral("\nTime:") + (time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString()) +
           QStringLiteral("\nPath:") + file.absolutePath() + QLatin1Char('\n') + LoadStringFromID(kTextFileLabel) +
           file.fileName() + QStringLiteral("\nSharding:false");
}

QString FileSearch::getRecordSnapName(const QString &recordPath, bool jpg)
{
    const QStringList pictures = captureSuffixs();
    // Keeps everything up to and including the last dot, so a/b.mp4 gives "a/b." plus the suffix.
    // The choice rests on the order of captureSuffixs(), which must hold at least two entries.
    return recordPath.left(recordPath.lastIndexOf(QLatin1Char('.')) + 1) + pictures.at(jpg ? 0 : 1);
}

QDateTime FileSearch::changeQuint64ToTime(quint64 microseconds)
{
    // Rounds to the nearest second: 1499999 gives 1 and 1500000 gives 2.
    const quint32 seconds = quint32((microseconds + 500000) / 1000000);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

quint64 FileSearch::changeQDateTimeToQuint64(QDateTime time)
{
    // Relabels the clock reading as UTC without shifting it: 09:30 local time stays 09:30.
    time.setTimeSpec(Qt::UTC);
    const quint32 seconds = quint32(time.toSecsSinceEpoch());
    // Takes off the half second that changeQuint64ToTime adds: second 2 becomes 1500000, the
    // lowest value that rounds to 2 again.
    return quint64(seconds) * 1000000 - 500000;
}

QStringList FileSearch::fileManagementSearchRespone(const KXFileSearch &request)
{
    // Held until the return, since the functions called below read the globals without locking.
    // The mutex is not recursive, so none of them may take it again.
    QMutexLocker lock(&g_searchMutex);
    g_selectType = request.searchIn;
    g_searchFileWidget = request.pageKind;
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!settings || (request.pageKind != 0 && request.pageKind != 1))
        return QStringList();
    const bool records = request.pageKind == 1;
    const QString base = records ? settings->getRecordPath() : settings->getCapturePath();
    if (base.isEmpty() || !QDir(base).exists())
        return QStringList();

    QString folder = base + QLatin1Char('/');
    switch (request.fileKind) {
    case 0:
        folder = base;
        break;
    case 1:
        folder += QLatin1String(records ? "Manual Record" : "Manual Capture");
        break;
    case 2:
        // Captures have no folder for kind 2: the candidates are then the base's own subfolders,
        // of which getSearchDirLs keeps those named as a day.
        if (records)
            folder += QLatin1String("Download Record");
        break;
    case 3:
        folder += QLatin1String(records ? "Alarm Record" : "Alarm Capture");
        break;
    default:
        break;
    }
    // Kind 0 starts at the base, where day folders lie two levels down, below the type folders;
    // kinds 1 and 3 start in a type folder.
    const QList<QFileInfo> candidates = getSearchDirInfoList(folder, request.fileKind == 0);
    if (candidates.isEmpty())
        return QStringList();

    g_channelIds = request.channelIds;
    // findChannelID uses a binary search, which needs this order.
    std::sort(g_channelIds.begin(), g_channelIds.end());
    return getSearchDirLs(candidates, Model_ServiceLocator::getQDateTime(request.startTime),
                          Model_ServiceLocator::getQDateTime(request.endTime));
}

QList<QFileInfo> FileSearch::getSearchDirInfoList(const QString &folder, bool deep)
{
    QDir dir(folder);
    if (!dir.exists()) {
        QDir().mkdir(folder);
        return QList<QFileInfo>();
    }
    QList<QFileInfo> candidates;
    for (const QFileInfo &entry : subFolders(folder)) {
        // baseName stops at the first dot, so names that begin with a dot are skipped.
        if (entry.baseName().isEmpty())
            continue;
        if (deep)
            candidates += subFolders(entry.absoluteFilePath());
        else
            candidates << entry;
    }
    return candidates;
}

QStringList FileSearch::getSearchDirLs(const QList<QFileInfo> &dayFolders, const QDateTime &begin,
                                       const QDateTime &end)
{
    QList<QFileInfo> kept;
    for (const QFileInfo &folder : dayFolders) {
        const QDate day = QDate::fromString(folder.fileName(), QStringLiteral("yyyyMMdd"));
        // Whole days are compared here: a search from 1 May 23:00 to 2 May 01:00 keeps both day
        // folders, and getSearchFileLs then applies the exact times.
        if (day.isValid() && day >= begin.date() && day <= end.date())
            kept << folder;
    }
    return getSearchFileLs(kept, begin, end);
}

QStringList FileSearch::getSearchFileLs(const QList<QFileInfo> &dayFolders, const QDateTime &begin,
                                        const QDateTime &end)
{
    QStringList found;
    for (const QFileInfo &folder : dayFolders) {
        if (!folder.exists())
            continue;
        const QFileInfoList files = QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Unsorted);
        for (const QFileInfo &file : files) {
            const QStringList parts = partsOfName(file);
            const QDateTime time = timeOfName(parts);
            if (!time.isValid() || time < begin || time > end)
                continue;
            bool number = false;
            const uint channel = parts.first().toUInt(&number);
            // A first part that is no number, or too large for one, counts as channel 0; so does
            // 20240501093000.png, the form getLocalCaptureFileName gives.
            if (!findChannelID(number ? channel : 0))
                continue;
            const QString name = file.fileName();
            // Records smaller than kMinRecordBytes are left out; pictures have no size limit.
            const bool kind = g_searchFileWidget == 1 ? IsRecordFile(name) && file.size() >= kMinRecordBytes
                                                      : IsPictureFile(name);
            if (kind)
                found << file.absoluteFilePath();
        }
    }
    return found;
}

bool FileSearch::findChannelID(unsigned int id)
{
    // With ids 3 and 7 listed, id 7 normally passes, but it is rejected when g_selectType is 1,
    // which turns the list into one of excluded channels.
    const bool listed = std::binary_search(g_channelIds.cbegin(), g_channelIds.cend(), quint64(id));
    return g_selectType == 1 ? !listed : listed;
}
