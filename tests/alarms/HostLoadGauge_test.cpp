// The title bar's load gauge: its load from statistics files of the test's own (the folding of the kernel's
// eight counters, 64-bit counters, samples that must not move the bar), against an independent Python
// reading of /proc/stat over the same second, the bar's painting, and the tool tip with the title bar.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXUser.h"
#include "alarms/KxCpuToolTip.h"
#include "shell/Model_ServiceLocator.h"
#include "shell/TitleBar.h"
#include "alarms/Widget_Cpu.h"
#include "alarms/myProgressBar1.h"
#include "support/AlarmFixture.h"
#include "support/LogFileCapture.h"

using namespace kxalarms_test;

namespace {

// Each test gets its own temporary directory and writes the counters it wants there. Only a gauge
// that is given m_stat through setStatPath reads them; the test against Python leaves that call
// out.
class HostLoadGauge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_stat = m_dir.filePath(QStringLiteral("stat"));
    }
    /** Writes the statistics file with one "cpu" line of these counters, and the line of one processor. */
    void givenStat(const QString &counters)
    {
        // The local QFile closes when the method returns, so the counters are flushed to disk
        // before the caller takes its next sample.
        QFile file(m_stat);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The cpu0 and intr lines follow the total as in the kernel's file; a gauge that added
        // them in would miss the expected loads.
        file.write(("cpu  " + counters + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1\n").toLatin1());
    }

    QTemporaryDir m_dir;
    QString m_stat;
};

TEST_F(HostLoadGauge, LoadComesFromTheDeltasOfTheCpuLine)
{
    struct Case
    {
        const char *why;
        const char *before; // user nice system idle iowait irq softirq steal guest guest_nice
        const char *after;
        double shown; // the bar after both samples; -1: still the first sample's value
    };
    // Load is the non-idle share of the ticks between both samples. In the first row the deltas
    // are 20, 10, 5, 40, 10, 5, 5 and 5, together 100; idle and iowait make 50 of them, which
    // leaves 50 percent. In the second, 2 of 3 ticks are busy, so 66.7 shows as 67. In the guest
    // row only idle moves among the first eight, so the load is 0 although both guest counters
    // grew by 50.
    const Case cases[] = {
        {"busy 30, system 20, idle 50, each from several counters", "100 100 100 100 100 100 100 100 0 0",
         "120 110 105 140 110 105 105 105 0 0", 50},
        {"one tick of each rounds up", "10 0 10 10 0 0 0 0 0 0", "11 0 11 11 0 0 0 0 0 0", 67},
        {"counters past 32 bits", "5000000000 0 5000000000 5000000000 0 0 0 0 0 0",
         "5000000030 0 5000000020 5000000050 0 0 0 0 0 0", 50},
        {"guest time is already in user time", "10 0 0 10 0 0 0 0 0 0", "10 0 0 20 0 0 0 0 50 50", 0},
        {"no tick passed", "7 0 3 10 0 0 0 0 0 0", "7 0 3 10 0 0 0 0 0 0", -1},
        {"counters went backwards", "7 0 3 10 0 0 0 0 0 0", "5 0 3 20 0 0 0 0 0 0", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new gauge for each row, so that counters from the row before cannot serve as the
        // earlier sample. The event loop does not run between the two direct calls, so the gauge's
        // timer cannot slip in a sample of its own.
        Widget_Cpu gauge;
        gauge.setStatPath(m_stat);
        givenStat(QString::fromLatin1(c.before));
        gauge.cpuUpDate();
        const double first = gauge.bar()->value();
        givenStat(QString::fromLatin1(c.after));
        gauge.cpuUpDate();
        // A negative expectation means the second sample must be dropped. Both such rows start
        // from 7 0 3 10, which is 10 busy ticks of 20, and the bar has to stay at that first
        // reading.
        EXPECT_DOUBLE_EQ(gauge.bar()->value(), c.shown < 0 ? first : c.shown);
    }
}

TEST_F(HostLoadGauge, FirstSampleShowsTheLoadSinceStartAndAnUnreadableFileKeepsIt)
{
    kxtest::LogFileCapture log;
    Widget_Cpu gauge;
    gauge.setStatPath(m_stat);
    // With no earlier sample the counters are taken from zero: 60 user and 15 system ticks of 100
    // give 75.
    givenStat(QStringLiteral("60 0 15 25 0 0 0 0 0 0"));
    gauge.cpuUpDate();
    EXPECT_DOUBLE_EQ(gauge.bar()->value(), 75);
    EXPECT_EQ(gauge.lastLoad(), 75u);

    // Three ways to be unreadable: an empty file, a file without the cpu line, and a cpu line
    // without numbers. Each must leave the 75 in place.
    for (const char *content : {"", "intr 1 2 3\n", "cpu  x y z w\n"}) {
        SCOPED_TRACE(content);
        QFile file(m_stat);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // The file is still in scope when the gauge samples, so it is closed by hand to get the
        // buffered bytes onto disk first.
        file.close();
        gauge.cpuUpDate();
        EXPECT_DOUBLE_EQ(gauge.bar()->value(), 75);
    }
    // One error line for each of the three bad files, and none from the good sample before them.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Error in host_statistics()")).size() == 3);
}

// A Python reading of /proc/stat at each line it is sent; after the second it prints the load of the span
// as (all - idle - iowait) / all of the first eight counters, in percent. With "busy" it first keeps every
// processor busy.
const char *const kPythonLoad = R"(
import os, sys, multiprocessing
def spin():
    while True:
        pass
def sample():
    with open('/proc/stat') as f:
        v = [int(x) for x in f.readline().split()[1:9]]
    return sum(v), v[3] + v[4]
if __name__ == '__main__':
    workers = []
    if sys.argv[1] == 'busy':
        for _ in range(os.cpu_count()):
            p = multiprocessing.Process(target=spin, daemon=True)
            p.start()
            workers.append(p)
    print('ready', flush=True)
    sys.stdin.readline()
    a = sample()
    sys.stdin.readline()
    b = sample()
    print('%.2f' % (100.0 * ((b[0] - a[0]) - (b[1] - a[1])) / (b[0] - a[0])), flush=True)
    for p in workers:
        p.terminate()
)";

// Python samples when it receives a newline, and the test sends one right after each of two
// consecutive gauge ticks. Both sides thus measure nearly the same span, and the comparison holds
// even on a machine whose load varies.
TEST_F(HostLoadGauge, AgreesWithAnIndependentReadingOverTheSameSecond)
{
    for (const char *mode : {"idle", "busy"}) {
        SCOPED_TRACE(mode);
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QString::fromLatin1(kPythonLoad), QString::fromLatin1(mode)});
        ASSERT_TRUE(python.waitForStarted(30000));
        QByteArray out;
        // Python prints ready only after its spinning processes are started, so in busy mode the
        // load is already there before the first sample is taken.
        ASSERT_TRUE(waitFor([&] {
            out += python.readAllStandardOutput();
            return out.contains("ready\n");
        }));
        Widget_Cpu gauge;
        QTimer *ticker = gauge.findChild<QTimer *>();
        ASSERT_NE(ticker, nullptr);
        // The spy is connected after the gauge's own slots: each recorded tick follows a sample.
        QSignalSpy ticks(ticker, &QTimer::timeout);
        ASSERT_TRUE(ticks.wait(30000));
        // QProcess hands the newline to the child once the event loop runs, which the next wait
        // for a tick does.
        python.write("\n");
        ASSERT_TRUE(ticks.wait(30000));
        python.write("\n");
        // The value is read before the wait below runs the event loop again, because a further
        // tick would replace it with the load of a later second.
        const double shown = gauge.bar()->value();
        // Without this the newline after ready could end the wait below before the result has
        // arrived.
        out.clear();
        ASSERT_TRUE(waitFor([&] {
            out += python.readAllStandardOutput();
            return out.endsWith('\n');
        }));
        python.waitForFinished(30000);
        const double expected = out.trimmed().toDouble();
        // The two points of tolerance cover the gap between the gauge's sample and Python's, and
        // the gauge's whole-number rounding.
        EXPECT_NEAR(shown, expected, 2.0) << out.constData();
        // Agreement alone would also pass if the spinning processes had put no load on the
        // machine, so busy mode asks for a high value as well.
        if (QByteArray(mode) == "busy") {
            EXPECT_GT(shown, 90);
        }
    }
}

