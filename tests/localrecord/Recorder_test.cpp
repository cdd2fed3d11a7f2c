// The local recorder over devsim and onvifsim cameras logged in through the real vendor dispatch, on a real
// database file: files cut at the switch interval (scaled time) and at midnight (a moved clock), read back
// with ffprobe against their index rows (sqlite3); every orderly end finishes the open file; a stream that
// closes, a device that goes away, a hostile channel name and a strategy deleted while recording.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "localrecord/support/RecorderFixture.h"

using namespace kxlocalrecord_test;

namespace {

// Two devsim channels and an onvifsim camera recorded together over three switch intervals: each channel has
// three finished files and a fourth open, named by channel, day and time, each read whole by ffprobe at its
// index row's length, 0600, and the next file of a channel starts within a group of pictures of the last.
TEST_F(Recorder, EachIntervalGivesAFinishedFileWithoutAGap)
{
    QList<kxChannelData *> channels = givenDevsim(2);
    ASSERT_EQ(channels.size(), 2);
    const QList<kxChannelData *> camera = givenOnvifCamera();
    ASSERT_EQ(camera.size(), 1);
    channels << camera;
    // Longest gap between two files of a channel, in frame times: a group of pictures and one picture more
    // (devsim's --gop; the camera's key frame a second, 25 pictures a second both). The camera's frames
    // carry whole seconds, which may add one more.
    constexpr quint64 kPictureUs = 40000;
    const QMap<kxChannelData *, quint64> gapUs{{channels[0], kGopFrames * kPictureUs + kPictureUs},
                                               {channels[1], kGopFrames * kPictureUs + kPictureUs},
                                               {channels[2], 25 * kPictureUs + kPictureUs + 1000000}};
    // Likewise a file's length against its row's whole-second times.
    const QMap<kxChannelData *, double> slack{
        {channels[0], kDurationSlack}, {channels[1], kDurationSlack}, {channels[2], kDurationSlack + 1}};
    record(channels);
    for (kxChannelData *channel : channels)
        ASSERT_TRUE(waitOpened(channel, 4)) << "status " << m_model->status(channel) << ", opened "
                                            << m_opened.value(channel) << ", rows " << m_model->rowCount();
    // No more cuts from here (the recorder reads the strategy at each pass): what follows is checked on
    // files that stay put however long a loaded machine takes over it.
    m_strategy.switchFileTime = 24 * 60;
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
    for (kxChannelData *channel : channels) {
        SCOPED_TRACE(channel->itemName().toStdString());
        QList<IndexRow> rows;
        // A cut under way when the strategy changed ends with its new file open and last in the index.
        ASSERT_TRUE(waitFor([&] {
            rows = indexRows(channel);
            return !rows.isEmpty() && openFile(channel) == rows.last().path;
        }, kWaitMs));
        ASSERT_GE(rows.size(), 4);
        const QRegularExpression name(QStringLiteral("^%1/(\\d{8})/%2_%3_(\\d{14})\\.mp4$")
                                          .arg(QRegularExpression::escape(m_records))
                                          .arg(channel->getID())
                                          .arg(QRegularExpression::escape(channel->itemName())));
        for (int i = 0; i < 3; ++i) {
            const QRegularExpressionMatch match = name.match(rows[i].path);
            ASSERT_TRUE(match.hasMatch()) << rows[i].path.toStdString();
            EXPECT_EQ(match.captured(2).left(8), match.captured(1));
            expectFinished(rows[i], slack.value(channel));
        }
        // Cut at the switch interval, by the times the recorder opened the files (their names, in whole
        // seconds): the pictures' own span can start late when the stream's first pictures come late.
        for (int i = 1; i < 4; ++i) {
            const QDateTime opened = QDateTime::fromString(name.match(rows[i - 1].path).captured(2),
                                                           QStringLiteral("yyyyMMddhhmmss"));
            const QDateTime next =
                QDateTime::fromString(name.match(rows[i].path).captured(2), QStringLiteral("yyyyMMddhhmmss"));
            EXPECT_GE(opened.secsTo(next), kSwitchMinutes * 60 / int(kDivisor) - 1) << i;
        }
        EXPECT_FALSE(rows.last().end.isValid());
        // The open file holds pictures before the stop finishes it.
        EXPECT_TRUE(waitPictures(channel));
    }
    EXPECT_EQ(m_model->status(channels[0]), int(LocalRecOperatModel::Recording));
    EXPECT_TRUE(m_recorder->isRecord());
    EXPECT_TRUE(channels[0]->isLocalRecording()) << "the live cell's mark and the trees follow it";

    stop(); // the open files are finished and their rows timed; the streams stay
    for (kxChannelData *channel : channels) {
        SCOPED_TRACE(channel->itemName().toStdString());
        const QList<IndexRow> rows = indexRows(channel);
        ASSERT_GE(rows.size(), 4);
        expectFinished(rows.last(), slack.value(channel));
        // No picture is lost between two files beyond the group of pictures the next file waits for.
        for (int i = 1; i < rows.size(); ++i) {
            const std::pair<quint64, quint64> before = frameSpan(rows[i - 1].path);
            const std::pair<quint64, quint64> after = frameSpan(rows[i].path);
            ASSERT_TRUE(before.second && after.first) << i;
            ASSERT_GE(after.first, before.second) << i;
            EXPECT_LE(after.first - before.second, gapUs.value(channel)) << "gap before file " << i;
        }
        EXPECT_TRUE(waitStatus(channel, LocalRecOperatModel::Stopped));
        EXPECT_TRUE(waitFor([&] { return !channel->isLocalRecording(); }));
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

// The half-hour cell the plan check reads, by the moved clock: Sunday is day 0, minute 30 starts a cell.
TEST_F(Recorder, ThePlanCellFollowsTheClock)
{
    const QDate wednesday(2024, 5, 1), saturday(2024, 5, 4), sunday(2024, 5, 5);
    const struct
    {
        int cell;
        char value;
        int recordType;
        QDateTime now;
        int answer;
    } cases[] = {
        {3 * 48 + 20, 1, 0, QDateTime(wednesday, QTime(10, 29, 59)), 0},
        {3 * 48 + 20, 1, 0, QDateTime(wednesday, QTime(10, 30)), -1},
        {3 * 48 + 21, 1, 0, QDateTime(wednesday, QTime(10, 30)), 0},
        {0, 1, 0, QDateTime(sunday, QTime(0, 0)), 0},
        {0, 1, 0, QDateTime(saturday, QTime(0, 0)), -1},
        {335, 1, 0, QDateTime(saturday, QTime(23, 59, 59)), 0},
        {335, 2, 0, QDateTime(saturday, QTime(23, 59, 59)), -1}, // an alarm cell alone
        {335, 3, 0, QDateTime(saturday, QTime(23, 59, 59)), 0},
        {335, 1, 1, QDateTime(saturday, QTime(23, 59, 59)), -1}, // an alarm plan never records
    };
    QDateTime now;
    m_recorder->setClock([&now] { return now; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString() + " cell " + std::to_string(c.cell));
        m_strategy.plan.fill('\0');
        m_strategy.plan[c.cell] = c.value;
        m_strategy.RecordType = c.recordType;
        ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
        now = c.now;
        EXPECT_EQ(m_recorder->checkChannelNeedStartOrStopRecord(m_strategy.ID), c.answer);
    }
    EXPECT_EQ(m_recorder->checkChannelNeedStartOrStopRecord(m_strategy.ID + 1), -1); // no such strategy
}

TEST_F(Recorder, FileNamesCarryTheChannelDayAndTime)
{
    kxGroupData *group = m_models->addGroup(QStringLiteral("doors"));
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0, 5));
    const QString rec = m_dir.filePath(QStringLiteral("rec"));
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct
    {
        int vendor;
        int recordType;
        QString name;
        QString folder;
        QString expected; // below rec; empty: no name
    } cases[] = {
        {0, 2, QStringLiteral("Door: front/back"), rec,
         QStringLiteral("/20240501/%1_Door_ front_back_20240501080005.mp4")},
        {0, 2, QStringLiteral("a\\b*c<d>e|f\"g\nh"), rec + QLatin1Char('/'),
         QStringLiteral("/20240501/%1_a_b_c_d_e_f_g_h_20240501080005.mp4")},
        {0, 2, QStringLiteral("cam'1 $(touch x)"), rec,
         QStringLiteral("/20240501/%1_cam'1 $(touch x)_20240501080005.mp4")},
        {1, 2, QStringLiteral("Door"), rec, QStringLiteral("/20240501/%1_Door_20240501080005_hik.mp4")},
        {2, 1, QStringLiteral("Door"), rec, QStringLiteral("/20240501/%1_Door_20240501080005_dh.avi")},
        {3, 0, QStringLiteral("Door"), rec, QStringLiteral("/20240501/%1_Door_20240501080005.rf")},
        {0, 7, QStringLiteral("Door"), rec, QString()},                // a record type without extension
        {0, 2, QStringLiteral("Door"), QString(), QString()},          // no record folder
        {0, 2, QStringLiteral("Door"), blocker.fileName(), QString()}, // no day folder can be made
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " type " + std::to_string(c.recordType));
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/RecordType"), c.recordType);
        DeviceIteminfo *device = m_models->addDevice(QStringLiteral("d"), c.vendor);
        kxChannelData *channel = m_models->addChannel(group, device, 0);
        ASSERT_TRUE(channel);
        channel->setTreeItemName(c.name);
        const QString name = m_recorder->getFileName(channel, start, c.folder);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(name, QString());
            continue;
        }
        EXPECT_EQ(name, rec + c.expected.arg(channel->getID()));
        EXPECT_TRUE(QFileInfo(QFileInfo(name).path()).isDir());
    }
    KXAppSettingItemBase::settings()->remove(QStringLiteral("file/RecordType"));
}

