// The device web page against devsim through the real dispatch: the start page and start data, the login
// answer with the reports it asks for, parameter queries and sets, link states, and the device's reports
// (well formed and hostile) as the page receives them.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebPageFixture.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "shell/Model_ServiceLocator.h"
#include "support/EventSink.h"
#include "web/kxWebConext.h"
#include "web/kxWebPage.h"
#include "web/kxWebServer.h"
#include "web/kxWebView.h"

namespace kxweb_test {
namespace {

using kxdev_test::waitFor;

// The page's two opening messages: 0 asks for the start data, 1 for the login answer. Several
// tests below send only the second, as the login answer does not depend on the first.
const QJsonObject kStart{{"msgID", 0}};
const QJsonObject kLogin{{"msgID", 1}};

class WebController : public WebPageFixture
{
};

TEST_F(WebController, StartPageAndStartDataFollowTheDevicesUiType)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        int urlType;
    };
    // The value after 234= is hexadecimal, so 32 stands for UI type 50. Type 3 is reported by the
    // device but still opens the page for type 40.
    const Case cases[] = {
        {"no UI type", {}, 40},
        {"UI type 3", {"--devinfo", "234=03"}, 40},
        {"UI type 50", {"--devinfo", "234=32"}, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once for this test. Tearing down first and setting
        // up again gives each case its own simulator and page, and leaves the last set for the
        // framework's own TearDown.
        TearDown();
        SetUp();
        ASSERT_TRUE(givenDevice(c.args));
        ASSERT_TRUE(givenPage());
        EXPECT_EQ(startUrl(), QStringLiteral("qrc:/www/res/login.html?UiType=%1").arg(c.urlType));
        send(kStart);
        send(kStart);
        const QList<QJsonObject> data = startData();
        ASSERT_EQ(data.size(), 2) << "every ask gets the start data";
        const QJsonObject first = data.first();
        EXPECT_EQ(first.value("defaultLg").toString(), QStringLiteral("ENU"));
        EXPECT_EQ(first.value("ip").toString(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(first.value("port").toInt(-1), page->pictureServer()->port());
        EXPECT_GT(first.value("port").toInt(-1), 0);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first.value("token").toString()).hasMatch());
        EXPECT_EQ(first.value("version").toInt(), 23);
        EXPECT_EQ(first.value("logo").toInt(), 23);
        EXPECT_EQ(first.value("user").toString(), QStringLiteral("admin"));
        EXPECT_EQ(first.value("logintype").toInt(-1), 0);
        // The start data carries the device's own UI type, not the one in the address: with type 3
        // the address says 40 while this field follows the parameter wrapper.
        EXPECT_EQ(first.value("UiType").toInt(-1), entry->m_pParamWrap->getDevUIType());
        EXPECT_FALSE(first.contains("password"));
    }
}

TEST_F(WebController, WithoutACapabilityRecordTheStartUsesUiType40AndSendsNone)
{
    // The entry is only added to the model and no simulator is started, so there is no capability
    // record and the parameter wrapper stays null.
    entry = models->addDevice(QStringLiteral("Stored"));
    entry->m_nLoginType = 3; // through a P2P service
    ASSERT_EQ(entry->m_pParamWrap, nullptr);
    ASSERT_TRUE(givenPage());
    EXPECT_EQ(startUrl(), QStringLiteral("qrc:/www/res/login.html?UiType=40"));
    send(kStart);
    ASSERT_EQ(startData().size(), 1);
    EXPECT_FALSE(startData().first().contains("UiType"));
    // The entry's login type 3 reaches the page as 1, where the directly connected devices of the
    // test above give 0.
    EXPECT_EQ(startData().first().value("logintype").toInt(), 1);
    // Not logged in: the login answer is not given.
    send(kLogin);
    EXPECT_TRUE(typed().isEmpty());
}

TEST_F(WebController, LoginAnswerThenTheChannelAndStatusReports)
{
    ASSERT_TRUE(givenDevice({"--kind", "hdvr", "--channels", "4"}));
    ASSERT_TRUE(givenPage());
    ASSERT_TRUE(settleWorker());
    // The entry makes the same two requests for itself. Counting them after the worker has settled
    // puts them in the baseline, so that the difference at the end is the page's share alone.
    const int channelAsks = devsim.requests(890, 611).size();
    const int statusAsks = devsim.requests(890, 610).size();
    send(kLogin);
    // The arguments are the MainType and SubType to wait for, here the login answer 0/101. An
    // empty object means that it did not come.
    const QJsonObject login = waitTyped(0, 101);
    ASSERT_FALSE(login.isEmpty());
    const QJsonObject answer = login.value("Data").toObject();
    EXPECT_EQ(answer.keys(), QStringList{"LoginRsp"}) << "no fixed key next to the answer";
    EXPECT_EQ(answer.value("LoginRsp").toObject().value("ChannelNum").toInt(), 4);

    const QJsonObject channels = waitTyped(3, 611);
    ASSERT_FALSE(channels.isEmpty());
    const QJsonArray records = channels.value("Data").toArray();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records.at(0).toObject().value("CurChnName").toString(), QStringLiteral("CH1"));
    EXPECT_EQ(records.at(3).toObject().value("CurChnName").toString(), QStringLiteral("CH4"));

