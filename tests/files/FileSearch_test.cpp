// Names of local pictures and clips: folders, names, extensions by the settings, the download folder, and
// the counter of general names inside one second.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "devices/DeviceIteminfo.h"
#include "shell/FileSearch.h"
#include "settings/KXAppSettings.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"

namespace {

// The month, day, minute and second have one digit each, so the expected 20210305140709 also shows
// that every part of the time is padded to two digits.
const QDateTime kTime(QDate(2021, 3, 5), QTime(14, 7, 9));

// Each test gets a new temporary folder and writes its picture and record folders into the
// client's settings, so the names under test are built from the same keys the client reads. One
// channel with its device is enough input: the channel gives ID and name, the device the vendor.
class FileNames : public ::testing::Test
{
protected:
    // The settings object outlives a test, so both folders and both types are written again before
    // each one. Picture type 2 gives png and record type 2 gives mp4, the extensions most tables
    // below expect.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pictures = m_dir.filePath(QStringLiteral("P"));
        m_records = m_dir.filePath(QStringLiteral("R"));
        set(QStringLiteral("file/picture"), m_pictures);
        set(QStringLiteral("file/video"), m_records);
        set(QStringLiteral("file/CaptureType"), 2);
        set(QStringLiteral("file/RecordType"), 2);
        // Vendor 0 leaves the picture extension to the settings; the extension table below shows
        // that vendor 1 does not.
        m_device.m_nFactoryType = 0;
        m_channel.setID(12);
        // The slash would split the file name into a folder and a file if it were kept; the
        // expected names hold Gate_1 instead.
        m_channel.m_strName = QStringLiteral("Gate/1");
        m_channel.setDevice(&m_device);
    }
    // The flag and the download folder belong to the process, not to the fixture. Left set, they
    // would change the record extension and the folder of downloads in whichever test runs next.
    void TearDown() override
    {
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
        Model_ServiceLocator::setPlaybackVideoPath(QString());
    }
    static void set(const QString &key, const QVariant &value)
    {
        KXAppSettingItemBase::settings()->setValue(key, value);
    }
    // path with the picture folder written as "P" and the record folder as "R".
    QString relative(QString path) const
    {
        // The slash is part of the comparison, so a neighbour folder whose name merely begins with
        // P does not match. The cut is made before the slash: <dir>/P/20210305/x.png becomes
        // P/20210305/x.png.
        if (path.startsWith(m_pictures + QLatin1Char('/')))
            return QStringLiteral("P") + path.mid(m_pictures.size());
        if (path.startsWith(m_records + QLatin1Char('/')))
            return QStringLiteral("R") + path.mid(m_records.size());
        // A path outside both folders comes back whole, so a failed comparison shows where the
        // file would have gone.
        return path;
    }

    QTemporaryDir m_dir;
    QString m_pictures;
    QString m_records;
    // The channel keeps a pointer to this device, and tests change the vendor here after SetUp. It
    // is declared before the channel so that it is destroyed after it.
    DeviceIteminfo m_device;
    kxChannelData m_channel;
};

