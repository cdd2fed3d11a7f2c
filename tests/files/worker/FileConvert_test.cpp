// Saving a record under another suffix converts it through the device object of its channel: an MP4 that
// kxplay-tool recorded becomes an AVI that ffprobe counts to the same frames; a conversion whose target
// stops taking data ends at the inactivity time-out, or at once when the operator cancels it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/DeviceIteminfo.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "files/FileManagementWork.h"
#include "kxcommon/TimeScale.h"
#include "support/KitWidgetsFixture.h"
#include "support/LogFileCapture.h"
#include "support/PopupWatch.h"
#include "support/RunProgram.h"
#include "support/SdkTestLibraries.h"
#include "support/Xdotool.h"

namespace {

int framesOf(const QString &file)
{
    QByteArray out;
    if (!kxtest::runProgram(QStringLiteral("ffprobe"),
                            {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", file},
                            &out))
        return -1;
    bool number = false;
    const int frames = out.trimmed().toInt(&number);
    return number ? frames : -1;
}

class FileConvert : public kxtest::KitWidgetsTest
{
protected:
    void SetUp() override
    {
        KitWidgetsTest::SetUp();
        kxtest::popupWatch().start();
        m_sdk.reset(new kxtest::SdkTestLibraries);
        // Channel 12 of a device with a device object, a direct child of the group the page gives.
        m_device.m_pDev = devBase::createDev(kVendorOwn);
        auto *channel = new kxChannelData;
        channel->setID(12);
        channel->setDevice(&m_device);
        m_group.appendChild(channel);
        // Four seconds of a moving pattern recorded by the player's stream recorder into an MP4.
        const QString stream = m_dir.filePath(QStringLiteral("pattern.h264"));
        m_record = m_dir.filePath(QStringLiteral("12_1_Gate_20210305140709.mp4"));
        ASSERT_TRUE(
            kxtest::runProgram(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-f",   "lavfi",   "-i",       "testsrc2=size=320x240:rate=25",
                                "-t", "4",     "-c:v", "libx264", "-preset",  "ultrafast",
                                "-g", "25",    "-bf",  "0",       "-pix_fmt", "yuv420p",
                                "-f", "h264",  stream}));
        ASSERT_TRUE(
            kxtest::runProgram(QStringLiteral(KXPLAY_TOOL), {"record", "--codec", "h264", stream, m_record}));
        ASSERT_EQ(framesOf(m_record), 100);
    }
    void TearDown() override
    {
        m_work.reset();
        devBase::destroyDev(&m_device.m_pDev);
        m_sdk.reset();
        kxtest::popupWatch().stop();
        KitWidgetsTest::TearDown();
    }
    FileManagementWork &work()
    {
        if (!m_work) {
            m_work.reset(new FileManagementWork);
            m_work->setGroupData(&m_group);
        }
        return *m_work;
    }

    std::unique_ptr<kxtest::SdkTestLibraries> m_sdk;
    DeviceIteminfo m_device;
    kxGroupData m_group;
    QString m_record;
    std::unique_ptr<FileManagementWork> m_work;
};

TEST_F(FileConvert, AnMp4SavedAsAviHasEveryFrame)
{
    const QString target = m_dir.filePath(QStringLiteral("saved.avi"));
    QSignalSpy finished(&work(), &FileManagementWork::copyFinished);
    work().copyFileWorker({m_record, target}, true);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toStringList().isEmpty());
    EXPECT_FALSE(work().converting());
    EXPECT_EQ(framesOf(target), 100);
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{target});

    // The same suffix is a plain copy.
    const QString copy = m_dir.filePath(QStringLiteral("copy.mp4"));
    work().copyFileWorker({m_record, copy}, true);
    ASSERT_EQ(finished.size(), 2);
    EXPECT_TRUE(kxtest::runProgram(QStringLiteral("cmp"), {m_record, copy}));
}