    const QJsonObject status = waitTyped(3, 610);
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.value("Data").toObject().value("OldVer"), QJsonValue(true)) << "a hybrid recorder";
    EXPECT_EQ(status.value("Data").toObject().value("PageIntelligentChn").toArray().size(), 256);
    // One request each of the page's own, next to the entry's.
    ASSERT_TRUE(settleWorker());
    EXPECT_EQ(devsim.requests(890, 611).size(), channelAsks + 1);
    EXPECT_EQ(devsim.requests(890, 610).size(), statusAsks + 1);
}

TEST_F(WebController, QueriesAndSetsAreAnsweredWithThePageNumber)
{
    ASSERT_TRUE(givenDevice({"--channels", "2"}));
    ASSERT_TRUE(givenPage());
    // The second argument tells a query (0) from a set (1), and the answer repeats it as its
    // SubType under MainType 5.
    param(570, 0);
    const QJsonObject query = waitTyped(5, 0);
    ASSERT_FALSE(query.isEmpty());
    const QJsonObject queried = query.value("Data").toObject();
    EXPECT_EQ(queried.value("Page").toInt(), 570);
    // The device's answer as it parsed: here one element per channel.
    const QJsonArray streams = queried.value("ParamData").toArray();
    ASSERT_EQ(streams.size(), 2) << QJsonDocument(queried).toJson().toStdString();
    EXPECT_EQ(streams.at(1).toObject().value("ch").toInt(), 1);

    // The Qt JSON classes hand out copies: the object taken from the array has to be put back with
    // replace, and streams itself keeps the device's first answer.
    QJsonArray changed = streams;
    QJsonObject second = changed.at(1).toObject();
    second.insert("Fps", 12);
    changed.replace(1, second);
    param(570, 1, QString::fromUtf8(QJsonDocument(changed).toJson(QJsonDocument::Compact)), 2000);
    const QJsonObject set = waitTyped(5, 1);
    ASSERT_FALSE(set.isEmpty());
    EXPECT_EQ(set.value("Data").toObject(),
              (QJsonObject{{"ParamData", QJsonObject{{"result", 1}}}, {"Page", 570}}));
    param(570, 0);
    // Both queries are answered as 5/0, so the type cannot tell the second answer from the first.
    // The count can: query, set and query make three messages.
    ASSERT_TRUE(waitFor([this] { return typed().size() == 3; }));
    // Reading the 12 back shows that the device took the set, which the result 1 alone would not.
    EXPECT_EQ(typed()
                  .at(2)
                  .value("Data")
                  .toObject()
                  .value("ParamData")
                  .toArray()
                  .at(1)
                  .toObject()
                  .value("Fps")
                  .toInt(),
              12);

    // A whole-device export whose data is not JSON: answered at once, the device never asked.
    const int before = typed().size();
    param(kxWebPage::kWholeConfigExport, 0, QStringLiteral("{"));
    // The count is checked without waiting, so the refusal has to be sent before the call to param
    // returns.
    ASSERT_EQ(typed().size(), before + 1);
    EXPECT_EQ(typed().last().value("Data").toObject(),
              (QJsonObject{{"ParamData", "err"}, {"Page", double(kxWebPage::kWholeConfigExport)}}));
}

