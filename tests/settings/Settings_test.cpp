/*
 * Checks how the client's settings are read, written and defaulted, how customer variants and
 * flags change them, and which folders and paths come out of them. Setting items take their values
 * from one static store, reached through KXAppSettingItemBase::settings(), while flags and variant
 * defaults belong to each KXAppSettings object. The fixture therefore empties the store around its
 * tests and builds a new object over a temporary data folder. Its tests write by an item's key and
 * read through the item, which falls back to its default when the key is absent. The tests outside
 * the fixture work on static helpers, the singleton, the folder tree and the process-wide program
 * paths.
 */
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include "settings/GlobalArg.h"
#include "settings/KXAppIdentity.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "KxTestEnv.h"
#include "settings/kxDataBase.h"

namespace {

// Gives each test an empty store and a KXAppSettings of its own. The data folder is temporary, but
// the store is shared by the whole process, so a test that skipped this fixture could see values
// left by another.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the test as well as after it, because a test outside the fixture, such as
        // one that uses the singleton, may have touched the same store.
        shared()->clear();
        shared()->sync();
        ASSERT_TRUE(m_data.isValid());
        m_settings = std::make_unique<KXAppSettings>(m_data.filePath(QStringLiteral("kxclient")),
                                                     QStringLiteral("/opt/kx"));
    }

    void TearDown() override
    {
        // The login type source is static and outlives m_settings. Left in place, it would keep
        // later tests on the device paths.
        KXAppSettings::setLoginTypeSource(nullptr);
        shared()->clear();
        shared()->sync();
    }

    // Because the store is static, a value set here is seen by every KXAppSettings object,
    // including those a test builds for itself.
    static KXSharedSettings *shared() { return KXAppSettingItemBase::settings(); }

    QTemporaryDir m_data;
    std::unique_ptr<KXAppSettings> m_settings;
};

// Builds the expected path under the same "kxclient" folder that SetUp passes to KXAppSettings, so
// "picture" becomes <temporary folder>/kxclient/picture.
QString dataPath(const QTemporaryDir &dir, const char *rest)
{
    return dir.filePath(QStringLiteral("kxclient/") + QLatin1String(rest));
}

} // namespace

TEST_F(SettingsTest, AnAbsentKeyReadsAsItsDefault)
{
    const KXAppSettings &s = *m_settings;
    struct IntCase
    {
        const KXAppSettingItem *item;
        int expected;
    };
    // The store is empty here, so each number can only come from the item's own default. The key
    // goes into the trace because a bare number would not tell which item failed.
    for (const IntCase &c : {IntCase{&s.m_fileDiskFree, 600}, IntCase{&s.m_fileRecordType, 2},
                             IntCase{&s.m_fileCaptureType, 2}, IntCase{&s.m_fileMaxSize, 0},
                             IntCase{&s.m_genLiveDefaultStream, 1}, IntCase{&s.m_localRecordDurationDays, 30},
                             IntCase{&s.m_screenAutoSwitchInterval, 1}, IntCase{&s.m_genGpuNumber, 0}}) {
        SCOPED_TRACE(c.item->key().toStdString());
        EXPECT_EQ(c.item->intValue(), c.expected);
    }
    struct BoolCase
    {
        const KXAppSettingItem *item;
        bool expected;
    };
    for (const BoolCase &c : {BoolCase{&s.m_genLiveViewStatus, true}, BoolCase{&s.m_genAutoSwitch, true},
                              BoolCase{&s.m_fileIsSetDiskFree, true},
                              BoolCase{&s.m_localRecordSaveIsCover, true}, BoolCase{&s.m_alarmSound, false},
                              BoolCase{&s.m_loginLastLoginType, false}, BoolCase{&s.m_genAutoLive, false}}) {
        SCOPED_TRACE(c.item->key().toStdString());
        EXPECT_EQ(c.item->boolValue(), c.expected);
    }
    EXPECT_EQ(s.m_languageCurrent.uintValue(), 1u);
    // Sound defaults hang on the second constructor argument, the program folder, while the
    // picture and video defaults below hang on the first, the data folder.
    EXPECT_EQ(s.m_soundAlarmInput.toString(), QStringLiteral("/opt/kx/Alarm.WAV"));
    EXPECT_EQ(s.m_filePicture.toString(), dataPath(m_data, "picture"));
    EXPECT_EQ(s.m_fileDeviceVideo.toString(), dataPath(m_data, "device/video"));
    EXPECT_EQ(s.m_version.toString(), QStringLiteral("v1.0.0"));
    EXPECT_EQ(s.m_mainwindowSize.value().toSize(), QSize(1024, 768));
    EXPECT_EQ(s.m_strFacePicCache, dataPath(m_data, "facePicChche"));
    // Reading must not store the default it returns. A stored default would count as the user's
    // choice and hide the other defaults that InitCampany sets for a customer.
    EXPECT_TRUE(shared()->allKeys().isEmpty()) << "reading wrote nothing";

    // A set drops duplicates, so two items that shared a key by mistake would bring the count
    // below 48. A new item has to raise this number.
    QSet<QString> keys;
    for (const KXAppSettingItem *item : s.items())
        keys.insert(item->key());
    EXPECT_EQ(keys.size(), 48) << "46 items, the cipher key and its check, each under its own key";
}

