// The report server page (810), the phone push registration (596, save only) and the push subscription (728)
// against devsim's store: fields at their places, texts cut at their fields, structures rebuilt from the
// request alone where the device keeps nothing else, refusals answered as refusals, and the registration's
// wait for the device bounded whatever the request asks.
#include "pages/PushTimeOut.h"
#include "support/StoredPageTest.h"

#include <gtest/gtest.h>
#include <kxcommon/TimeScale.h>

#include <chrono>
#include <fstream>

using namespace kxwrap_test;

namespace {

constexpr int kQueryAll = 1000;
constexpr int kDefaults = 1200;
constexpr uint32_t kReport = 810, kPush = 596, kSubscription = 728;
const char *const kKinds[] = {"motionAlarm", "pirAlarm", "videoLoss", "ioAlarm", "lowPower", "smartAlarm"};

class PushPages : public StoredPageTest
{
protected:
    static Json::Value registration(const std::string &token)
    {
        Json::Value r(Json::objectValue);
        r["msg type"] = 1;
        r["device type"] = 2;
        r["push flag"] = 1;
        r["push type"] = -3;
        r["status"] = 4;
        r["device token"] = token;
        r["channel id"] = "chan-7";
        r["api key"] = "api-key";
        r["secret key"] = "secret";
        r["deviece name"] = "Front door";
        r["phone name"] = "Pixel";
        r["phone type"] = "Android 14";
        return r;
    }
};

TEST_F(PushPages, ReportServerAnswersAndSavesItsFields)
{
    store.seedMain(kReport);
    store.set(kReport, "main", "ReportTypeMask", "1023");
    store.set(kReport, "main", "ReportType", "5");
    store.set(kReport, "main", "EnableReport", "255");
    store.set(kReport, "main", "ReportIpAddr2", "second.example");
    start();
    const Bytes seeded = structure(kReport);
    Json::Value form = queryOk(kReport);
    EXPECT_EQ(form["ReportTypeMask"].asInt64(), 1023) << "all ten report types offered";
    EXPECT_EQ(form["ReportType"].asInt64(), 5) << "online and record status on";
    EXPECT_EQ(form["EnableReport"], -1) << "the switch byte is signed";
    EXPECT_EQ(form["ReportIpAddr1"].asString().size(), 64u) << "a full address ends at its field";
    EXPECT_EQ(form["ReportIpAddr2"], "second.example");
    EXPECT_EQ(queryOk(kReport, kDefaults), form) << "the device has no factory values of its own here";

    ASSERT_EQ(savePage(device.handle(), kReport, form), KX_OK);
    EXPECT_EQ(structure(kReport), seeded) << "an unchanged form is a byte-exact round trip";

    form["ReportIpAddr1"] = std::string(70, 'a');
    form.removeMember("ReportIpAddr2");
    form["ReportTypeMask"] = 1;
    form["Port1"] = 4294967295u;
    form["ReportPeriod"] = 300;
    ASSERT_EQ(savePage(device.handle(), kReport, form), KX_OK);
    const Bytes saved = structure(kReport);
    EXPECT_EQ(std::string(saved.begin() + 4, saved.begin() + 68), std::string(64, 'a'))
        << "the first 64 bytes, no terminating zero";
    EXPECT_EQ(saved[68], 0) << "a missing address is empty";
    EXPECT_EQ(word(saved, 132), 4294967295u);
    EXPECT_EQ(word(saved, 140), 1023u) << "what the device offers is not the form's to change";
    EXPECT_EQ(saved[148], 300 % 256);
    EXPECT_EQ(saved[149], 255) << "-1 goes back as the byte it came from";
    EXPECT_EQ(Bytes(saved.begin() + 150, saved.end()), Bytes(seeded.begin() + 150, seeded.end()))
        << "the bytes no key covers go back as the device holds them";

    for (const char *bad : {"null", "{\"Port1\": \"7070\"}", "[1,", "{\"ReportIpAddr1\": 5}"})
        EXPECT_EQ(savePageText(device.handle(), kReport, bad), KX_FAILED) << bad;
    EXPECT_EQ(structure(kReport), saved) << "a failed save sends nothing";
}

TEST_F(PushPages, SubscriptionAnswersSignedMasksAndSavesOnlyWhatItIsSent)
{
    store.seedMain(kSubscription);
    store.set(kSubscription, "main", "motionAlarm", "[3, 0, 0, 0, 0, 0, 0, 4294967295]");
    store.set(kSubscription, "main", "hddPushSub", "2147483648");
    start();
    const Json::Value form = queryOk(kSubscription);
    const Json::Value stored = store.decode(kSubscription, "main");
    EXPECT_EQ(form["motionAlarm"][0], 3);
    EXPECT_EQ(form["motionAlarm"][7], -1) << "mask words are signed numbers";
    EXPECT_EQ(form["hddPushSub"].asInt64(), 2147483648) << "the disk event mask is unsigned";
    EXPECT_EQ(form["intellect"], stored["intellect"]);
    for (const char *kind : kKinds) {
        ASSERT_EQ(form[kind].size(), 8u) << kind;
        for (Json::ArrayIndex k = 0; k < 8; ++k)
            EXPECT_EQ(form[kind][k].asInt64(), stored[kind][k].asInt64()) << kind << " " << k;
    }
    EXPECT_NE(queryOk(kSubscription, kDefaults), form) << "the factory values (devsim's samples)";

    // The device keeps nothing beside the masks: a save starts from zeros, so a kind left out is cleared.
    Json::Value edited = form;
    edited.removeMember("pirAlarm");
    edited["motionAlarm"] = Json::Value(Json::arrayValue);
    edited["motionAlarm"].append(3);
    ASSERT_EQ(savePage(device.handle(), kSubscription, edited), KX_OK);
    const Bytes saved = structure(kSubscription);
    ASSERT_EQ(saved.size(), 620u);
    EXPECT_EQ(word(saved, 0), 620u);
    EXPECT_EQ(word(saved, 76), 3u) << "channels 0 and 1 only";
    for (size_t at = 80; at < 140; at += 4)
        EXPECT_EQ(word(saved, at), 0u) << "byte " << at;
    EXPECT_EQ(saved[10], stored["intellect"].asUInt());
    EXPECT_EQ(word(saved, 12), 2147483648u);
    for (size_t at : {4u, 9u, 16u, 75u, 268u, 619u})
        EXPECT_EQ(saved[at], 0) << "byte " << at << " no key covers";
    EXPECT_EQ(word(saved, 140), uint32_t(form["videoLoss"][0].asInt())) << "a kind sent keeps its mask";
}

TEST_F(PushPages, PushRegistrationIsWrittenNeverRead)
{
    start();
    int r = 0;
    EXPECT_EQ(queryPage(device.handle(), kPush, kQueryAll, &r), "");
    EXPECT_NE(r, KX_OK) << "the device answers no query of the registration";

    Json::Value push = registration(std::string(300, 't'));
    push["secret key"] = std::string(256, 's');
    ASSERT_EQ(savePage(device.handle(), kPush, push), KX_OK);
    const Json::Value stored = store.decode(kPush, "main");
    for (const std::string &key : push.getMemberNames()) {
        if (key != "device token" && key != "secret key") {
            EXPECT_EQ(stored[key], push[key]) << key;
        }
    }
    const Bytes saved = structure(kPush);
    ASSERT_EQ(saved.size(), 1824u);
    EXPECT_EQ(word(saved, 0), 1824u);
    EXPECT_EQ(std::string(saved.begin() + 32, saved.begin() + 288), std::string(256, 't'))
        << "a 300-byte token keeps its first 256";
    EXPECT_EQ(std::string(saved.begin() + 800, saved.begin() + 1056), std::string(256, 's'));
    EXPECT_EQ(saved[288], 'c') << "and ends at its field";

    // Each save is built afresh: what the last one sent does not come back.
    Json::Value few(Json::objectValue);
    few["device token"] = "short";
    ASSERT_EQ(savePage(device.handle(), kPush, few), KX_OK);
    const Bytes rebuilt = structure(kPush);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(rebuilt.data() + 32)), "short");
    EXPECT_EQ(Bytes(rebuilt.begin() + 4, rebuilt.begin() + 32), Bytes(28, 0));
    EXPECT_EQ(Bytes(rebuilt.begin() + 288, rebuilt.end()), Bytes(1824 - 288, 0));

    for (const char *bad : {"null", "[1,", "{\"push flag\": \"on\"}", "{\"device token\": 12}"})
        EXPECT_EQ(savePageText(device.handle(), kPush, bad), KX_FAILED) << bad;
    EXPECT_EQ(structure(kPush), rebuilt) << "a failed save sends nothing";
}

