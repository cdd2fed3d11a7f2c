// The title bar's waiting dialog and the lock entry it writes to the log.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMovie>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <kxcommon/TimeScale.h>

#include "shell/KXExtensionTable.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"
#include "widgets/WaitingDialog.h"

namespace {

using kxtest::ShellTest;

class TitleBarWait : public ShellTest
{
protected:
    // Runs step once the bar's waiting dialog is up and modal (from inside its exec()).
    void whenUp(TitleBar *bar, std::function<void(WaitingDialog *)> step)
    {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [bar, poll, step] {
            WaitingDialog *dialog = bar->waitingDialog();
            if (!dialog || !dialog->isVisible() || QApplication::activeModalWidget() != dialog)
                return;
            poll->deleteLater();
            step(dialog);
        });
        poll->start(10);
    }
};

TEST_F(TitleBarWait, StopEndsTheModalDialogAndASecondStartDoesNothing)
{
    QWidget parent;
    TitleBar bar;
    QPointer<WaitingDialog> seen;
    bool running = false;
    int dialogsWhileUp = 0;
    whenUp(&bar, [&](WaitingDialog *dialog) {
        seen = dialog;
        running =
            !dialog->isStopped() && dialog->movie()->state() == QMovie::Running && bar.isWaitTimerActive();
        QWidget other;
        bar.startWaitForDialg(&other); // returns at once: one dialog is up already
        for (QWidget *w : QApplication::topLevelWidgets())
            dialogsWhileUp += qobject_cast<WaitingDialog *>(w) && w->isVisible() ? 1 : 0;
        EXPECT_EQ(bar.waitingDialog(), dialog);
        bar.stopWaitForDialg();
    });
    bar.startWaitForDialg(&parent);
    EXPECT_TRUE(running) << "animation and timer run while the dialog is up";
    EXPECT_EQ(dialogsWhileUp, 1);
    EXPECT_TRUE(seen.isNull()) << "the dialog is deleted";
    EXPECT_EQ(bar.waitingDialog(), nullptr);
    EXPECT_FALSE(bar.isWaitTimerActive());
    bar.stopWaitForDialg(); // nothing up: no effect
}

TEST_F(TitleBarWait, DialogIsAChildOfTheGivenParentAndTheTimerEndsIt)
{
    kxcommon::setTimeScaleDivisor(100); // the 30 s wait becomes 300 ms
    QWidget parent;
    TitleBar bar;
    QWidget *dialogParent = nullptr;
    QPointer<WaitingDialog> seen;
    whenUp(&bar, [&](WaitingDialog *dialog) {
        seen = dialog;
        dialogParent = dialog->parentWidget();
    });
    QElapsedTimer clock;
    clock.start();
    bar.startWaitForDialg(&parent);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(dialogParent, &parent);
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(bar.waitingDialog(), nullptr);
    // The timer, not anything else, ended it (a coarse timer may fire up to 5 % early).
    EXPECT_GE(elapsed, qint64(kxcommon::scaledMs(TitleBar::kWaitLimitMs)) * 9 / 10);
    // A new wait may start after the timer ended the last.
    whenUp(&bar, [&bar](WaitingDialog *) { bar.stopWaitForDialg(); });
    bar.startWaitForDialg(&parent);
    EXPECT_EQ(bar.waitingDialog(), nullptr);
}

TEST_F(TitleBarWait, DeletingTheBarEndsAWaitingDialog)
{
    QWidget parent;
    auto *bar = new TitleBar;
    QPointer<WaitingDialog> seen;
    whenUp(bar, [&](WaitingDialog *dialog) {
        seen = dialog;
        // Deleted later from the dialog's own loop, as a closing window does.
        bar->deleteLater();
    });
    QPointer<TitleBar> guard(bar);
    QTimer::singleShot(0, bar, [bar] { bar->startWaitForDialg(nullptr); });
    ASSERT_TRUE(kxtest::waitUntil([&] { return guard.isNull(); }));
    EXPECT_TRUE(seen.isNull());
}

TEST_F(TitleBarWait, LockEmitsTheRequestAndWritesTheLogEntry)
{
    for (bool logger : {true, false}) {
        SCOPED_TRACE(logger);
        KXExtensionTable::instance().clear();
        QStringList order;
        if (logger)
            KXExtensionTable::instance().logsHooks().lockLogger = [&order] {
                order << QStringLiteral("log");
            };
        TitleBar bar;
        QObject::connect(&bar, &TitleBar::lockApp, [&order] { order << QStringLiteral("lock"); });
        bar.lockAction()->trigger();
        EXPECT_EQ(order, logger ? (QStringList{QStringLiteral("lock"), QStringLiteral("log")})
                                : QStringList{QStringLiteral("lock")});
    }
}

} // namespace
