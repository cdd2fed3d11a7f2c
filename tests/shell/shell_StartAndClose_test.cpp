// The splash's progress line, the start-up wait, and the closing screen's wait for the workers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QTimer>
#include <QVector>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "shell/KxCloseFlash.h"
#include "shell/KxSplashScreen.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ShellFixture.h"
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
    KXExtensionTable::instance().localRecordHooks().recordRepair = {
        [&](QObject *context, std::function<void(int)> onCount, std::function<void(int)> onNumber,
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
        }};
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

// The closing screen with a worker that ends at a chosen time (or never). The worker's answers mark the
// screen's polls, so each case checks at which poll the screen closed rather than how late the machine
// let it run.
class ClosingScreen : public StartAndClose
{
protected:
    void SetUp() override
    {
        StartAndClose::SetUp();
        DataBaseWrap *db = DataBaseWrap::getDbWrap();
        db->stopSqlnoWait();
        // Stopped before the screen's first poll, so that only the test's worker decides when it closes.
        ASSERT_TRUE(kxtest::waitUntil([db] { return !db->isDataThreadWork(); }, 30000));
        // The process's first window takes long to come up under the sanitizers; timings start after it.
        QLabel warmUp(QStringLiteral("warm-up"));
        warmUp.setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
        warmUp.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&warmUp));
    }

    struct Poll
    {
        // Time since just after the screen was made: never more than the screen's own count.
        qint64 atMs = 0;
        bool running = false;
    };

    struct Run
    {
        // Time since just before the screen was made: never less than the screen's own count.
        qint64 closedAtMs = -1;
        int closeMainCount = 0;
        bool gaveUp = false;
        QVector<Poll> polls;
        int pollsAtClose = -1;

        // The poll before the one that closed the screen.
        const Poll *beforeClosing() const { return pollsAtClose >= 2 ? &polls[pollsAtClose - 2] : nullptr; }
    };

    // stopsAtMs < 0: the worker never stops.
    Run runWithWorker(qint64 stopsAtMs)
    {
        Run run;
        QElapsedTimer before;
        QElapsedTimer after;
        before.start();
        KXExtensionTable::instance().registerWorker({QStringLiteral("recorder"), [] {},
                                                     [&run, &after, stopsAtMs] {
                                                         const qint64 now = after.elapsed();
                                                         const bool running =
                                                             stopsAtMs < 0 || now < stopsAtMs;
                                                         run.polls.push_back({now, running});
                                                         return running;
                                                     }});
        KxCloseFlash screen;
        after.start();
        // Connected before the first show, which may already let a poll run.
        QObject::connect(&screen, &KxCloseFlash::closeMain, [&run, &before] {
            ++run.closeMainCount;
            if (run.closedAtMs < 0) {
                run.closedAtMs = before.elapsed();
                run.pollsAtClose = run.polls.size();
            }
        });
        screen.show();
        kxtest::waitUntil([&run] { return run.closedAtMs >= 0; },
                          int(scaled(KxCloseFlash::kGiveUpMs)) + 30000);
        QTest::qWait(int(scaled(KxCloseFlash::kPollMs)) * 3);
        run.gaveUp = screen.gaveUp();
        EXPECT_FALSE(screen.isVisible());
        EXPECT_EQ(run.polls.size(), run.pollsAtClose) << "no poll after the screen closed";
        return run;
    }
};

TEST_F(ClosingScreen, IdleWorkersCloseAfterTheMinimum)
{
    {
        // Gone before the run: a closed screen still polls, and would poll the run's worker too.
        KxCloseFlash probe;
        EXPECT_EQ(probe.textLabel()->text(), QStringLiteral("Closing..."));
        EXPECT_EQ(probe.size(), QSize(598, 366));
        EXPECT_TRUE(probe.windowFlags() & Qt::WindowStaysOnTopHint);
    }

    const Run run = runWithWorker(0);
    EXPECT_EQ(run.closeMainCount, 1);
    EXPECT_GT(run.closedAtMs, scaled(KxCloseFlash::kMinimumMs));
    ASSERT_NE(run.beforeClosing(), nullptr) << "the screen polls until the minimum has passed";
    EXPECT_LE(run.beforeClosing()->atMs, scaled(KxCloseFlash::kMinimumMs))
        << "closed at the first poll after it";
    EXPECT_FALSE(run.gaveUp);
}

TEST_F(ClosingScreen, ClosesAtTheFirstPollAfterTheLastWorkerStops)
{
    const qint64 stopsAt = scaled(5000);
    const Run run = runWithWorker(stopsAt);
    EXPECT_EQ(run.closeMainCount, 1);
    EXPECT_GE(run.closedAtMs, stopsAt);
    ASSERT_GE(run.pollsAtClose, 2);
    EXPECT_FALSE(run.polls[run.pollsAtClose - 1].running) << "closed by a poll that found the worker stopped";
    EXPECT_TRUE(run.beforeClosing()->running) << "and by the first such poll";
    EXPECT_FALSE(run.gaveUp);
}

TEST_F(ClosingScreen, AWorkerThatNeverStopsIsGivenUpAtTheBound)
{
    const Run run = runWithWorker(-1);
    EXPECT_EQ(run.closeMainCount, 1);
    EXPECT_TRUE(run.gaveUp);
    EXPECT_GE(run.closedAtMs, scaled(KxCloseFlash::kGiveUpMs));
    ASSERT_NE(run.beforeClosing(), nullptr);
    EXPECT_LT(run.beforeClosing()->atMs, scaled(KxCloseFlash::kGiveUpMs))
        << "given up at the first poll past it";
}

TEST_F(ClosingScreen, TheDatabaseWorkerIsWaitedFor)
{
    DataBaseWrap::releaseDbWrap();
    DataBaseWrap *db = DataBaseWrap::getDbWrap();
    ASSERT_TRUE(db->isDataThreadWork());
    // An idle worker that notes, at each poll, whether the database thread still ran just after the
    // screen looked at it.
    QVector<bool> dbRan;
    KXExtensionTable::instance().registerWorker({QStringLiteral("probe"), [] {},
                                                 [&dbRan, db] {
                                                     dbRan << db->isDataThreadWork();
                                                     return false;
                                                 }});
    KxCloseFlash screen;
    int pollsAtClose = -1;
    QObject::connect(&screen, &KxCloseFlash::closeMain, [&] { pollsAtClose = dbRan.size(); });
    QTest::qWait(int(scaled(KxCloseFlash::kMinimumMs)) + 200);
    EXPECT_EQ(pollsAtClose, -1) << "the database thread still runs";
    EXPECT_FALSE(dbRan.isEmpty());
    db->stopSqlnoWait();
    ASSERT_TRUE(kxtest::waitUntil([&] { return pollsAtClose >= 0; }, 30000));
    // The screen's own look comes just before the probe's: the thread may end between the two.
    const int firstStopped = dbRan.indexOf(false);
    ASSERT_GE(firstStopped, 0);
    EXPECT_LE(pollsAtClose, firstStopped + 2) << "closed at the first poll after the thread ended";
}

} // namespace
