// The local recorder's fixture: a real database file with the record services, devsim devices logged in
// through the real vendor dispatch, a recorder on scaled time, and ffprobe and sqlite3 to read back.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <kxcommon/TimeScale.h>

#include <atomic>
#include <map>
#include <memory>

#include "RecordServices.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordOperator.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/kxDiskWorkThreadWrap.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "settings/kxDataBase.h"
#include "support/DevsimCounters.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"

namespace kxlocalrecord_test {

constexpr uint32_t kDivisor = 60; // a pass every 167 ms; a five-minute file lasts five seconds
constexpr int kSwitchMinutes = 5;
constexpr int kWaitMs = 30000;
constexpr int kGopFrames = 10; // 0.4 s at devsim's 25 pictures a second
// Index times are whole seconds: each end rounds by up to half a second, and the container counts the
// last picture's duration too.
constexpr double kDurationSlack = 1.05;

using kxdev_test::waitFor;

// The defaults mark a read that failed: seconds and frames stay at -1 and codec stays empty, so
// expectFinished rejects such a result by its codec and its frame count.
struct Probe
{
    QString codec;
    double seconds = -1;
    int frames = -1;
    QString errors;
};

// What ffprobe reads of the first video stream, decoding every picture.
inline Probe probe(const QString &path)
{
    QProcess tool;
    // With -v error, stderr carries only error messages, which is why its text can serve as the
    // list of decoding faults. The nw=1 writer drops the section headers and leaves plain
    // key=value lines.
    tool.start(QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                QStringLiteral("stream=codec_name,nb_read_frames:format=duration"), QStringLiteral("-of"),
                QStringLiteral("default=nw=1"), path});
    Probe result;
    // A tool that is absent, too slow or unsuccessful gives the untouched defaults. Since errors
    // is empty then too, an empty errors alone does not prove a good file.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return result;
    result.errors = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    // Lines are matched by key because stream and format values come in one output. For example,
    // "duration=5.000000" sets seconds to 5.0 and "nb_read_frames=125" sets frames to 125.
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("codec_name"))
            result.codec = value;
        else if (key == QLatin1String("duration"))
            result.seconds = value.toDouble();
        else if (key == QLatin1String("nb_read_frames"))
            result.frames = value.toInt();
    }
    return result;
}

/** The device times of a record file's first and last frame, in microseconds, as the player's reader gives
 *  them (kxplay-tool dump); {0, 0} when it reads no frame. */
inline std::pair<quint64, quint64> frameSpan(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral(KXPLAY_TOOL), {QStringLiteral("dump"), path});
    if (!tool.waitForFinished(60000))
        return {0, 0};
    quint64 first = 0, last = 0;
    // Frame lines: number, type, codec, frame number, time in microseconds, ...
    const QRegularExpression frame(QStringLiteral("^\\s*\\d+\\s+\\S+\\s+\\d+\\s+\\d+\\s+(\\d+)\\s"));
    // Lines without the shape of a frame line are skipped. Times 40000, 80000 and 120000 give
    // {40000, 120000}: last follows each match, while first is taken only as long as it is still
    // 0.
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = frame.match(line);
        if (!match.hasMatch())
            continue;
        last = match.captured(1).toULongLong();
        if (!first)
            first = last;
    }
    return {first, last};
}

// One index entry as read back by indexRows. A time that was empty in the table is an invalid
// QDateTime here.
struct IndexRow
{
    QString path;
    QDateTime start, end;
};