// Quotes and a command in a channel's name are plain characters of its file's name: the index finds the
// file, and no shell ever runs the command.
TEST_F(Recorder, AHostileChannelNameIsOnlyAName)
{
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const QList<kxChannelData *> channels = givenDevsim(1);
    ASSERT_EQ(channels.size(), 1);
    channels[0]->setTreeItemName(QStringLiteral("cam'1 $(touch x)"));
    record(channels);
    ASSERT_TRUE(waitOpened(channels[0], 1));
    ASSERT_TRUE(waitPictures(channels[0]));
    stop();
    const QList<IndexRow> rows = indexRows(channels[0]);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].path.contains(QStringLiteral("_cam'1 $(touch x)_"))) << rows[0].path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(rows[0].path));
    expectFinished(rows[0]);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(rows[0].path).dir().filePath(QStringLiteral("x"))));
}

// Midnight cuts the file whatever the switch interval says; the next file lies in the next day's folder.
TEST_F(Recorder, MidnightStartsAFileInTheNextDaysFolder)
{
    m_strategy.switchFileTime = 60;
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
    const QDateTime real = QDateTime::currentDateTime();
    const QDateTime lateEvening(real.date(), QTime(23, 59, 57));
    const qint64 offset = real.msecsTo(lateEvening);
    m_recorder->setClock([offset] { return QDateTime::currentDateTime().addMSecs(offset); });
    const QList<kxChannelData *> channels = givenDevsim(1);
    ASSERT_EQ(channels.size(), 1);
    record(channels);
    ASSERT_TRUE(waitOpened(channels[0], 2));
    const QList<IndexRow> rows = indexRows(channels[0]);
    ASSERT_GE(rows.size(), 2);
    const QString day = real.date().toString(QStringLiteral("yyyyMMdd"));
    const QString next = real.date().addDays(1).toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(rows[0].path.startsWith(m_records + QLatin1Char('/') + day + QLatin1Char('/')))
        << rows[0].path.toStdString();
    EXPECT_TRUE(rows[1].path.startsWith(m_records + QLatin1Char('/') + next + QLatin1Char('/')))
        << rows[1].path.toStdString();
    EXPECT_TRUE(rows[1].path.contains(QLatin1Char('_') + next + QStringLiteral("00000")))
        << rows[1].path.toStdString();
    expectFinished(rows[0]);
}

