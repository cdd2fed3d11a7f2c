// The splash's progress line, the start-up wait, and the closing screen's wait for the workers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CXmlLanguage.h"
#include "DataBaseWrap.h"
#include "KXEventTypes.h"
#include "KXExtensionTable.h"
#include "KxCloseFlash.h"
#include "KxSplashScreen.h"
#include "MainWindow.h"
#include "Model_ServiceLocator.h"
#include "ShellFixture.h"
#include "kxcommon/TimeScale.h"

namespace {

class StartAndClose : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        kxtest::ShellTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    }

    static qint64 scaled(int ms) { return qint64(kxcommon::scaledMs(uint64_t(ms))); }
};

TEST_F(StartAndClose, SplashCountsRepairedFiles)
{
    KxSplashScreen splash;
    QLabel *line = splash.progressLabel();
    splash.updateCurRepairLocalRecFile(2);
    EXPECT_TRUE(line->isHidden()) << "a number before the count is ignored";
    splash.updateRepairLocalRecFiles(0);
    splash.updateCurRepairLocalRecFile(1);
    EXPECT_TRUE(line->isHidden()) << "nothing to repair";
    splash.updateRepairLocalRecFiles(3);
    EXPECT_FALSE(line->isHidden());
    QStringList lines{line->text()};
    for (int n = 1; n <= 3; ++n) {
        splash.updateCurRepairLocalRecFile(n);
        lines << line->text();
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Converting file 1 of 3"), QStringLiteral("Converting file 1 of 3"),
                                  QStringLiteral("Converting file 2 of 3"), QStringLiteral("Converting file 3 of 3")}));
    EXPECT_EQ(splash.movie()->state(), QMovie::Running);
    EXPECT_FALSE(splash.pixmap().isNull());
}

TEST_F(StartAndClose, WaitEndsAfterTheMinimumOnceStartUpIsFinished)
{
    MainWindow *main = window();
    QCoreApplication::postEvent(main, new QEvent(kxEventType(KXEvStartupLoadsDone)));
    QElapsedTimer clock;
    clock.start();
    main->WaitForSplashsreen();
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(main->getServiceState());
    EXPECT_GT(took, scaled(MainWindow::kSplashMinimumMs));
    EXPECT_LT(took, scaled(MainWindow::kSplashMinimumMs) + 1000);
}

TEST_F(StartAndClose, WaitFollowsTheRecordRepairAndItsProgress)
{
    std::thread worker;
    std::atomic<bool> finishNow{false};
    KXExtensionTable::instance().registerRecordRepair(
        {[&](QObject *context, std::function<void(int)> onCount, std::function<void(int)> onNumber,
             std::function<void()> onFinished) {
            onCount(3);
            worker = std::thread([onNumber] {
                for (int n = 1; n <= 3; ++n)
                    onNumber(n);
            });
            QTimer::singleShot(int(scaled(MainWindow::kSplashMinimumMs)) + 200, context, [onFinished, &finishNow] {
                finishNow = true;
                onFinished();
            });
        }});
    registry()->createServices();
    MainWindow *main = window();
    QCoreApplication::postEvent(main, new QEvent(kxEventType(KXEvStartupLoadsDone)));
    QElapsedTimer clock;
    clock.start();
    main->WaitForSplashsreen();
    worker.join();
    EXPECT_TRUE(finishNow) << "the wait ended only once the repair had finished";
    EXPECT_TRUE(main->getServiceState());
    QCoreApplication::processEvents();
    EXPECT_EQ(Model_ServiceLocator::getStartSplashScreen()->progressLabel()->text(),
              QStringLiteral("Converting file 3 of 3"));
}

TEST_F(StartAndClose, WaitGivesUpAtTheLimit)
{
    kxcommon::setTimeScaleDivisor(300); // the ten-minute limit becomes two seconds
    MainWindow *main = window();
    QElapsedTimer clock;
    clock.start();
    main->WaitForSplashsreen();
    EXPECT_FALSE(main->getServiceState());
    EXPECT_GE(clock.elapsed(), scaled(MainWindow::kStartupLimitMs));
}

