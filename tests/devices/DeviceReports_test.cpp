// The capability wrapper's binary reports, over bytes laid out by a Python struct script: the records and
// signals each report kind leaves, and hostile reports that must be read within their bytes or dropped.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "devices/KXDevParamWrap.h"
#include "support/WrapProbe.h"

using namespace kxdev_test;

namespace {

// Login answers of the test devices: "GetAlarmChns" 0 (or 256) selects the older report formats.
const char *const kRecorder96 = R"({"ChannelNum":96,"AnalogChNum":8,"GetAlarmChns":0})";
// Nonzero "GetAlarmChns" selects the newer formats. With "AnalogChNum" 8, channels 0 to 7 are the
// analogue ones, so channel 40 is digital: kind 189 signals for 0 and 2 but not for 40.
const char *const kRecorder96New = R"({"ChannelNum":96,"AnalogChNum":8,"GetAlarmChns":1})";
const char *const kNvr4New = R"({"ChannelNum":4,"AnalogChNum":0,"GetAlarmChns":1})";
// 256 is nonzero as an int but has a zero low byte. The rows that use it expect the older format,
// so a plain test for nonzero would pick the wrong one.
const char *const kNvr4Old = R"({"ChannelNum":4,"AnalogChNum":0,"GetAlarmChns":256})";
// Has no "GetAlarmChns" key at all, so it also covers a login answer that leaves the key out. The
// prefix test recognises this constant by its address.
const char *const kCamera = R"({"ChannelNum":1,"AnalogChNum":0})";
// Device types as passed to init(). The type changes how the same kind is stored: a 610 report
// fills a record per channel for the recorders, but record 0 only for kIpc.
constexpr int kHybrid = 1;
constexpr int kNvr = 3;
constexpr int kIpc = 4;

// One row of the table: a login answer and device type to set the wrapper up with, the reports to
// feed it, and the exact text of the signals and records expected afterwards.
struct ReportCase
{
    // Shown with a failure through SCOPED_TRACE, so it has to identify the row by itself.
    const char *why;
    const char *login;
    int devType;
    // Fed in this order to one wrapper, so a later report meets the state an earlier one left. The
    // kind is given apart from the fixture, which lets one fixture run under several kinds, as
    // "hdd" does for the ignored ones.
    std::vector<std::pair<int, const char *>> reports; // kind, fixture
    // All signals of all the row's reports, in the order sent and separated by spaces. Empty means
    // that no signal may be sent.
    const char *signalsText;
    // Channels whose records are printed. One past the device's records is allowed and prints as
    // "none", as 288 does for a device that announces 300. Empty when the row checks signals only.
    std::vector<int> channels;
    // One entry for each listed channel, joined by "; ". A flag string has 14 digits, and fields
    // such as the name or the "@" time appear only in entries where the report left them.
    const char *records;
};

// The flag digits show which alarm was stored: counted from the left, kind 189 sets digit 2, 191
// digit 4, 192 digit 5 and 215 digit 10. So "c2 0:00001000000000" is channel 2 with 192 active.
// The time is year first in signals and month first in records: 2026-03-04 and 03-04-2026 are the
// same day. A newer alarm report sends all its updateChAlaram signals before the first
// updatePreviewAlarmPic, while an older one sends updateChAlaram alone.
const ReportCase kCases[] = {
    {"all-status: channels 40 and 70 from the extension groups, HDD 3, video loss of analogue channels",
     kRecorder96, kHybrid, {{610, "all-recorder"}},
     "updateChState(-1,1) videoLossReq(true,0) videoLossReq(true,5) hddAlaramSig(3)",
     {0, 1, 2, 3, 4, 40, 41, 70, 71},
     "c0 0:01000000000000; c1 0:00010000000000; c2 0:00001000000000; c3 0:10000000000000; "
     "c4 0:00000100000000; c40 0:10010000000000; c41 0:00000100000000; c70 0:10010000000000; "
     "c71 0:00001000000000"},
    {"video loss is signalled only from the first all-status report after init; HDD falls back to byte 7",
     kRecorder96, kHybrid, {{610, "all-recorder"}, {610, "all-second"}},
     "updateChState(-1,1) updateChState(-1,1) videoLossReq(true,0) videoLossReq(true,5) hddAlaramSig(3) "
     "hddAlaramSig(1)",
     {0, 5, 40}, "c0 0:00000000000000; c5 0:00000000000000; c40 0:00000000000000"},
    {"IP camera: record 0 only, each state by its enable word", kCamera, kIpc, {{610, "all-camera"}},
     "updateChState(-1,1) hddAlaramSig(0)", {0}, "c0 2:00011000000000"},
    {"IP camera without a record writes nothing", R"({"ChannelNum":0})", kIpc, {{610, "all-camera"}},
     "updateChState(-1,1) hddAlaramSig(0)", {0}, "c0 none"},
    {"short all-status report reads zeros past its bytes", kRecorder96, kHybrid, {{610, "all-short"}},
     "updateChState(-1,1) hddAlaramSig(0)", {0, 1, 2}, "c0 0:00000000000000; c1 0:00010000000000; c2 0:00001000000000"},
    {"\"ChannelNum\" 300 walks 288 channels", R"({"ChannelNum":300,"AnalogChNum":0})", kNvr,
     {{610, "all-recorder"}}, "updateChState(-1,1) hddAlaramSig(3)", {40, 287, 288},
     "c40 0:10010000000000; c287 0:00000000000000; c288 none"},
    {"channel information: three elements over four records, name cut to 127 bytes", kNvr4New, kNvr,
     {{611, "info-three"}}, "updateChState(-1,0)", {0, 1, 2, 3},
     "c0 2:00100000000000 a10000004 x7 p3 f1 'Gate'; c1 -1:00000000000000 a20000000 'Yard'; "
     "c2 2:00100000000000 a2000000 x9 p1 f2 'N*127'; c3 0:00000000000000"},
    {"channel information shorter than one element", kNvr4New, kNvr, {{611, "info-short"}},
     "updateChState(-1,0)", {0}, "c0 0:00000000000000"},
    {"element size 0", kNvr4New, kNvr, {{611, "info-size-0"}}, "updateChState(-1,0)", {0}, "c0 0:00000000000000"},
    {"element size -1", kNvr4New, kNvr, {{611, "info-size-neg"}}, "updateChState(-1,0)", {0},
     "c0 0:00000000000000"},
    {"element size past the bytes", kNvr4New, kNvr, {{611, "info-size-huge"}}, "updateChState(-1,0)", {0},
     "c0 0:00000000000000"},
    {"an element running past the bytes ends the walk", kNvr4New, kNvr, {{611, "info-chain-past-end"}},
     "updateChState(-1,0)", {0, 1}, "c0 2:00000000000000 a1 'Ok'; c1 0:00000000000000"},
    {"device status, newer format, online", kNvr4New, kNvr, {{190, "status-new"}},
     "updateChState(1,0) queryDevStatus()", {1}, "c1 2:10000000000000 a400 xab p5 f3"},
    {"device status, newer format, recording not enabled", kNvr4New, kNvr, {{190, "status-new-rec-off"}},
     "updateChState(1,0)", {1}, "c1 1:00000000000000 xab p5 f3"},
    {"device status for channel 288 is dropped", R"({"ChannelNum":300,"GetAlarmChns":1})", kNvr,
     {{190, "status-new-ch-288"}}, "", {287}, "c287 0:00000000000000"},
    {"device status shorter than its fields is dropped", kNvr4New, kNvr, {{190, "status-new-short"}}, "", {1},
     "c1 0:00000000000000"},
    {"\"GetAlarmChns\" 256 reads the older device status", kNvr4Old, kNvr, {{190, "status-old"}},
     "updateChState(1,0) queryDevStatus()", {1}, "c1 2:00000000000000 a80000 p6 f4"},
    {"older device status for a negative channel is dropped", kNvr4Old, kNvr, {{190, "status-old-neg"}}, "",
     {3}, "c3 0:00000000000000"},
    {"login forbidden", kNvr4New, kNvr, {{113, "forbid"}},
     R"(updateLoginForbidIP({"Day":6,"Hour":7,"Minute":8,"Month":5,"Second":9,"Year":2026,)"
     R"("mac":"00:11:22:33:44:55","serialNumber":"SN1234","times":3}))",
     {}, ""},
    {"FTP upgrade progress", kNvr4New, kNvr, {{203, "ftp-progress"}},
     R"(updateUpgradeStatus({"UpgradeProcess":42,"UpgradeStatus":1}))", {}, ""},
    {"HDD status: both signals", kNvr4New, kNvr, {{213, "hdd"}},
     R"(updateHddStatus({"AlarmTime":"01-02-2026 03:04:05","HddSN":"HDD-01","HddStatus":2}) )"
     R"(updateHddAlarm(213,2,2026-01-02 03:04:05))",
     {}, ""},
    {"fisheye status", kCamera, kIpc, {{252, "fisheye"}},
     R"(updateFishEyeIpcStatus({"code_mode":1,"curShowMode":2,"curStreamNum":3}))", {}, ""},
    {"PTZ status", kCamera, kIpc, {{253, "ptz"}},
     R"(updatePTZIpcStat({"ChannelMask":2147483649,"autoFocusState":1,"curFocusValue":30,"curZoomValue":10,)"
     R"("focusStep":4,"zoomStep":2}))",
     {}, ""},
    {"preview change", kCamera, kIpc, {{258, "preview-change"}},
     R"(updateFloodLight({"AudioAlarmSwitch":1,"FlashFrequency":2,"FlashLight":0,"FloodLightMode":1,)"
     R"("FloodLightValue":50,"LineOutVolume":7,"chn":3,"isDualtalkWorking":1}))",
     {}, ""},
    {"client auto-logout", kNvr4New, kNvr, {{275, "auto-logout"}},
     R"(updateClientAutoLogoutTime({"ClientAutoLogoutTime":600}))", {}, ""},
    {"HTTP upgrade information: a text filling its field", kNvr4New, kNvr, {{615, "http-upgrade"}},
     R"(httpUgradeInfo({"NewVersion":"V1.0.0.","OldVersion":"V1.0.0.1","message":"fixes 1.2","model":"NVR-64"}))",
     {}, ""},
    {"last record", kNvr4New, kNvr, {{616, "last-record"}},
     R"(updateDevLastRecord({"ChannelNo":5,"LastTime":"12-31-2026 23:59:58","RecType":2}))", {}, ""},
    {"ignored kinds", kNvr4New, kNvr, {{205, "hdd"}, {206, "hdd"}, {212, "hdd"}, {999, "hdd"}}, "", {}, ""},
    {"alarm report: channel 40 from the extension mask, both signals", kRecorder96New, kHybrid,
     {{191, "net-ch40"}},
     "updateChAlaram(0,191,1,2026-03-04 05:06:07) updateChAlaram(2,191,0,2026-03-04 05:06:07) "
     "updateChAlaram(40,191,1,2026-03-04 05:06:07) updatePreviewAlarmPic(0,191,1,2026-03-04 05:06:07) "
     "updatePreviewAlarmPic(2,191,0,2026-03-04 05:06:07) updatePreviewAlarmPic(40,191,1,2026-03-04 05:06:07)",
     {0, 2, 40},
     "c0 0:00010000000000 @03-04-2026 05:06:07; c2 0:00000000000000 @03-04-2026 05:06:07; "
     "c40 0:00010000000000 @03-04-2026 05:06:07"},
    {"alarm report: video loss sets analogue channels only, the time is noted on the digital one",
     kRecorder96New, kHybrid, {{189, "net-ch40"}},
     "updateChAlaram(0,189,1,2026-03-04 05:06:07) updateChAlaram(2,189,0,2026-03-04 05:06:07) "
     "updatePreviewAlarmPic(0,189,1,2026-03-04 05:06:07) updatePreviewAlarmPic(2,189,0,2026-03-04 05:06:07)",
     {0, 40}, "c0 0:01000000000000 @03-04-2026 05:06:07; c40 0:00000000000000 @03-04-2026 05:06:07"},
    {"alarm report of kind 251 with 0x28 stands for 215", kRecorder96New, kHybrid, {{251, "net-251-28"}},
     "updateChAlaram(1,215,1,2026-03-04 05:06:07) updatePreviewAlarmPic(1,215,1,2026-03-04 05:06:07)", {1},
     "c1 0:00000000010000 @03-04-2026 05:06:07"},
    {"alarm report of kind 251 with 0x1 sets nothing", kRecorder96New, kHybrid, {{251, "net-251-1"}}, "", {1},
     "c1 0:00000000000000 @03-04-2026 05:06:07"},
    {"older alarm report", R"({"ChannelNum":4,"GetAlarmChns":0})", kNvr, {{192, "stat-ch2"}},
     "updateChAlaram(2,192,1,2026-03-04 05:06:08)", {2}, "c2 0:00001000000000 @03-04-2026 05:06:08"},
    {"older alarm report of kind 251", R"({"ChannelNum":4,"GetAlarmChns":0})", kNvr, {{251, "stat-251-28"}},
     "updateChAlaram(2,215,1,2026-03-04 05:06:08)", {2}, "c2 0:00000000010000 @03-04-2026 05:06:08"},
    {"older alarm report for a channel the device lacks is dropped, not moved to the last",
     R"({"ChannelNum":4,"GetAlarmChns":0})", kNvr, {{191, "stat-ch9"}, {191, "stat-neg"}}, "", {3},
     "c3 0:00000000000000"},
    {"older alarm report for a device without records", R"({"ChannelNum":0,"GetAlarmChns":0})", kNvr,
     {{191, "stat-ch2"}}, "", {0}, "c0 none"},
};

} // namespace