// A preset table of a quarter of a megabyte reaches the page whole, in the answer's own text.
TEST_F(WebController, ALargeAnswerReachesThePageAsTheDeviceGaveIt)
{
    devsim.writeStore(R"({"params": {}})"); // 814 answered from its layout's samples
    ASSERT_TRUE(givenDevice({"--channels", "2"}));
    ASSERT_TRUE(givenPage());
    param(814, 0);
    const QJsonObject query = waitTyped(5, 0);
    ASSERT_FALSE(query.isEmpty());
    EXPECT_EQ(query.value("Data").toObject().value("Page").toInt(), 814);
    const QJsonObject answer = query.value("Data").toObject().value("ParamData").toObject();
    EXPECT_EQ(answer.value("AllChData").toArray().size(), 2);
    const QJsonArray table = answer.value("NoChData").toArray();
    // The table has 256 rows of 256 numbers whatever the channel count, 65536 values in all, while
    // the part per channel above has just the two channels of this device.
    ASSERT_EQ(table.size(), 256);
    for (const QJsonValue &row : table)
        ASSERT_EQ(row.toArray().size(), 256);
    // devsim's sample: the first four presets of channel 0.
    EXPECT_EQ(table.at(0).toArray().at(3).toInt(), 1);
    EXPECT_EQ(table.at(0).toArray().at(4).toInt(), 0);
    EXPECT_EQ(table.at(1).toArray().at(0).toInt(), 0);
    // The sent text itself is compared, since parsing would hide what matters here: the order of
    // the keys, the answer placed as an object and not as a quoted string, and the newline that
    // ends the message.
    const QString sent = page->view()->conext()->lastSent();
    EXPECT_TRUE(sent.startsWith(QStringLiteral("{\"Data\":{\"Page\":814,\"ParamData\":{\"AllChData\":[")));
    EXPECT_TRUE(sent.endsWith(QStringLiteral("},\"MainType\":5,\"SubType\":0}\n")));
}

TEST_F(WebController, RefusedQueriesAndSetsSayWhy)
{
    // Two ways for the device to fail: result 50 for 570 becomes "no_right" on a query, result 1
    // for 571 becomes "err". A set answers with a number in both cases, 2 for the first and 0 for
    // the second.
    ASSERT_TRUE(givenDevice({"--channels", "2", "--param-result", "570=50", "--param-result", "571=1"}));
    ASSERT_TRUE(givenPage());
    param(570, 0);
    const QJsonObject noRight = waitTyped(5, 0);
    ASSERT_FALSE(noRight.isEmpty());
    EXPECT_EQ(noRight.value("Data").toObject(), (QJsonObject{{"ParamData", "no_right"}, {"Page", 570}}));
    param(571, 0);
    // The refused query for 570 was also answered as 5/0, so the count shows when the second
    // answer is there.
    ASSERT_TRUE(waitFor([this] { return typed().size() == 2; }));
    EXPECT_EQ(typed().at(1).value("Data").toObject(), (QJsonObject{{"ParamData", "err"}, {"Page", 571}}));
    param(571, 1, QStringLiteral("{}"), 2000);
    const QJsonObject set = waitTyped(5, 1);
    ASSERT_FALSE(set.isEmpty());
    EXPECT_EQ(set.value("Data").toObject().value("ParamData").toObject(), (QJsonObject{{"result", 0}}));
    // A set the device refuses answers 2, not a plain failure.
    const int before = typed().size();
    param(570, 1, QStringLiteral("[{}]"), 2000);
    ASSERT_TRUE(waitFor([&] { return typed().size() == before + 1; }));
    EXPECT_EQ(typed().last().value("Data").toObject(),
              (QJsonObject{{"ParamData", QJsonObject{{"result", 2}}}, {"Page", 570}}));
}

