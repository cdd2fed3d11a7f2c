// The live alarm model's list and linkage: the 500-row limit under a sorted table, and a linked motion start
// on a devsim channel through the real vendor dispatch: the device snapshot (equal to the picture devsim
// sent), the alarm record (read by ffprobe), the sound in an ALSA WAV output, and a snapshot that ends after
// its row was destroyed; the close's stop of the snapshot worker.
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <kxcommon/TimeScale.h>
#include <kxplatform/AudioOut.h>

#include "devices/DeviceIteminfo.h"
#include "alarms/KXAlarmService.h"
#include "alarms/KXAlarmSound.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXSharedSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "alarms/alarm_modelitem.h"
#include "alarms/alarm_tablemodel.h"
#include "support/AlarmFixture.h"
#include "support/DevsimDevice.h"
#include "support/LogFileCapture.h"

using namespace kxalarms_test;

namespace {

constexpr uint32_t kTimeDivisor = 5; // the 30005 ms linkage time runs about 6 s
constexpr int kAlarmToneHz = 880;    // Alarm.WAV's tone

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tests' own tone finder (tests/support/tone_hz.sh); -1 when it finds no tone.
int toneHz(const QString &wav)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral(". \"$0\" && tone_hz -i \"$1\""),
                                        QStringLiteral(KX_SOURCE_DIR "/tests/support/tone_hz.sh"), wav});
    if (!bash.waitForFinished(60000) || bash.exitCode() != 0)
        return -1;
    return bash.readAllStandardOutput().trimmed().toInt();
}

// Seconds of the file as ffprobe reads its container; negative when it cannot.
double probedSeconds(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1:nk=1"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

class AlarmModel : public AlarmTest
{
protected:
    void TearDown() override
    {
        AlarmTest::TearDown();
        m_devsim.reset();
        kxcommon::setTimeScaleDivisor(1);
        kxplatform::setAudioOutDevice(std::string());
    }

    /** A device entry logged in to a devsim of two channels that dumps what it sends; its channels. */
    QList<kxChannelData *> givenDevsimChannels()
    {
        m_devsim = std::make_unique<kxdev_test::DevsimDevice>();
        m_dump = m_dir.filePath(QStringLiteral("devsim"));
        QDir().mkpath(m_dump);
        if (!m_devsim->startDevsim({"--channels", "2", "--dump-source", m_dump.toStdString()}))
            return {};
        m_device = m_models->addDevsimDevice(QStringLiteral("sim"), *m_devsim);
        m_devices << m_device;
        const QList<kxChannelData *> channels = channelsOf(m_device, 2);
        if (!kxpreview_test::LiveModels::logIn(m_device))
            return {};
        return channels;
    }

    std::unique_ptr<kxdev_test::DevsimDevice> m_devsim;
    DeviceIteminfo *m_device = nullptr;
    QString m_dump;
};

} // namespace

TEST_F(AlarmModel, TheRowLimitTakesTheDestroyedAlarmsOwnTableRowWhateverTheSort)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("many"));
    channelsOf(device, 1);
    QStandardItemModel *table = m_alarms->itemModel();
    const int kinds[] = {ALARM_VIDEO_LOSS, ALARM_MOTION, ALARM_PIR, ALARM_INPUT};
    KXSqlStatement logText;
    quint64 firstId = 0;
    for (int i = 0; i < 501; ++i) {
        m_alarms->addAlarm(device, alarmOf(kinds[i % 4], 0, i % 2, i), logText);
        if (i == 0)
            firstId = table->index(0, 0).data(alarm_modelitem::kRowIdRole).toULongLong();
        // The view sorts by the type column: the oldest row is no longer at the bottom.
        if (i >= 400)
            table->sort(2);
    }
    EXPECT_EQ(table->rowCount(), alarm_tablemodel::kMaxShownRows);
    EXPECT_EQ(m_alarms->rows().size(), alarm_tablemodel::kMaxShownRows);
    EXPECT_EQ(m_alarms->rowById(firstId), nullptr) << "the oldest alarm went";
    QSet<quint64> seen;
    for (int r = 0; r < table->rowCount(); ++r) {
        const quint64 id = table->index(r, 0).data(alarm_modelitem::kRowIdRole).toULongLong();
        const alarm_modelitem *row = m_alarms->rowById(id);
        ASSERT_NE(row, nullptr) << "table row " << r << " belongs to a destroyed alarm";
        EXPECT_EQ(table->index(r, 0).data().toString(),
                  row->m_time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), alarm_tablemodel::kMaxShownRows) << "each alarm once";
}

