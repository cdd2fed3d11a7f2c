// The maintenance and system forms against devsim: what they show is the store's, what the operator
// changes reaches the store (or the device's request log) and nothing else does.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;

} // namespace

class Maintenance : public FormFixture
{
protected:
    QString get(int number, const QString &key, const QString &element = QStringLiteral("main"))
    {
        return store({QStringLiteral("get"), QString::number(number), element, key});
    }

    void put(int number, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), QStringLiteral("main"), key, value}), QString())
            << "setting " << key.toStdString();
    }

    // A stored text as the device's bytes mean it (UTF-8); the store tool reads bytes one for one.
    QString storedText(int number, const QString &key) { return QString::fromUtf8(get(number, key).toLatin1()); }

    /** Runs script (a click that asks) and then answers the page's own confirmation with yes or no. */
    void confirm(const QString &prefix, bool yes)
    {
        ASSERT_TRUE(waitJs(QStringLiteral("!!document.getElementById('%1_confirm')").arg(prefix))) << "no confirmation";
        click(prefix + (yes ? QStringLiteral("_confirm_ok") : QStringLiteral("_confirm_cancel")));
        EXPECT_EQ(shown(prefix + QStringLiteral("_confirm")), QStringLiteral("missing"));
    }
};

// The identity form shows the stored name; a new name reaches the device byte for byte (a quote, a name that
// fills its 36 bytes) and nothing else of the structure changes, the P2P identifier above all. A name over
// 36 bytes is not taken.
TEST_F(Maintenance, SystemInfoRenamesTheDevice)
{
    constexpr int kNameFrom = 4, kNameTo = 40;
    ASSERT_NO_FATAL_FAILURE(seed({502, 803}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(502, QStringLiteral("DeviceName"), QStringLiteral("Hall recorder")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("sysinf_base")));
    EXPECT_EQ(shown(QStringLiteral("SysInfo_DeviceName")), QStringLiteral("Hall recorder"));
    for (const char *key : {"SoftwareVer", "SerialNumber", "MacAddr"})
        EXPECT_EQ(shown(QStringLiteral("SysInfo_") + QLatin1String(key)), get(502, QString::fromLatin1(key))) << key;
    EXPECT_EQ(shown(QStringLiteral("SysInfo_P2PSwitch")), get(803, QStringLiteral("P2PSwitch")).toInt() ? QStringLiteral("1") : QStringLiteral("0"));

    struct Case
    {
        const char *why;
        QString name;
    };
    const Case cases[] = {
        {"a quote", QStringLiteral("O'Neil's recorder")},
        {"all 36 bytes", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")},
        {"multi-byte letters", QString::fromUtf8("Caf\xc3\xa9 \xc3\xa9tage")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray before = structOf(502);
        ASSERT_EQ(before.size(), 700);
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysInfo_DeviceName"), c.name));
        EXPECT_EQ(save(QStringLiteral("SysInfo")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        const QByteArray after = structOf(502);
        EXPECT_EQ(storedText(502, QStringLiteral("DeviceName")), c.name);
        EXPECT_EQ(without(after, kNameFrom, kNameTo), without(before, kNameFrom, kNameTo))
            << "only the name's bytes change";
    }

    // 37 bytes: the field goes back to the name the device has, and a save sends that one.
    const QString kept = storedText(502, QStringLiteral("DeviceName"));
    EXPECT_EQ(answered(QStringLiteral("(function (el) { el.value = %1; var e = document.createEvent('HTMLEvents');"
                                      " e.initEvent('change', true, true); el.dispatchEvent(e); })"
                                      "(document.getElementById('SysInfo_DeviceName'))")
                           .arg(QStringLiteral("'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789X'"))),
              text(QStringLiteral("IDS_SYS_NAME_TOO_LONG")));
    EXPECT_EQ(shown(QStringLiteral("SysInfo_DeviceName")), kept);
    EXPECT_EQ(save(QStringLiteral("SysInfo")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(storedText(502, QStringLiteral("DeviceName")), kept);
}

// Date and time, the daylight-saving dates and NTP go back and forth; the device's clock is set only when
// the operator changed the date or time.
TEST_F(Maintenance, DateTimeDstAndNtpRoundTrip)
{
    ASSERT_NO_FATAL_FAILURE(seed({524}, kChannels));
    const QStringList setup[] = {{QStringLiteral("DSTSet.Dst"), QStringLiteral("1")},
                                 {QStringLiteral("DSTSet.DstMode"), QStringLiteral("1")},
                                 {QStringLiteral("NtpSet.UseNtp"), QStringLiteral("1")},
                                 {QStringLiteral("DSTSet.StartDate"), QStringLiteral("[25,3,30]")},
                                 {QStringLiteral("NtpServAddr"), QStringLiteral("time.example.net")}};
    for (const QStringList &kv : setup)
        ASSERT_NO_FATAL_FAILURE(put(524, kv[0], kv[1]));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("syspm_dst")));
    EXPECT_EQ(shown(QStringLiteral("SysDst_DSTSet_StartDate_0")), QStringLiteral("25"));
    EXPECT_EQ(shown(QStringLiteral("SysDst_DSTSet_StartDate_2")), QStringLiteral("30"));
    EXPECT_EQ(shown(QStringLiteral("SysDst_NtpServAddr")), QStringLiteral("time.example.net"));
    EXPECT_EQ(shown(QStringLiteral("SysDst_DSTSet_Year")), get(524, QStringLiteral("DSTSet.Year")));

    const QStringList edits[] = {{QStringLiteral("DSTSet_StartDate_0"), QStringLiteral("26")},
                                 {QStringLiteral("DSTSet_StartDate_1"), QStringLiteral("4")},
                                 {QStringLiteral("DSTSet_StartDate_2"), QStringLiteral("5")},
                                 {QStringLiteral("DSTSet_EndDate_0"), QStringLiteral("26")},
                                 {QStringLiteral("DSTSet_EndDate_1"), QStringLiteral("10")},
                                 {QStringLiteral("DSTSet_EndDate_2"), QStringLiteral("25")},
                                 {QStringLiteral("NtpServAddr"), QStringLiteral("pool.ntp.org")},
                                 {QStringLiteral("NtpSet_SyncPeriod"), QStringLiteral("60")}};
    for (const QStringList &kv : edits)
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysDst_") + kv[0], kv[1]));
    // A month the device cannot take is not kept.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysDst_DSTSet_EndDate_1"), QStringLiteral("13")));
    EXPECT_EQ(shown(QStringLiteral("SysDst_DSTSet_EndDate_1")), QStringLiteral("10"));
    EXPECT_EQ(save(QStringLiteral("SysDst")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(524, QStringLiteral("DSTSet.StartDate")), QStringLiteral("[26,4,5]"));
    EXPECT_EQ(get(524, QStringLiteral("DSTSet.EndDate")), QStringLiteral("[26,10,25]"));
    EXPECT_EQ(get(524, QStringLiteral("NtpServAddr")), QStringLiteral("pool.ntp.org"));
    EXPECT_EQ(get(524, QStringLiteral("NtpSet.SyncPeriod")), QStringLiteral("60"));
    EXPECT_EQ(get(524, QStringLiteral("bIEChangeTime")), QStringLiteral("0")) << "the clock was not touched";

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysDst_DSTSet_Hour"), QStringLiteral("7")));
    EXPECT_EQ(save(QStringLiteral("SysDst")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(524, QStringLiteral("DSTSet.Hour")), QStringLiteral("7"));
    EXPECT_EQ(get(524, QStringLiteral("bIEChangeTime")), QStringLiteral("1"));
    // A later save without a new time does not set the clock back to it.
    EXPECT_EQ(save(QStringLiteral("SysDst")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(524, QStringLiteral("bIEChangeTime")), QStringLiteral("0"));
}

// The restart time and day of automatic maintenance reach the store; the user names the answer also
// carries go back as they were.
TEST_F(Maintenance, AutoMaintenanceRebootTimeIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(seed({525}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(525, QStringLiteral("automaintain"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(put(525, QStringLiteral("maintainperiod1"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QString user = get(525, QStringLiteral("UserName_0"));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("auto_wh")));
    EXPECT_EQ(shown(QStringLiteral("AutoMaintain_time_0")), get(525, QStringLiteral("time_0")));

    const QStringList edits[] = {{QStringLiteral("time_0"), QStringLiteral("3")},
                                 {QStringLiteral("time_1"), QStringLiteral("30")},
                                 {QStringLiteral("time_2"), QStringLiteral("15")},
                                 {QStringLiteral("maintainperiod2"), QStringLiteral("2")}};
    for (const QStringList &kv : edits)
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AutoMaintain_") + kv[0], kv[1]));
    EXPECT_EQ(save(QStringLiteral("AutoMaintain")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    for (const QStringList &kv : edits)
        EXPECT_EQ(get(525, kv[0]), kv[1]) << kv[0].toStdString();
    EXPECT_EQ(get(525, QStringLiteral("automaintain")), QStringLiteral("1"));
    EXPECT_EQ(get(525, QStringLiteral("UserName_0")), user);
}

// The automatic upgrade switches go back and forth; the device type and version are shown.
TEST_F(Maintenance, AutoUpgradeRoundTrip)
{
    ASSERT_NO_FATAL_FAILURE(seed({556}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(556, QStringLiteral("AutoUpgradeEnable"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(put(556, QStringLiteral("AutoUpgradePrompt"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "228=00000040"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("auto_upgrade")));
    EXPECT_EQ(shown(QStringLiteral("AutoUpgrade_SoftwareVer")), get(556, QStringLiteral("SoftwareVer")));
    EXPECT_EQ(shown(QStringLiteral("AutoUpgrade_AutoUpgradeEnable")), QStringLiteral("0"));
    EXPECT_EQ(shown(QStringLiteral("AutoUpgrade_AutoUpgradePrompt")), QStringLiteral("hidden"));

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AutoUpgrade_AutoUpgradeEnable"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AutoUpgrade_AutoUpgradePrompt"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("AutoUpgrade")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(556, QStringLiteral("AutoUpgradeEnable")), QStringLiteral("1"));
    EXPECT_EQ(get(556, QStringLiteral("AutoUpgradePrompt")), QStringLiteral("1"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("auto_upgrade")));
    EXPECT_EQ(shown(QStringLiteral("AutoUpgrade_AutoUpgradePrompt")), QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AutoUpgrade_AutoUpgradeEnable"), QStringLiteral("0")));
    EXPECT_EQ(save(QStringLiteral("AutoUpgrade")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(556, QStringLiteral("AutoUpgradeEnable")), QStringLiteral("0"));
}

// Factory defaults send the ticked groups, and only after the operator confirmed; nothing ticked or a
// cancelled confirmation sends nothing.
TEST_F(Maintenance, DefaultsSendTheTickedGroups)
{
    struct Case
    {
        const char *why;
        std::vector<const char *> ticks;
        bool confirmed;
        const char *flags; // the nine flag bytes sent; nullptr: no request
    };
    const Case cases[] = {
        {"alarm only", {"AlarmSet_flag"}, true, "000000010000000000"},
        {"network with its address", {"NetworkSet_flag", "NetworkAddress"}, true, "000002000000000000"},
        {"every group", {"all"}, true, "010101010101010101"},
        {"cancelled", {"RecordSet_flag"}, false, nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_mr"), QStringLiteral("SysDefault")));
        for (const char *tick : c.ticks)
            ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysDefault_") + QLatin1String(tick), QStringLiteral("1")));
        const int before = dev.requests(216).size();
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("SysDefault_restore")));
        if (!c.flags) {
            ASSERT_NO_FATAL_FAILURE(confirm(QStringLiteral("SysDefault"), false));
            kxdev_test::drainEvents(500);
            EXPECT_EQ(dev.requests(216).size(), before);
            continue;
        }
        EXPECT_EQ(answered(QStringLiteral("document.getElementById('SysDefault_confirm_ok').click()")),
                  text(QStringLiteral("IDS_SAVE_SUCCESS")));
        const QStringList sets = dev.requests(216);
        ASSERT_EQ(sets.size(), before + 1);
        // The 24-byte request: its size, the nine flags, eleven zero bytes.
        const QString sent = QStringLiteral("18000000") + QLatin1String(c.flags) + QStringLiteral("00").repeated(11);
        EXPECT_TRUE(sets.last().contains(sent, Qt::CaseInsensitive)) << sets.last().toStdString();
    }

    // Nothing ticked: a note, no confirmation and no request.
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_mr"), QStringLiteral("SysDefault")));
    const int before = dev.requests(216).size();
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('SysDefault_restore').click()")),
              text(QStringLiteral("IDS_DEF_NONE")));
    EXPECT_EQ(shown(QStringLiteral("SysDefault_confirm")), QStringLiteral("missing"));
    kxdev_test::drainEvents(500);
    EXPECT_EQ(dev.requests(216).size(), before);
}

// The device log: a search over a span shows the device's entries with their kinds; a kind the log lacks
// finds nothing, and a span that ends before it starts is not sent.
TEST_F(Maintenance, DeviceLogSearchShowsTheEntries)
{
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("Dev_log"), QStringLiteral("DevLog")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_start"), QStringLiteral("2000-01-01 00:00:00")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_end"), QStringLiteral("2099-12-31 23:59:59")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('DevLog_search').click()")),
              text(QStringLiteral("IDS_SEARCH_SUCCESS")));
    // The device logged the client's login: a user entry.
    const int rows = js(QStringLiteral("document.getElementById('DevLog_table').rows.length - 1")).toInt();
    ASSERT_GE(rows, 1);
    QStringList kinds;
    for (int i = 0; i < rows; ++i) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(shown(QStringLiteral("DevLog_time_%1").arg(i)))
                        .hasMatch());
        kinds << shown(QStringLiteral("DevLog_type_%1").arg(i));
    }
    EXPECT_TRUE(kinds.contains(text(QStringLiteral("IDS_LOG_TYPE_3")))) << kinds.join(',').toStdString();

    // Storage entries: none in devsim's log.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_type"), QStringLiteral("5")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('DevLog_search').click()")),
              text(QStringLiteral("IDS_SEARCH_SUCCESS")));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('DevLog_table').rows.length - 1")).toInt(), 0);

    // Parameter requests leaving the page are counted on their way to the client.
    js(QStringLiteral("window.paramRequests = 0; (function (send) { plugin.sendParam = function () {"
                      " ++window.paramRequests; return send.apply(plugin, arguments); }; })(plugin.sendParam);"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_end"), QStringLiteral("1999-12-31 23:59:59")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('DevLog_search').click()")),
              text(QStringLiteral("IDS_LOG_BAD_SPAN")));
    EXPECT_EQ(js(QStringLiteral("window.paramRequests")).toInt(), 0);
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_end"), QStringLiteral("2000-01-01 00:00:00")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('DevLog_search').click()")),
              text(QStringLiteral("IDS_SEARCH_SUCCESS")));
    EXPECT_EQ(js(QStringLiteral("window.paramRequests")).toInt(), 1) << "a span of one second is a span";
}

// The menu offers each page to the device whose login answer announces it, and only to that one.
class MaintenanceMenu : public Maintenance, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MaintenanceMenu, OffersThePagesTheDeviceAnnounces)
{
    struct Case
    {
        const char *page;
        std::vector<std::string> bits; // the login answer's bytes that announce it
    };
    const Case cases[] = {
        {"auto_upgrade", {"--devinfo", "228=00000040"}},             // RemoteFtpUpgradeSupport
        {"syswh_cd", {"--devinfo", "416=00010000"}},                 // PageControl bit 8
        {"IPC_Parameter_Management", {"--devinfo", "552=00100000"}}, // ControlBitArray bit 12
        {"Dev_log", {"--kind", "nvr"}},                              // a recorder
    };
    // Offered to every device: the identity, time, maintenance, defaults and upgrade pages.
    const char *always[] = {"sysinf_base", "syspm_dst", "auto_wh", "syswh_mr", "syswh_sj"};
    const QString offered = QStringLiteral("(function (id) { var el = document.getElementById(id);"
                                           " return !!el && !hasClass(el, 'hidden') && IsShowPage(id) === 1; })('%1')");
    const bool announced = GetParam();
    // Without the remote log search flag (byte 286) only a recorder has the log: the other device is a
    // hybrid one.
    std::vector<std::string> options{"--devinfo", "286=00", "--kind", "hdvr"};
    if (announced) {
        for (const Case &c : cases)
            options.insert(options.end(), c.bits.begin(), c.bits.end());
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, options));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_mr"), QStringLiteral("SysDefault")));
    ASSERT_TRUE(waitJs(QStringLiteral("gVar.menuReady === true")));
    for (const Case &c : cases)
        EXPECT_EQ(js(offered.arg(QLatin1String(c.page))).toBool(), announced) << c.page;
    for (const char *page : always)
        EXPECT_TRUE(js(offered.arg(QLatin1String(page))).toBool()) << page;
}

INSTANTIATE_TEST_SUITE_P(Devices, MaintenanceMenu, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "Announced" : "NotAnnounced");
});

// Every form names its texts in the language file and they read on the white skin.
TEST_F(Maintenance, EveryFormsTextsAreKnownAndReadable)
{
    struct Form
    {
        const char *page;
        const char *prefix;
        bool reads; // reads the device when it opens
    };
    const Form forms[] = {
        {"sysinf_base", "SysInfo", true},   {"syspm_dst", "SysDst", true},
        {"auto_wh", "AutoMaintain", true},  {"auto_upgrade", "AutoUpgrade", true},
        {"syswh_mr", "SysDefault", false},  {"syswh_cd", "SysBackup", false},
        {"syswh_sj", "SysUpgrade", false},  {"Dev_log", "DevLog", false},
        {"IPC_Parameter_Management", "IpcParam", false},
    };
    ASSERT_NO_FATAL_FAILURE(seed({502, 803, 524, 525, 556}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(525, QStringLiteral("automaintain"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "228=00000040", "--devinfo", "416=00010000",
                                                    "--devinfo", "552=00100000", "--kind", "nvr"}));
    for (const Form &f : forms) {
        SCOPED_TRACE(f.page);
        if (f.reads)
            ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(f.page)));
        else
            ASSERT_NO_FATAL_FAILURE(openTool(QString::fromLatin1(f.page), QString::fromLatin1(f.prefix)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 4);
    }
}
