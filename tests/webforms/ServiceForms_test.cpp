// The network service forms against devsim: RTSP (port_configuration), SNMP (SNMP_Set) and the management
// platform (plat_set). What a form shows is the store's, a stored password or community shows only as a
// mask, and a save changes the edited field's bytes and nothing else, the secrets the operator left alone
// above all.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;
const char kMask[] = "********";

} // namespace

using ServiceForms = FormFixture;

// Each edit reaches its field and only its field: every other byte of the block, the stored secrets the
// form showed masked included, stays as the device had it.
TEST_F(ServiceForms, EditsReachTheirFieldAlone)
{
    const BlockEdit cases[] = {
        {"port_configuration", "PortCfg", 548, "RtspPort", 4, 4, "554", "554", "8554"},
        {"port_configuration", "PortCfg", 548, "RtspUserName", 16, 32, "viewer", "viewer", "alice"},
        {"port_configuration", "PortCfg", 548, "RtspPassword", 48, 32, "Old-Rtsp-Pass", kMask, "N3w-Pass"},
        {"port_configuration", "PortCfg", 548, "RtspPassword", 48, 32, nullptr, kMask, ""},
        {"SNMP_Set", "Snmp", 825, "Trapport", 8, 4, "162", "162", "1162"},
        {"SNMP_Set", "Snmp", 825, "readcommunity", 88, 16, "public-ro", kMask, "campus-ro"},
        {"SNMP_Set", "Snmp", 825, "UserR.Authentication", 184, 1, "0", "0", "1"},
        {"SNMP_Set", "Snmp", 825, "UserRW.AuthenticationPassword", 264, 16, "Auth-Pass-1", kMask,
         "Auth-Pass-2"},
        {"plat_set", "Plat", 529, "PlatAddr", 40, 36, "10.0.0.5", "10.0.0.5", "mgmt.example.test"},
        {"plat_set", "Plat", 529, "PlatPort", 76, 4, "9001", "9001", "9100"},
        {"plat_set", "Plat", 529, "PlatProtocol", 82, 1, "0", "0", "1"},
    };
    ASSERT_NO_FATAL_FAILURE(seed({548, 825, 529}, kChannels));
    for (const BlockEdit &c : cases) {
        if (c.start) {
            ASSERT_NO_FATAL_FAILURE(
                putMain(c.number, QString::fromLatin1(c.key), QString::fromLatin1(c.start)));
        }
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "188=01000000"}));
    for (const BlockEdit &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key + " -> \"" + c.edited + "\"");
        ASSERT_NO_FATAL_FAILURE(saveBlockEdit(c));
    }
}

// What the platform form saved is what it shows when opened again.
TEST_F(ServiceForms, PlatformFormRoundTrips)
{
    ASSERT_NO_FATAL_FAILURE(seed({529}, kChannels));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "188=01000000"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("plat_set")));
    for (const char *key : {"PlatPuid", "PlatAddr", "PlatPort"})
        EXPECT_EQ(shown(QStringLiteral("Plat_") + QLatin1String(key)), getMain(529, QString::fromLatin1(key)))
            << key;

    const struct
    {
        const char *key;
        const char *value;
    } edits[] = {{"PlatEnable", "1"},   {"PlatAddr", "203.0.113.7"},     {"PlatPort", "7661"},
                 {"PlatProtocol", "1"}, {"PlatPuid", "PUID-0042-LOBBY"}, {"PlatSelect", "3"}};
    for (const auto &e : edits)
        ASSERT_NO_FATAL_FAILURE(
            edit(QStringLiteral("Plat_") + QLatin1String(e.key), QString::fromLatin1(e.value)));
    EXPECT_EQ(save(QStringLiteral("Plat")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    for (const auto &e : edits)
        EXPECT_EQ(getMain(529, QString::fromLatin1(e.key)), QString::fromLatin1(e.value)) << e.key;

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("plat_set")));
    for (const auto &e : edits)
        EXPECT_EQ(shown(QStringLiteral("Plat_") + QLatin1String(e.key)), QString::fromLatin1(e.value))
            << e.key;
}

// A text longer than its field is refused in the form and the device keeps its own.
TEST_F(ServiceForms, TooLongTextsStayOutOfTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(seed({825}, kChannels));
    ASSERT_NO_FATAL_FAILURE(putMain(825, QStringLiteral("TrapIPAddr"), QStringLiteral("192.0.2.9")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("SNMP_Set")));
    const QByteArray before = structOf(825);
    EXPECT_EQ(answered(QStringLiteral(
                           "(function (el) { el.value = '%1'; var e = document.createEvent('HTMLEvents');"
                           " e.initEvent('change', true, true); el.dispatchEvent(e); })"
                           "(document.getElementById('Snmp_writecommunity'))")
                           .arg(QString(16, 'w'))),
              text(QStringLiteral("IDS_TEXT_TOO_LONG")));
    EXPECT_EQ(shown(QStringLiteral("Snmp_writecommunity")), QString::fromLatin1(kMask));
    EXPECT_EQ(save(QStringLiteral("Snmp")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(structOf(825), before);
}

TEST_F(ServiceForms, FormsTextsAreKnownAndReadable)
{
    ASSERT_NO_FATAL_FAILURE(seed({548, 825, 529}, kChannels));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const char *page : {"port_configuration", "SNMP_Set", "plat_set"}) {
        SCOPED_TRACE(page);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(page)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 6);
    }
}