TEST_F(SettingsTest, WrittenValuesAreReadBackAndReachTheFile)
{
    const KXAppSettings &s = *m_settings;
    // The values differ from the defaults checked above (600, true, the data folder's video path
    // and 1), so reading a default by mistake can't pass for reading the stored value.
    shared()->setValue(s.m_fileDiskFree.key(), 750);
    shared()->setValue(s.m_genLiveViewStatus.key(), false);
    shared()->setValue(s.m_fileVideo.key(), QStringLiteral("/srv/video"));
    shared()->setValue(s.m_languageCurrent.key(), 256u);
    // The values have to be in the file before the second reader below opens it by name.
    m_settings->sync();

    EXPECT_EQ(s.m_fileDiskFree.intValue(), 750);
    EXPECT_FALSE(s.m_genLiveViewStatus.boolValue());
    EXPECT_EQ(s.m_fileVideo.toString(), QStringLiteral("/srv/video"));
    EXPECT_EQ(s.m_languageCurrent.uintValue(), 256u);
    EXPECT_EQ(s.m_fileMaxSize.intValue(), 0) << "an unwritten key keeps its default";

    // An independent reader of the INI file sees the same values.
    QSettings file(m_settings->fileName(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("file/DiskFree")).toInt(), 750);
    // A boolean is kept as the word false, not as 0, and the text is compared because that is the
    // form other readers of the file meet.
    EXPECT_EQ(file.value(QStringLiteral("gen/liveviewstatus")).toString(), QStringLiteral("false"));
    EXPECT_EQ(QFileInfo(m_settings->fileName()).fileName(), QStringLiteral("kxclient.ini"));
}

