// Which configuration pages a device may show, by its type and its channels' states and abilities.
#include <gtest/gtest.h>

#include "PageHarness.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

namespace {

// Takes the single record of a one-channel list and lays the extra fields over it. They are
// written last, so a field named in more replaces the one channelRecords set.
QJsonObject channel(int state, qint64 abilities, std::initializer_list<std::pair<const char *, qint64>> more = {})
{
    QJsonObject ch = kxtest::channelRecords(1, state, abilities)[0].toObject();
    for (const auto &kv : more)
        ch[kv.first] = double(kv.second);
    return ch;
}

struct Case {
    const char *why;
    int devType;
    QJsonArray channels;
    // The list refers to its pairs without owning them, and copying a Case copies just the
    // reference. The pairs live until the runCases call that spells them out ends, so a Case must
    // not be kept beyond it.
    std::initializer_list<std::pair<const char *, qint64>> login;
    const char *page;
    int www5;
    int www4;
};

// Starts two harnesses once, differing in uiType, and puts each case to both by sending it as new
// login and channel data instead of restarting them.
void runCases(const std::vector<Case> &cases)
{
    PageHarness www5;
    PageHarness www4;
    StartSpec spec;
    spec.login = kxtest::loginRecord(4, 1);
    spec.pageFiles = QStringList{"none"};
    ASSERT_TRUE(www5.start(spec));
    spec.uiType = 40;
    ASSERT_TRUE(www4.start(spec));
    // Without this check, a uiType that failed to select the second tree would have the www4
    // column compared with the wrong pages.
    ASSERT_EQ(www4.jsText("gVar.tree"), "www4");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + c.page);
        // The channel count follows the case's list. A case can override it, as the zero-channel
        // one does with ChannelNum 1 beside two records.
        QJsonObject login = kxtest::loginRecord(c.devType, c.channels.size());
        // ControlBitArray is a list, so the case's value becomes its first entry and the other two
        // are zero. Other fields are plain numbers.
        for (const auto &kv : c.login)
            login[kv.first] = kv.first == QString("ControlBitArray") ? QJsonValue(QJsonArray{double(kv.second), 0, 0})
                                                                      : QJsonValue(double(kv.second));
        int tree = 0;
        for (PageHarness *pages : {&www5, &www4}) {
            // Later login answers and channel reports replace what the page knows.
            pages->sendLogin(login);
            pages->sendTyped(3, 611, c.channels);
            EXPECT_EQ(pages->js(QString("IsShowPage('%1')").arg(c.page)).toInt(), tree == 0 ? c.www5 : c.www4)
                << (tree == 0 ? "www5" : "www4");
            ++tree;
        }
    }
}

// The low 32 bits set, 4294967295. It is past the range of int, hence qint64, and still exact as
// the double it is stored as in JSON.
const qint64 kAll = 0xFFFFFFFFLL;

} // namespace

TEST(IsShowPage, ChannelTestsByPage)
{
    // Abilities are full in these three records, so a hidden page is hidden by the channel's state
    // and not by a missing ability bit.
    const QJsonArray offline{channel(0, kAll), channel(3, kAll), channel(-1, kAll)};
    const QJsonArray online{channel(2, kAll)};
    const QJsonArray asleep{channel(6, 0x7)};
    // The trees part in one row here, PTZ without abilities, and bit 4 of AbilitiesEx brings www5
    // back in line. In the log row 0x3EF is the ten low bits with bit 4 cleared, which is enough
    // to hide Dev_log.
    runCases({
        {"no online channel", 3, offline, {}, "chn_live", 0, 0},
        {"no online channel", 3, offline, {}, "main_stream_set", 0, 0},
        {"no online channel", 3, offline, {}, "Capture_Set", 0, 0},
        {"no online channel", 3, offline, {}, "alarm_motion", 0, 0},
        {"no online channel", 3, offline, {}, "Img_Ctrl", 0, 0},
        {"no online channel", 3, offline, {}, "sound_detection", 0, 0},
        {"PTZ needs no online channel", 3, offline, {}, "chn_yt", 1, 1},
        {"pages without a rule", 3, offline, {}, "net_base", 1, 1},
        {"alarm inputs of the device", 3, offline, {{"AlarmInNum", 2}}, "alarm_io", 1, 1},
        {"no alarm input anywhere", 3, offline, {{"AlarmInNum", 0}}, "alarm_io", 0, 0},
        {"an input on a channel", 3, QJsonArray{channel(0, 0, {{"InputNum", 1}})}, {{"AlarmInNum", 0}}, "alarm_io",
         1, 1},
        {"an IPC shows every page", 4, offline, {{"UserSetRight", 0}}, "chn_live", 1, 1},
        {"an IPC shows every page", 4, offline, {{"UserSetRight", 0}}, "Dev_log", 1, 1},
        {"online with every ability", 3, online, {}, "chn_live", 1, 1},
        {"online with every ability", 3, online, {}, "flood_light_schedule", 1, 1},
        {"asleep streams main and sub", 3, asleep, {}, "main_stream_set", 1, 1},
        {"asleep streams main and sub", 3, asleep, {}, "sub_stream_set", 1, 1},
        {"asleep has no mobile stream", 3, asleep, {}, "mobile_stream_set", 0, 0},
        {"asleep has no live page", 3, asleep, {}, "chn_live", 0, 0},
        {"PTZ without its abilities", 3, QJsonArray{channel(2, 0)}, {}, "chn_yt", 0, 1},
        {"PTZ by the extended new-PTZ bit", 3, QJsonArray{channel(2, 0, {{"AbilitiesEx", 1 << 4}})}, {}, "chn_yt", 1, 1},
        {"the log with its right", 0, online, {}, "Dev_log", 1, 1},
        {"the log without its right", 3, online, {{"UserSetRight", 0x3EF}}, "Dev_log", 0, 0},
        {"wireless camera asleep", 3, QJsonArray{channel(6, 0, {{"ProtocolType", 22}})}, {}, "Wireless_camera", 1, 1},
        {"no wireless camera", 3, online, {}, "Wireless_camera", 0, 0},
    });
}