// The closing screen with a worker that ends at a chosen time (or never).
class ClosingScreen : public StartAndClose
{
protected:
    void SetUp() override
    {
        StartAndClose::SetUp();
        DataBaseWrap::getDbWrap()->stopSqlnoWait();
        // The process's first window takes long to come up under the sanitizers; timings start after it.
        QLabel warmUp(QStringLiteral("warm-up"));
        warmUp.setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
        warmUp.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&warmUp));
    }

    struct Run
    {
        qint64 closedAtMs = -1;
        int closeMainCount = 0;
        bool gaveUp = false;
    };

    // stopsAtMs < 0: the worker never stops.
    Run runWithWorker(qint64 stopsAtMs)
    {
        QElapsedTimer clock;
        clock.start();
        KXExtensionTable::instance().registerWorker(
            {QStringLiteral("recorder"), [] {}, [&clock, stopsAtMs] { return stopsAtMs < 0 || clock.elapsed() < stopsAtMs; }});
        KxCloseFlash screen;
        Run run;
        // Connected before the first show, which may already let a poll run.
        QObject::connect(&screen, &KxCloseFlash::closeMain, [&run, &clock] {
            ++run.closeMainCount;
            if (run.closedAtMs < 0)
                run.closedAtMs = clock.elapsed();
        });
        screen.show();
        kxtest::waitUntil([&run] { return run.closedAtMs >= 0; }, int(scaled(KxCloseFlash::kGiveUpMs)) + 3000);
        QTest::qWait(int(scaled(KxCloseFlash::kPollMs)) * 3);
        run.gaveUp = screen.gaveUp();
        EXPECT_FALSE(screen.isVisible());
        return run;
    }
};

TEST_F(ClosingScreen, IdleWorkersCloseAfterTheMinimum)
{
    KxCloseFlash probe;
    EXPECT_EQ(probe.textLabel()->text(), QStringLiteral("Loading..."));
    EXPECT_EQ(probe.size(), QSize(598, 366));
    EXPECT_TRUE(probe.windowFlags() & Qt::WindowStaysOnTopHint);
    probe.close();

    const Run run = runWithWorker(0);
    EXPECT_EQ(run.closeMainCount, 1);
    EXPECT_GT(run.closedAtMs, scaled(KxCloseFlash::kMinimumMs));
    EXPECT_LT(run.closedAtMs, scaled(KxCloseFlash::kMinimumMs) + 500);
    EXPECT_FALSE(run.gaveUp);
}

TEST_F(ClosingScreen, ClosesSoonAfterTheLastWorkerStops)
{
    const qint64 stopsAt = scaled(5000);
    const Run run = runWithWorker(stopsAt);
    EXPECT_EQ(run.closeMainCount, 1);
    EXPECT_GE(run.closedAtMs, stopsAt);
    EXPECT_LT(run.closedAtMs, stopsAt + 200) << "within a poll or so";
    EXPECT_FALSE(run.gaveUp);
}

TEST_F(ClosingScreen, AWorkerThatNeverStopsIsGivenUpAtTheBound)
{
    const Run run = runWithWorker(-1);
    EXPECT_EQ(run.closeMainCount, 1);
    EXPECT_TRUE(run.gaveUp);
    EXPECT_GE(run.closedAtMs, scaled(KxCloseFlash::kGiveUpMs));
    EXPECT_LT(run.closedAtMs, scaled(KxCloseFlash::kGiveUpMs) + 500);
}

TEST_F(ClosingScreen, TheDatabaseWorkerIsWaitedFor)
{
    DataBaseWrap::releaseDbWrap();
    ASSERT_TRUE(DataBaseWrap::getDbWrap()->isDataThreadWork());
    KxCloseFlash screen;
    QSignalSpy closed(&screen, &KxCloseFlash::closeMain);
    QTest::qWait(int(scaled(KxCloseFlash::kMinimumMs)) + 200);
    EXPECT_EQ(closed.count(), 0) << "the database thread still runs";
    DataBaseWrap::getDbWrap()->stopSqlnoWait();
    EXPECT_TRUE(closed.wait(1000));
}

} // namespace
