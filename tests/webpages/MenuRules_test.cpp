// Which menu groups, entries and pages a device gets, and what a click on them opens.
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "PageHarness.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

namespace {

// Every page id of the menu, so that no entry is hidden for want of files.
QStringList allMenuPages()
{
    // The list is read from the page in the source tree. If the file cannot be opened the result
    // is empty, which startUntilLogin treats as no override of kPageFiles.
    QFile file(KX_SOURCE_DIR "/res/www/tree/html/config.html");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    // The id must follow the class attribute directly. A lower-case prefix with a hyphen is
    // matched outside the capture, so c70set-Perimeter_Zone yields Perimeter_Zone.
    const QRegularExpression page("class=\"menu_page[^\"]*\" id=\"(?:[a-z0-9]+-)?([A-Za-z0-9_]+)\"");
    auto it = page.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext())
        ids << it.next().captured(1);
    // Prefixed and plain elements can name the same page once the prefix is dropped.
    ids.removeDuplicates();
    return ids;
}

// Bit 8 (JSON pages) is always set: without it a group of pages lives in another folder, tested on its own.
QJsonArray bitWords(std::initializer_list<int> bits)
{
    // Three 32-bit words, so bits 0 to 95 fit; a higher bit would index past the array.
    QJsonArray words{1 << 8, 0, 0};
    // Bit 48 goes to word 1 as 1 << 16, which is 65536. The value passes through quint32 and
    // double so that bit 31 is stored as 2147483648 and not as a negative number.
    for (int bit : bits)
        words[bit / 32] = double(quint32(words[bit / 32].toDouble()) | (1u << (bit % 32)));
    return words;
}

// Packs bits 0 to 31 into one word: {3, 5, 8, 10} gives 8 + 32 + 256 + 1024 = 1320. With bit 31
// the result is a negative int, unlike in bitWords; script bit operators, which work on 32-bit
// integers, see the same pattern.
int bits(std::initializer_list<int> list)
{
    quint32 v = 0;
    for (int b : list)
        v |= 1u << b;
    return int(v);
}

// Looks only at the element's own class, so an entry inside a hidden group can still count as
// shown.
bool hiddenMark(PageHarness &pages, const QString &id)
{
    return pages.jsTrue(QString("hasClass($id('%1'), 'hidden')").arg(id));
}

StartSpec specFor(const QJsonObject &login, const QJsonArray &channels)
{
    StartSpec spec;
    spec.login = login;
    spec.channels = channels;
    spec.pageFiles = allMenuPages();
    return spec;
}

} // namespace

