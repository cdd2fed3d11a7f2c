// devsim's channel alarms (--motion, --io, --video-loss) through the real login and vendor dispatch into the
// capability wrapper: each kind in the layout the login answer announces, repeated only with a period, held
// by --alarm-after, and never sent to a client that did not subscribe.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonObject>

#include "devices/KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"
#include "support/WrapProbe.h"

using namespace kxdev_test;

namespace {

const std::vector<std::string> kNewerLayout = {"--kind",    "hdvr",   "--channels", "40",
                                               "--devinfo", "245=28", "--devinfo",  "247=04"};
const std::vector<std::string> kOlderLayout = {"--kind", "hdvr", "--channels", "40", "--devinfo", "245=28"};

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The alarm reports of one kind devsim pushed so far.
QList<ReceivedEvent> reportsOf(const DevsimDevice &dev, int kind)
{
    QList<ReceivedEvent> out;
    for (const ReceivedEvent &e : dev.sink.ofType(KXEvBinaryAlarm))
        if (e.alarmType == kind)
            out << e;
    return out;
}

// The wrapper's alarm signals for reports, as its device entry would feed it.
QString alarmSignals(DevsimDevice &dev, const QList<ReceivedEvent> &reports)
{
    QJsonObject answer;
    if (!dev.device->getDevRsp(answer))
        return QStringLiteral("no login answer");
    KXDevParamWrap wrap;
    wrap.init(dev.device->getDevType(), answer, 0);
    WrapSignals caught(&wrap);
    for (const ReceivedEvent &e : reports)
        wrap.inputStrcut(e.alarmType, e.data.constData(), e.data.size());
    QStringList lines;
    const QString text = caught.text();
    // The report time is devsim's clock: today's date (UTC) stands for it.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd"));
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.startsWith(QLatin1String("updateChAlaram(")))
            lines << word.section(QLatin1Char(','), 0, 2) + (word.contains(today) ? ",today)" : ",?)");
    return lines.join(QLatin1Char(' '));
}

} // namespace

TEST(DeviceChannelAlarms, EachKindArrivesInTheAnnouncedLayout)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> options;
        int kind;
        int reports;
        const char *alarms;
    };
    const Case cases[] = {
        {"motion, channel mask with an extension word", with(kNewerLayout, {"--motion", "0,3,33"}), 191, 1,
         "updateChAlaram(0,191,1,today) updateChAlaram(3,191,1,today) updateChAlaram(33,191,1,today)"},
        {"alarm input, channel mask", with(kNewerLayout, {"--io", "2"}), 192, 1,
         "updateChAlaram(2,192,1,today)"},
        {"video loss of an analogue channel, channel mask", with(kNewerLayout, {"--video-loss", "1"}), 189, 1,
         "updateChAlaram(1,189,1,today)"},
        {"motion, one report per channel", with(kOlderLayout, {"--motion", "0,3,33"}), 191, 3,
         "updateChAlaram(0,191,1,today) updateChAlaram(3,191,1,today) updateChAlaram(33,191,1,today)"},
        {"video loss, one report per channel", with(kOlderLayout, {"--video-loss", "5"}), 189, 1,
         "updateChAlaram(5,189,1,today)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DevsimDevice dev;
        ASSERT_TRUE(dev.startDevsim(c.options));
        ASSERT_TRUE(dev.login());
        ASSERT_TRUE(waitFor([&] { return reportsOf(dev, c.kind).size() >= c.reports; }));
        EXPECT_EQ(alarmSignals(dev, reportsOf(dev, c.kind)).toStdString(), c.alarms);
    }
}

TEST(DeviceChannelAlarms, APeriodRepeatsTheReportAndAHoldFileHoldsItBack)
{
    DevsimDevice dev;
    const QString go = dev.path(QStringLiteral("go"));
    ASSERT_TRUE(dev.startDevsim(with(kNewerLayout, {"--motion", "1", "--io", "2@50", "--alarm-after",
                                                    go.toStdString(), "--video-loss", "0"})));
    ASSERT_TRUE(dev.login());
    // The periodic input alarm is the clock: many periods pass while the motion stays at one report and
    // the held video loss at none.
    ASSERT_TRUE(waitFor([&] { return reportsOf(dev, 192).size() >= 5 && reportsOf(dev, 191).size() >= 1; }));
    EXPECT_EQ(reportsOf(dev, 191).size(), 1) << "no period: once per login";
    EXPECT_EQ(reportsOf(dev, 189).size(), 0) << "held until the file exists";

    QFile file(go);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(waitFor([&] { return reportsOf(dev, 189).size() == 1; }));
    EXPECT_EQ(alarmSignals(dev, reportsOf(dev, 189)).toStdString(), "updateChAlaram(0,189,1,today)");
}