TEST_F(WebController, LinkStatesReachThePageOnlyAfterTheLoginAnswer)
{
    // The first half loses the device without a login request. The second half repeats the loss on
    // a fresh fixture with the login answered, so the login is the one difference between them.
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    ASSERT_TRUE(loseDevice());
    EXPECT_TRUE(typed().isEmpty()) << "no login answer was given yet";

    TearDown();
    SetUp();
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    send(kLogin);
    // The status report is the last thing the login request brings. Waiting for it keeps the
    // login's own messages from mixing with those of the loss.
    ASSERT_FALSE(waitTyped(3, 610).isEmpty());
    ASSERT_TRUE(loseDevice());
    const QJsonObject closed = waitTyped(0, 2);
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_FALSE(closed.contains("Data"));
    // A query to a device that is gone is not answered (the loss's own late messages may still come).
    const int before = typed().size();
    param(570, 0);
    // That something is not sent cannot be waited for. The worker is settled first, and then only
    // the messages that came after the count was taken are looked at.
    ASSERT_TRUE(settleWorker());
    for (const QJsonObject &message : typed().mid(before))
        EXPECT_NE(message.value("MainType").toInt(), 5)
            << QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(WebController, EachLinkStateBecomesItsMessageWithoutData)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    // Before the login answer the page hears of none.
    for (int state : {2, 3, 5, 12})
        emit entry->webConnectstatus(state);
    EXPECT_TRUE(typed().isEmpty());
    send(kLogin);
    ASSERT_FALSE(waitTyped(3, 610).isEmpty());
    struct Case
    {
        int state;
        int sub; // -1: nothing is sent
    };
    // No single offset maps a state to its message: 2 and 3 keep their number, 5 becomes 104, 6 to
    // 8 add 100, and 9 to 12 add 101. State 1 is left out because it repeats the login answer,
    // checked after the loop.
    const Case cases[] = {{0, -1},  {2, 2},    {3, 3},    {4, -1},   {5, 104}, {6, 106}, {7, 107}, {8, 108},
                          {9, 110}, {10, 111}, {11, 112}, {12, 113}, {13, -1}, {14, -1}, {15, -1}, {-1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        const int before = typed().size();
        // The messages are read right after the emit, so the page has to handle the signal before
        // emit returns. This also makes the unchanged count a valid check for the silent states.
        emit entry->webConnectstatus(c.state);
        const QList<QJsonObject> now = typed();
        if (c.sub < 0) {
            EXPECT_EQ(now.size(), before);
            continue;
        }
        ASSERT_EQ(now.size(), before + 1);
        EXPECT_EQ(now.last(), (QJsonObject{{"MainType", 0}, {"SubType", c.sub}}));
    }
    // State 1 gives the login answer again.
    emit entry->webConnectstatus(1);
    EXPECT_EQ(typed().last().value("SubType").toInt(), 101);
}

TEST_F(WebController, TheComposerWrapsItsMainTypesAndSendsNoOther)
{
    entry = models->addDevice(QStringLiteral("Stored"));
    ASSERT_TRUE(givenPage());
    const QJsonObject value{{"k", 1}};
    // The subtype comes before the main type in this call. Of the 61 main types tried, eight give
    // a message: 0 puts the value under LoginRsp, 5 puts it under ParamData with the page number
    // 7, and 3, 6, 7, 54, 55 and 56 pass it as it is.
    for (unsigned main = 0; main <= 60; ++main)
        page->sendMsgToWeb(101, main, value, 7);
    // The same value under main type 0 with subtype 2 is dropped, and the message goes out without
    // Data, as the link states do.
    page->sendMsgToWeb(2, 0, value, 7);
    // The arguments are the subtype and the page number; main type 5 and the text "err" are filled
    // in by the call.
    page->sendErrno(1, 9);
    QList<QJsonObject> expected;
    const QJsonObject wrapped{{"MainType", 0}, {"SubType", 101}, {"Data", QJsonObject{{"LoginRsp", value}}}};
    expected << wrapped;
    expected << QJsonObject{{"MainType", 3}, {"SubType", 101}, {"Data", value}};
    expected << QJsonObject{
        {"MainType", 5}, {"SubType", 101}, {"Data", QJsonObject{{"ParamData", value}, {"Page", 7}}}};
    for (int main : {6, 7, 54, 55, 56})
        expected << QJsonObject{{"MainType", main}, {"SubType", 101}, {"Data", value}};
    expected << QJsonObject{{"MainType", 0}, {"SubType", 2}};
    expected << QJsonObject{
        {"MainType", 5}, {"SubType", 1}, {"Data", QJsonObject{{"ParamData", "err"}, {"Page", 9}}}};
    // Comparing the whole list checks the order too, and any extra message from another main type
    // would fail it.
    EXPECT_EQ(typed(), expected);
}

TEST_F(WebController, OnlyTheCloudRegistrationCommandIsAnswered)
{
    // The simulator answers command 824 with a single zero byte, which is the Code 0 expected at
    // the end.
    ASSERT_TRUE(givenDevice({"--status-answer", "824=00"}));
    ASSERT_TRUE(givenPage());
    send(kLogin);
    ASSERT_FALSE(waitTyped(3, 610).isEmpty());
    // The worker's results of the two report requests went to the page and were dropped.
    ASSERT_TRUE(settleWorker());
    for (const QJsonObject &message : typed())
        EXPECT_NE(message.value("MainType").toInt(), 7);
    // The command is posted with the page as its receiver, the same way back that the two report
    // results took. Only this one may turn into a message of main type 7.
    kxDevWrap::getDevWrap()->postSimpleMsgToDev(0, entry->m_pDev->deviceHandle(), 0, 824, page.get());
    const QJsonObject answer = waitTyped(7, 122);
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(answer.value("Data").toObject(), (QJsonObject{{"Code", 0}}));
}

TEST_F(WebController, TheViewIsSizedForTheLoginMode)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int available = screen->availableGeometry().width();
    struct Case
    {
        int loginType;
        QSize minimum;
    };
    // In mode 0 the width is the available one less 360, but at least 964: a width of 1920 gives
    // 1560, and at 1324 both branches meet at 964. Mode 1 has a fixed minimum whatever the screen.
    const Case cases[] = {
        {0, QSize(available > 1324 ? available - 360 : 964, 768)},
        {1, QSize(964, 680)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loginType);
        // The login type is a static that the page reads while it is constructed, so it is set
        // before and put back at once. Otherwise pages made by later tests would be sized for mode
        // 1.
        Model_ServiceLocator::kx_nLoginType = c.loginType;
        kxWebPage sized;
        Model_ServiceLocator::kx_nLoginType = 0;
        EXPECT_EQ(sized.view()->minimumSize(), c.minimum);
        EXPECT_EQ(sized.objectName(), QStringLiteral("kxWebPage"));
    }
}

