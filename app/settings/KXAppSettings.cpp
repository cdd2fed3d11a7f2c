/*
 * Builds the process-wide settings object, whose constructor ties each key to a default and
 * creates the data folders. InitCampany then turns on the flags of one customer variant and
 * adjusts a few defaults or stored values, and stringTableFlag later picks a string table from
 * those flags. Capture and record paths also depend on a login type, asked from a callback that
 * setLoginTypeSource installs. GlobalArg must be filled before the first instance() call, because
 * the data and program folders are derived from it once.
 */
#include "KXAppSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSize>
#include <QVariantList>

#include <cstdlib>
#include <vector>

#include "GlobalArg.h"
#include "KXAppIdentity.h"
#include "KXPrivateFile.h"
#include "KXSharedSettings.h"
#include "KXStoredPasswordCipher.h"

namespace {

QBasicMutex g_instanceMutex;
std::atomic<KXAppSettings *> g_instance{nullptr};
std::atomic<bool> g_instanceGone{false};

// Guards both the source pointer and the call made through it.
QBasicMutex g_loginTypeMutex;
// Held by pointer so that no static destructor runs on it; destroyInstance deletes it, after which
// the login type reads as 0.
std::function<int()> *g_loginTypeSource = nullptr;

// Takes the instance mutex first and the login type mutex second. Code that ever needs both must
// keep this order, or two threads could block each other.
void destroyInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    g_instanceGone = true;
    delete g_instance.exchange(nullptr);
    QMutexLocker sourceLock(&g_loginTypeMutex);
    delete g_loginTypeSource;
    g_loginTypeSource = nullptr;
}

// Calls the source with the mutex held. The mutex is not recursive, so a source that asks for the
// login type or installs another source would block its own thread forever. Without a source, or
// with an empty one, the answer is 0.
int currentLoginType()
{
    QMutexLocker lock(&g_loginTypeMutex);
    return g_loginTypeSource && *g_loginTypeSource ? (*g_loginTypeSource)() : 0;
}

