// JSON alarms of non-own devices in the capability wrapper: the first of each channel and kind is shown at
// once, repeats only refresh it, and each ends on its own once it has not been repeated for the age (run
// under the test time scale).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include <kxcommon/TimeScale.h>

#include "devices/KXDevParamWrap.h"
#include "support/WrapProbe.h"

using namespace kxdev_test;

namespace {

// Alarm texts go into devAlaramProcess, and the tests look at the signals it causes and at the
// flags kept for each channel. The table test compares both right after the call, with a new
// wrapper for each row. The other tests let time pass: they shorten the 36 s age through the time
// scale before they create a wrapper, then run the event loop until a flag clears by itself.
const char *const kOnvifCamera = R"({"ChannelNum":4,"AnalogChNum":0})";
// The vendor given to init decides whether alarms age: with this value they end by themselves,
// with 0 they stay set.
constexpr int kOnvifVendor = 3;

// An empty signalsText means that nothing may be signalled. channels names the records to print,
// and it stays empty where the alarm's channel has no record.
struct JsonAlarmCase
{
    const char *why;
    const char *name;
    const char *json;
    const char *signalsText;
    std::vector<int> channels;
    const char *records;
};

// Alarm times come as month-day-year, so 03-04-2026 is expected as 2026-03-04. In the record text
// each kind has its own digit: 191 sets the fourth, 192 the fifth and 207 the eighth. A repeat
// with Status 0 does not clear the digit, because only the age ends an alarm. With four channels,
// number 9 has no record but still gets its picture signal, while 288 and -1 give nothing.
const JsonAlarmCase kJsonCases[] = {
    {"three channels in one text each get their first signal", "MsgMotionAlarm",
     R"([{"Channel":0,"Status":1,"AlarmTime":"03-04-2026 05:06:07"},{"Channel":1,"Status":1,"AlarmTime":"03-04-2026 05:06:08"},)"
     R"({"Channel":3,"Status":1,"AlarmTime":"03-04-2026 05:06:09"}])",
     "updateChAlaram(0,191,1,2026-03-04 05:06:07) updateChAlaram(1,191,1,2026-03-04 05:06:08) "
     "updateChAlaram(3,191,1,2026-03-04 05:06:09) updatePreviewAlarmPic(0,191,1,2026-03-04 05:06:07) "
     "updatePreviewAlarmPic(1,191,1,2026-03-04 05:06:08) updatePreviewAlarmPic(3,191,1,2026-03-04 05:06:09)",
     {0, 1, 2, 3},
     "c0 0:00010000000000; c1 0:00010000000000; c2 0:00000000000000; c3 0:00010000000000"},
    {"a repeat in the same text only refreshes", "MsgIOAlarm",
     R"([{"Channel":2,"Status":1,"AlarmTime":"03-04-2026 05:06:07"},{"Channel":2,"Status":0,"AlarmTime":"03-04-2026 05:06:08"}])",
     "updateChAlaram(2,192,1,2026-03-04 05:06:07) updatePreviewAlarmPic(2,192,1,2026-03-04 05:06:07)", {2},
     "c2 0:00001000000000"},
    {"video loss on a digital channel shows the picture but sets nothing", "MsgVLossAlarm",
     R"([{"Channel":1,"Status":1,"AlarmTime":"03-04-2026 05:06:07"}])",
     "updatePreviewAlarmPic(1,189,1,2026-03-04 05:06:07)", {1}, "c1 0:00000000000000"},
    {"video hide", "MsgVideoHideAlarm", R"([{"Channel":1,"Status":1,"AlarmTime":"03-04-2026 05:06:07"}])",
     "updateChAlaram(1,207,1,2026-03-04 05:06:07) updatePreviewAlarmPic(1,207,1,2026-03-04 05:06:07)", {1},
     "c1 0:00000001000000"},
    {"a time in another format is applied with no time", "MsgMotionAlarm",
     R"([{"Channel":1,"Status":1,"AlarmTime":"2026-03-04 05:06:07"}])",
     "updateChAlaram(1,191,1,0000-00-00 00:00:00) updatePreviewAlarmPic(1,191,1,0000-00-00 00:00:00)", {1},
     "c1 0:00010000000000"},
    {"a name outside the four is dropped", "MsgPirAlarm", R"([{"Channel":1,"Status":1}])", "", {1},
     "c1 0:00000000000000"},
    {"a text that does not parse is dropped", "MsgMotionAlarm", R"([{"Channel":1,)", "", {1},
     "c1 0:00000000000000"},
    {"channels past the records: picture only; past 287 nothing", "MsgMotionAlarm",
     R"([{"Channel":9,"Status":1,"AlarmTime":"03-04-2026 05:06:07"},{"Channel":288,"Status":1},{"Channel":-1,"Status":1}])",
     "updatePreviewAlarmPic(9,191,1,2026-03-04 05:06:07)", {}, ""},
};

// The divisor applies to the whole process. The destructor puts it back to 1 even when an ASSERT
// leaves the test early, so later tests run at normal speed.
class ScaledTime
{
public:
    explicit ScaledTime(uint32_t divisor) { kxcommon::setTimeScaleDivisor(divisor); }
    ~ScaledTime() { kxcommon::setTimeScaleDivisor(1); }
};

// Builds a text with one alarm and a fixed time. Callers pass constData() of the temporary result,
// which is valid until the end of that call.
QByteArray alarmText(int ch, int status)
{
    return QStringLiteral(R"([{"Channel":%1,"Status":%2,"AlarmTime":"03-04-2026 05:06:07"}])")
        .arg(ch)
        .arg(status)
        .toUtf8();
}

// Runs the event loop until pred holds or a generous deadline passes.
template <typename Pred>
bool waitFor(Pred pred, int deadlineMs = 60000, const std::function<void()> &meanwhile = {})
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any event is processed, so one that already holds returns at
    // once.
    while (!pred()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        if (meanwhile)
            meanwhile();
        // Timers fire only while events are processed; without this call no alarm would end and
        // each wait would run into its deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(DeviceAlarms, JsonAlarmTextsApplyTheFirstOfEachChannelAndKind)
{
    for (const JsonAlarmCase &row : kJsonCases) {
        SCOPED_TRACE(row.why);
        KXDevParamWrap wrap;
        // The camera reports four channels and no analogue ones, so every channel is digital; the
        // video loss row depends on that.
        wrap.init(3, jsonObject(kOnvifCamera), kOnvifVendor);
        // Attached after init, so signals from the set-up itself do not count.
        WrapSignals caught(&wrap);
        wrap.devAlaramProcess(QString::fromLatin1(row.name), row.json);
        EXPECT_EQ(caught.text().toStdString(), row.signalsText);
        EXPECT_EQ(recordsText(wrap, row.channels).toStdString(), row.records);
    }
}

TEST(DeviceAlarms, RepeatsOnlyRefreshAndTheAlarmEndsAfterTheAge)
{
    const ScaledTime scale(12); // 36 s become 3 s
    KXDevParamWrap wrap;
    wrap.init(3, jsonObject(kOnvifCamera), kOnvifVendor);
    WrapSignals caught(&wrap);
    for (int i = 0; i < 3; ++i)
        wrap.devAlaramProcess(QStringLiteral("MsgMotionAlarm"), alarmText(2, 1).constData());
    // Started after the third text, because the age runs from the last repeat and not from the
    // first alarm.
    QElapsedTimer sinceLastRepeat;
    sinceLastRepeat.start();
    EXPECT_EQ(caught.count("updateChAlaram"), 1);
    EXPECT_TRUE(wrap.getRecFlag(2, 191));

    // The first signal came with the first text, so the second can only be the end of the alarm.
    // It may come no earlier than 36000 / 12 = 3000 ms after the last repeat.
    ASSERT_TRUE(waitFor([&] { return caught.count("updateChAlaram") == 2; }));
    EXPECT_GE(sinceLastRepeat.elapsed(), qint64(kxcommon::scaledMs(36000)));
    EXPECT_FALSE(wrap.getRecFlag(2, 191));
    const QString text = caught.text();
    EXPECT_TRUE(text.contains(QStringLiteral("updateChAlaram(2,191,0,"))) << text.toStdString();
    // One picture signal for the start and one for the end; the two repeats add none.
    EXPECT_EQ(caught.count("updatePreviewAlarmPic"), 2);
}

TEST(DeviceAlarms, MotionAndIoOnOneChannelEndSeparately)
{
    const ScaledTime scale(12);
    KXDevParamWrap wrap;
    wrap.init(3, jsonObject(kOnvifCamera), kOnvifVendor);
    WrapSignals caught(&wrap);
    wrap.devAlaramProcess(QStringLiteral("MsgMotionAlarm"), alarmText(2, 1).constData());
    wrap.devAlaramProcess(QStringLiteral("MsgIOAlarm"), alarmText(2, 1).constData());
    // Two kinds on the same channel are two separate alarms, so the second text is not taken for a
    // repeat of the first.
    EXPECT_EQ(caught.count("updateChAlaram"), 2);
    EXPECT_TRUE(wrap.getRecFlag(2, 191));
    EXPECT_TRUE(wrap.getRecFlag(2, 192));

    // Motion keeps repeating; the IO alarm alone ages out.
    QElapsedTimer repeat;
    repeat.start();
    ASSERT_TRUE(waitFor([&] { return !wrap.getRecFlag(2, 192); }, 60000, [&] {
        // A repeat about every 100 ms is far more frequent than the 3 s age, so motion stays
        // pending while the IO alarm runs out.
        if (repeat.elapsed() > 100) {
            wrap.devAlaramProcess(QStringLiteral("MsgMotionAlarm"), alarmText(2, 1).constData());
            repeat.restart();
        }
    }));
    EXPECT_TRUE(wrap.getRecFlag(2, 191));
    EXPECT_TRUE(caught.text().contains(QStringLiteral("updateChAlaram(2,192,0,")));
    EXPECT_FALSE(caught.text().contains(QStringLiteral("updateChAlaram(2,191,0,")));

    ASSERT_TRUE(waitFor([&] { return !wrap.getRecFlag(2, 191); }));
    // Two starts and two ends; the many motion repeats in between added no signal.
    EXPECT_EQ(caught.count("updateChAlaram"), 4);
}

TEST(DeviceAlarms, OwnDevicesKeepNoAgeingTimer)
{
    const ScaledTime scale(1000); // the age would be 36 ms
    KXDevParamWrap wrap;
    wrap.init(3, jsonObject(kOnvifCamera), 0);
    WrapSignals caught(&wrap);
    wrap.devAlaramProcess(QStringLiteral("MsgMotionAlarm"), alarmText(2, 1).constData());
    // Another wrapper with the timer shows the age has passed; the own device's alarm stays.
    KXDevParamWrap aged;
    // This alarm starts after the one in wrap, so once it has aged out, the other is older than
    // the age as well.
    aged.init(3, jsonObject(kOnvifCamera), kOnvifVendor);
    aged.devAlaramProcess(QStringLiteral("MsgMotionAlarm"), alarmText(2, 1).constData());
    ASSERT_TRUE(waitFor([&] { return !aged.getRecFlag(2, 191); }));
    EXPECT_TRUE(wrap.getRecFlag(2, 191));
    // Still just the start signal, so no end was reported either.
    EXPECT_EQ(caught.count("updateChAlaram"), 1);
}
