// The network forms against devsim: the basic page shows the device's address and saves its DNS servers,
// the dial-up pages save their own account whatever mode the device runs, passwords never reach the page,
// and a save the device refuses says so.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

// Checks that an edit made on a network page ends up in the store and that the values around it
// survive. Each test begins with givenNetwork, which fills the store, overwrites the settings the
// checks depend on and then starts the device; only after that is a page opened, edited and saved.
// A save is judged twice, by the message the page answers with and by reading structure 511 back
// through get. The known starting values are therefore shared by setup and checks, and changing
// one in givenNetwork means changing the expectations too.
constexpr int kChannels = 2;
// Serves both as the value written and as the text expected back, so its spacing and key order
// must match what the store tool prints: the comparison is by string, not by parsed JSON.
const QString kAddress = QStringLiteral(R"([{"item":192},{"item":168},{"item":7},{"item":20}])");

} // namespace

class NetworkForms : public FormFixture
{
protected:
    QString get(const QString &key)
    {
        return store({QStringLiteral("get"), QStringLiteral("511"), QStringLiteral("main"), key});
    }

    // An empty answer from the store tool counts as success. The assertion only leaves put itself,
    // so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void put(const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("511"), QStringLiteral("main"), key, value}),
                  QString())
            << "setting " << key.toStdString();
    }

    /** A static-address device with the given address and a password for each dial-up account. */
    void givenNetwork(std::vector<std::string> extra = {})
    {
        seed({511, 600, 548}, kChannels);
        // With PPPoE, 3G and wireless switched off, the basic page's mode list holds two entries.
        // The three passwords differ so that a value landing in the wrong account is noticed.
        const QStringList setup[] = {{QStringLiteral("IPAddr"), kAddress},
                                     {QStringLiteral("NetworkMode"), QStringLiteral("2")},
                                     {QStringLiteral("EnableDHCP"), QStringLiteral("1")},
                                     {QStringLiteral("EnablePPPOE"), QStringLiteral("0")},
                                     {QStringLiteral("Enable3G"), QStringLiteral("0")},
                                     {QStringLiteral("EnableWifi"), QStringLiteral("0")},
                                     {QStringLiteral("Password"), QStringLiteral("pppoe-secret")},
                                     {QStringLiteral("WirelessPwd"), QStringLiteral("wifi-secret")},
                                     {QStringLiteral("Pwd3G"), QStringLiteral("mobile-secret")}};
        for (const QStringList &kv : setup)
            ASSERT_NO_FATAL_FAILURE(put(kv[0], kv[1]));
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, std::move(extra)));
    }

    QString pageHtml()
    {
        return js(QStringLiteral("document.getElementById('content').innerHTML")).toString();
    }
};

TEST_F(NetworkForms, BasicPageShowsTheAddressAndSavesTheDnsServer)
{
    ASSERT_NO_FATAL_FAILURE(givenNetwork());
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("net_base")));
    const char *const address[] = {"192", "168", "7", "20"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown(QStringLiteral("NetBase_IPAddr_%1_item").arg(i)), QLatin1String(address[i])) << i;
    EXPECT_EQ(shown(QStringLiteral("NetBase_NetworkMode")), QStringLiteral("2"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('NetBase_NetworkMode').options.length")).toInt(), 2)
        << "DHCP and static only: the device offers no PPPoE, 3G or wireless";

    const char *const dns[] = {"9", "9", "9", "10"};
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("NetBase_dns1_%1_item").arg(i), QLatin1String(dns[i])));
    EXPECT_EQ(save(QStringLiteral("NetBase")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(QStringLiteral("dns1")),
              QStringLiteral(R"([{"item":9},{"item":9},{"item":9},{"item":10}])"));
    // Only the DNS server was edited, so the address and the password, which this save must not
    // disturb, are compared with their starting values.
    EXPECT_EQ(get(QStringLiteral("IPAddr")), kAddress);
    EXPECT_EQ(get(QStringLiteral("Password")), QStringLiteral("pppoe-secret"))
        << "the masked password came back";
}

// Each dial-up page: the password shows as a masked field, a new user name is taken with the password kept,
// and a typed password replaces the stored one.
TEST_F(NetworkForms, DialUpPagesSaveTheirAccount)
{
    ASSERT_NO_FATAL_FAILURE(givenNetwork());
    struct Case
    {
        const char *page;
        const char *prefix;
        const char *user;
        const char *password;
        const char *stored;
    };
    // The user and password names act both as store keys and as the tail of the element ids:
    // "Net3G" and "User3G" give the field Net3G_User3G and the key User3G.
    const Case cases[] = {
        {"PPPoE", "PPPoE", "PPPOEuser", "Password", "pppoe-secret"},
        {"Net_3G", "Net3G", "User3G", "Pwd3G", "mobile-secret"},
        {"Net_wireless", "NetWireless", "WirelessUser", "WirelessPwd", "wifi-secret"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const QString prefix = QLatin1String(c.prefix);
        const QString user = prefix + QLatin1Char('_') + QLatin1String(c.user);
        const QString password = prefix + QLatin1Char('_') + QLatin1String(c.password);
        ASSERT_NO_FATAL_FAILURE(openForm(QLatin1String(c.page)));
        EXPECT_EQ(js(QStringLiteral("document.getElementById('%1').type").arg(password)).toString(),
                  QStringLiteral("password"));
        EXPECT_EQ(pageHtml().indexOf(QLatin1String(c.stored)), -1) << "a stored password reached the page";
        // A field's current value does not show up in innerHTML when script set it, so it is read
        // separately, and against all three passwords in case a page picks up another account's.
        for (const char *secret : {"pppoe-secret", "wifi-secret", "mobile-secret"})
            EXPECT_EQ(js(QStringLiteral("document.getElementById('%1').value").arg(password))
                          .toString()
                          .indexOf(QLatin1String(secret)),
                      -1);

        ASSERT_NO_FATAL_FAILURE(edit(user, QStringLiteral("user-of-") + QLatin1String(c.page)));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        EXPECT_EQ(get(QLatin1String(c.user)), QStringLiteral("user-of-") + QLatin1String(c.page));
        // The password field was not edited before this save, so its mask must not be stored in
        // place of the real password.
        EXPECT_EQ(get(QLatin1String(c.password)), QLatin1String(c.stored));
        EXPECT_EQ(get(QStringLiteral("NetworkMode")), QStringLiteral("2")) << "the mode stays static";

        // Done last, since it overwrites the stored password the checks above compare with. The
        // other accounts keep theirs for the following rounds, which run on the same device.
        ASSERT_NO_FATAL_FAILURE(edit(password, QStringLiteral("typed-password")));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        EXPECT_EQ(get(QLatin1String(c.password)), QStringLiteral("typed-password"));
    }
}

TEST_F(NetworkForms, ARefusedSaveSaysSo)
{
    // The extra option is passed on to the simulated device and concerns structure 511, the one
    // this page saves, so the save must answer with an error text instead of the success one.
    ASSERT_NO_FATAL_FAILURE(givenNetwork({"--param-result", "511=50"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("net_base")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("NetBase_dns1_3_item"), QStringLiteral("10")));
    EXPECT_EQ(save(QStringLiteral("NetBase")), text(QStringLiteral("IDS_NO_PARAMETER")));
    EXPECT_EQ(get(QStringLiteral("IPAddr")), kAddress);
}