QString joined(const QString &folder, const char *name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// Captures, recordings and logs show the operator's cameras: the owner's only, like the database, also when
// an earlier run made the folder readable by others.
void makeFolder(const QString &path)
{
    QString error;
    // One level only; a failure leaves the folder missing and is not fatal.
    if (!KXPrivateFile::makeFolder(path, &error))
        qWarning() << "data folder" << path << "not made or narrowed:" << error;
}

void makeWithChildren(const QString &path, std::initializer_list<const char *> children)
{
    // Must be asked before makeFolder creates the path; afterwards every folder would look like an
    // old one and a first run would get no children.
    const bool existed = QFileInfo::exists(path);
    makeFolder(path);
    for (const char *child : children) {
        // A folder that was there keeps its own layout: nothing is added to it, what it has is narrowed.
        const QString folder = joined(path, child);
        // If "picture" was already there with only "Manual Capture" in it, that child is narrowed
        // and "Alarm Capture" is not added.
        if (!existed || QFileInfo::exists(folder))
            makeFolder(folder);
    }
}

void makeMediaFolders(const QString &folder)
{
    makeWithChildren(joined(folder, "picture"), {"Manual Capture", "Alarm Capture", "Download Capture"});
    makeWithChildren(joined(folder, "video"), {"Manual Record", "Alarm Record", "Download Record"});
}

// What a customer variant changes besides its flags.
enum class VariantEffect
{
    // The effect is applied by InitCampany after the variant's flags are set, so it can take a
    // flag back.
    None,
    MultiSound,
    NoLiveViewStatus,
    RecordAvi,
    RecordMp4,
    NoFace,
    JpegAndMp4
};

// One row of the variant table. The company name is matched exactly, letter case included, and the
// flags are indexes into m_flags.
struct CustomerVariant
{
    QString company;
    std::vector<int> flags;
    VariantEffect effect;
};

// Puts the hand-written rows first and the generated ones after them. InitCampany stops at the
// first match, so if a name were entered twice its earlier row would win.
std::vector<CustomerVariant> buildVariants()
{
    std::vector<CustomerVariant> variants = {
        {QStringLiteral("PEMRA"), {2}, VariantEffect::None},
        {QStringLiteral("DUNMO"), {5}, VariantEffect::None},
        {QStringLiteral("TALSO"), {1, 86}, VariantEffect::None},
        {QStringLiteral("PLENKO"), {9}, VariantEffect::None},
        {QStringLiteral("KXC-00"), {}, VariantEffect::None},
        {QStringLiteral("KXC-10"), {10}, VariantEffect::MultiSound},
        {QStringLiteral("KXC-23"), {23}, VariantEffect::NoLiveViewStatus},
        {QStringLiteral("KXC-35"), {35, 39, 86}, VariantEffect::None},
        {QStringLiteral("KXC-35B"), {35, 39, 86}, VariantEffect::None},
        {QStringLiteral("KXC-40"), {40, 86}, VariantEffect::RecordAvi},
        {QStringLiteral("KXC-76"), {76}, VariantEffect::RecordMp4},
        {QStringLiteral("KXC-79"), {79}, VariantEffect::RecordMp4},
        {QStringLiteral("KXC-80"), {80, 86}, VariantEffect::NoFace},
        {QStringLiteral("KXC-81"), {81}, VariantEffect::JpegAndMp4},
        {QStringLiteral("KXC-83"), {83, 86}, VariantEffect::RecordAvi},
    };
    // Variants that only set their own flag, and those that set flag 86 beside it.
    const int plain[] = {3,  11, 12, 14, 15, 16, 17, 18, 20, 21, 24, 25, 26, 27, 29, 30,
                         31, 32, 33, 36, 37, 38, 41, 42, 43, 45, 46, 47, 48, 49, 50, 51,
                         52, 53, 54, 56, 57, 58, 59, 60, 61, 62, 65, 67, 68, 70, 71};
    const int withFisheye[] = {6, 7, 13, 19, 22, 28, 34, 44, 55, 64, 66, 69, 72, 78, 82, 84};
    // The number is padded to two digits: 3 gives the name KXC-03 with flag 3.
    for (int own : plain)
        variants.push_back(
            {QStringLiteral("KXC-%1").arg(own, 2, 10, QLatin1Char('0')), {own}, VariantEffect::None});
    // 7 gives KXC-07 with flags 7 and 86.
    for (int own : withFisheye)
        variants.push_back(
            {QStringLiteral("KXC-%1").arg(own, 2, 10, QLatin1Char('0')), {own, 86}, VariantEffect::None});
    return variants;
}

// The table is built on the first call. Initialising a local static is thread-safe and the rows do
// not change afterwards, so readers need no lock.
const std::vector<CustomerVariant> &customerVariants()
{
    static const std::vector<CustomerVariant> variants = buildVariants();
    return variants;
}

// applicationDirPath needs an application object. Before one exists the folder of the settings
// file is used, and if that path is empty too, the current directory. instance() passes the result
// on once, so the default sound paths keep the answer of that moment.
QString programFolderOfProcess()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString *settingPath = GlobalArg::settingConfigPath();
    return settingPath && !settingPath->isEmpty() ? QFileInfo(*settingPath).absolutePath()
                                                  : QDir::currentPath();
}

} // namespace

KXAppSettings *KXAppSettings::instance()
{
    if (g_instanceGone)
        return nullptr;
    if (KXAppSettings *existing = g_instance.load())
        return existing;
    QMutexLocker lock(&g_instanceMutex);
    // Another thread may have ended the instance while this one waited for the mutex; without this
    // second check it would be built again during exit.
    if (g_instanceGone)
        return nullptr;
    if (!g_instance.load()) {
        const QString *name = GlobalArg::programName();
        // programName keeps its letter case but the fallback is all lower case, so on a
        // case-sensitive file system an unfilled name leads to a different data folder ("viewer"
        // instead of "Viewer").
        const QString programName = name && !name->isEmpty() ? *name : QString::fromLatin1(kKxProgramName);
        const QString dataFolder = QDir::homePath() + QLatin1Char('/') + programName;
        g_instance = new KXAppSettings(dataFolder, programFolderOfProcess());
        std::atexit(&destroyInstance);
    }
    return g_instance.load();
}