// A test obtains channels from givenDevsim or givenOnvifCamera, hands them to record or start,
// follows progress with the wait methods, and then compares indexRows with the files through
// expectFinished. Recording runs on a worker thread, so state is polled with a time limit rather
// than read once.
class Recorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dbFile = m_dir.filePath(QStringLiteral("kxclient.db"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
        // QFile::copy carries over the source's permissions, so a read-only default database would
        // otherwise leave a copy that the services cannot write.
        QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
        // The path is set before the models and services are made, so that they work on this
        // test's copy.
        kxDataBase::setDatabaseFile(m_dbFile);
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        m_store = kxlocalrecord_test::startRecordServices(*m_models);
        ASSERT_TRUE(m_store);
        // The store fills in m_strategy, including the ID that record later assigns to the
        // channels.
        ASSERT_TRUE(m_store->addRecordStratrgy(QStringLiteral("all day"), &m_strategy));
        // Every entry of the plan is set, so no recording stops because of a gap in the schedule.
        m_strategy.plan.fill('\1');
        m_strategy.switchFileTime = kSwitchMinutes;
        m_strategy.LocalRecordStreamType = 0;
        ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
        m_records = m_dir.filePath(QStringLiteral("records"));
        // The scale is set before the model and recorder exist, so that none of their timing
        // starts at normal speed.
        kxcommon::setTimeScaleDivisor(kDivisor);
        m_model = std::make_unique<LocalRecOperatModel>();
        m_recorder = std::make_unique<KXLocalRecordOperator>(m_model.get());
        // The queued connection runs the lambda in the model's thread, not the emitting one, so
        // the two maps need no lock. The counts therefore advance only when that thread handles
        // its events. With the model as context, no call can arrive after it is destroyed.
        QObject::connect(
            m_recorder.get(), &KXLocalRecordOperator::recordingChanged, m_model.get(),
            [this](kxChannelData *channel, bool on) { (on ? m_opened : m_closed)[channel] += 1; },
            Qt::QueuedConnection);
    }
    void TearDown() override
    {
        // Skipped when there is no worker or when the test already asked it to exit, as the signal
        // awaited here may then have passed. The spy is made before the request so that a quick
        // end is not missed.
        if (m_recorder && m_recorder->worker() && !m_model->exitRequested()) {
            QSignalSpy ended(m_model.get(), &LocalRecOperatModel::recThreadStop);
            m_model->StopCheckedRecord(true);
            EXPECT_TRUE(waitFor([&] { return !ended.isEmpty(); }, kWaitMs));
        }
        // The order matters: the recorder holds a plain pointer to the model and goes first, then
        // the devices with their connections, and only then the simulators they talk to.
        m_recorder.reset();
        m_model.reset();
        m_models.reset();
        m_devsims.clear();
        m_onvif.reset();
        m_rtsp.reset();
        // The time scale and database path outlive the fixture object, so they are put back for
        // the next test.
        kxcommon::setTimeScaleDivisor(1);
        kxDataBase::setDatabaseFile(QString());
        QCoreApplication::sendPostedEvents();
        // Deferred deletions must be asked for by type, because a plain sendPostedEvents outside
        // an event loop leaves them pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /** The channels of a devsim of count channels with devsim's extra options, logged in. */
    QList<kxChannelData *> givenDevsim(int count, std::vector<std::string> extra = {})
    {
        // An empty list means that the simulator did not start or the login failed, so callers
        // should check for it before recording.
        auto devsim = std::make_unique<kxdev_test::DevsimDevice>();
        std::vector<std::string> options{
            "--kind", "nvr", "--channels", std::to_string(count), "--gop", std::to_string(kGopFrames)};
        options.insert(options.end(), extra.begin(), extra.end());
        if (!devsim->startDevsim(options))
            return {};
        // The name uses the count before this device is stored: the first is sim0, the second
        // sim1.
        DeviceIteminfo *entry =
            m_models->addDevsimDevice(QStringLiteral("sim%1").arg(m_devsims.size()), *devsim);
        // Moving the pointer does not move the simulator itself, so a reference to it taken above
        // stays valid.
        m_devsims.push_back(std::move(devsim));
        QList<kxChannelData *> channels = channelsOf(entry, count);
        if (!kxpreview_test::LiveModels::logIn(entry))
            return {};
        return channels;
    }
    /** The one channel of an onvifsim camera streaming rtsp-server.py's picture (a key frame a second),
     *  logged in. */
    QList<kxChannelData *> givenOnvifCamera()
    {
        // The stream server starts first because its URL goes into the camera's options, where it
        // serves as both main and sub stream.
        m_rtsp = std::make_unique<kxtest::RtspServer>(m_dir.path().toStdString(), std::vector<std::string>{});
        if (!m_rtsp->running())
            return {};
        m_onvif = std::make_unique<kxtest::OnvifSim>(
            m_dir.path().toStdString(),
            std::vector<std::string>{"--user", "admin", "--password", "Secret-42", "--stream-main",
                                     m_rtsp->url(), "--stream-sub", m_rtsp->url()});
        if (m_onvif->port() <= 0)
            return {};
        DeviceIteminfo *entry = m_models->addDevice(QStringLiteral("cam"), 3);
        entry->CreateConnection();
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        // The port is known only once the simulator runs. The user and password must equal those
        // in its options above, or the login is refused.
        entry->m_nPort = quint16(m_onvif->port());
        entry->m_strUser = QStringLiteral("admin");
        entry->m_strPassword = QStringLiteral("Secret-42");
        const QList<kxChannelData *> channels = channelsOf(entry, 1);
        if (!kxpreview_test::LiveModels::logIn(entry))
            return {};
        return channels;
    }
    // Makes a group named after the device, such as "sim0 group", and adds channels numbered from
    // 0 to count - 1.
    QList<kxChannelData *> channelsOf(DeviceIteminfo *entry, int count)
    {
        kxGroupData *group = m_models->addGroup(entry->m_strName + QStringLiteral(" group"));
        QList<kxChannelData *> channels;
        for (int i = 0; i < count; ++i)
            channels << m_models->addChannel(group, entry, i);
        return channels;
    }

    /** The channels under the strategy, checked, started and the recorder running. */
    void record(const QList<kxChannelData *> &channels, const QString &folder = QString())
    {
        for (kxChannelData *channel : channels)
            channel->setLocalRecordPlanID(int(m_strategy.ID));
        start(channels, folder);
    }
    /** The channels, under whatever strategy they have, checked, started and the recorder running. */
    void start(const QList<kxChannelData *> &channels, const QString &folder = QString())
    {
        for (kxChannelData *channel : channels)
            m_recorder->InsertNewRow(channel, LocalRecOperatModel::Added);
        // The rows must be in the model before the channels are checked and started. A failed
        // ASSERT here leaves only this method, not the calling test.
        ASSERT_TRUE(waitFor([&] { return m_model->rowCount() >= channels.size(); }));
        for (kxChannelData *channel : channels)
            channel->setLocalRecPlanCheck(Qt::Checked);
        // Only a null folder selects the default; an empty string that is not null is passed on as
        // given.
        m_model->StartCheckedRecord(folder.isNull() ? m_records : folder);
        // The worker is launched only once, so start can be called again to add channels to a
        // running recorder.
        if (!m_recorder->worker())
            m_recorder->RecordScheRun();
    }

    // Files are counted from the beginning of the test, not from the previous call: to await a
    // channel's second file, pass 2.
    bool waitOpened(kxChannelData *channel, int files)
    {
        return waitFor([&] { return m_opened.value(channel) >= files; }, kWaitMs);
    }
    /** Some pictures in the channel's open file. */
    bool waitPictures(kxChannelData *channel)
    {
        // The path is fetched anew on each poll, so a file switch during the wait is followed.
        // Without an open file the size is 0 and the wait goes on.
        return waitFor([&] { return QFileInfo(openFile(channel)).size() >= 16384; }, kWaitMs);
    }
    bool waitClosed(kxChannelData *channel, int files)
    {
        return waitFor([&] { return m_closed.value(channel) >= files; }, kWaitMs);
    }
    bool waitStatus(kxChannelData *channel, int status)
    {
        return waitFor([&] { return m_model->status(channel) == status; }, kWaitMs);
    }
    QString openFile(kxChannelData *channel)
    {
        // The worker changes the open files while the test runs, so the lookup is made under the
        // model's mutex.
        QMutexLocker lock(m_model->mutex());
        return m_recorder->openFile(channel);
    }
    /** Stop of the page: waits until it is done. */
    void stop()
    {
        QSignalSpy done(m_model.get(), &LocalRecOperatModel::StopRecordComplete);
        m_model->StopCheckedRecord(false);
        ASSERT_TRUE(waitFor([&] { return !done.isEmpty(); }, kWaitMs));
    }

    QString sql(const QString &text) const
    {
        QProcess tool;
        // A separate process reads the database file, so it sees only what the recorder has
        // committed. The timeout lets it wait up to five seconds for a lock instead of failing at
        // once.
        tool.start(QStringLiteral("sqlite3"),
                   {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
        tool.waitForFinished(30000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    /** The channel's index rows of every day table, oldest first. */
    QList<IndexRow> indexRows(kxChannelData *channel) const
    {
        // The table names end in their day, so sorting by name puts older days first, and ID keeps
        // the order within a day.
        QList<IndexRow> rows;
        const QStringList tables =
            sql(QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE name GLOB 'TLocalRecordFileInfo_*' ORDER BY name"))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString format = QStringLiteral("yyyyMMdd hh:mm:ss");
        for (const QString &table : tables) {
            const QString out =
                sql(QStringLiteral("SELECT filePath, ifnull(StartTime,''), ifnull(EndTime,'') FROM %1 "
                                   "WHERE ChannelId = %2 ORDER BY ID")
                        .arg(table)
                        .arg(channel->getID()));
            for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // sqlite3 separates columns with '|', so a row counts only with exactly three
                // fields, and record paths must not contain that character.
                const QStringList fields = line.split(QLatin1Char('|'));
                if (fields.size() == 3)
                    rows << IndexRow{fields[0], QDateTime::fromString(fields[1], format),
                                     QDateTime::fromString(fields[2], format)};
            }
        }
        return rows;
    }

    /** A finished file: its row has both times, ffprobe decodes it whole as H.264 with the row's length
     *  (within slack seconds). */
    void expectFinished(const IndexRow &row, double slack = kDurationSlack)
    {
        SCOPED_TRACE(row.path.toStdString());
        ASSERT_TRUE(row.start.isValid() && row.end.isValid()) << "untimed row";
        const Probe read = probe(row.path);
        EXPECT_EQ(read.codec, QStringLiteral("h264"));
        EXPECT_TRUE(read.errors.isEmpty()) << read.errors.toStdString();
        EXPECT_GT(read.frames, 0);
        // A row from 10:00:00 to 10:00:05 spans 5 seconds, so with the default slack a file of
        // 3.95 to 6.05 seconds passes.
        EXPECT_NEAR(read.seconds, double(row.start.secsTo(row.end)), slack);
        // All the masked bits must be clear: mode 0600 passes, while 0644 fails because group and
        // others may read.
        EXPECT_EQ(QFileInfo(row.path).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                       QFile::ExeOwner),
                  QFile::Permissions());
    }

    // Declared first and so destroyed last, which removes the folder only after the other members
    // that use its files are gone.
    QTemporaryDir m_dir;
    QString m_dbFile, m_records;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    // Not owned: the service is made in the registry of m_models and must not be used once that is
    // reset.
    localrecordscheduleModelMng *m_store = nullptr;
    KXLocalRecordStrategy m_strategy;
    std::unique_ptr<LocalRecOperatModel> m_model;
    std::unique_ptr<KXLocalRecordOperator> m_recorder;
    std::vector<std::unique_ptr<kxdev_test::DevsimDevice>> m_devsims;
    std::unique_ptr<kxtest::RtspServer> m_rtsp;
    std::unique_ptr<kxtest::OnvifSim> m_onvif;
    QMap<kxChannelData *, int> m_opened, m_closed;
};

} // namespace kxlocalrecord_test