TEST_F(AlarmModel, ALinkedMotionStartSnapshotsRecordsAndSounds)
{
    kxcommon::setTimeScaleDivisor(kTimeDivisor);
    kxtest::LogFileCapture log;
    const QList<kxChannelData *> channels = givenDevsimChannels();
    ASSERT_EQ(channels.size(), 2);
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("python3"), {QStringLiteral(KX_ALARM_WAV_MAKER), m_dir.path()}), 0);
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("sound/motiondetection"),
                                               m_dir.filePath(QStringLiteral("Alarm.WAV")));
    const QString wav = m_dir.filePath(QStringLiteral("played.wav"));
    kxplatform::setAudioOutDevice(QStringLiteral("kxwav:FILE=%1").arg(wav).toStdString());
    DevMsgDistributor *distributor = Model_ServiceLocator::getMsgDistributor();
    ASSERT_NE(distributor, nullptr);
    distributor->alarmSoundControl(true);
    ASSERT_TRUE(distributor->getAlarmSoundSwitch()) << "the test's ALSA output is listed";
    link(channels[1], ALARM_MOTION, true, true, false, true);

    QSignalSpy snapshots(m_alarms, &alarm_tablemodel::snapshotFinished);
    QSignalSpy sounds(m_alarms->sound(), &KXAlarmSound::finished);
    KXSqlStatement logText;
    m_alarms->addAlarm(m_device, alarmOf(ALARM_MOTION, 1, 1), logText);
    ASSERT_EQ(m_alarms->rows().size(), 1);
    const alarm_modelitem *row = m_alarms->rows().first();

    // The snapshot: the picture devsim sent for channel 1, named in the row's picture column.
    ASSERT_TRUE(waitFor([&snapshots] { return snapshots.count() == 1; }));
    const QString picture = snapshots.first().at(1).toString();
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(row->m_strPicPath, picture);
    EXPECT_EQ(m_alarms->itemModel()->index(0, 4).data().toString(), QFileInfo(picture).fileName());
    const QByteArray sent = fileBytes(m_dump + QStringLiteral("/snapshot_ch1.jpg"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(fileBytes(picture), sent);

    // The recording runs until the scaled 30005 ms are over; ffprobe reads about that long a file.
    const alarm_tablemodel::_AlarmProcess_s *process = m_alarms->process(channels[1]);
    ASSERT_NE(process, nullptr);
    const QString record = row->m_strRecFile;
    ASSERT_FALSE(record.isEmpty());
    EXPECT_EQ(process->recordFile, record);
    EXPECT_EQ(m_alarms->itemModel()->index(0, 5).data().toString(), QFileInfo(record).fileName());
    ASSERT_TRUE(waitFor([process] { return process->recordFile.isEmpty(); }, 60000));
    const double expected = alarm_tablemodel::kLinkageMs / 1000.0 / kTimeDivisor;
    const double seconds = probedSeconds(record);
    // The stream's start on a loaded machine takes part of the time; never more than the linkage time.
    EXPECT_GT(seconds, expected * 0.25) << record.toStdString();
    EXPECT_LT(seconds, expected * 1.5) << record.toStdString();

    // The sound: Alarm.WAV's tone in the output.
    ASSERT_TRUE(waitFor([&sounds] { return sounds.count() == 1; }, 60000))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(toneHz(wav), kAlarmToneHz);
}

TEST_F(AlarmModel, AnAlarmEndAndAnUnlinkedKindRunNoLinkage)
{
    const QList<kxChannelData *> channels = givenDevsimChannels();
    ASSERT_EQ(channels.size(), 2);
    link(channels[0], ALARM_MOTION, true, true, false, false);
    link(channels[0], ALARM_INTELLIGENT, true, true, false, false, 0x0F);
    KXSqlStatement logText;
    m_alarms->addAlarm(m_device, alarmOf(ALARM_MOTION, 0, 0), logText);
    m_alarms->addAlarm(m_device, alarmOf(ALARM_INTELLIGENT_11, 0, 1), logText); // bit 4 is clear
    m_alarms->addAlarm(m_device, alarmOf(ALARM_KIND_13, 0, 1), logText);
    EXPECT_EQ(m_alarms->rows().size(), 3);
    EXPECT_EQ(m_alarms->process(channels[0]), nullptr);
}

TEST_F(AlarmModel, ASnapshotEndingAfterItsRowWentTouchesNothing)
{
    const QList<kxChannelData *> channels = givenDevsimChannels();
    ASSERT_EQ(channels.size(), 2);
    link(channels[0], ALARM_MOTION, true, false, false, false);
    QSignalSpy snapshots(m_alarms, &alarm_tablemodel::snapshotFinished);
    KXSqlStatement logText;
    m_alarms->addAlarm(m_device, alarmOf(ALARM_MOTION, 0, 1), logText);
    const quint64 id = m_alarms->rows().first()->m_nRowId;
    m_alarms->clearList(); // before the job's answer can arrive
    ASSERT_TRUE(waitFor([&snapshots] { return snapshots.count() == 1; }));
    EXPECT_EQ(snapshots.first().at(0).toULongLong(), id);
    EXPECT_TRUE(QFile::exists(snapshots.first().at(1).toString()));
    EXPECT_EQ(m_alarms->rowById(id), nullptr);
    EXPECT_EQ(m_alarms->itemModel()->rowCount(), 0);

    // A row made later gets its own picture, not the gone one's.
    m_alarms->addAlarm(m_device, alarmOf(ALARM_MOTION, 0, 1, 1), logText);
    ASSERT_TRUE(waitFor([&snapshots] { return snapshots.count() == 2; }));
    EXPECT_EQ(m_alarms->rows().first()->m_strPicPath, snapshots.last().at(1).toString());
}

TEST_F(AlarmModel, DeletingTheDeviceEndsItsChannelsRecordingAtOnce)
{
    kxcommon::setTimeScaleDivisor(kTimeDivisor);
    const QList<kxChannelData *> channels = givenDevsimChannels();
    ASSERT_EQ(channels.size(), 2);
    link(channels[0], ALARM_MOTION, false, true, false, false);
    KXSqlStatement logText;
    m_alarms->addAlarm(m_device, alarmOf(ALARM_MOTION, 0, 1), logText);
    ASSERT_NE(m_alarms->process(channels[0]), nullptr);
    const QString record = m_alarms->process(channels[0])->recordFile;
    ASSERT_FALSE(record.isEmpty());
    ASSERT_TRUE(waitFor([&record] { return QFileInfo::exists(record); }));

    m_alarms->processDelRealDev(m_device);
    EXPECT_EQ(m_alarms->process(channels[0]), nullptr);
    // The ended linkage fires no timer later: the next start begins a new recording.
    m_alarms->addAlarm(m_device, alarmOf(ALARM_MOTION, 0, 1, 1), logText);
    ASSERT_NE(m_alarms->process(channels[0]), nullptr);
    EXPECT_FALSE(m_alarms->process(channels[0])->recordFile.isEmpty());
    EXPECT_NE(m_alarms->process(channels[0])->recordSession, nullptr);
}

// The close stops the snapshot worker through the alarms' worker entry and waits while the entry says it
// runs. Each case is a process of its own: the model is made once per process.
class AlarmPictureWork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerAlarmService(KXExtensionTable::instance());
        for (const KXWorkerEntry &entry : KXExtensionTable::instance().workers()) {
            if (entry.name == QLatin1String("alarm pictures"))
                m_worker = entry;
        }
        ASSERT_TRUE(m_worker.stop && m_worker.isRunning);
    }

    KXWorkerEntry m_worker;
};

TEST_F(AlarmPictureWork, TheClosesStopEndsTheWorkerOfTheMadeModel)
{
    ASSERT_NE(alarm_tablemodel::getATModel(), nullptr);
    ASSERT_TRUE(m_worker.isRunning());
    m_worker.stop();
    EXPECT_TRUE(waitFor([this] { return !m_worker.isRunning(); }));
}

// An alarm arriving during the close makes the model then (the alarm bar's list is made when first
// opened, so nothing made it before); a worker started by it would keep the close waiting until it gives up.
TEST_F(AlarmPictureWork, AModelFirstMadeAfterTheClosesStopStartsNoWorker)
{
    ASSERT_EQ(alarm_tablemodel::madeModel(), nullptr);
    m_worker.stop();
    ASSERT_NE(alarm_tablemodel::getATModel(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_worker.isRunning());
}