// Only pairs keys with defaults; no setting is written here. The paths built from dataFolder and
// programFolder are defaults as well, so a stored path wins over them, while createDataFolders
// works below dataFolder whatever paths are stored.
KXAppSettings::KXAppSettings(const QString &dataFolder, const QString &programFolder)
    : m_genLogKeepingTime(QStringLiteral("gen/logkeepingtime"), 0),
      m_genLiveDefaultStream(QStringLiteral("gen/liveDefaultStream"), 1),
      m_localRecordOverwriteIndex(QStringLiteral("localRecord/overwriteIndex"), 0),
      m_localRecordDurationDays(QStringLiteral("localRecord/durationDays"), 30),
      m_screenAutoSwitchInterval(QStringLiteral("screenAutoSwitch/interval"), 1),
      m_fileDiskFree(QStringLiteral("file/DiskFree"), 600),
      m_fileRecordType(QStringLiteral("file/RecordType"), 2),
      m_fileMaxSize(QStringLiteral("file/MaxSize"), 0),
      m_fileCaptureType(QStringLiteral("file/CaptureType"), 2),
      m_genGpuNumber(QStringLiteral("gen/gpunumber"), 0),
      m_languageMask(QStringLiteral("function-customize/LanguageMask"), 1u),
      m_languageCurrent(QStringLiteral("function-customize/LanguageCurrent"), 1u),
      m_languageDefault(QStringLiteral("function-customize/LanguageDefault"), 1u),
      m_alarmSound(QStringLiteral("function-customize/AlarmSound"), false),
      m_twoLevelPermission(QStringLiteral("function-customize/two_level_permission"), false),
      m_autoCreateSuper(QStringLiteral("function-customize/auto_create_super"), false),
      m_mainwindowFullscreen(QStringLiteral("mainwindow/fullscreen"), false),
      m_genAutoLogin(QStringLiteral("gen/autologin"), false),
      m_genEnableMultiSound(QStringLiteral("gen/enablemultisound"), false),
      m_genAutoOpenSound(QStringLiteral("gen/autoopensound"), false),
      m_genLiveViewStatus(QStringLiteral("gen/liveviewstatus"), true),
      m_genAutoLive(QStringLiteral("gen/autolive"), false),
      m_genAutoSwitch(QStringLiteral("gen/autoswitch"), true),
      m_genSubstream(QStringLiteral("gen/substream"), false),
      m_screenAutoSwitchForceSync(QStringLiteral("screenAutoSwitch/forceSync"), false),
      m_screenAutoSwitchIsOn(QStringLiteral("screenAutoSwitch/isOn"), false),
      m_localRecordSaveIsCover(QStringLiteral("localRecord/saveIsCover"), true),
      m_localRecordAutoCover(QStringLiteral("localRecord/autoCover"), true),
      m_privacy(QStringLiteral("function-customize/Privacy"), false),
      m_fileIsSetDiskFree(QStringLiteral("file/IsSetDiskFree"), true),
      m_alarmPopup(QStringLiteral("function-customize/AlarmPopup"), false),
      m_strFacePicCache(QDir(joined(dataFolder, "facePicChche")).absolutePath()),
      m_mainwindowSize(QStringLiteral("mainwindow/size"), QSize(1024, 768)),
      m_autoLoginUsername(QStringLiteral("autoLogin/username"), QString()),
      m_filePicture(QStringLiteral("file/picture"), joined(dataFolder, "picture")),
      m_fileVideo(QStringLiteral("file/video"), joined(dataFolder, "video")),
      m_fileReport(QStringLiteral("file/report"), joined(dataFolder, "report")),
      m_fileLog(QStringLiteral("file/log"), joined(dataFolder, "log")),
      m_soundMotionDetection(QStringLiteral("sound/motiondetection"), joined(programFolder, "Alarm.WAV")),
      m_soundVideoException(QStringLiteral("sound/videoexception"), joined(programFolder, "Alarm.WAV")),
      m_soundAlarmInput(QStringLiteral("sound/alarminput"), joined(programFolder, "Alarm.WAV")),
      m_soundDeviceException(QStringLiteral("sound/deviceexception"), joined(programFolder, "Alarm.WAV")),
      m_fileDeviceVideo(QStringLiteral("file-device/video"), joined(joined(dataFolder, "device"), "video")),
      m_fileDevicePicture(QStringLiteral("file-device/picture"),
                          joined(joined(dataFolder, "device"), "picture")),
      m_version(QStringLiteral("function-customize/version"), QStringLiteral("v1.0.0")),
      m_alarmSubscribedDeviceValues(QStringLiteral("alarmSubscribedDevice/values"), QVariantList()),
      m_loginLastLoginType(QStringLiteral("Login/LastLoginType"), false),
      m_storedPasswordKey(QString::fromLatin1(kStoredPasswordKeySetting), kxDefaultStoredPasswordKeyHex()),
      m_storedPasswordCheck(QString::fromLatin1(kStoredPasswordCheckSetting), QString())
{
    for (std::atomic<quint8> &flag : m_flags)
        flag = 0;
    // The one flag that starts on; the NoFace effect turns it off again.
    m_flags[faceFunction] = 1;
    createDataFolders(dataFolder);
}