// A refused set is a refusal on every page, not a success.
TEST_F(PushPages, RefusedSavesAnswerNoRight)
{
    store.seedMain(kReport);
    store.seedMain(kSubscription);
    start({"--param-result", "596=50", "--param-result", "728=50", "--param-result", "810=50"});
    const Bytes subscription = structure(kSubscription);
    EXPECT_EQ(savePage(device.handle(), kPush, registration("token")), KX_NO_RIGHT);
    Json::Value masks(Json::objectValue);
    masks["hddPush"] = 1;
    EXPECT_EQ(savePage(device.handle(), kSubscription, masks), KX_NO_RIGHT);

    // Their queries are fixed-form: the refusal reads as the zeroed structure, and saving it is refused too.
    const Json::Value zeroed = queryOk(kSubscription);
    EXPECT_EQ(zeroed["motionAlarm"][0], 0);
    EXPECT_EQ(zeroed["hddPushSub"].asInt64(), 0);
    const Json::Value report = queryOk(kReport);
    EXPECT_EQ(report["ReportIpAddr1"], "");
    EXPECT_EQ(savePage(device.handle(), kReport, report), KX_NO_RIGHT);
    EXPECT_TRUE(device.store()["params"]["596"].isNull());
    EXPECT_EQ(structure(kSubscription), subscription);
}

