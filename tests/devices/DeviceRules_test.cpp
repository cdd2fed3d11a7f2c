// The capability wrapper's answers from a login answer and the channel records, its re-initialisation at
// every login, and the remote rights of a login answer.
#include <gtest/gtest.h>

#include <functional>

#include "devices/DevRemoteRights.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "support/WrapProbe.h"

using namespace kxdev_test;

namespace {

using Query = std::function<QString(const KXDevParamWrap &)>;

// Spells a bool as a word so that a row can join several answers into one string. "truefalse" then
// checks two calls at once, in the order in which they are written.
QString yes(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Folds the return value and the out parameter of isLimitPreviewMainStream into one text such as
// "true 4", so a row checks both. The number counts even when there is no limit: PreviewNum 0 with
// 16 channels must give "false 16".
QString mainStreamLimit(const KXDevParamWrap &w)
{
    // No row expects -7, so a query that returns without writing the maximum shows up as a wrong
    // number instead of passing by chance.
    int max = -7;
    const bool limited = w.isLimitPreviewMainStream(max);
    return yes(limited) + QLatin1Char(' ') + QString::number(max);
}

// One row: the wrapper is initialised from login and devType, given the channel report if there is
// one, and then asked the query. The answer is compared as a whole text, so joined answers must
// match in number and order.
struct RuleCase
{
    const char *why;
    const char *login;
    // The rows use 1 for a recorder with analogue channels, 3 for an NVR and 4 for an IP camera.
    // The same login keys can give another answer under another type, as ControlBit2 does for
    // reverse playback.
    int devType;
    const char *channelInfo; // report fixture of kind 611, or null
    int customerFlag;        // customer flag set for the row, or 0
    // Takes the wrapper as const, so a query can't alter the state it is asking about.
    Query query;
    const char *answer;
};

// With an analogue count of 0, the channels of this NVR are digital from channel 0 up. What they
// can do therefore has to come from the channel report, not from the login answer.
const char *const kNvr4 = R"({"ChannelNum":4,"AnalogChNum":0})";
// Channels 0 to 7 are analogue. AudioNum 2 gives audio inputs to channels 0 and 1 only, so in talk
// mode 4 channel 1 can talk and channel 2 can't.
const char *const kHybrid8 = R"({"ChannelNum":12,"AnalogChNum":8,"TalkMode":4,"AudioNum":2})";
constexpr int kPemra = KXAppSettings::customerPemra;

// Bit masks are written in decimal because JSON has no hexadecimal numbers: 512 is bit 9 and
// 33554432 is bit 25. Bits of ControlBitArray are numbered across its 32-bit elements, so bit 41
// is element 1, bit 9 (32 + 9). The value 2147483648 sets only bit 31, which makes the signed word
// negative; bit 40 then answers true while bit 30 stays false.
const RuleCase kRules[] = {
    {"control bit array element 1 bit 9", R"({"ControlBitArray":[5,512]})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(4, 41)); }, "true"},
    {"control bit array without element 1", R"({"ControlBitArray":[5]})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(4, 41)); }, "false"},
    {"control bit array of another type", R"({"ControlBitArray":5})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(4, 0)); }, "false"},
    {"bits 32-63 of a word answer its sign", R"({"ControlBit":-1})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(0, 40)); }, "true"},
    {"bit 31 given as an unsigned number", R"({"ControlBit":2147483648})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(0, 40)) + yes(w.isContentedControlBit(0, 30)); },
     "truefalse"},
    {"positive word: bit 40 clear", R"({"ControlBit":2147483647})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(0, 40)); }, "false"},
    {"unknown source", R"({"ControlBit":-1})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isContentedControlBit(5, 0)); }, "false"},
    {"equal counts on a plain recorder: no digital channel", R"({"ChannelNum":8,"AnalogChNum":8})", 1, nullptr, 0,
     [](auto &w) { return yes(w.isDigtalChannel(7)) + yes(w.isDigtalChannel(8)); }, "falsefalse"},
    {"an NVR's channels from the analogue count up are digital", R"({"ChannelNum":8,"AnalogChNum":8})", 3,
     nullptr, 0, [](auto &w) { return yes(w.isDigtalChannel(7)) + yes(w.isDigtalChannel(8)) + yes(w.isDigtalChannel(-1)); },
     "falsetruetrue"},
    {"IP camera talk follows DualtalkShowTag", R"({"DualtalkShowTag":1,"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportChannelTalk(0)) + yes(w.isSupportDevTalk()); }, "truetrue"},
    {"analogue talk needs mode 4 and an audio input", kHybrid8, 1, nullptr, 0,
     [](auto &w) { return yes(w.isSupportChannelTalk(1)) + yes(w.isSupportChannelTalk(2)); }, "truefalse"},
    {"analogue talk in mode 1", R"({"ChannelNum":12,"AnalogChNum":8,"TalkMode":1,"AudioNum":2})", 1, nullptr, 0,
     [](auto &w) { return yes(w.isSupportChannelTalk(1)); }, "false"},
    {"digital talk from abilities bits 28 or 29, none outside the records", kNvr4, 3, "info-three", 0,
     [](auto &w) {
         // Channels 0 to 2 have records and differ in their ability bits. Channel 4 is the first
         // one past the four records and 300 is far past them; both must answer false rather than
         // read beyond the end.
         return yes(w.isSupportChannelTalk(0)) + yes(w.isSupportChannelTalk(1)) + yes(w.isSupportChannelTalk(2)) +
                yes(w.isSupportChannelTalk(4)) + yes(w.isSupportChannelTalk(300));
     },
     "truetruefalsefalsefalse"},
    {"IP camera talk mode 2", R"({"TalkMode":2,"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return talkMode(w, 0); }, "'full duplex' 2"},
    {"IP camera talk mode 1", R"({"TalkMode":1,"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return talkMode(w, 0); }, "'half duplex' 1"},
    {"talk mode 3 with a half-duplex channel", R"({"TalkMode":3,"ChannelNum":4,"AnalogChNum":0})", 3, "info-three",
     0, [](auto &w) { return talkMode(w, 0) + QLatin1Char('|') + talkMode(w, 1) + QLatin1Char('|') + talkMode(w, 3); },
     "'half duplex' 1|'full duplex' 1|'old mode' 1"},
    {"talk mode 3 past the records", R"({"TalkMode":3,"ChannelNum":4,"AnalogChNum":0})", 3, "info-three", 0,
     [](auto &w) { return talkMode(w, 4); }, "'old mode' 3"},
    {"analogue channel of a recorder in mode 1", R"({"TalkMode":1,"ChannelNum":12,"AnalogChNum":8})", 1, nullptr,
     0, [](auto &w) { return talkMode(w, 1); }, "'' 1"},
    {"the device as a whole in mode 0", R"({"TalkMode":0,"ChannelNum":4,"AnalogChNum":0})", 3, "info-three", 0,
     [](auto &w) { return talkMode(w, -1); }, "'old mode' 0"},
    {"mode 4 on an analogue channel", kHybrid8, 1, nullptr, 0, [](auto &w) { return talkMode(w, 0); },
     "'analogue audio' 4"},
    {"no preview limit", R"({"PreviewNum":0,"ChannelNum":16})", 3, nullptr, 0, mainStreamLimit, "false 16"},
    {"preview limit from PreviewNum", R"({"PreviewNum":4,"ChannelNum":16})", 3, nullptr, 0, mainStreamLimit,
     "true 4"},
    {"model limited to 8 for the variant", R"({"PreviewNum":4,"DevType":5429095986520917248})", 3, nullptr, kPemra,
     mainStreamLimit, "true 8"},
    {"same model without the variant", R"({"PreviewNum":4,"DevType":5429095986520917248})", 3, nullptr, 0,
     mainStreamLimit, "true 4"},
    {"IP camera mobile stream unless PageControl2 bit 6", R"({"PageControl2":64,"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportMobileStream(0)); }, "false"},
    {"IP camera mobile stream", R"({"PageControl2":0,"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportMobileStream(0)); }, "true"},
    {"recorder mobile stream: digital channels with bit 2", kNvr4, 3, "info-three", 0,
     [](auto &w) { return yes(w.isSupportMobileStream(0)) + yes(w.isSupportMobileStream(1)) + yes(w.isSupportMobileStream(9)); },
     "truefalsefalse"},
    {"analogue channel: no mobile stream", R"({"ChannelNum":4,"AnalogChNum":4})", 1, "info-three", 0,
     [](auto &w) { return yes(w.isSupportMobileStream(0)); }, "false"},
    {"auto connect by bit 25 and channel mode", kNvr4, 3, "info-abilities", 0,
     [](auto &w) {
         // Channel 4 tests the first index past the records. Channel 0 answers true here but false
         // in the next row, where the same report meets a LowType in the wireless range, so the
         // answer depends on the device as well as on the record.
         return yes(w.isSupportAutoConnect(0)) + yes(w.isSupportAutoConnect(2)) + yes(w.isSupportAutoConnect(3)) +
                yes(w.isSupportAutoConnect(4));
     },
     "truefalsetruefalse"},
    {"wireless recorder channel without bit 25", R"({"ChannelNum":4,"AnalogChNum":0,"LowType":33554432})", 3,
     "info-abilities", 0, [](auto &w) { return yes(w.isSupportAutoConnect(0)); }, "false"},
    {"IP camera auto connect", R"({"ChannelNum":0})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportAutoConnect(5)); }, "true"},
    {"HD/SD naming off for a listed model", R"({"HighType":1264059913,"LowType":1312512})", 6, nullptr, kPemra,
     [](auto &w) { return yes(w.isUseHDAndSD()); }, "false"},
    {"HD/SD naming on for another model", R"({"HighType":1264059913,"LowType":1})", 6, nullptr, kPemra,
     [](auto &w) { return yes(w.isUseHDAndSD()); }, "true"},
    {"HD/SD naming needs the variant", R"({"HighType":1264059913,"LowType":1})", 6, nullptr, 0,
     [](auto &w) { return yes(w.isUseHDAndSD()); }, "false"},
    {"HD/SD naming needs device type 6", R"({"HighType":1264059913,"LowType":1})", 3, nullptr, kPemra,
     [](auto &w) { return yes(w.isUseHDAndSD()); }, "false"},
    {"wireless LowType lower bound", R"({"LowType":33554432})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isWirelessDev()); }, "true"},
    {"wireless LowType upper bound", R"({"LowType":100663295})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isWirelessDev()); }, "true"},
    {"below the wireless range", R"({"LowType":33554431})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isWirelessDev()); }, "false"},
    {"above the wireless range", R"({"LowType":100663296})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isWirelessDev()); }, "false"},
    {"wireless model pair", R"({"HighType":1264059141,"LowType":34734341})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isWirelessDev()) + yes(w.m_bModel2120105); }, "truetrue"},
    {"PIR from bit 5 for an NVR of the variant", R"({"PageControl2":32})", 3, nullptr, kPemra,
     [](auto &w) { return yes(w.isSupportPir()); }, "true"},
    {"PIR from bit 12 for the wireless model of the variant",
     R"({"PageControl2":32,"HighType":1264059141,"LowType":51511553})", 3, nullptr, kPemra,
     [](auto &w) { return yes(w.isSupportPir()); }, "false"},
    {"PIR from bit 5 under flag 5", R"({"PageControl2":32})", 1, nullptr, KXAppSettings::customerPirBit,
     [](auto &w) { return yes(w.isSupportPir()); }, "true"},
    {"PIR from bit 12 otherwise", R"({"PageControl2":4096})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isSupportPir()); }, "true"},
    {"fisheye of an IP camera", R"({"FishEye":{"isFishEye":1},"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportFisheye(0)); }, "true"},
    {"fisheye, PTZ and light of recorder channels; none outside the records", kNvr4, 3, "info-abilities", 0,
     [](auto &w) {
         // The first three answers show each ability present on some channel, and the fourth that
         // fisheye isn't granted to every channel. The last three are out of range: ~0ull is what
         // -1 becomes as an unsigned 64-bit number, so a bounds check that adds to the index or
         // narrows it could let it through.
         return yes(w.isSupportFisheye(0)) + yes(w.isSupportPTZCtrForCh(0)) + yes(w.isSupportLightSetting(1)) +
                yes(w.isSupportFisheye(1)) + yes(w.isSupportFisheye(4)) + yes(w.isSupportPTZCtrForCh(~0ull)) +
                yes(w.isSupportLightSetting(288));
     },
     "truetruetruefalsefalsefalsefalse"},
    {"hidden PTZ on an IP camera", R"({"PtzHiddenFlag":true,"ChannelNum":1})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportPTZCtr()) + yes(w.isSupportPTZCtrForCh(0)); }, "falsefalse"},
    {"light on an IP camera from PageControl2 bit 27", R"({"PageControl2":134217728})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportLightSetting(0)); }, "true"},
    {"IO alarm from a digital channel's bit 9", kNvr4, 3, "info-abilities", 0,
     [](auto &w) {
         // This login answer has no AlarmInNum, so the device-wide true comes from the channel
         // records: channel 1 has the bit and channel 0 doesn't. Channel -1 must be refused, not
         // taken as the whole device.
         return yes(w.isSupportIOAlarm()) + yes(w.isChSupportIOAlarm(1)) + yes(w.isChSupportIOAlarm(0)) +
                yes(w.isChSupportIOAlarm(-1)) + yes(w.LostIoAlarm());
     },
     "truetruefalsefalsetrue"},
    {"IO alarm inputs", R"({"AlarmInNum":2,"ChannelNum":4,"AnalogChNum":4})", 1, nullptr, 0,
     [](auto &w) { return yes(w.isSupportIOAlarm()) + yes(w.isChSupportIOAlarm(1)) + yes(w.isChSupportIOAlarm(2)); },
     "truetruefalse"},
    {"no channels: channel queries answer -1 or false", R"({"ChannelNum":0})", 3, nullptr, 0,
     [](auto &w) {
         // With a channel count of 0 even channel 0 has no record. The two state queries then give
         // -1 and the flag query false, which join to "-1-1false".
         return QString::number(w.getChState(0)) + QString::number(w.getRecordState(0)) + yes(w.getRecFlag(0, 191));
     },
     "-1-1false"},
    {"video loss is not a record flag", kNvr4, 3, "info-three", 0,
     [](auto &w) { return yes(w.getRecFlag(0, 189)); }, "false"},
    {"reverse playback", R"({"ControlBit2":2})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isSupportRemotePlaybackReverse()); }, "true"},
    {"no reverse playback on an IP camera", R"({"ControlBit2":2})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isSupportRemotePlaybackReverse()); }, "false"},
    {"SD card of an IP camera", R"({"ControlBit":4})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isIPCSupportSDCard()); }, "true"},
    {"IP camera without SD card; recorders always", R"({"ControlBit":0})", 4, nullptr, 0,
     [](auto &w) { return yes(w.isIPCSupportSDCard()); }, "false"},
    {"face and picture bits of ControlBitArray", R"({"ControlBitArray":[2112]})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isSupportFaceAlarm()) + yes(w.isSupportFaceOperator()) + yes(w.isSupportPicPlayBack()); },
     "truefalsetrue"},
    {"upgrades", R"({"ControlBit":33554432,"RemoteFtpUpgradeSupport":1,"ISAdmin":0})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isSupportHttpUpgrade()) + yes(w.isSupportFtpUpgrade()); }, "truefalse"},
    {"remote log", R"({"RemoteSearchLogFlag":1,"UserSetRight":16,"ControlBitArray":[8388608]})", 3, nullptr, 0,
     [](auto &w) { return yes(w.isSupportRemoteLogOP()) + yes(w.isSupportJsonQueryRemoteLog()); }, "truetrue"},
    {"5 MP camera pair", R"({"HighType":1264059398,"LowType":851968})", 4, nullptr, 0,
     [](auto &w) { return yes(w.is5MPIPC()); }, "true"},
    {"image loading from a digital channel's bit 25", kNvr4, 3, "info-abilities", 0,
     [](auto &w) { return yes(w.isLoadImage(2)) + yes(w.isLoadImage(0)) + yes(w.isLoadImage(9)); },
     "truefalsefalse"},
    {"streams before any login", "{}", 0, nullptr, 0,
     [](auto &w) { return yes(w.isSupportMainStream(0)) + yes(w.isSupportSubStream(0)); }, "truetrue"},
};

} // namespace

// Runs each row on a wrapper of its own. The order of steps matters: the customer flag first, then
// init, then the channel report, then the query.
TEST(DeviceRules, EachQueryAnswersFromTheLoginAnswerAndTheRecords)
{
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    for (const RuleCase &row : kRules) {
        // Adds the row's description to any failure inside the loop, since the failing line number
        // is the same for every row.
        SCOPED_TRACE(row.why);
        // Set before the wrapper exists and held until after the query, so the flag counts whether
        // it is read during init or when the question is asked.
        if (row.customerFlag)
            settings->setFlag(row.customerFlag, true);
        KXDevParamWrap wrap;
        wrap.init(row.devType, jsonObject(row.login), 0);
        if (row.channelInfo) {
            // A name missing from the fixtures yields an empty array. The assertion stops there,
            // so a misspelt name can't pass as a device that reported nothing.
            const QByteArray bytes = reportFixtures().value(row.channelInfo);
            ASSERT_FALSE(bytes.isEmpty());
            wrap.inputStrcut(611, bytes.constData(), bytes.size());
        }
        // Converted to std::string so that the comparison is by content and a failure prints both
        // texts readably.
        EXPECT_EQ(row.query(wrap).toStdString(), row.answer);
        // The settings object is shared by the whole process, so a flag left on would change later
        // rows. The model limited to 8 main streams is followed by the same model without the
        // variant, which must answer 4.
        if (row.customerFlag)
            settings->setFlag(row.customerFlag, false);
    }
}

// Initialises one wrapper four times, as a device entry that logs in again would be. Flags must
// follow the newest login answer, while channel records are cut or extended to the new count and
// not simply cleared.
TEST(DeviceRules, EveryInitRecomputesTheFlagsAndTrimsTheRecords)
{
    KXDevParamWrap wrap;
    EXPECT_TRUE(wrap.m_bHasAlarmIn);
    wrap.init(3, jsonObject(R"({"ChannelNum":4,"AnalogChNum":0,"HighType":1264059141,"LowType":51511553,"AlarmInNum":0})"), 0);
    EXPECT_TRUE(wrap.isWirelessDev());
    // The digits in the flag's name are the hexadecimal LowType: 51511553 is 0x03120101. It also
    // lies between 33554432 and 100663295, the wireless range, so both flags are set by this
    // login.
    EXPECT_TRUE(wrap.m_bModel3120101);
    EXPECT_FALSE(wrap.m_bHasAlarmIn);
    // The third entry has no "online" key, and its channel stays at -1, the same state that
    // "online": false gives. Only channels 0 and 3 move to 2.
    wrap.setChStatus(R"([{"online":true},{"online":false},{},{"online":true}])");
    EXPECT_EQ(recordsText(wrap, {0, 1, 2, 3}).toStdString(),
              "c0 2:00000000000000; c1 -1:00000000000000; c2 -1:00000000000000; c3 2:00000000000000");

    // The entry now reaches another model with fewer channels.
    wrap.init(3, jsonObject(R"({"ChannelNum":2,"AnalogChNum":0,"LowType":16777216,"AlarmInNum":16})"), 0);
    // LowType 16777216 is below the wireless range and HighType is absent, so both flags from the
    // first login have to be cleared again.
    EXPECT_FALSE(wrap.isWirelessDev());
    EXPECT_FALSE(wrap.m_bModel3120101);
    // Sixteen alarm inputs still count as having some. The next login reports 17 and must turn the
    // flag off, just as 0 did in the first one.
    EXPECT_TRUE(wrap.m_bHasAlarmIn);
    EXPECT_EQ(wrap.channelCount(), 2);
    // Channel 0 keeps the online state it had before this login, because records within the new
    // count survive. Channel 2 is past the new count of 2 and has no record any more.
    EXPECT_EQ(recordsText(wrap, {0, 1, 2}).toStdString(), "c0 2:00000000000000; c1 -1:00000000000000; c2 none");

    // Now all three channels are analogue. They stand at 2 without any status text, including
    // channel 1, which was at -1, and channel 2, whose record is new.
    wrap.init(1, jsonObject(R"({"ChannelNum":3,"AnalogChNum":3,"AlarmInNum":17})"), 0);
    EXPECT_FALSE(wrap.m_bHasAlarmIn);
    EXPECT_EQ(recordsText(wrap, {0, 1, 2}).toStdString(),
              "c0 2:00000000000000; c1 2:00000000000000; c2 2:00000000000000");

    wrap.init(4, jsonObject(R"({"ChannelNum":1})"), 0);
    EXPECT_EQ(recordsText(wrap, {0, 1}).toStdString(), "c0 2:00000000000000; c1 none");
}

TEST(DeviceRules, ChannelStatusTextSetsOnlineAndOfflineAndAlwaysSignals)
{
    KXDevParamWrap wrap;
    wrap.init(3, jsonObject(R"({"ChannelNum":2,"AnalogChNum":0})"), 3);
    // Attached after init, so the caught list holds only what the three setChStatus calls emit.
    WrapSignals caught(&wrap);
    // The text has one entry more than the device has channels; the surplus entry must not create
    // a third record.
    wrap.setChStatus(R"([{"online":true},{"online":true},{"online":true}])");
    wrap.setChStatus("not json");
    wrap.setChStatus(nullptr);
    // One signal per call, including the unreadable text and the null pointer. The states checked
    // next are still those of the first call, so bad input signals without changing a record.
    EXPECT_EQ(caught.text().toStdString(), "updateChState(-1,0) updateChState(-1,0) updateChState(-1,0)");
    EXPECT_EQ(recordsText(wrap, {0, 1}).toStdString(), "c0 2:00000000000000; c1 2:00000000000000");
}

TEST(DeviceRules, PlaybackStreamChoiceIsSetForOwnDevicesOnly)
{
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    // Cleared first because the flag belongs to the whole process. The device that must not set it
    // also has to come first: once the second one has turned the flag on, the first check would
    // prove nothing.
    settings->setFlag(KXAppSettings::playbackStreamChoice, false);
    KXDevParamWrap onvif;
    onvif.init(4, jsonObject(R"({"PageControl":2048})"), 3);
    EXPECT_FALSE(settings->flag(KXAppSettings::playbackStreamChoice));
    KXDevParamWrap own;
    // PageControl 2048 is bit 11, the same value as for the first device. The different result
    // therefore comes from the other init arguments.
    own.init(3, jsonObject(R"({"PageControl":2048})"), 0);
    EXPECT_TRUE(settings->flag(KXAppSettings::playbackStreamChoice));
    settings->setFlag(KXAppSettings::playbackStreamChoice, false);
}

namespace {

// One login answer and the exact channels it allows for one kind of right. The list must be in
// ascending order, because the test collects channels that way and compares the lists element by
// element.
struct RightsCase
{
    const char *why;
    const char *login;
    int kind;
    std::vector<int> allowed; // channels 0-299 allowed, all others refused
};

// Bit b of the plain mask is channel b, and bit b of extension word w is channel 32 + 32 * w + b.
// In [0,2] word 1 has bit 1 set, which is channel 65. Eight words reach up to channel 287, so the
// last four of twelve elements must have no effect.
const RightsCase kRights[] = {
    {"no rights keys: everything refused", "{}", DevRemoteRights::liveView, {}},
    {"mask 5 allows channels 0 and 2", R"({"PreviewChannel":5,"UserPreview":true})", DevRemoteRights::liveView,
     {0, 2}},
    {"a mask without the user flag", R"({"PreviewChannel":5})", DevRemoteRights::liveView, {}},
    {"extension word 0 bit 0 is channel 32", R"({"PreviewChannel_EX":[1],"UserPreview":true})",
     DevRemoteRights::liveView, {32}},
    {"PTZ words only from the lower-case x", R"({"PtzControlChannel_EX":[1],"UserPtzControl":true})",
     DevRemoteRights::ptz, {}},
    {"PTZ words", R"({"PtzControlChannel_Ex":[0,2],"PtzControlChannel":1,"UserPtzControl":true})",
     DevRemoteRights::ptz, {0, 65}},
    {"twelve elements fill eight words", R"({"BackupChannel_EX":[1,1,1,1,1,1,1,1,1,1,1,1],"UserBackup":true})",
     DevRemoteRights::backup, {32, 64, 96, 128, 160, 192, 224, 256}},
    {"playback by its own mask", R"({"PlayBackChannel":2147483648,"UserPlayBack":1,"PreviewChannel":1})",
     DevRemoteRights::playback, {31}},
    {"unknown kind", R"({"PreviewChannel":1,"UserPreview":true})", 4, {}},
};

} // namespace

TEST(DeviceRights, EachKindAllowsExactlyItsChannels)
{
    for (const RightsCase &row : kRights) {
        SCOPED_TRACE(row.why);
        const DevRemoteRights rights = DevRemoteRights::fromLoginAnswer(jsonObject(row.login));
        std::vector<int> allowed;
        // Starts at -1 so that a negative channel is tried too, and runs past 287 so that a ninth
        // extension word would show up as channel 288.
        for (int ch = -1; ch < 300; ++ch) {
            if (rights.allows(row.kind, ch))
                allowed.push_back(ch);
        }
        EXPECT_EQ(allowed, row.allowed);
    }
}