KXAppSettings::~KXAppSettings() = default;

// Works from parent to child, since makeFolder makes a single level: dataFolder comes before its
// subfolders, and "device" before the picture and video folders inside it. A failure is only
// logged, so the remaining folders are still tried.
void KXAppSettings::createDataFolders(const QString &dataFolder)
{
    makeFolder(dataFolder);
    makeMediaFolders(dataFolder);
    for (const char *name : {"config", "log", "alarmConfig", "facePicChche"})
        makeFolder(joined(dataFolder, name));
    const QString deviceFolder = joined(dataFolder, "device");
    makeFolder(deviceFolder);
    makeMediaFolders(deviceFolder);
}

// Gives an empty string once the shared settings are gone at process exit.
QString KXAppSettings::fileName() const
{
    const KXSharedSettings *shared = KXAppSettingItemBase::settings();
    return shared ? shared->fileName() : QString();
}

void KXAppSettings::sync()
{
    if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
        shared->sync();
}

// Login type 1 selects the device folder. Any other value, including the 0 given without a source,
// selects the general one.
QString KXAppSettings::getCapturePath() const
{
    return currentLoginType() == 1 ? m_fileDevicePicture.toString() : m_filePicture.toString();
}

// Makes the same choice as getCapturePath, anew on each call, so a changed login type shows in the
// next path asked for.
QString KXAppSettings::getRecordPath() const
{
    return currentLoginType() == 1 ? m_fileDeviceVideo.toString() : m_fileVideo.toString();
}

int KXAppSettings::loginType()
{
    return currentLoginType();
}

// Swaps the source under the mutex that is also held during a call, so once this returns the old
// source is neither running nor called again. An empty function brings the login type back to 0.
// Whatever the source captures must live until it is replaced or the process ends.
void KXAppSettings::setLoginTypeSource(std::function<int()> source)
{
    QMutexLocker lock(&g_loginTypeMutex);
    if (!g_loginTypeSource)
        g_loginTypeSource = new std::function<int()>();
    *g_loginTypeSource = std::move(source);
}

// Meant for start-up: the defaults and the name and version strings are changed without a lock, so
// no other thread may be reading them yet. Flags are only added, so a second call with another
// company keeps those of the first. A company without a row still gets flag 0 and has its name,
// version and alarm sound taken over.
void KXAppSettings::InitCampany(const QString &company, const QString &version, bool alarmSound,
                                bool completeVersion)
{
    setFlag(0, true);
    for (const CustomerVariant &variant : customerVariants()) {
        if (variant.company != company)
            continue;
        // TALSO, for example, turns on flags 1 and 86 beside flag 0.
        for (int number : variant.flags)
            setFlag(number, true);
        // Null during process exit; the effects that store a value are then skipped, while flags
        // and defaults still change.
        KXSharedSettings *shared = KXAppSettingItemBase::settings();
        switch (variant.effect) {
        case VariantEffect::None:
            break;
        // This effect and NoLiveViewStatus write to the settings themselves, so they replace what
        // was stored before on each call.
        case VariantEffect::MultiSound:
            if (shared)
                shared->setValue(m_genEnableMultiSound.key(), true);
            break;
        case VariantEffect::NoLiveViewStatus:
            if (shared)
                shared->setValue(m_genLiveViewStatus.key(), false);
            break;
        // Only the default moves, so a stored file/RecordType still wins. Type 1 gives ".avi" in
        // recordFileExtension.
        case VariantEffect::RecordAvi:
            m_fileRecordType.setDefaultValue(1);
            break;
        // Equals the default set by the constructor, so the row states the type without changing
        // it.
        case VariantEffect::RecordMp4:
            m_fileRecordType.setDefaultValue(2);
            break;
        case VariantEffect::NoFace:
            setFlag(faceFunction, false);
            break;
        // Capture type 0 gives ".jpg", where the constructor's default of 2 gives ".png".
        case VariantEffect::JpegAndMp4:
            m_fileCaptureType.setDefaultValue(0);
            m_fileRecordType.setDefaultValue(2);
            break;
        }
        // Leaves the loop, not the switch: one row at most is applied.
        break;
    }
    m_strCompanyName = company;
    m_strVersion = version;
    // Replaces the stored alarm sound on each call, so a value stored by other means lasts until
    // the next one.
    if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
        shared->setValue(m_alarmSound.key(), alarmSound);
    m_bCompleteVersion = completeVersion;
}