// The registration picks how long the parameter worker waits for the device: never past a minute, and a
// missing, zero, negative or non-numeric time-out is the usual 25 s.
TEST(PushTimeOut, IsClampedToAMinute)
{
    struct Case
    {
        const char *asked;
        uint32_t ms;
    };
    const Case cases[] = {
        {"{}", 25000},
        {"{\"time out\": -1}", 25000},
        {"{\"time out\": 0}", 25000},
        {"{\"time out\": 0.5}", 25000},
        {"{\"time out\": null}", 25000},
        {"{\"time out\": \"5000\"}", 25000},
        {"{\"time out\": true}", 25000},
        {"{\"time out\": 5000}", 5000},
        {"{\"time out\": 60000}", 60000},
        {"{\"time out\": 60001}", 60000},
        {"{\"time out\": 2147483648}", 60000},
        {"{\"time out\": 18446744073709551615}", 60000},
        {"{\"time out\": 1e30}", 60000},
        {"[5000]", 25000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kxwrap::pushTimeOutMs(parseJson(c.asked)), c.ms) << c.asked;
}

// A device that holds the registration's set: the save gives up after the time-out the request gives, and
// the connection goes on once the device answers again.
TEST_F(PushPages, PushGivesUpOnAHeldSetAfterItsTimeOut)
{
    const std::string release = device.path("release");
    start({"--set-hold", release});
    std::string text = compact(registration("held"));
    text.insert(text.size() - 1, ",\"time out\": 300");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(savePageText(device.handle(), kPush, text), KX_FAILED);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300))
        << "the save waited out its time-out";
    EXPECT_TRUE(device.store()["params"]["596"].isNull()) << "the device has stored nothing yet";

    std::ofstream(release).put('\n');
    ASSERT_EQ(savePage(device.handle(), kPush, registration("answered")), KX_OK);
    EXPECT_EQ(store.decode(kPush, "main")["device token"], "answered") << "held sets are stored in order";
}

// The clamped time-outs themselves on a held set, with the client's waits shortened a hundredfold: -1 waits
// the usual 25 s and 2^31 the longest minute, each answering a failure once waited out (a wrong clamp waits
// days and never ends).
TEST_F(PushPages, PushWaitsItsClampedTimeOutOnAHeldSet)
{
    struct Scale
    {
        Scale() { kxcommon::setTimeScaleDivisor(100); }
        ~Scale() { kxcommon::setTimeScaleDivisor(1); }
    } scale;
    start({"--set-hold", device.path("never")});
    struct Case
    {
        const char *asked;
        int waitedMs;
    };
    for (const Case c : {Case{"-1", 25000 / 100}, Case{"2147483648", 60000 / 100}}) {
        std::string text = compact(registration("held"));
        text.insert(text.size() - 1, std::string(",\"time out\": ") + c.asked);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(savePageText(device.handle(), kPush, text), KX_FAILED) << c.asked;
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(c.waitedMs)) << c.asked;
    }
    EXPECT_TRUE(device.store()["params"]["596"].isNull()) << "the device stored none of the held sets";
}

} // namespace