TEST_F(WebController, FaceEngineLinkStateFollowsTheStartDataAndEachChange)
{
    entry = models->addDevice(QStringLiteral("Stored"));
    // The state is stored before the page exists, so no signal will announce it. The page has to
    // read it from the entry when it answers the start request.
    entry->m_jsonFaceLink = QJsonObject{{"status", "success"}};
    ASSERT_TRUE(givenPage());
    send(kStart);
    // The start data is not among the typed messages, so the link state is the only one here.
    ASSERT_EQ(typed().size(), 1);
    EXPECT_EQ(typed().at(0),
              (QJsonObject{{"MainType", 17}, {"SubType", 0}, {"Data", QJsonObject{{"ConStatus", true}}}}));
    emit entry->faceLinkStatus(QJsonObject{{"status", "close"}});
    ASSERT_EQ(typed().size(), 2);
    EXPECT_EQ(typed().at(1).value("Data").toObject(), (QJsonObject{{"ConStatus", false}}));
}

// A page that goes while its query is with the device gets nothing posted to it afterwards.
TEST_F(WebController, AnAnswerInFlightForAPageThatWentIsDropped)
{
    // The simulator keeps its answer back until this file exists, which fixes the order: the query
    // is out, the page goes, and only then the answer comes.
    const QString hold = devsim.path(QStringLiteral("release"));
    ASSERT_TRUE(givenDevice({"--channels", "2", "--query-hold", hold.toStdString()}));
    ASSERT_TRUE(givenPage());
    param(570, 0);
    page.reset();
    QFile(hold).open(QIODevice::WriteOnly);
    ASSERT_TRUE(settleWorker());
    // Delivers what the worker posted to this thread. There is no expectation after it: an event
    // sent to the destroyed page would show itself as a crash.
    QCoreApplication::sendPostedEvents();
}

// Reports pushed by the device after the page has its login answer (devsim holds them until then).
class WebReportsFromDevice : public WebController
{
protected:
    // Starts a device that pushes the given report lines once the page has its login answer, and
    // returns the first report of the given type. An empty object means that a step failed or that
    // no report came, so callers check for it first.
    QJsonObject reportAfterLogin(std::vector<std::string> args, const std::string &lines, int type)
    {
        const QString go = devsim.path(QStringLiteral("go"));
        // A file left over would end the wait at once and let the reports out before the login.
        QFile::remove(go);
        QFile file(devsim.path(QStringLiteral("reports.txt")));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(("wait " + go.toStdString() + "\n" + lines).c_str());
        file.close();
        args.insert(args.end(), {"--reports", file.fileName().toStdString()});
        if (!givenDevice(args) || !givenPage())
            return {};
        send(kLogin);
        if (waitTyped(3, 610).isEmpty())
            return {};
        // The content does not matter: the file's existence releases the lines that follow the
        // wait.
        QFile(go).open(QIODevice::WriteOnly);
        return waitTyped(3, type);
    }
};