// A number outside 0 to kFlagCount - 1 reads as off. The range tests must stay in front of the
// array access, which relies on them.
bool KXAppSettings::flag(int number) const
{
    return number >= 0 && number < kFlagCount && m_flags[static_cast<size_t>(number)] != 0;
}

// Ignores a number outside the array, so a table row with too high a flag has no effect and gives
// no error.
void KXAppSettings::setFlag(int number, bool on)
{
    if (number >= 0 && number < kFlagCount)
        m_flags[static_cast<size_t>(number)] = on ? 1 : 0;
}

// Returns the number of the flag whose variant supplies the string table, or one of the two table
// constants when no variant table applies. With TALSO's flags 1 and 86, "DEU" gives 1, "FRA" gives
// the plain table because 1 is its plainTableFlag, and "ENU" gives the plain table because none of
// its flags is set.
int KXAppSettings::stringTableFlag(const QString &languageCode) const
{
    struct StringTableOrder
    {
        const char *code;
        std::vector<int> flags; // tested in this order; the first set one selects its variant's table
        int plainTableFlag;     // a flag among them whose variant uses the plain table, else 0
    };
    // The order within a row is the priority and must not be sorted: "RUS" tests 38 before 19, so
    // 38 wins when both are set.
    static const StringTableOrder kOrders[] = {
        {"ENU", {15, 53, 10, 76, 80}, 0},
        {"CHS", {32, 33, 43}, 0},
        {"RUS", {6, 13, 22, 24, 38, 19, 40, 44, 46, 57, 58, 60, 62}, 0},
        {"DEU", {1, 29, 18, 31, 40, 53, 61}, 0},
        {"UKA", {13}, 0},
        {"ITA", {1, 29, 53}, 0},
        {"PLK", {19, 34, 25, 30}, 0},
        {"FRA", {17, 1, 26, 28, 29, 53}, 1},
        {"ESN", {29}, 0},
        {"KOR", {20, 27, 41}, 0},
        {"TUR", {42, 51, 80}, 0},
        {"PTB", {29}, 0},
        {"HOL", {53}, 0},
        {"CHT", {43}, 0},
    };
    for (const StringTableOrder &order : kOrders) {
        if (languageCode != QLatin1String(order.code))
            continue;
        for (int number : order.flags) {
            // A plainTableFlag still ends the search: for "FRA", flag 1 hides a set flag 26. The 0
            // in the other rows matches nothing, because no row lists flag 0.
            if (flag(number))
                return number == order.plainTableFlag ? kPlainStringTable : number;
        }
        // Each code has one row, so no later row can match.
        break;
    }
    // Reached when the language has no row, such as "JPN", or when none of its flags is set. "CHT"
    // without flag 43 gets a table of its own instead of the plain one.
    return languageCode == QLatin1String("CHT") ? kSecondTraditionalChineseTable : kPlainStringTable;
}

