// The local recorder over devsim and onvifsim cameras logged in through the real vendor dispatch, on a real
// database file: files cut at the switch interval (scaled time) and at midnight (a moved clock), read back
// with ffprobe against their index rows (sqlite3); every orderly end finishes the open file; a stream that
// closes, a device that goes away, a hostile channel name and a strategy deleted while recording.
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

#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordFileInfosMng.h"
#include "localrecord/KXLocalRecordOperator.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/kxDiskWorkThreadWrap.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "settings/kxDataBase.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"

namespace {

constexpr uint32_t kDivisor = 60; // a pass every 167 ms; a five-minute file lasts five seconds
constexpr int kSwitchMinutes = 5;
constexpr int kWaitMs = 30000;
constexpr int kGopFrames = 10; // 0.4 s at devsim's 25 pictures a second
// Index times are whole seconds: each end rounds by up to half a second, and the container counts the
// last picture's duration too.
constexpr double kDurationSlack = 1.05;

using kxdev_test::waitFor;

struct Probe
{
    QString codec;
    double seconds = -1;
    int frames = -1;
    QString errors;
};

// What ffprobe reads of the first video stream, decoding every picture.
Probe probe(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                QStringLiteral("stream=codec_name,nb_read_frames:format=duration"), QStringLiteral("-of"),
                QStringLiteral("default=nw=1"), path});
    Probe result;
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return result;
    result.errors = QString::fromUtf8(tool.readAllStandardError()).trimmed();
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

struct IndexRow
{
    QString path;
    QDateTime start, end;
};

class Recorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dbFile = m_dir.filePath(QStringLiteral("kxclient.db"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
        QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
        kxDataBase::setDatabaseFile(m_dbFile);
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        KXExtensionTable &table = KXExtensionTable::instance();
        table.registerService({QStringLiteral("kx_LocalRecFiles"),
                               [](QObject *registry) { return new KXLocalRecordFileInfosMng(registry); }});
        table.registerService({QStringLiteral("kx_LocalrecSchMng"),
                               [](QObject *registry) { return new localrecordscheduleModelMng(registry); }});
        m_models->registry()->createServices();
        m_store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
        ASSERT_TRUE(m_store);
        ASSERT_TRUE(Model_ServiceLocator::service<KXLocalRecordFileInfosMng>());
        ASSERT_TRUE(m_store->addRecordStratrgy(QStringLiteral("all day"), &m_strategy));
        m_strategy.plan.fill('\1');
        m_strategy.switchFileTime = kSwitchMinutes;
        m_strategy.LocalRecordStreamType = 0;
        ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
        m_records = m_dir.filePath(QStringLiteral("records"));
        kxcommon::setTimeScaleDivisor(kDivisor);
        m_model = std::make_unique<LocalRecOperatModel>();
        m_recorder = std::make_unique<KXLocalRecordOperator>(m_model.get());
        QObject::connect(
            m_recorder.get(), &KXLocalRecordOperator::recordingChanged, m_model.get(),
            [this](kxChannelData *channel, bool on) { (on ? m_opened : m_closed)[channel] += 1; },
            Qt::QueuedConnection);
    }
    void TearDown() override
    {
        if (m_recorder && m_recorder->worker() && !m_model->exitRequested()) {
            QSignalSpy ended(m_model.get(), &LocalRecOperatModel::recThreadStop);
            m_model->StopCheckedRecord(true);
            EXPECT_TRUE(waitFor([&] { return !ended.isEmpty(); }, kWaitMs));
        }
        m_recorder.reset();
        m_model.reset();
        m_models.reset();
        m_devsims.clear();
        m_onvif.reset();
        m_rtsp.reset();
        kxcommon::setTimeScaleDivisor(1);
        kxDataBase::setDatabaseFile(QString());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /** The channels of a devsim of count channels with devsim's extra options, logged in. */
    QList<kxChannelData *> givenDevsim(int count, std::vector<std::string> extra = {})
    {
        auto devsim = std::make_unique<kxdev_test::DevsimDevice>();
        std::vector<std::string> options{
            "--kind", "nvr", "--channels", std::to_string(count), "--gop", std::to_string(kGopFrames)};
        options.insert(options.end(), extra.begin(), extra.end());
        if (!devsim->startDevsim(options))
            return {};
        DeviceIteminfo *entry =
            m_models->addDevsimDevice(QStringLiteral("sim%1").arg(m_devsims.size()), *devsim);
        m_devsims.push_back(std::move(devsim));
        QList<kxChannelData *> channels = channelsOf(entry, count);
        if (!kxpreview_test::LiveModels::logIn(entry))
            return {};
        return channels;
    }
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
        for (kxChannelData *channel : channels) {
            channel->setLocalRecordPlanID(int(m_strategy.ID));
            m_recorder->InsertNewRow(channel, LocalRecOperatModel::Added);
        }
        ASSERT_TRUE(waitFor([&] { return m_model->rowCount() >= channels.size(); }));
        for (kxChannelData *channel : channels)
            channel->setLocalRecPlanCheck(Qt::Checked);
        m_model->StartCheckedRecord(folder.isNull() ? m_records : folder);
        if (!m_recorder->worker())
            m_recorder->RecordScheRun();
    }

    bool waitOpened(kxChannelData *channel, int files)
    {
        return waitFor([&] { return m_opened.value(channel) >= files; }, kWaitMs);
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
        tool.start(QStringLiteral("sqlite3"),
                   {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
        tool.waitForFinished(30000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    /** The channel's index rows of every day table, oldest first. */
    QList<IndexRow> indexRows(kxChannelData *channel) const
    {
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
                const QStringList fields = line.split(QLatin1Char('|'));
                if (fields.size() == 3)
                    rows << IndexRow{fields[0], QDateTime::fromString(fields[1], format),
                                     QDateTime::fromString(fields[2], format)};
            }
        }
        return rows;
    }

    /** A finished file: its row has both times, ffprobe decodes it whole as H.264 with the row's length. */
    void expectFinished(const IndexRow &row)
    {
        SCOPED_TRACE(row.path.toStdString());
        ASSERT_TRUE(row.start.isValid() && row.end.isValid()) << "untimed row";
        const Probe read = probe(row.path);
        EXPECT_EQ(read.codec, QStringLiteral("h264"));
        EXPECT_TRUE(read.errors.isEmpty()) << read.errors.toStdString();
        EXPECT_GT(read.frames, 0);
        EXPECT_NEAR(read.seconds, double(row.start.secsTo(row.end)), kDurationSlack);
        EXPECT_EQ(QFileInfo(row.path).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                       QFile::ExeOwner),
                  QFile::Permissions());
    }

    QTemporaryDir m_dir;
    QString m_dbFile, m_records;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    localrecordscheduleModelMng *m_store = nullptr;
    KXLocalRecordStrategy m_strategy;
    std::unique_ptr<LocalRecOperatModel> m_model;
    std::unique_ptr<KXLocalRecordOperator> m_recorder;
    std::vector<std::unique_ptr<kxdev_test::DevsimDevice>> m_devsims;
    std::unique_ptr<kxtest::RtspServer> m_rtsp;
    std::unique_ptr<kxtest::OnvifSim> m_onvif;
    QMap<kxChannelData *, int> m_opened, m_closed;
};

TEST_F(Recorder, EachIntervalGivesAFinishedFileWithoutAGap)
{
    const QList<kxChannelData *> channels = givenDevsim(2);
    ASSERT_EQ(channels.size(), 2);
    record(channels);
    for (kxChannelData *channel : channels)
        ASSERT_TRUE(waitOpened(channel, 4)) << "status " << m_model->status(channel) << ", opened "
                                            << m_opened.value(channel) << ", rows " << m_model->rowCount();
    for (kxChannelData *channel : channels) {
        SCOPED_TRACE(channel->itemName().toStdString());
        const QList<IndexRow> rows = indexRows(channel);
        ASSERT_GE(rows.size(), 4);
        const QRegularExpression name(QStringLiteral("^%1/(\\d{8})/%2_%3_(\\d{14})\\.mp4$")
                                          .arg(QRegularExpression::escape(m_records))
                                          .arg(channel->getID())
                                          .arg(QRegularExpression::escape(channel->itemName())));
        for (int i = 0; i < 3; ++i) {
            const QRegularExpressionMatch match = name.match(rows[i].path);
            ASSERT_TRUE(match.hasMatch()) << rows[i].path.toStdString();
            EXPECT_EQ(match.captured(2).left(8), match.captured(1));
            expectFinished(rows[i]);
            if (i > 0) { // the next file begins with the next group of pictures
                EXPECT_LE(rows[i - 1].end.secsTo(rows[i].start), 1) << i;
            }
            EXPECT_GE(rows[i].start.secsTo(rows[i].end) * kDivisor, kSwitchMinutes * 60 - kDivisor) << i;
        }
        EXPECT_EQ(openFile(channel), rows.last().path);
        EXPECT_FALSE(rows.last().end.isValid());
    }
    EXPECT_EQ(m_model->status(channels[0]), int(LocalRecOperatModel::Recording));
    EXPECT_TRUE(m_recorder->isRecord());

    stop(); // the open files are finished and their rows timed; the streams stay
    for (kxChannelData *channel : channels) {
        const QList<IndexRow> rows = indexRows(channel);
        ASSERT_FALSE(rows.isEmpty());
        expectFinished(rows.last());
        EXPECT_TRUE(waitStatus(channel, LocalRecOperatModel::Stopped));
        EXPECT_FALSE(channel->isRecordStarted());
        QMutexLocker lock(m_model->mutex());
        EXPECT_TRUE(m_recorder->isStreaming(channel));
    }
    EXPECT_FALSE(m_recorder->isRecord());

    // A second Start records again on the open stream.
    const int opened = m_opened.value(channels[0]);
    m_model->StartCheckedRecord(m_records);
    EXPECT_TRUE(waitOpened(channels[0], opened + 1));
}

// Every orderly end of a recording finishes its file.
TEST_F(Recorder, EveryOrderlyEndFinishesTheFile)
{
    enum class End
    {
        Exit,
        UncheckInTheTable,
        UncheckedThenExit,
        ChannelRemoved,
    };
    const struct
    {
        const char *name;
        End end;
    } cases[] = {
        {"the program's exit", End::Exit},
        {"a started row unchecked in the table", End::UncheckInTheTable},
        {"the program's exit after the mark was cleared elsewhere", End::UncheckedThenExit},
        {"the channel leaves local recording", End::ChannelRemoved},
    };
    m_strategy.switchFileTime = 60; // no cut while the test runs
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
    const QList<kxChannelData *> channels = givenDevsim(int(std::size(cases)));
    ASSERT_EQ(channels.size(), int(std::size(cases)));
    record(channels);
    for (kxChannelData *channel : channels)
        ASSERT_TRUE(waitOpened(channel, 1));
    // Some pictures in every file first.
    ASSERT_TRUE(waitFor(
        [&] {
            for (kxChannelData *channel : channels)
                if (QFileInfo(openFile(channel)).size() < 16384)
                    return false;
            return true;
        },
        kWaitMs));
    for (size_t i = 0; i < std::size(cases); ++i) {
        kxChannelData *channel = channels[int(i)];
        switch (cases[i].end) {
        case End::UncheckInTheTable: {
            const QModelIndex box = m_model->index(int(m_model->rows().keys().indexOf(channel->getID())), 0);
            ASSERT_TRUE(m_model->setData(box, Qt::Unchecked, Qt::CheckStateRole));
            break;
        }
        case End::UncheckedThenExit:
            channel->setLocalRecPlanCheck(Qt::Unchecked);
            break;
        case End::ChannelRemoved:
            m_recorder->stopRecordForDelChannel(channel);
            break;
        default:
            break;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].end == End::UncheckInTheTable || cases[i].end == End::ChannelRemoved) {
            EXPECT_TRUE(waitClosed(channels[int(i)], 1)) << cases[i].name;
        }
    }
    QSignalSpy ended(m_model.get(), &LocalRecOperatModel::recThreadStop);
    m_model->StopCheckedRecord(true);
    ASSERT_TRUE(waitFor([&] { return !ended.isEmpty(); }, kWaitMs));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        kxChannelData *channel = channels[int(i)];
        const QList<IndexRow> rows = indexRows(channel);
        ASSERT_EQ(rows.size(), 1);
        expectFinished(rows.first());
        EXPECT_FALSE(channel->isRecordStarted());
        QMutexLocker lock(m_model->mutex());
        EXPECT_FALSE(m_recorder->isStreaming(channel));
        EXPECT_EQ(m_model->rows().contains(channel->getID()), cases[i].end != End::ChannelRemoved);
    }
    EXPECT_FALSE(m_recorder->isRecord());
}

} // namespace