TEST_F(SettingsTest, StoredTextsConvertToTheReadersType)
{
    const KXAppSettings &s = *m_settings;
    struct Case
    {
        const char *why;
        const char *stored;
        int asInt;
        bool asBool;
    };
    // The two conversions follow separate rules. "true" reads as true but as the number 0, and
    // "abc" reads as false although QVariant's own conversion takes any text other than empty, 0
    // and false as true.
    const Case cases[] = {
        {"not a number", "abc", 0, false}, {"a number", "42", 42, true},         {"zero", "0", 0, false},
        {"true as text", "true", 0, true}, {"false as text", "false", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The same text goes under an integer item's key and a boolean item's key, so one row
        // checks both conversions. toString must then give the text back unchanged, even where the
        // number read is 0.
        shared()->setValue(s.m_fileDiskFree.key(), QString::fromLatin1(c.stored));
        shared()->setValue(s.m_genAutoLive.key(), QString::fromLatin1(c.stored));
        EXPECT_EQ(s.m_fileDiskFree.intValue(), c.asInt);
        EXPECT_EQ(s.m_genAutoLive.boolValue(), c.asBool);
        EXPECT_EQ(s.m_fileDiskFree.toString(), QString::fromLatin1(c.stored));
    }
    // A negative text is no unsigned number, so the reader gives 0 instead of wrapping round to
    // 4294967295.
    shared()->setValue(s.m_languageMask.key(), QStringLiteral("-1"));
    EXPECT_EQ(s.m_languageMask.uintValue(), 0u);
}

TEST_F(SettingsTest, RecordAndCapturePathsFollowTheLoginMode)
{
    const KXAppSettings &s = *m_settings;
    // Without a login type source the account paths apply: the stored video folder for records
    // and, as no picture folder is stored, the default one for captures.
    shared()->setValue(s.m_fileVideo.key(), QStringLiteral("/account/video"));
    EXPECT_EQ(s.getRecordPath(), QStringLiteral("/account/video"));
    EXPECT_EQ(s.getCapturePath(), dataPath(m_data, "picture"));
    KXAppSettings::setLoginTypeSource([] { return 1; });
    // Login type 1 switches both paths to the device folders. The stored /account/video is still
    // there but no longer counts, and the device items fall back to their defaults under the data
    // folder.
    EXPECT_EQ(s.getRecordPath(), dataPath(m_data, "device/video"));
    EXPECT_EQ(s.getCapturePath(), dataPath(m_data, "device/picture"));
}

TEST_F(SettingsTest, CustomerVariantsSetTheirFlagsAndDefaults)
{
    struct Case
    {
        const char *company;
        QList<int> set;
        QList<int> clear;
        int recordType;
        int captureType;
    };
    // Each row lists only the flags it checks, so a flag in neither list may have either state.
    // Most rows keep the general defaults 2 and 2; KXC-81 lowers the capture type to 0 and KXC-40
    // the record type to 1. PEMRA sets flag 2, while the lower-case spelling gets the same flags
    // as the empty name where both are checked.
    const Case cases[] = {
        {"PEMRA", {0, 2, 87}, {1, 86}, 2, 2},
        {"pemra", {0, 87}, {2}, 2, 2}, // the name compares with its letter case
        {"", {0, 87}, {1, 2, 5, 86}, 2, 2},
        {"TALSO", {1, 86, 87}, {2}, 2, 2},
        {"KXC-80", {80, 86}, {87}, 2, 2},
        {"KXC-81", {81, 87}, {86}, 2, 0},
        {"KXC-40", {40, 86}, {}, 1, 2},
        {"KXC-35B", {35, 39, 86}, {}, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.company);
        // A fresh object for each row, since flags and defaults belong to the object: the record
        // type 1 of KXC-40 must not reach KXC-35B, which expects 2.
        KXAppSettings settings(m_data.filePath(QStringLiteral("kxclient")), QStringLiteral("/opt/kx"));
        settings.InitCampany(QString::fromLatin1(c.company), QStringLiteral("1.2.3"), false, true);
        for (int flag : c.set)
            EXPECT_TRUE(settings.flag(flag)) << "flag " << flag;
        for (int flag : c.clear)
            EXPECT_FALSE(settings.flag(flag)) << "flag " << flag;
        // Nothing is stored under this key, so intValue shows the default that the variant has
        // just put in place.
        EXPECT_EQ(settings.m_fileRecordType.intValue(), c.recordType);
        EXPECT_EQ(settings.m_fileCaptureType.intValue(), c.captureType);
        EXPECT_EQ(settings.m_strCompanyName, QString::fromLatin1(c.company));
        EXPECT_EQ(settings.m_strVersion, QStringLiteral("1.2.3"));
        EXPECT_TRUE(settings.m_bCompleteVersion);
    }
    EXPECT_FALSE(shared()->contains(QStringLiteral("file/RecordType")))
        << "variants change defaults, not the file";
}

TEST_F(SettingsTest, InitCampanyWritesTheAlarmSoundAndTheVariantsValues)
{
    // The third argument ends up as the alarm sound and the fourth as m_bCompleteVersion. Unlike
    // the record and capture types, the alarm sound goes into the store, which is why it can be
    // read there by its key.
    m_settings->InitCampany(QStringLiteral("KXC-23"), QStringLiteral("1.0.0"), true, false);
    EXPECT_TRUE(shared()->value(QStringLiteral("function-customize/AlarmSound")).toBool());
    EXPECT_FALSE(m_settings->m_genLiveViewStatus.boolValue());
    EXPECT_FALSE(m_settings->m_bCompleteVersion);

    KXAppSettings other(m_data.filePath(QStringLiteral("kxclient")), QStringLiteral("/opt/kx"));
    // The store still holds what the first call wrote, so the alarm sound reads false only if this
    // call replaces the earlier true. A second object is used so that the flags of KXC-23 play no
    // part.
    other.InitCampany(QStringLiteral("KXC-10"), QStringLiteral("1.0.0"), false, false);
    EXPECT_TRUE(other.m_genEnableMultiSound.boolValue());
    EXPECT_FALSE(other.m_alarmSound.boolValue());
}

TEST_F(SettingsTest, StringTablesFollowTheLanguagesFlagOrder)
{
    // Holds, for each language, the flags that choose a string table, the strongest first. The
    // order matters when several flags are set, so a change in the search order has to be made
    // here too.
    struct Order
    {
        const char *language;
        QList<int> flags; // the order in which the flags are tested
    };
    const Order orders[] = {
        {"ENU", {15, 53, 10, 76, 80}},
        {"CHS", {32, 33, 43}},
        {"RUS", {6, 13, 22, 24, 38, 19, 40, 44, 46, 57, 58, 60, 62}},
        {"DEU", {1, 29, 18, 31, 40, 53, 61}},
        {"UKA", {13}},
        {"ITA", {1, 29, 53}},
        {"PLK", {19, 34, 25, 30}},
        {"FRA", {17, 1, 26, 28, 29, 53}},
        {"ESN", {29}},
        {"KOR", {20, 27, 41}},
        {"TUR", {42, 51, 80}},
        {"PTB", {29}},
        {"HOL", {53}},
        {"CHT", {43}},
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.language);
        const QString language = QLatin1String(order.language);
        KXAppSettings settings(m_data.filePath(QStringLiteral("kxclient")), QStringLiteral("/opt/kx"));
        // With no flag set, Traditional Chinese falls back to its second table and the other
        // languages to the plain one.
        const int none = language == QLatin1String("CHT") ? KXAppSettings::kSecondTraditionalChineseTable
                                                          : KXAppSettings::kPlainStringTable;
        EXPECT_EQ(settings.stringTableFlag(language), none);
        // Flag 1 stops the French search at the plain table.
        auto tableOf = [&language](int flag) {
            return language == QLatin1String("FRA") && flag == 1 ? KXAppSettings::kPlainStringTable : flag;
        };
        // Setting the flags from the last to the first, each one set takes over from those after it.
        for (int i = order.flags.size() - 1; i >= 0; --i) {
            // For ENU the flags go on as 80, 76, 10, 53, 15, and the answer moves to each in turn,
            // because each is stronger than those already set. For FRA it goes through 53, 29, 28
            // and 26, drops to the plain table at 1, and ends at 17.
            settings.setFlag(order.flags.at(i), true);
            EXPECT_EQ(settings.stringTableFlag(language), tableOf(order.flags.at(i)));
        }
        // Each flag on its own selects its table.
        for (int flag : order.flags) {
            // The loop above piles flags up on one object. This one starts without flags each
            // time, which shows that a flag needs no other to select its table.
            KXAppSettings single(m_data.filePath(QStringLiteral("kxclient")), QStringLiteral("/opt/kx"));
            single.setFlag(flag, true);
            EXPECT_EQ(single.stringTableFlag(language), tableOf(flag));
        }
    }

    struct Case
    {
        const char *why;
        const char *language;
        QList<int> set;
        int expected;
    };
    // These rows pin the points where languages differ. With flag 1 set, French stops at the plain
    // table although flag 26 has one of its own, while German takes table 1 ahead of 29. Flags 32
    // and 33 belong to CHS, so CHT ignores them and keeps its fallback.
    const Case cases[] = {
        {"flag 17 comes before flag 1 for French", "FRA", {1, 17}, 17},
        {"flag 1 takes the plain French table", "FRA", {1}, KXAppSettings::kPlainStringTable},
        {"flag 1 comes before flag 26 for French", "FRA", {1, 26}, KXAppSettings::kPlainStringTable},
        {"flag 1 selects its own German table", "DEU", {1, 29}, 1},
        {"a flag of another language only", "FRA", {15, 43}, KXAppSettings::kPlainStringTable},
        {"a language with one table", "JPN", {1, 15, 43}, KXAppSettings::kPlainStringTable},
        {"an unknown code", "XYZ", {1}, KXAppSettings::kPlainStringTable},
        {"Traditional Chinese without flag 43",
         "CHT",
         {32, 33},
         KXAppSettings::kSecondTraditionalChineseTable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXAppSettings settings(m_data.filePath(QStringLiteral("kxclient")), QStringLiteral("/opt/kx"));
        // The order of setting doesn't count: flag 1 goes on before 17 in the first row, and 17
        // still wins.
        for (int flag : c.set)
            settings.setFlag(flag, true);
        EXPECT_EQ(settings.stringTableFlag(QLatin1String(c.language)), c.expected);
    }
}

TEST(SettingsHelpers, MapTheStoredNumbers)
{
    struct SizeCase
    {
        int index;
        int megabytes;
    };
    // Index 0 stands for 1024 MB and 3 for 4096 MB. Both 4 and -1 give 512 MB, so a stored number
    // outside the list still yields a usable limit.
    for (const SizeCase &c : {SizeCase{0, 1024}, SizeCase{3, 4096}, SizeCase{4, 512}, SizeCase{-1, 512}})
        EXPECT_EQ(KXAppSettings::videoMaxSizeMB(c.index), c.megabytes) << c.index;
    // The boolean decides first here: with it set, type 0 gives .lf. Without it the type decides,
    // and 2, the default of m_fileRecordType, gives .mp4.
    EXPECT_EQ(KXAppSettings::recordFileExtension(7, false), QStringLiteral(".rf"));
    EXPECT_EQ(KXAppSettings::recordFileExtension(0, true), QStringLiteral(".lf"));
    EXPECT_EQ(KXAppSettings::recordFileExtension(2, false), QStringLiteral(".mp4"));
    EXPECT_EQ(KXAppSettings::captureFileExtension(5), QStringLiteral(".png"));
    EXPECT_EQ(KXAppSettings::captureFileExtension(0), QStringLiteral(".jpg"));
    // The language numbers are single bits, not a running index: 256 is bit 8, 1024 bit 10 and
    // 65536 bit 16.
    EXPECT_EQ(KXAppSettings::languageCode(1024), QStringLiteral("ENU"));
    EXPECT_EQ(KXAppSettings::languageCode(65536), QStringLiteral("CHT"));
    EXPECT_EQ(KXAppSettings::languageCode(256), QStringLiteral("FRA"));
    // Starts at a value the helper never accepts, so the 64 read afterwards must have been written
    // by the call. The range includes 64, while 65 and -1 are refused.
    int count = -1;
    EXPECT_TRUE(KXAppSettings::hardwareDecoderCount(64, &count));
    EXPECT_EQ(count, 64);
    EXPECT_FALSE(KXAppSettings::hardwareDecoderCount(65, &count));
    EXPECT_FALSE(KXAppSettings::hardwareDecoderCount(-1, &count));
}

TEST(SettingsFolders, TheSingletonCreatesTheDataFoldersUnderHome)
{
    // The first call builds the object and makes the folder tree under the home folder, which
    // kxtest::homeDir() names for the tests. Later calls must return the same object.
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(KXAppSettings::instance(), settings);
    const QDir data(kxtest::homeDir() + QStringLiteral("/") + QLatin1String(kKxProgramName));
    for (const char *folder :
         {"picture/Manual Capture", "picture/Alarm Capture", "picture/Download Capture",
          "video/Manual Record", "video/Alarm Record", "video/Download Record", "config", "log",
          "alarmConfig", "facePicChche", "device/picture/Manual Capture", "device/video/Download Record"}) {
        EXPECT_TRUE(QFileInfo(data.filePath(QLatin1String(folder))).isDir()) << folder;
    }
    EXPECT_FALSE(data.exists(QStringLiteral("report")));
    // The default is asked for directly, so a value stored under the same key can't change the
    // result.
    EXPECT_EQ(settings->m_fileVideo.defaultValue().toString(), data.filePath(QStringLiteral("video")));
    EXPECT_EQ(settings->m_soundMotionDetection.defaultValue().toString(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Alarm.WAV"));
    // The settings file lies in the program's folder, not in the data folder under home where the
    // pictures and records go.
    EXPECT_EQ(settings->fileName(), kxtest::programDir() + QStringLiteral("/kxclient.ini"));
}

TEST(SettingsFolders, AnExistingPictureFolderIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("kxclient"));
    // An existing picture folder, even an empty one, keeps its subfolders from being made. The
    // video folder is judged on its own, so its subfolders still appear.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/picture")));
    KXAppSettings::createDataFolders(data);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/picture/Manual Capture")));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/video/Manual Record")).isDir());
}