// Compares the whole value, not single bits, so it takes one language and not a mask: 4 gives
// "RUS", while 3 (1 and 2 together) has no entry and gives "ENU", as do 0 and 1024.
QString KXAppSettings::languageCode(quint32 languageValue)
{
    struct Language
    {
        quint32 value;
        const char *code;
    };
    static const Language kLanguages[] = {
        {1, "ENU"},     {2, "CHS"},      {4, "RUS"},      {8, "DEU"},      {16, "UKA"},
        {32, "ITA"},    {64, "ELL"},     {128, "PLK"},    {256, "FRA"},    {512, "ESN"},
        {2048, "KOR"},  {4096, "TUR"},   {8192, "PTB"},   {16384, "PTG"},  {32768, "HOL"},
        {65536, "CHT"}, {131072, "JPN"}, {262144, "BRG"}, {524288, "HUN"},
    };
    for (const Language &language : kLanguages) {
        if (language.value == languageValue)
            return QString::fromLatin1(language.code);
    }
    return QStringLiteral("ENU");
}

int KXAppSettings::videoMaxSizeMB(int index)
{
    // The cast turns a negative index into a very large number, so one comparison checks both
    // ends: 0 gives 1024, 3 gives 4096, and 4 or -1 gives 512.
    const unsigned int slot = static_cast<unsigned int>(index);
    return slot <= 3 ? static_cast<int>(slot + 1) * 1024 : 512;
}

// lfExtension matters only for types other than 1 and 2: type 0 gives ".lf" with it and ".rf"
// without.
QString KXAppSettings::recordFileExtension(int recordType, bool lfExtension)
{
    switch (recordType) {
    case 1:
        return QStringLiteral(".avi");
    case 2:
        return QStringLiteral(".mp4");
    default:
        return lfExtension ? QStringLiteral(".lf") : QStringLiteral(".rf");
    }
}

// Type 2 and every unknown type share the default branch and give ".png".
QString KXAppSettings::captureFileExtension(int captureType)
{
    switch (captureType) {
    case 0:
        return QStringLiteral(".jpg");
    case 1:
        return QStringLiteral(".bmp");
    default:
        return QStringLiteral(".png");
    }
}

// Accepts 0 to 64; -1 becomes a very large unsigned number and is refused. count is written only
// on success and may be null, for a caller that just wants the check.
bool KXAppSettings::hardwareDecoderCount(int value, int *count)
{
    if (static_cast<unsigned int>(value) > 64)
        return false;
    if (count)
        *count = value;
    return true;
}

// Lists each item the constructor builds with a key; a new item has to be added here by hand.
// m_strFacePicCache has no key and is left out. The pointers lead to members of this object and
// must not be used after it is deleted.
QList<const KXAppSettingItem *> KXAppSettings::items() const
{
    return {&m_genLogKeepingTime,
            &m_genLiveDefaultStream,
            &m_localRecordOverwriteIndex,
            &m_localRecordDurationDays,
            &m_screenAutoSwitchInterval,
            &m_fileDiskFree,
            &m_fileRecordType,
            &m_fileMaxSize,
            &m_fileCaptureType,
            &m_genGpuNumber,
            &m_languageMask,
            &m_languageCurrent,
            &m_languageDefault,
            &m_alarmSound,
            &m_twoLevelPermission,
            &m_autoCreateSuper,
            &m_mainwindowFullscreen,
            &m_genAutoLogin,
            &m_genEnableMultiSound,
            &m_genAutoOpenSound,
            &m_genLiveViewStatus,
            &m_genAutoLive,
            &m_genAutoSwitch,
            &m_genSubstream,
            &m_screenAutoSwitchForceSync,
            &m_screenAutoSwitchIsOn,
            &m_localRecordSaveIsCover,
            &m_localRecordAutoCover,
            &m_privacy,
            &m_fileIsSetDiskFree,
            &m_alarmPopup,
            &m_mainwindowSize,
            &m_autoLoginUsername,
            &m_filePicture,
            &m_fileVideo,
            &m_fileReport,
            &m_fileLog,
            &m_soundMotionDetection,
            &m_soundVideoException,
            &m_soundAlarmInput,
            &m_soundDeviceException,
            &m_fileDeviceVideo,
            &m_fileDevicePicture,
            &m_version,
            &m_alarmSubscribedDeviceValues,
            &m_loginLastLoginType,
            &m_storedPasswordKey,
            &m_storedPasswordCheck};
}