TEST(IsShowPage, AbilityModesAndIntelligence)
{
    const qint64 main = 1, main13 = 1 | (1 << 13);
    const qint64 intel = 1 << 16;
    // PageIntelligentChn 0x3F with abilities 0 stays hidden, as bit 16 is missing. In the last row
    // channel 0 is offline without abilities, so the record with zeroChSwitch is what shows
    // Capture_Set.
    runCases({
        // New ability mode: www5 wants the "no main-stream parameters" bit set, www4 wants it clear.
        {"new ability mode, bit 13 set", 3, QJsonArray{channel(2, main13, {{"NewDevAbilityModeFlag", 1}})}, {},
         "main_stream_set", 1, 0},
        {"new ability mode, bit 13 clear", 3, QJsonArray{channel(2, main, {{"NewDevAbilityModeFlag", 1}})}, {},
         "main_stream_set", 0, 1},
        {"old ability mode reads bit 0", 3, QJsonArray{channel(2, main13)}, {}, "main_stream_set", 1, 1},
        {"face by intelligent bit 4", 3, QJsonArray{channel(2, intel, {{"PageIntelligentChn", 1 << 4}})}, {},
         "Alarm_FD", 1, 1},
        {"intelligent bit without the intelligent ability", 3, QJsonArray{channel(2, 0, {{"PageIntelligentChn", 0x3F}})},
         {}, "Perimeter_Zone", 0, 0},
        {"deep-learning face channels leave the face alarm page", 3,
         QJsonArray{channel(2, intel, {{"PageIntelligentChn", 1 << 4}, {"PageIntelligentChnExt", 1}})},
         {{"ControlBitArray", 1 << 7}}, "Alarm_FD", 0, 0},
        {"and show the face detection page", 3,
         QJsonArray{channel(2, 0, {{"PageIntelligentChnExt", 1}})}, {{"ControlBitArray", 1 << 7}}, "Face_Detection", 1, 1},
        {"person page by the extended bit", 3, QJsonArray{channel(2, 0, {{"AbilitiesEx", 1 << 18}})}, {},
         "Human_Detection", 1, 1},
        {"cross counting", 3, QJsonArray{channel(2, intel, {{"PageIntelligentChn", 1 << 5}})}, {}, "sysinf_smart", 1, 1},
        {"object detection by extended bit 0", 3, QJsonArray{channel(2, 0, {{"AbilitiesEx", 1}})}, {}, "Alarm_OD", 1, 1},
        {"PIR on a wireless channel", 3, QJsonArray{channel(2, kAll, {{"ProtocolType", 22}})},
         {{"ControlBitArray", 1}}, "alarm_pir", 0, 0},
        {"protocol 22 without the wireless bit", 3, QJsonArray{channel(2, kAll, {{"ProtocolType", 22}})}, {},
         "alarm_ptz", 1, 1},
        {"the zero channel counts when the device has one", 3,
         QJsonArray{channel(0, 0), QJsonObject{{"zeroChSwitch", 1}}}, {{"ZeroChFlag", 1}, {"ChannelNum", 1}},
         "Capture_Set", 1, 1},
    });
}

TEST(IsShowPage, ChannelByChannelForAPagesSelector)
{
    PageHarness pages;
    StartSpec spec;
    spec.login = kxtest::loginRecord(3, 3);
    // The strings below have one digit per channel in this order: offline with all bits, online
    // with bit 0, asleep with bits 0 and 1. For main_stream_set that gives 0, 1, 1.
    spec.channels = QJsonArray{channel(0, kAll), channel(2, 0x1), channel(6, 0x3)};
    spec.pageFiles = QStringList{"none"};
    ASSERT_TRUE(pages.start(spec));
    struct Case { const char *page; const char *allowed; };
    const Case cases[] = {
        {"main_stream_set", "011"}, {"sub_stream_set", "001"}, {"chn_live", "000"}, {"net_base", "111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        QString got;
        // net_base has no rule and passes on indexes 0 to 2, yet index 3 must give 0, so its full
        // string is 1110.
        for (int i = 0; i < 4; ++i)
            got += pages.js(QString("IsShowPageChannel('%1', %2)").arg(c.page).arg(i)).toInt() ? '1' : '0';
        // The fourth index is past the device's channels.
        EXPECT_EQ(got, QString(c.allowed) + "0");
    }
    // An IPC's single channel passes every page.
    pages.sendLogin(kxtest::loginRecord(4, 1));
    // The same call gave 0 for this index above. A new login is all that was sent in between, so
    // the answer changes without new channel reports.
    EXPECT_EQ(pages.js("IsShowPageChannel('chn_live', 0)").toInt(), 1);
}