TEST(ProgramPaths, NameTheFilesAfterTheLowerCaseProgramName)
{
    // Copies of the strings, not the pointers: initForProgram writes new values behind those same
    // pointers, and the old ones are needed to put the program's path and name back.
    const QString oldPath = *GlobalArg::settingConfigPath();
    const QString oldName = *GlobalArg::programName();
    GlobalArg::initForProgram(QStringLiteral("/opt/Kx Client"), QStringLiteral("KXClient"));
    // Only the settings file takes its name from the program, in lower case. The status file and
    // the icon have fixed names, the folder keeps its letter case and space, and programName()
    // keeps its capitals.
    EXPECT_EQ(*GlobalArg::settingConfigPath(), QStringLiteral("/opt/Kx Client/kxclient.ini"));
    EXPECT_EQ(*GlobalArg::statusConfigPath(), QStringLiteral("/opt/Kx Client/statusConfig.ini"));
    EXPECT_EQ(*GlobalArg::windowIconPath(), QStringLiteral("/opt/Kx Client/window.png"));
    EXPECT_EQ(*GlobalArg::programName(), QStringLiteral("KXClient"));
    EXPECT_EQ(*GlobalArg::supportPlayBackWnd(), 16);
    *GlobalArg::settingConfigPath() = oldPath;
    *GlobalArg::programName() = oldName;

    // The ending is replaced wherever .ini stands in the path, so the folder a.ini becomes a.db
    // too. The match is case-sensitive, so a path ending in .INI comes back unchanged.
    EXPECT_EQ(kxDataBase::databaseFileFor(QStringLiteral("/home/a.ini/kxclient.ini")),
              QStringLiteral("/home/a.db/kxclient.db"));
    EXPECT_EQ(kxDataBase::databaseFileFor(QStringLiteral("/x/kxclient.INI")),
              QStringLiteral("/x/kxclient.INI"));
}