TEST_F(Recorder, WithoutARecordFolderNothingIsWritten)
{
    const QList<kxChannelData *> channels = givenDevsim(1);
    ASSERT_EQ(channels.size(), 1);
    record(channels, QStringLiteral(""));
    EXPECT_TRUE(waitStatus(channels[0], LocalRecOperatModel::NoFileName));
    QMutexLocker lock(m_model->mutex());
    EXPECT_TRUE(m_recorder->isStreaming(channels[0]));
    EXPECT_TRUE(m_recorder->openFile(channels[0]).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_records));
}

// The strategy goes while its channel records (the editor's delete on the GUI thread against the pass on
// the recorder's): the pass finds none, closes the file and says so; the sanitizers watch the look-ups.
TEST_F(Recorder, DeletingTheStrategyWhileRecordingClosesTheFile)
{
    const QList<kxChannelData *> channels = givenDevsim(1);
    ASSERT_EQ(channels.size(), 1);
    record(channels);
    ASSERT_TRUE(waitOpened(channels[0], 1));
    ASSERT_TRUE(waitPictures(channels[0]));
    int index = -1;
    for (int i = 0; i < m_store->count(); ++i) {
        KXLocalRecordStrategy strategy;
        if (m_store->getLocalRecordStrategy(i, &strategy) && strategy.ID == m_strategy.ID)
            index = i;
    }
    ASSERT_GE(index, 0);
    ASSERT_TRUE(m_store->delRecordStratrgy(index));
    ASSERT_TRUE(waitClosed(channels[0], 1));
    EXPECT_TRUE(waitStatus(channels[0], LocalRecOperatModel::OutsidePlan));
    const QList<IndexRow> rows = indexRows(channels[0]);
    ASSERT_EQ(rows.size(), 1);
    expectFinished(rows[0]);
    EXPECT_EQ(m_opened.value(channels[0]), 1);
}