// Runs each row on its own wrapper and compares text, so a changed signal order, an extra signal
// or a single different flag digit fails the row.
TEST(DeviceReports, EachKindLeavesItsRecordsAndSignals)
{
    const QMap<QString, QByteArray> &fixtures = reportFixtures();
    // Stops here with the likely cause instead of a less telling missing-fixture failure in the
    // first row.
    ASSERT_FALSE(fixtures.isEmpty()) << "make_reports.py did not run";
    for (const ReportCase &row : kCases) {
        SCOPED_TRACE(row.why);
        // New for each row, because records and the state after init carry over between reports:
        // video loss, for one, is signalled only by the first all-status report.
        KXDevParamWrap wrap;
        wrap.init(row.devType, jsonObject(row.login), 0);
        // Attached after init(), so the expected text holds only what the reports cause. Declared
        // after wrap, it is also destroyed before it.
        WrapSignals caught(&wrap);
        for (const auto &report : row.reports) {
            // A missing fixture ends the whole test, not just this row; value() would otherwise
            // hand over an empty report, which rows expecting no signals could accept.
            ASSERT_TRUE(fixtures.contains(report.second)) << report.second;
            const QByteArray bytes = fixtures.value(report.second);
            wrap.inputStrcut(report.first, bytes.constData(), bytes.size());
        }
        // Compared once all the row's reports are in, so two 610 reports give two updateChState
        // entries. EXPECT lets the records and the remaining rows still be checked.
        EXPECT_EQ(caught.text().toStdString(), row.signalsText);
        EXPECT_EQ(recordsText(wrap, row.channels).toStdString(), row.records);
    }
}