// A name is read as channel ID, type index, cleaned channel name and time, below a folder for the
// kind and one for the day. 12_6_Gate_1_20210305140709 is thus channel 12 with type index 6.
TEST_F(FileNames, NamesFollowTheKindTable)
{
    struct Case
    {
        FileSearch::FileType kind;
        // Chooses between the two naming functions, since pictures and records have separate root
        // folders and extensions.
        bool record;
        const char *expected;
    };
    // The alarm picture is jpg although the setting asks for png. The last row is a value outside
    // the named kinds: it gets no kind folder and index 0. Index 4 belongs to FT_TimeCapture, so
    // the number in a name is not the enum value.
    const Case cases[] = {
        {FileSearch::FT_MainViewCapture, false, "P/Manual Capture/20210305/12_0_Gate_1_20210305140709.png"},
        {FileSearch::FT_MainViewRecord, true, "R/Manual Record/20210305/12_1_Gate_1_20210305140709.mp4"},
        {FileSearch::FT_PlaybackCapture, false, "P/Manual Capture/20210305/12_2_Gate_1_20210305140709.png"},
        {FileSearch::FT_PlaybackRecord, true, "R/Manual Record/20210305/12_3_Gate_1_20210305140709.mp4"},
        {FileSearch::FT_TimeCapture, false, "P/Manual Capture/20210305/12_4_Gate_1_20210305140709.png"},
        {FileSearch::FT_TimeRecord, true, "R/Manual Record/20210305/12_5_Gate_1_20210305140709.mp4"},
        {FileSearch::FT_AlarmRecord, true, "R/Alarm Record/20210305/12_6_Gate_1_20210305140709.mp4"},
        {FileSearch::FT_AlarmCapture, false, "P/Alarm Capture/20210305/12_7_Gate_1_20210305140709.jpg"},
        {FileSearch::FT_DownloadRecord, true, "R/Download Record/20210305/12_8_Gate_1_20210305140709.mp4"},
        {FileSearch::FT_VideoCapture, false, "P/Manual Capture/20210305/12_9_Gate_1_20210305140709.png"},
        {FileSearch::FT_VideoRecord, true, "R/Manual Record/20210305/12_10_Gate_1_20210305140709.mp4"},
        {FileSearch::FT_LocalCapture, false, "P/Manual Capture/20210305/12_11_Gate_1_20210305140709.png"},
        {FileSearch::FileType(4), false, "P/20210305/12_0_Gate_1_20210305140709.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // The last argument of the picture call is false to keep the counter of general names out.
        // All rows share one time, so with the counter later rows would end in _001 and upwards.
        const QString path = c.record ? FileSearch::getRecordFileName(kTime, &m_channel, c.kind, false)
                                      : FileSearch::getCaptureFileName(kTime, &m_channel, c.kind, false, false);
        EXPECT_EQ(relative(path).toStdString(), c.expected);
        // Naming has a side effect callers build on: the folder exists when the name is returned,
        // so the file can be opened for writing at once.
        EXPECT_TRUE(QFileInfo(path).absoluteDir().exists()) << "the day folder is made";
    }
}

TEST_F(FileNames, ExtensionsFollowTheSettingsAndTheVendor)
{
    struct Case
    {
        const char *why;
        int captureType;
        int recordType;
        int vendor;
        // Sets the customerPemra flag. Two rows with the flag on show its reach: record type 0
        // turns from rf to lf, while type 3 stays rf.
        bool lfFlag;
        const char *picture;
        const char *record;
    };
    const Case cases[] = {
        {"JPEG and AVI", 0, 1, 0, false, ".jpg", ".avi"},
        {"BMP and MP4", 1, 2, 0, false, ".bmp", ".mp4"},
        {"an unknown picture type is PNG; the private format", 7, 0, 0, false, ".png", ".rf"},
        {"the private format of the variant with lf files", 2, 0, 0, true, ".png", ".lf"},
        {"another record type is rf even in that variant", 2, 3, 0, true, ".png", ".rf"},
        {"vendor 1 takes JPEG pictures whatever the setting", 2, 2, 1, false, ".jpg", ".mp4"},
        {"vendor 3 follows the setting", 1, 2, 3, false, ".bmp", ".mp4"},
    };
    // Every row writes both types, the flag and the vendor, so no row depends on what the one
    // before it left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        set(QStringLiteral("file/CaptureType"), c.captureType);
        set(QStringLiteral("file/RecordType"), c.recordType);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, c.lfFlag);
        m_device.m_nFactoryType = c.vendor;
        const QString picture =
            FileSearch::getCaptureFileName(kTime, &m_channel, FileSearch::FT_MainViewCapture, false, false);
        const QString record = FileSearch::getRecordFileName(kTime, &m_channel, FileSearch::FT_MainViewRecord, false);
        // Time and extension are matched together, which also proves that nothing, such as a
        // counter, stands between them.
        EXPECT_TRUE(picture.endsWith(QStringLiteral("_20210305140709") + QLatin1String(c.picture)))
            << picture.toStdString();
        EXPECT_TRUE(record.endsWith(QStringLiteral("_20210305140709") + QLatin1String(c.record)))
            << record.toStdString();
        // The pop-up after a recording and the file pages know a record by these suffixes.
        EXPECT_TRUE(FileSearch::recordSuffixs().contains(QFileInfo(record).suffix())) << record.toStdString();
    }
}