TEST_F(WebReportsFromDevice, AlarmReportTakesTheFormOfTheDevice)
{
    // Channel 2, status 1, 2026-12-16 05:04:03.
    std::vector<unsigned char> alarm(36, 0);
    // Numbers in the record start with their low byte. The time begins at offset 8 with the year
    // EA 07, which is 0x07EA or 2026, followed by one byte each for month, day, hour, minute and
    // second.
    alarm[0] = 2;
    alarm[4] = 1;
    const unsigned char time[] = {0xEA, 0x07, 12, 16, 5, 4, 3};
    std::copy(std::begin(time), std::end(time), alarm.begin() + 8);
    const std::string line = "0 190 " + hex(alarm) + "\n";
    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        const char *form; // "nested", "flat", "null"
    };
    // With 247=04 the recorder and the camera give the flat form alike. Without it the kind of
    // device decides: the network recorder nests the record and the hybrid one gives null.
    const Case cases[] = {
        {"recorder, short form", {"--kind", "nvr"}, "nested"},
        {"recorder, alarm channels", {"--kind", "nvr", "--devinfo", "247=04"}, "flat"},
        {"hybrid recorder, short form", {"--kind", "hdvr"}, "null"},
        {"camera, alarm channels", {"--kind", "ipc", "--devinfo", "247=04"}, "flat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const QJsonObject report = reportAfterLogin(c.args, line, 190);
        ASSERT_FALSE(report.isEmpty());
        const QJsonValue data = report.value("Data");
        const std::string form = c.form;
        if (form == "null") {
            // The message is still sent and must contain the key: a missing Data would read as
            // undefined, for which isNull is false.
            EXPECT_TRUE(data.isNull());
            continue;
        }
        const QJsonObject record =
            form == "nested" ? data.toObject().value("Data").toObject() : data.toObject();
        EXPECT_EQ(record.value("Channel").toInt(), 2);
        EXPECT_EQ(record.value("Status").toInt(), 1);
        EXPECT_EQ(record.value("AlarmTime").toString(), QStringLiteral("2026-12-16-05-04-03"));
        EXPECT_EQ(record.contains("bChnMode"), form == "flat");
    }
}

// Channel reports whose record length or size the device got wrong: whole records only, or none.
TEST_F(WebReportsFromDevice, HostileChannelReportsGiveWholeRecordsOrNothing)
{
    // Builds a report of the given size filled with 0x41, with the record length written low byte
    // first at the start of each record. For 312 in 468 bytes that is at offsets 0 and 312.
    auto report = [](int recordLength, std::size_t bytes) {
        std::vector<unsigned char> out(bytes, 0x41);
        // The step is the record length itself. Zero would never advance and -1 would become a
        // huge unsigned step, so these lengths skip the loop and are written once below.
        for (std::size_t at = 0; recordLength > 0 && at + 4 <= bytes; at += std::size_t(recordLength)) {
            for (int i = 0; i < 4; ++i)
                out[at + std::size_t(i)] = static_cast<unsigned char>(std::uint32_t(recordLength) >> (8 * i));
        }
        if (recordLength <= 0 && bytes >= 4) {
            for (int i = 0; i < 4; ++i)
                out[std::size_t(i)] = static_cast<unsigned char>(std::uint32_t(recordLength) >> (8 * i));
        }
        return hex(out);
    };
    struct Case
    {
        const char *what;
        std::string answer;
        int records; // -1: no channel report at all
    };
    // A length of 4096 is more than the 1248 bytes sent, so the report reaches the page with an
    // empty list. Lengths of 0 and -1, and two bytes that cannot hold a length, give no report at
    // all.
    const Case cases[] = {
        {"one and a half records", report(312, 312 + 156), 1},
        {"record length 0", report(0, 312 * 4), -1},
        {"record length -1", report(-1, 312 * 4), -1},
        {"record length 4096", report(4096, 312 * 4), 0},
        {"two bytes", report(312, 2), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(givenDevice({"--channels", "4", "--status-answer", "611=" + c.answer}));
        ASSERT_TRUE(givenPage());
        send(kLogin);
        // The status report is asked for after the channel report and answered after it.
        ASSERT_FALSE(waitTyped(3, 610).isEmpty());
        // The wait is 0 because of that order: with the status report here, a channel report has
        // either arrived already or will not come.
        const QJsonObject channels = waitTyped(3, 611, 0);
        if (c.records < 0) {
            EXPECT_TRUE(channels.isEmpty());
            continue;
        }
        ASSERT_FALSE(channels.isEmpty());
        EXPECT_EQ(channels.value("Data").toArray().size(), c.records);
    }
}

} // namespace
} // namespace kxweb_test