// Announces 300 channels, more than the wrapper keeps, and checks both the number of signals and
// the record of the last channel kept.
TEST(DeviceReports, AlarmMasksStopAt288Channels)
{
    KXDevParamWrap wrap;
    // "GetAlarmChns" 1 makes kind 191 read as the newer report, whose masks cover many channels at
    // once; the older one names a single channel.
    wrap.init(kNvr, jsonObject(R"({"ChannelNum":300,"AnalogChNum":0,"GetAlarmChns":1})"), 0);
    EXPECT_EQ(wrap.channelCount(), KXDevParamWrap::kMaxChannels);
    WrapSignals caught(&wrap);
    const QByteArray bytes = reportFixtures().value("net-all-channels");
    wrap.inputStrcut(191, bytes.constData(), bytes.size());
    // One signal for each kept channel: fewer means the walk ended early, more means it ran past
    // the records.
    EXPECT_EQ(caught.count("updateChAlaram"), KXDevParamWrap::kMaxChannels);
    // Channels count from 0, so 287 is the last of 288. The signal count alone would not show that
    // its flag was stored.
    EXPECT_TRUE(wrap.getRecFlag(287, 191));
}

// Feeds every fixture under every listed kind, not only its own, so the bytes often make no sense
// for the parser that reads them. Results are not compared.
TEST(DeviceReports, EveryPrefixOfEveryReportIsReadWithinItsBytes)
{
    // Each prefix is copied to a buffer of exactly its length, so ASan sees any read past it.
    const int kinds[] = {113, 187, 189, 190, 191, 203, 213, 251, 252, 253, 258, 275, 610, 611, 615, 616};
    // One answer for the older formats, one for the newer and one for a camera, since the login
    // decides which parser a kind reaches.
    const char *logins[] = {kRecorder96, kRecorder96New, kCamera};
    for (const QByteArray &report : reportFixtures()) {
        for (const char *login : logins) {
            // Shared by all kinds and lengths for this fixture and login, so each cut report also
            // meets whatever the earlier ones left in the records.
            KXDevParamWrap wrap;
            // Compares addresses, not text. It works because logins holds the constants
            // themselves; a second literal with the same JSON need not match.
            wrap.init(login == kCamera ? kIpc : kHybrid, jsonObject(login), 0);
            for (int kind : kinds) {
                // Goes byte by byte up to 64, then in steps of 61 to limit the run time: a
                // 200-byte report is cut at 0 to 64, 125 and 186.
                for (int len = 0; len <= report.size(); len += (len < 64 ? 1 : 61)) {
                    std::vector<char> exact(report.constData(), report.constData() + len);
                    // At length 0 the vector is empty and data() may be null, so the wrapper must
                    // not touch the pointer then.
                    wrap.inputStrcut(kind, exact.data(), len);
                }
            }
        }
    }
    // There is nothing to compare: the test passes by getting here without a crash or a sanitizer
    // report.
    SUCCEED();
}