// Each case alters the same kind of base records, starts a fresh page with them and reads the
// hidden marks of the listed ids. An id in neither list is not checked.
TEST(ConfigMenuRules, DeviceRecordsShowAndHideEntries)
{
    // A short list would mean that the file was not read or the pattern no longer fits, and the
    // marks below would then depend on files instead of on the records.
    ASSERT_GT(allMenuPages().size(), 80);
    struct Case {
        const char *why;
        int devType;
        std::function<void(QJsonObject &, QJsonArray &)> tweak;
        QStringList shown;
        QStringList hidden;
    };
    const Case cases[] = {
        {"an NVR with no optional bit", 3, [](QJsonObject &, QJsonArray &) {},
         {"NormalChn", "Analog_ch", "IPCan_set", "Protocol_manage", "NormalI0", "NormalFTP", "Net_3G",
          "NormalIPCMaintain", "IPC_Reboot", "Dev_log", "NormalPTZ", "NormalDDNS", "NormalEncode", "mobile_stream_set"},
         {"NormalCapture", "NormalInt", "NormalIntA", "NormalIntA_c70", "NormalPIR", "NormalPD", "NormalFL",
          "NormalCloud", "NormalHTTPS", "NormalActivate", "chn_config", "Wireless_camera", "Color_Setting", "syswh_cd",
          "auto_upgrade", "NormalAlarmJh", "NormalVoicePrompt", "NormalALFD", "sound_detection", "Alarm_ODSwitch",
          "NormalPTZA", "Net_wireless", "SNMP_Set", "Video_output", "NormalIPFilter", "Ftp_jh",
          "IPC_Parameter_Management", "Human_Detection"}},
        {"every optional bit", 3,
         [](QJsonObject &l, QJsonArray &) {
             l["PageControl"] = bits({3, 5, 8, 10});
             l["PageControl2"] = bits({11, 12, 17, 27, 30});
             l["ControlBit"] = bits({5, 6, 9, 14, 15, 22, 31});
             l["ControlBit2"] = bits({0});
             l["ControlBitArray"] = bitWords({0, 2, 7, 12, 15, 28, 48});
             l["CloudStorageFlag"] = 1;
             // With 3 this case expects NormalClo_Sto and not DunmoClo_Sto; the value 4 further
             // down turns the two round.
             l["CloudSGSerSwitch"] = 3;
             l["RemoteFtpUpgradeSupport"] = 1;
         },
         {"NormalInt", "record_smart", "NormalIntA", "Human_Detection", "Face_Detection", "People_Cross_Counting",
          "sysinf_smart", "Alarm_FD", "Alarm_CC", "Alarm_PD", "syswh_cd", "NormalCapture", "NormalPTZA", "NormalPIR",
          "NormalPD", "Net_wireless", "NormalFL", "SNMP_Set", "Color_Setting", "Video_output", "NormalHTTPS",
          "NormalActivate", "activate", "activate_google", "NormalIPFilter", "Ftp_jh", "sound_detection", "Alarm_SD",
          "Alarm_ODSwitch", "Alarm_OD", "Wireless_camera", "chn_config", "NormalALFD", "Alarm_statistics",
          "IPC_Parameter_Management", "NormalAlarmJh", "NormalVoicePrompt", "NormalCloud", "NormalClo_Sto",
          "auto_upgrade"},
         {"DunmoClo_Sto", "NormalIntA_c70", "Clo_Sto_v1"}},
        {"intelligent pages without the management bit", 3,
         [](QJsonObject &l, QJsonArray &) { l["PageControl"] = bits({3}); },
         {"NormalInt", "NormalIntA", "record_smart", "Perimeter_Zone"},
         {"Human_Detection", "Face_Detection", "Alarm_PD", "Alarm_CC"}},
        {"bits and flags that hide", 3,
         [](QJsonObject &l, QJsonArray &) {
             l["PageControl"] = bits({6});
             l["ControlBit"] = bits({27});
             // Bit 34 is bit 2 of word 1, so the array becomes 256, 4, 0.
             l["ControlBitArray"] = bitWords({34});
             // loginRecord sets this flag and the next two to 1, so hiding their entries needs an
             // explicit 0.
             l["FtpPcSendFlag"] = 0;
             l["c3GFlag"] = 0;
             l["customProtolFlag"] = 0;
             l["CloudStorageFlag"] = 1;
             l["CloudSGSerSwitch"] = 4;
         },
         {"NormalChn", "IPCan_set", "NormalCloud", "DunmoClo_Sto"},
         {"Analog_ch", "NormalPTZ", "NormalDDNS", "NormalFTP", "Net_3G", "Protocol_manage", "NormalClo_Sto"}},
        {"17 alarm inputs", 3, [](QJsonObject &l, QJsonArray &) { l["AlarmInNum"] = 17; }, {}, {"NormalI0"}},
        {"17 alarm inputs, the IO bit and a channel with inputs", 3,
         [](QJsonObject &l, QJsonArray &c) {
             // The base record has 4 inputs and shows NormalI0, as the first case checks. 17 alone
             // hides it, so the two other settings have to bring it back.
             l["AlarmInNum"] = 17;
             l["ControlBitArray"] = bitWords({53});
             // toObject returns a copy, so the changed channel has to be written back into the
             // array.
             QJsonObject ch = c[1].toObject();
             ch["InputNum"] = 2;
             c[1] = ch;
         },
         {"NormalI0"}, {}},
        {"17 alarm inputs and channel inputs but not the IO bit", 3,
         [](QJsonObject &l, QJsonArray &c) {
             // Differs from the case before only in lacking bit 53, which shows that channel
             // inputs alone do not bring the entry back.
             l["AlarmInNum"] = 17;
             QJsonObject ch = c[1].toObject();
             ch["InputNum"] = 2;
             c[1] = ch;
         },
         {}, {"NormalI0"}},
        {"no alarm input", 3, [](QJsonObject &l, QJsonArray &) { l["AlarmInNum"] = 0; }, {}, {"NormalI0"}},
        {"an all-analogue hybrid recorder", 6, [](QJsonObject &l, QJsonArray &) { l["AnalogChNum"] = 4; },
         {"Analog_ch", "main_stream_set", "sub_stream_set", "NormalChn"},
         {"IPCan_set", "Protocol_manage", "NormalImgCtrl", "mobile_stream_set", "NormalIPCMaintain", "IPC_Reboot",
          "Dev_log"}},
        {"a hybrid recorder with IP channels", 6, [](QJsonObject &l, QJsonArray &) { l["AnalogChNum"] = 2; },
         {"IPCan_set", "NormalImgCtrl", "mobile_stream_set", "NormalIPCMaintain", "IPC_Reboot"}, {}},
        {"an IPC with the log flag", 4, [](QJsonObject &l, QJsonArray &) { l["RemoteSearchLogFlag"] = 1; },
         {"Dev_log", "NormalChn"}, {"NormalCapture"}},
        {"a DVR without the log flag", 0, [](QJsonObject &, QJsonArray &) {}, {"NormalChn"}, {"Dev_log"}},
        {"a camera with a motorised lens", 4,
         [](QJsonObject &l, QJsonArray &) { l["autoFocus"] = QJsonObject{{"maxFocusPosition", 1000}}; },
         {"NormalAFControls", "Af_controls"}, {}},
        {"a camera whose focus does not move", 4,
         [](QJsonObject &l, QJsonArray &) { l["autoFocus"] = QJsonObject{{"maxFocusPosition", 0}}; }, {},
         {"NormalAFControls"}},
    };
    for (const Case &c : cases) {
        // Declared before the harness and so destroyed after it: script errors reported by the
        // harness destructor still carry the case name.
        SCOPED_TRACE(c.why);
        QJsonObject login = kxtest::loginRecord(c.devType, 4);
        QJsonArray channels = kxtest::channelRecords(4, 2, 0xFFFFFFFF);
        c.tweak(login, channels);
        // A new page for each case, so that no mark is left over from an earlier one. A failed
        // start ends the whole test, since ASSERT returns from it.
        PageHarness pages;
        ASSERT_TRUE(pages.start(specFor(login, channels)));
        for (const QString &id : c.shown) {
            // Asserted first so that a misspelt or removed id fails here and is not mistaken for
            // an entry without the mark.
            ASSERT_TRUE(pages.jsTrue(QString("!!$id('%1')").arg(id))) << id.toStdString();
            EXPECT_FALSE(hiddenMark(pages, id)) << id.toStdString() << " should be shown";
        }
        for (const QString &id : c.hidden) {
            ASSERT_TRUE(pages.jsTrue(QString("!!$id('%1')").arg(id))) << id.toStdString();
            EXPECT_TRUE(hiddenMark(pages, id)) << id.toStdString() << " should be hidden";
        }
    }
}