// devsim ends the stream mid-file: the file stays open, the stream comes back by itself and the recording
// goes on in the same file.
TEST_F(Recorder, AStreamThatComesBackGoesOnInTheSameFile)
{
    m_strategy.switchFileTime = 60;
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
    constexpr int kFramesPerStream = 50;
    const QList<kxChannelData *> channels =
        givenDevsim(1, {"--close-stream-after", std::to_string(kFramesPerStream)});
    ASSERT_EQ(channels.size(), 1);
    record(channels);
    ASSERT_TRUE(waitOpened(channels[0], 1));
    kxdev_test::DevsimCounters counters(m_devsims.front()->port(), m_devsims.front()->password);
    ASSERT_TRUE(waitFor([&] { return counters.opened() >= 3; }, kWaitMs)) << "the stream came back twice";
    stop();
    EXPECT_EQ(m_opened.value(channels[0]), 1);
    const QList<IndexRow> rows = indexRows(channels[0]);
    ASSERT_EQ(rows.size(), 1);
    expectFinished(rows[0]);
    EXPECT_GT(probe(rows[0].path).frames, kFramesPerStream + kGopFrames);
}

// The device goes away, ended or dropped off the network (4 s after the login: the file has pictures by
// then): pass after pass says the channel is not connected while the open file stays open, and the next cut
// or Stop finishes it.
enum class Gone
{
    Ended,
    Dropped
};

class DeviceGone : public Recorder
{
protected:
    /** A recorded devsim channel whose device goes away while a file is open (switch interval given). */
    void deviceGoesAway(Gone gone, int switchMinutes);
};