TEST_F(FileNames, OnlyTheNameIsCleanedNeverTheFolder)
{
    // The folder holds a colon and a star, two of the characters that are replaced in the channel
    // name, so cleaning the whole path instead of the name would show.
    const QString folder = m_dir.filePath(QStringLiteral("a:b*c"));
    set(QStringLiteral("file/picture"), folder);
    // Traced through: the colon, star, angle brackets, bar, quote, backslash and line break each
    // become one underscore, while the question mark stays. The run of >, | and the quote
    // therefore gives the three underscores between y and z.
    m_channel.m_strName = QStringLiteral("Cam:1*x?<y>|\"z\\w\nv");
    const QString path =
        FileSearch::getCaptureFileName(kTime, &m_channel, FileSearch::FT_MainViewCapture, false, false);
    EXPECT_EQ(path, folder + QStringLiteral("/Manual Capture/20210305/12_0_Cam_1_x?_y___z_w_v_20210305140709.png"));
}

TEST_F(FileNames, DownloadedRecordsGoToTheRememberedFolder)
{
    struct Case
    {
        const char *why;
        bool set;
        QString remembered;
        QString expected; // empty: the name fails
    };
    // Neither D nor downloads exists yet, so the row needs both levels made. The expected path has
    // no kind or day folder: the file lies directly in the remembered folder.
    const QString elsewhere = m_dir.filePath(QStringLiteral("D/downloads"));
    const QString name = QStringLiteral("12_8_Gate_1_20210305140709.mp4");
    const Case cases[] = {
        {"never set", false, QString(), m_records + QStringLiteral("/Download Record/20210305/") + name},
        {"the record folder itself", true, m_records, m_records + QStringLiteral("/Download Record/20210305/") + name},
        {"another folder, made when missing", true, elsewhere, elsewhere + QLatin1Char('/') + name},
        {"set but empty", true, QStringLiteral(""), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A null string stands for never set, as in TearDown. The value is shared by the process,
        // so each row has to overwrite the one before.
        Model_ServiceLocator::setPlaybackVideoPath(c.set ? c.remembered : QString());
        EXPECT_EQ(FileSearch::getRecordFileName(kTime, &m_channel, FileSearch::FT_DownloadRecord, false), c.expected);
    }
    // The remembered folder is only for downloads.
    Model_ServiceLocator::setPlaybackVideoPath(elsewhere);
    // The download folder is still the other one here, yet a playback record goes below the record
    // folder.
    EXPECT_TRUE(FileSearch::getRecordFileName(kTime, &m_channel, FileSearch::FT_PlaybackRecord, false)
                    .startsWith(m_records + QStringLiteral("/Manual Record/")));
}

TEST_F(FileNames, FolderSteps)
{
    // 77 is outside the indexes 0 to 11 of the kind table, so finding it again proves the variable
    // was not written.
    int typeIndex = 77;
    EXPECT_EQ(FileSearch::generateFilePath(kTime, FileSearch::FileType(4), typeIndex),
              m_pictures + QStringLiteral("/20210305"));
    EXPECT_EQ(typeIndex, 77) << "an unknown kind leaves the type index alone";
    EXPECT_EQ(FileSearch::generateFilePath(kTime, FileSearch::FT_AlarmCapture, typeIndex),
              m_pictures + QStringLiteral("/Alarm Capture/20210305"));
    EXPECT_EQ(typeIndex, 7);

    // A picture folder that cannot be made: every name fails, nothing is asked of a channel.
    QFile blocker(m_dir.filePath(QStringLiteral("plain-file")));
    // A plain file now occupies the path. Used as the picture folder, it makes creating the day
    // folder below it fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    set(QStringLiteral("file/picture"), blocker.fileName());
    EXPECT_EQ(FileSearch::generateFilePath(kTime, FileSearch::FT_MainViewCapture, typeIndex), QString());
    EXPECT_EQ(FileSearch::getCaptureFileName(kTime, &m_channel, FileSearch::FT_MainViewCapture, false, false),
              QString());
    // The record folder is still usable, so the empty name here comes from the missing channel and
    // not from the blocked picture folder.
    EXPECT_EQ(FileSearch::getRecordFileName(kTime, nullptr, FileSearch::FT_MainViewRecord, false), QString())
        << "no channel, no name";
}

TEST_F(FileNames, TimeParts)
{
    // The 640 milliseconds are dropped, not rounded up to the next second.
    EXPECT_EQ(FileSearch::createFileName(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9, 640))),
              QStringLiteral("_20210305140709"));

    // The first general name of a second has no counter, the next 999 count up, the 1001st moves on to the
    // next second without one, and a name asked in that next second counts on from there.
    const QDateTime second(QDate(2022, 1, 2), QTime(3, 4, 5, 250));
    // The counter lives on between calls and is shared by the whole process, so the checks below
    // depend on their order: each continues from the state the one before left.
    QStringList names;
    for (int i = 0; i < 1001; ++i)
        names << FileSearch::createGeneralFileName(second);
    EXPECT_EQ(names[0], QStringLiteral("_20220102030405"));
    EXPECT_EQ(names[1], QStringLiteral("_20220102030405_001"));
    EXPECT_EQ(names[999], QStringLiteral("_20220102030405_999"));
    EXPECT_EQ(names[1000], QStringLiteral("_20220102030406"));
    // The 1001 names are distinct only because the last one moved on; a counter starting over
    // after 999 would repeat an earlier name.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(FileSearch::createGeneralFileName(second.addSecs(1)), QStringLiteral("_20220102030406_001"));

    // A new second starts without counter; only the time of day is compared.
    EXPECT_EQ(FileSearch::createGeneralFileName(QDateTime(QDate(2022, 1, 2), QTime(3, 4, 7))),
              QStringLiteral("_20220102030407"));
    // The call before took 03:04:07 on 2 January. The same time of day on 3 January counts as the
    // same second and gets _001, though that date has no plain name yet.
    EXPECT_EQ(FileSearch::createGeneralFileName(QDateTime(QDate(2022, 1, 3), QTime(3, 4, 7))),
              QStringLiteral("_20220103030407_001"));

    // In the full name.
    const QString first =
        FileSearch::getCaptureFileName(kTime, &m_channel, FileSearch::FT_MainViewCapture, false, true);
    // The last argument is true, which turns the counter on. The earlier checks left it at
    // 03:04:07, so 14:07:09 starts plain and this second call with the same arguments gets _001.
    const QString again =
        FileSearch::getCaptureFileName(kTime, &m_channel, FileSearch::FT_MainViewCapture, false, true);
    EXPECT_EQ(relative(first), QStringLiteral("P/Manual Capture/20210305/12_0_Gate_1_20210305140709.png"));
    EXPECT_EQ(relative(again), QStringLiteral("P/Manual Capture/20210305/12_0_Gate_1_20210305140709_001.png"));
}

TEST_F(FileNames, CallersInOneSecondGetDifferentGeneralNames)
{
    // The 800 names asked for below stay under the 1000 one second can hold, so the threads
    // contend for a single counter.
    const QDateTime second(QDate(2023, 6, 7), QTime(8, 9, 10));
    constexpr int kThreads = 8;
    constexpr int kEach = 100;
    // Sized before the threads start, so each one appends to a list of its own and the vector
    // never moves under them. The test needs no lock; only the counter is shared.
    std::vector<QStringList> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&names, t, second] {
            for (int i = 0; i < kEach; ++i)
                names[size_t(t)] << FileSearch::createGeneralFileName(second);
        });
    // The lists may be read only after every thread has ended.
    for (std::thread &thread : threads)
        thread.join();
    QSet<QString> all;
    for (const QStringList &list : names)
        for (const QString &name : list)
            all.insert(name);
    // Two threads given the same name would merge in the set and leave it below 8 * 100 = 800.
    EXPECT_EQ(all.size(), kThreads * kEach);
}

} // namespace