// Covers changes while the page runs: type 3, subtype 610 carries one input count per channel, and
// the entry is expected to follow the latest report. The marks are read right after each send, so
// the message has to be handled within the call.
TEST(ConfigMenuRules, AllStatusReportsMoveTheIoEntry)
{
    QJsonObject login = kxtest::loginRecord(3, 4);
    login["AlarmInNum"] = 0;
    PageHarness pages;
    ASSERT_TRUE(pages.start(specFor(login, kxtest::channelRecords(4, 2))));
    EXPECT_TRUE(hiddenMark(pages, "NormalI0"));
    // A single channel with inputs, here the third with 3, is enough.
    pages.sendTyped(3, 610, QJsonObject{{"InputNum", QJsonArray{0, 0, 3, 0}}});
    EXPECT_FALSE(hiddenMark(pages, "NormalI0"));
    pages.sendTyped(3, 610, QJsonObject{{"InputNum", QJsonArray{0, 0, 0, 0}}});
    EXPECT_TRUE(hiddenMark(pages, "NormalI0"));
    // Only the I/O entry follows the reports; the other marks stay as set up.
    EXPECT_FALSE(hiddenMark(pages, "NormalChn"));
}

// With files for three pages only, entries and groups left without a page to open are expected to
// vanish, although the channel abilities are wide open. The test then follows the position texts
// as pages are loaded.
TEST(ConfigMenuRules, EntriesWhosePagesHaveNoFilesAreHidden)
{
    StartSpec spec;
    spec.login = kxtest::loginRecord(3, 4);
    spec.channels = kxtest::channelRecords(4, 2, 0xFFFFFFFF);
    spec.pageFiles = QStringList{"main_stream_set", "sub_stream_set", "syspm_user"};
    PageHarness pages;
    ASSERT_TRUE(pages.start(spec));
    for (const char *id : {"Analog_ch", "NormalChn", "grpChannel", "mobile_stream_set", "NormalRecode", "grpAlarm",
                           "grpNetwork", "NormalMaintain"})
        EXPECT_TRUE(hiddenMark(pages, id)) << id;
    for (const char *id : {"grpRecord", "NormalEncode", "main_stream_set", "sub_stream_set", "grpSystem", "NormalUser"})
        EXPECT_FALSE(hiddenMark(pages, id)) << id;
    // The first shown group was opened, and with it its first page.
    EXPECT_EQ(pages.jsText("gVar.childPage"), "main_stream_set");
    EXPECT_TRUE(pages.jsTrue("hasClass($id('main_stream_set'), 'selected') && hasClass($id('grpRecord'), 'open')"));
    EXPECT_EQ(pages.jsText("$id('cfgEntryPos').textContent"), "Encode");
    // A page loaded by name shows where it is in the menu, or no place when it has none.
    pages.js("LoadChildConfigPage('syspm_user')");
    EXPECT_EQ(pages.jsText("$id('cfgGroupPos').textContent + '/' + $id('cfgEntryPos').textContent"),
              "System/Multi-User");
    EXPECT_TRUE(pages.jsTrue("hasClass($id('syspm_user'), 'selected') && !hasClass($id('main_stream_set'), 'selected')"));
    pages.js("LoadChildConfigPage('kxtest_form')");
    EXPECT_EQ(pages.jsText("$id('cfgGroupPos').textContent + '/' + $id('cfgEntryPos').textContent"), "/");
}