// The step is a tenth of the width in whole pixels, and the positions run until they reach the
// width. For 75 the step is 7, so 70 is followed by 77. Below 10 pixels the step is 0 and there
// are no dividers.
TEST(HostLoadBar, DividersEveryTenthOfTheWidth)
{
    EXPECT_EQ(myProgressBar1::dividerPositions(70), QList<int>({7, 14, 21, 28, 35, 42, 49, 56, 63, 70}));
    // The last divider may lie past the right edge.
    EXPECT_EQ(myProgressBar1::dividerPositions(75).last(), 77);
    EXPECT_TRUE(myProgressBar1::dividerPositions(5).isEmpty());
    EXPECT_TRUE(myProgressBar1::dividerPositions(0).isEmpty());
}

TEST(HostLoadBar, PaintsTheFillUpToTheValue)
{
    myProgressBar1 bar;
    bar.setFixedSize(70, 8);
    EXPECT_EQ(bar.sizeHint(), QSize(70, 8));
    const QColor fill(255, 210, 55);
    const QColor track = myProgressBar1::trackColour();
    struct Case
    {
        double value;
        QColor at3, at40, at66;
    };
    // The probes at 3, 40 and 66 lie between dividers, which are at multiples of 7. At value 50
    // the fill ends at x = 35, so only the first probe shows the fill colour.
    const Case cases[] = {{100, fill, fill, fill}, {0, track, track, track}, {50, fill, track, track}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        bar.setValue(c.value);
        const QImage shot = bar.grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(3, 4)), c.at3);
        EXPECT_EQ(QColor(shot.pixel(40, 4)), c.at40);
        EXPECT_EQ(QColor(shot.pixel(66, 4)), c.at66);
        // The divider at x = 7 darkens what it crosses (smoothed over the pixels next to it).
        const QColor under = c.at3;
        const QColor line(shot.pixel(7, 4));
        // The brightness limit is 60 percent of the colour beside the line: for the fill 255 + 210
        // + 55 = 520, so the divider pixel has to stay below 312.
        EXPECT_LT(line.red() + line.green() + line.blue(),
                  (under.red() + under.green() + under.blue()) * 6 / 10);
    }
}