void DeviceGone::deviceGoesAway(Gone gone, int switchMinutes)
{
    m_strategy.switchFileTime = switchMinutes;
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
    std::vector<std::string> extra;
    // The device goes once the file holds pictures: on a loaded machine the login, the recorder's pass and
    // the stream's first pictures took more than 4 s.
    if (gone == Gone::Dropped)
        extra = {"--drop-after-ms", "12000"};
    const QList<kxChannelData *> channels = givenDevsim(1, extra);
    ASSERT_EQ(channels.size(), 1);
    kxChannelData *channel = channels[0];
    record(channels);
    ASSERT_TRUE(waitOpened(channel, 1));
    ASSERT_TRUE(waitPictures(channel));
    if (gone == Gone::Ended)
        m_devsims.back()->stopDevsim();
    ASSERT_TRUE(waitStatus(channel, LocalRecOperatModel::NotConnected));
    // Every later pass says so again: a reconnect in between would show the row recording.
    QList<int> seen;
    QObject watching;
    QObject::connect(m_model.get(), &QAbstractItemModel::dataChanged, &watching,
                     [&] { seen << m_model->status(channel); });
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 5; }, kWaitMs));
    EXPECT_EQ(seen.count(LocalRecOperatModel::NotConnected), seen.size());
    EXPECT_FALSE(channel->getDevice()->m_bOnline);
    // The cut opens the next file on the kept session at once; the stream fills it once the device is back.
    const int files = switchMinutes < 60 ? 2 : 1;
    if (files > 1) {
        EXPECT_TRUE(waitClosed(channel, 1));
    }
    stop();
    EXPECT_EQ(m_opened.value(channel), files);
    const QList<IndexRow> rows = indexRows(channel);
    ASSERT_EQ(rows.size(), files);
    expectFinished(rows[0]);
}

TEST_F(DeviceGone, AnEndedDeviceShowsNotConnectedAndItsFileIsFinishedAtStop)
{
    deviceGoesAway(Gone::Ended, 60);
}

TEST_F(DeviceGone, ADroppedDeviceShowsNotConnectedAndItsFileIsFinishedAtStop)
{
    deviceGoesAway(Gone::Dropped, 60);
}

TEST_F(DeviceGone, ADroppedDevicesFileIsFinishedAtTheNextCut)
{
    deviceGoesAway(Gone::Dropped, 10);
}

// The camera's own road (RTSP) records as the devices' does; the end-to-end test above takes it along.
TEST_F(Recorder, AnOnvifCameraIsRecordedToo)
{
    const QList<kxChannelData *> channels = givenOnvifCamera();
    ASSERT_EQ(channels.size(), 1);
    record(channels);
    ASSERT_TRUE(waitOpened(channels[0], 2)) << "status " << m_model->status(channels[0]);
    const QList<IndexRow> rows = indexRows(channels[0]);
    ASSERT_GE(rows.size(), 2);
    expectFinished(rows[0]);
}

// The disk manager moves recording to another folder, or stops it when every folder is full: the open file
// is finished either way and the channel waits for the next Start on its open stream.
TEST_F(Recorder, ASavePathChangeFinishesTheFileAndDisarms)
{
    m_strategy.switchFileTime = 60;
    ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_strategy));
    const QString other = m_dir.filePath(QStringLiteral("other"));
    const struct
    {
        QString path;
        int status;
    } cases[] = {{other, LocalRecOperatModel::Stopped}, {QString(), LocalRecOperatModel::DiskFull}};
    const QList<kxChannelData *> channels = givenDevsim(int(std::size(cases)));
    ASSERT_EQ(channels.size(), int(std::size(cases)));
    QSignalSpy full(m_recorder.get(), &KXLocalRecordOperator::SigMsgDiskFull);
    record(channels);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        kxChannelData *channel = channels[int(i)];
        if (i == 1) // the first case disarmed every channel; arm this one again
            m_model->StartCheckedRecord(m_records);
        ASSERT_TRUE(waitFor([&] { return !openFile(channel).isEmpty(); }, kWaitMs));
        ASSERT_TRUE(waitPictures(channel));
        m_recorder->onDiskPathChange(cases[i].path);
        EXPECT_TRUE(waitStatus(channel, cases[i].status));
        EXPECT_FALSE(channel->isRecordStarted());
        {
            QMutexLocker lock(m_model->mutex());
            EXPECT_TRUE(m_recorder->openFile(channel).isEmpty());
            EXPECT_TRUE(m_recorder->isStreaming(channel));
            if (!cases[i].path.isEmpty()) {
                EXPECT_EQ(m_model->recordDir(), cases[i].path);
            }
        }
        const QList<IndexRow> rows = indexRows(channel);
        ASSERT_FALSE(rows.isEmpty());
        expectFinished(rows.last());
    }
    EXPECT_EQ(full.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(other)) << "nothing is opened before the next Start";
}

} // namespace