// One running page serves all the cases: each resets the popup and gVar.childPage, runs a script,
// and checks which page was opened or which message came up.
TEST(ConfigMenuRules, ClicksOpenTheFirstPageTheDeviceMayShow)
{
    StartSpec spec;
    spec.login = kxtest::loginRecord(3, 2);
    // This is loginRecord's 0x3FF with bit 4 (0x10) cleared.
    spec.login["UserSetRight"] = 0x3EF; // no log search
    spec.login["RemoteSearchLogFlag"] = 1;
    // Channel 1 streams main and sub but not mobile; nothing is live-capable.
    spec.channels = kxtest::channelRecords(2, 0, 0);
    QJsonObject ch = spec.channels[1].toObject();
    ch["CurChnState"] = 2;
    // Bits 1 and 2 are set and bit 0 is clear. The cases below thus expect main_stream_set to be
    // refused while sub_stream_set and mobile_stream_set open.
    ch["Abilities"] = 0x6; // sub and mobile stream
    spec.channels[1] = ch;
    spec.pageFiles = QStringList{"main_stream_set", "sub_stream_set", "mobile_stream_set", "chn_live", "chn_sp",
                                 "Dev_log", "syswh_mr"};
    PageHarness pages;
    ASSERT_TRUE(pages.start(spec));

    // An empty page means that nothing is opened; an empty textId and title mean that no popup
    // shows.
    struct Case { const char *why; const char *script; const char *page; const char *textId; const char *title; };
    const Case cases[] = {
        {"an entry skips a refused page", "onEntryClick($id('NormalEncode'))", "sub_stream_set", "", ""},
        {"a page click opens that page", "onPageClick($id('mobile_stream_set'))", "mobile_stream_set", "", ""},
        {"a refused page names the failure under its entry", "onPageClick($id('main_stream_set'))", "",
         "IDS_PAGE_FAILED", "Encode"},
        {"an entry with every page refused", "onEntryClick($id('NormalREC'))", "", "IDS_PAGE_FAILED", "Live"},
        {"a group opens its first entry that can open", "onGroupClick($id('grpChannel'))", "", "IDS_PAGE_FAILED",
         "Live"},
        {"the log without its right", "onPageClick($id('Dev_log'))", "", "IDS_PLAYBACK_RIGHT1", "Maintenance"},
        {"a refused direct load", "LoadChildConfigPage('chn_sp')", "", "IDS_PAGE_FAILED", "Video Cover"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        pages.clearPopup();
        // A marker value: if it is still there after the script, no page was opened.
        pages.js("gVar.childPage = 'none'");
        pages.js(c.script);
        EXPECT_EQ(pages.jsText("gVar.childPage"), QString(*c.page ? c.page : "none"));
        EXPECT_EQ(pages.popupText(), *c.textId ? pages.text(c.textId) : QString());
        EXPECT_EQ(pages.popupTitle(), QString(c.title));
    }
}

// Bit 8 of the first ControlBitArray word picks the folder of alarm_mv, but only with uiType 50;
// main_stream_set is expected in html/cfg in all three cases.
TEST(ConfigMenuRules, StructurePagesOfTheNewTreeAreReadFromTheirFolderByTheJsonBit)
{
    struct Case { const char *why; int uiType; bool jsonBit; const char *folder; };
    const Case cases[] = {
        {"new tree, structure form", 50, false, "html/cfg_struct/"},
        {"new tree, JSON form", 50, true, "html/cfg/"},
        {"old tree has one folder", 40, false, "html/cfg/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        StartSpec spec;
        spec.uiType = c.uiType;
        spec.login = kxtest::loginRecord(3, 4);
        // Written out by hand because bitWords and loginRecord both set bit 8, which two of the
        // cases need clear.
        spec.login["ControlBitArray"] = QJsonArray{c.jsonBit ? 1 << 8 : 0, 0, 0};
        spec.channels = kxtest::channelRecords(4, 2, 0xFFFFFFFF);
        spec.pageFiles = QStringList{"alarm_mv", "main_stream_set"};
        PageHarness pages;
        ASSERT_TRUE(pages.start(spec));
        EXPECT_EQ(pages.jsText("pageFolder('alarm_mv')"), c.folder);
        EXPECT_EQ(pages.jsText("pageFolder('main_stream_set')"), "html/cfg/");
        // The forms of html/cfg are served in html/cfg_struct too, so the entry shows from either folder.
        EXPECT_FALSE(hiddenMark(pages, "NormalMD"));
    }
    // Looks at the compiled-in resources directly: both files must be in the structure folder of
    // www5 and absent from that of www4.
    for (const char *file : {"Dev_log.html", "Dev_log.js"}) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/www/res/www5/html/cfg_struct/") + file)) << file;
        EXPECT_FALSE(QFile::exists(QStringLiteral(":/www/res/www4/html/cfg_struct/") + file)) << file;
    }
}

// Version 70 gathers intelligent pages under NormalIntA_c70. The elements clicked here have
// prefixed ids, and the page a click opens depends on the channel's abilities, so one element can
// lead to different pages.
TEST(ConfigMenuRules, GroupedIntelligentEntriesOfVariant70)
{
    const qint64 intel = 1 << 16;
    StartSpec spec;
    spec.version = 70;
    spec.login = kxtest::loginRecord(3, 1);
    spec.login["PageControl"] = bits({3});
    spec.login["PageControl2"] = bits({12});
    spec.channels = kxtest::channelRecords(1, 2, intel);
    spec.pageFiles = QStringList{"Perimeter_Zone", "Alarm_ODSwitch", "Alarm_PID", "Alarm_SD", "Alarm_OD", "alarm_pir",
                                 "record_smart"};
    PageHarness pages;
    ASSERT_TRUE(pages.start(spec));
    EXPECT_FALSE(hiddenMark(pages, "NormalIntA_c70"));
    EXPECT_TRUE(hiddenMark(pages, "NormalIntA"));
    EXPECT_TRUE(hiddenMark(pages, "NormalPIR"));

    // The three numbers go to PageIntelligentChn, AbilitiesEx and Abilities. The element is the id
    // that is clicked; the page expected to open may be another than the one it names.
    struct Case { const char *why; qint64 intelligentBits; qint64 abilitiesEx; qint64 abilities; const char *element;
                  const char *page; };
    // 1LL keeps bit 31 positive: the sound case sends 2147483648 + 65536 = 2147549184.
    const Case cases[] = {
        {"settings: perimeter zone allowed", 1, 0, intel, "c70set-Perimeter_Zone", "Perimeter_Zone"},
        {"settings: else object detection", 0, 1, intel, "c70set-Perimeter_Zone", "Alarm_ODSwitch"},
        {"actions: perimeter zone", 1, 0, intel, "c70act-Alarm_PID", "Alarm_PID"},
        {"actions: sound", 0, 0, intel | (1LL << 31), "c70act-Alarm_PID", "Alarm_SD"},
        {"actions: object detection", 0, 1, intel, "c70act-Alarm_PID", "Alarm_OD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QJsonObject ch = kxtest::channelRecords(1, 2, c.abilities)[0].toObject();
        ch["PageIntelligentChn"] = double(c.intelligentBits);
        ch["AbilitiesEx"] = double(c.abilitiesEx);
        // Type 3, subtype 611 is the message start uses for the channel records, so the running
        // page gets new abilities without a restart.
        pages.sendTyped(3, 611, QJsonArray{ch});
        pages.js("gVar.childPage = 'none'");
        pages.js(QString("onPageClick($id('%1'))").arg(c.element));
        EXPECT_EQ(pages.jsText("gVar.childPage"), c.page);
    }
}