class GaugeToolTip : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The login state and the extension table are static and outlast a test, and the account
        // they point to is a local of the test body, so all of it is reset here.
        Model_ServiceLocator::setCurUser(nullptr);
        Model_ServiceLocator::kx_nLoginType = 0;
        KXExtensionTable::instance().clear();
    }
};

TEST_F(GaugeToolTip, ShowsTheAccountAndKeepsTheTitleBarStill)
{
    KXUser account;
    account.m_strName = QStringLiteral("night guard");
    account.m_nType = 1;
    account.m_strLastLoginTime = QStringLiteral("2026-03-14 09:26:05");
    Model_ServiceLocator::kx_nLoginType = 0;
    Model_ServiceLocator::setCurUser(&account);
    // The title bar takes its gauge from this hook, so the maker is installed before the title bar
    // is constructed.
    KXExtensionTable::instance().alarmsHooks().cpuGauge = cpuGaugeMaker();

    TitleBar title;
    title.resize(900, 60);
    title.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&title));
    auto *gauge = qobject_cast<Widget_Cpu *>(title.cpuGauge());
    ASSERT_NE(gauge, nullptr);
    EXPECT_FALSE(gauge->isToolTipShow());

    // The event is sent straight to the gauge, so the result does not depend on where the real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(gauge, &enter);
    KxCpuToolTip *tip = gauge->toolTip();
    ASSERT_TRUE(gauge->isToolTipShow());
    EXPECT_EQ(tip->labelA()->text(), LoadStringFromID(303) + QLatin1Char(':'));
    EXPECT_EQ(tip->valueA()->text(), QStringLiteral("night guard"));
    EXPECT_EQ(tip->valueB()->text(), LoadStringFromID(718));
    // For an account login the second value gets its text but its label stays hidden.
    EXPECT_TRUE(tip->valueB()->isHidden());
    EXPECT_EQ(tip->valueC()->text(), QStringLiteral("2026-03-14 09:26:05"));
    const QPoint origin = gauge->mapToGlobal(QPoint(0, 0));
    // The tip overlaps the gauge: it begins 5 pixels left of it and 5 pixels above its lower edge.
    EXPECT_EQ(tip->geometry().topLeft(), QPoint(origin.x() - 5, origin.y() + gauge->height() - 5));
    EXPECT_EQ(tip->width(), gauge->width() + 5);

    QSignalSpy moves(&title, &TitleBar::moveWindowRequest);
    const QPoint grip(5, 5);
    QTest::mousePress(&title, Qt::LeftButton, Qt::NoModifier, grip);
    // The move is built by hand to carry the left button as held, which makes it a drag. While the
    // tip is open it must not ask for the window to move.
    QMouseEvent drag(QEvent::MouseMove, grip + QPoint(30, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&title, &drag);
    EXPECT_EQ(moves.count(), 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(gauge, &leave);
    EXPECT_FALSE(gauge->isToolTipShow());
    // The button has been down since the press above, so the same drag goes on once the tip is
    // closed, and now it gives exactly one request.
    QMouseEvent dragOn(QEvent::MouseMove, grip + QPoint(60, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&title, &dragOn);
    EXPECT_EQ(moves.count(), 1);
    QTest::mouseRelease(&title, Qt::LeftButton, Qt::NoModifier, grip);
}

TEST_F(GaugeToolTip, DeviceLoginShowsTheDevice)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    Model_ServiceLocator::reSetDevLogin();
    DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
    ASSERT_NE(device, nullptr);
    device->m_strAddress = QStringLiteral("127.0.0.9");
    device->m_nDevType = 4;
    device->m_strLastLogin = QStringLiteral("2026-03-14 10:00:00");
    Widget_Cpu gauge;
    // No enter event is sent here; refresh fills the labels directly from the current login, and
    // login type 1 selects the device instead of the account.
    gauge.toolTip()->refresh();
    EXPECT_EQ(gauge.toolTip()->labelA()->text(), LoadStringFromID(65) + QLatin1Char(':'));
    EXPECT_EQ(gauge.toolTip()->valueA()->text(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(gauge.toolTip()->valueB()->text(), QStringLiteral("IPC"));
    EXPECT_EQ(gauge.toolTip()->valueC()->text(), QStringLiteral("2026-03-14 10:00:00"));
    Model_ServiceLocator::delDevLogin(false);
    Model_ServiceLocator::delDevLogin(true);
}

} // namespace
