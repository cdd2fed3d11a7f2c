#include "FileSearch.h"

#include <QDir>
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
constexpr int kDefaultCaptureType = 2;
constexpr int kDefaultRecordType = 2;
// The customer variant whose private record files end in ".lf".
constexpr int kFlagLfRecords = KXAppSettings::customerPemra;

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

int settingValue(const KXAppSettingItem KXAppSettings::*item, int fallback)
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    return settings ? (settings->*item).intValue() : fallback;
}

} // namespace

QString FileSearch::cleanName(QString name)
{
    for (const char *bad : {"/", ":", "\\", "*", "<", ">", "|", "\"", "\n"})
        name.replace(QLatin1String(bad), QLatin1String("_"));
    return name;
}

QString FileSearch::generateFilePath(const QDateTime &time, FileType kind, int &typeIndex)
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!settings)
        return QString();
    const QString base = (int(kind) & 1) ? settings->getRecordPath() : settings->getCapturePath();
    QString typeFolder;
    if (const KindFolder *entry = kindFolderOf(kind)) {
        typeFolder = QString::fromLatin1(entry->folder);
        typeIndex = entry->typeIndex;
    }
    QString folder;
    if (kind == FT_DownloadRecord) {
        const QString remembered = Model_ServiceLocator::getPlaybackVideoPath();
        if (!remembered.isNull() && remembered != base) {
            if (remembered.isEmpty()) {
                Msg() << LoadStringFromID(kTextDownloadFolderEmpty);
                return QString();
            }
            folder = remembered;
        }
    }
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
    const DeviceIteminfo *device = channel->getDevice();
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