TEST(SettingsFolders, TheDataFoldersAreTheOwnersOnlyAlsoWhenAnEarlierRunLeftThemOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("kxclient"));
    // An earlier run under a lax umask: the data folder and some of its folders readable by everyone.
    for (const char *folder : {"", "/log", "/video", "/video/Alarm Record", "/device"})
        ASSERT_TRUE(QDir().mkpath(data + QLatin1String(folder)));
    // The mode is set by chmod because mkpath is subject to the umask and might not leave the
    // folders open to everyone.
    for (const char *folder : {"", "/log", "/video", "/video/Alarm Record", "/device"})
        ASSERT_EQ(::chmod(QFile::encodeName(data + QLatin1String(folder)).constData(), 0777), 0);
    // With 022 a plain mkdir would give 0777 & ~022 = 0755, so 0700 on the new folders has to come
    // from createDataFolders itself.
    const mode_t before = ::umask(022);
    KXAppSettings::createDataFolders(data);
    ::umask(before);
    // The walk lists only what lies below its start, so the data folder itself is put in by hand.
    QStringList folders{data};
    QDirIterator walk(data, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        folders << walk.next();
    // Guards the loop below, which would pass without checking much if the walk found few folders.
    // The five made above would not be enough.
    EXPECT_GE(folders.size(), 10);
    for (const QString &folder : folders) {
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0) << folder.toStdString();
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder.toStdString();
    }
}