TEST_F(FileConvert, AChannelOutsideTheGroupCannotConvert)
{
    const QString stranger = m_dir.filePath(QStringLiteral("13_1_Yard_20210305140709.mp4"));
    ASSERT_TRUE(QFile::copy(m_record, stranger));
    const QString target = m_dir.filePath(QStringLiteral("stranger.avi"));
    QSignalSpy finished(&work(), &FileManagementWork::copyFinished);
    work().copyFileWorker({stranger, target}, true);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList{stranger});
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{QStringLiteral("T634")});
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The target is a pipe whose reader stops taking data: the conversion's writes block and it reports
// nothing more.
class StalledConvert : public FileConvert
{
protected:
    void SetUp() override
    {
        FileConvert::SetUp();
        std::signal(SIGPIPE, SIG_IGN); // the stalled write ends with EPIPE once the reader is gone
        m_target = m_dir.filePath(QStringLiteral("stalled.rf"));
        ASSERT_EQ(mkfifo(QFile::encodeName(m_target).constData(), 0600), 0);
        // Open without a writer, never read.
        m_reader = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(m_reader, 0);
    }
    void TearDown() override
    {
        // The reader goes first, so that the session's stop, still waiting for its write, can end.
        if (m_reader >= 0)
            ::close(m_reader);
        FileConvert::TearDown();
        std::signal(SIGPIPE, SIG_DFL);
    }
    QString m_target;
    int m_reader = -1;
};

TEST_F(StalledConvert, EndsAtTheInactivityTimeOut)
{
    kxcommon::setTimeScaleDivisor(100);
    kxtest::LogFileCapture log;
    bool ran = false; // the session started and the wait began: not a conversion refused at once
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { ran = ran || (work().converting() && work().waitingDialog()); });
    watch.start(5);
    QSignalSpy finished(&work(), &FileManagementWork::copyFinished);
    work().copyFileWorker({m_record, m_target}, true);
    EXPECT_TRUE(ran);
    ASSERT_EQ(finished.size(), 1) << "the time-out ends the wait";
    EXPECT_EQ(log.lines().filter(QStringLiteral("given up")).size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList{m_record});
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{QStringLiteral("T634")});
    EXPECT_FALSE(work().converting());
}

TEST_F(StalledConvert, CancelEndsItAtOnce)
{
    kxcommon::setTimeScaleDivisor(1); // the time-out would take 30 s: only the operator ends this one
    work().setWaittingDlgPos(QPoint(300, 300));
    bool clicked = false;
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        WaitingDialog *dialog = work().waitingDialog();
        if (clicked || !dialog || !dialog->isVisible() || !dialog->windowHandle()->isExposed())
            return;
        QObject::connect(dialog, &WaitingDialog::canselProcessReq, [&] { cancelled = true; });
        clicked = kxtest::clickOn(dialog->closeButton());
    });
    watch.start(20);
    QSignalSpy finished(&work(), &FileManagementWork::copyFinished);
    work().copyFileWorker({m_record, m_target}, true);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(cancelled) << "ended by the operator's click, not by the time-out";
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList{m_record});
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{QStringLiteral("T634")});
    EXPECT_FALSE(work().converting());
}

TEST_F(StalledConvert, AnErrorReportEndsItAsFailed)
{
    // The reader goes away mid-conversion: the next write fails and the session reports the failure.
    kxcommon::setTimeScaleDivisor(1);
    kxtest::LogFileCapture log;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (m_reader >= 0 && work().converting() && work().waitingDialog()) {
            ::close(m_reader);
            m_reader = -1;
        }
    });
    watch.start(5);
    QSignalSpy finished(&work(), &FileManagementWork::copyFinished);
    work().copyFileWorker({m_record, m_target}, true);
    ASSERT_EQ(m_reader, -1);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList{m_record});
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{QStringLiteral("T634")});
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("failed: report")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("given up")).isEmpty());
    // What the failed session wrote goes once its stop has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(m_target); }, 60000));
}

} // namespace
