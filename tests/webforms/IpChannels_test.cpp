// The IP channels form against devsim: the channels and the camera search as the store holds them, a found
// camera bound to a free channel with the password it reported (which the form only ever sees masked), and a
// bound camera changed and unbound.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

// The tests use channel 0 as the bound camera, 1 as the one to be filled and 2 as the one that
// must stay free, so fewer than three channels would break them.
constexpr int kChannels = 4;
// The two passwords differ so that a check of UserPW tells which one was stored. They are pasted
// unescaped into a JSON text or a quoted script string and searched for in innerHTML, so keep
// quotes, backslashes, ampersands and angle brackets out of them.
const char kChannelPassword[] = "ch0-Secret#1";
const char kFoundPassword[] = "camC-Secret#3";

} // namespace

// Every test starts from a fresh SetUp: the store is filled first, then the device started, then
// the form opened. The tests then act through the page and read the result back from the store
// with get(), so a value that only looks right on the page does not pass.
class IpChannels : public FormFixture
{
protected:
    // Channel 0 holds the camera at 192.168.7.10:9000, the others are free. The search finds that camera,
    // a recorder and one camera not bound yet.
    void SetUp() override
    {
        // gtest calls only this override, so the base fixture's own preparation runs only through
        // this call.
        FormFixture::SetUp();
        // A fatal failure inside a helper only returns from that helper; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(seed({530}, kChannels));
        for (int ch = 0; ch < kChannels; ++ch)
            put(ch, QStringLiteral("Enable"), ch == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        // The address is held twice, as the numbers IP0 to IP3 and as the text sIPAddr. Keep both
        // the same, and equal to the first search record below, or that record no longer stands
        // for a bound camera.
        const QStringList bound[] = {{QStringLiteral("IP0"), QStringLiteral("192")},
                                     {QStringLiteral("IP1"), QStringLiteral("168")},
                                     {QStringLiteral("IP2"), QStringLiteral("7")},
                                     {QStringLiteral("IP3"), QStringLiteral("10")},
                                     {QStringLiteral("Port"), QStringLiteral("9000")},
                                     {QStringLiteral("sIPAddr"), QStringLiteral("192.168.7.10")},
                                     {QStringLiteral("UserName"), QStringLiteral("admin")},
                                     {QStringLiteral("UserPW"), QString::fromLatin1(kChannelPassword)},
                                     {QStringLiteral("Protocol"), QStringLiteral("4")}};
        for (const QStringList &kv : bound)
            put(0, kv[0], kv[1]);
        // Of the three records only the last should be listed: the first has channel 0's address
        // and port, the second is of kind NVR. Only the last carries a password the tests look
        // for, put in at %1.
        const QString records = QStringLiteral(
            R"([{"IPAddr": [192, 168, 7, 10], "port": 9000, "kind": "IPC", "UserName": "admin", "UserPW": "x1"},
                {"IPAddr": [192, 168, 7, 11], "port": 9001, "kind": "NVR", "UserName": "admin", "UserPW": "x2"},
                {"IPAddr": [192, 168, 7, 12], "port": 9002, "kind": "IPC", "UserName": "admin",
                 "UserPW": "%1", "Protocol": 4, "MacAddr": "00:1a:2b:3c:4d:5e", "manufacturer": "Maker",
                 "devtype": "Dome", "Netmask": [255, 255, 255, 0], "WebPort": 80}])")
                                    .arg(QString::fromLatin1(kFoundPassword));
        ASSERT_EQ(store({QStringLiteral("records"), QStringLiteral("310/0"), records}), QString());
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
        ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("IPCan_set")));
    }

    // An empty answer from the store tool counts as success. The function returns void because
    // ASSERT_EQ leaves it with a plain return.
    void put(int ch, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("530"), QString::number(ch), key, value}), QString())
            << key.toStdString();
    }

    // Values come back as text, so callers compare numbers as strings and arrays as compact JSON,
    // such as [255,255,255,0].
    QString get(int ch, const QString &key)
    {
        return store({QStringLiteral("get"), QStringLiteral("530"), QString::number(ch), key});
    }

    // No password the client holds is anywhere in the page, as text or as a field's value.
    bool pageHoldsPassword()
    {
        // innerHTML holds the value attribute, not what a script or the operator has since put
        // into a field, so the current value of each input is added before the search.
        return js(QStringLiteral("(function () { var all = document.body.innerHTML;"
                                 " var inputs = document.getElementsByTagName('input');"
                                 " for (var i = 0; i < inputs.length; ++i) all += inputs[i].value;"
                                 " return all.indexOf('%1') >= 0 || all.indexOf('%2') >= 0; })()")
                      .arg(QString::fromLatin1(kChannelPassword), QString::fromLatin1(kFoundPassword)))
            .toBool();
    }
};

TEST_F(IpChannels, SearchAndBindAFoundCamera)
{
    EXPECT_EQ(shown(QStringLiteral("IpCan_ip_0")), QStringLiteral("192.168.7.10"));
    EXPECT_EQ(shown(QStringLiteral("IpCan_protocol_0")), text(QStringLiteral("IDS_IPCAN_PROTO_ONVIF")));
    EXPECT_EQ(shown(QStringLiteral("IpCan_state_1")), text(QStringLiteral("IDS_IPCAN_FREE")));
    // Eight stars stand for a password of twelve characters, so the mask does not give away its
    // length.
    EXPECT_EQ(shown(QStringLiteral("IpCan_edit_password")), QStringLiteral("********"));

    ASSERT_EQ(answered(QStringLiteral("document.getElementById('IpCan_search').click()")),
              text(QStringLiteral("IDS_REFRESH_SUCCESS")));
    // One row of the table lists no camera and is taken off: two rows give 1.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('IpCan_found').rows.length - 1")).toInt(), 1)
        << "the bound camera and the recorder are not listed";
    EXPECT_EQ(shown(QStringLiteral("IpCan_found_ip_0")), QStringLiteral("192.168.7.12"));
    EXPECT_EQ(shown(QStringLiteral("IpCan_found_maker_0")), QStringLiteral("Maker"));
    EXPECT_FALSE(pageHoldsPassword());

    // The index counts the listed rows, not the search records: row 0 is the third record.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpCan_found_pick_0"), QStringLiteral("1")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('IpCan_add_found').click()")),
              text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_TRUE(waitJs(QStringLiteral("document.getElementById('IpCan_ip_1').textContent === '192.168.7.12'")))
        << "the bound camera's row";
    // Channel 0 is in use, so the camera goes to channel 1, the first free one; channel 2 shows
    // that no other channel was taken along.
    EXPECT_EQ(get(1, QStringLiteral("Enable")), QStringLiteral("1"));
    EXPECT_EQ(get(1, QStringLiteral("sIPAddr")), QStringLiteral("192.168.7.12"));
    EXPECT_EQ(get(1, QStringLiteral("Port")), QStringLiteral("9002"));
    EXPECT_EQ(get(1, QStringLiteral("UserPW")), QString::fromLatin1(kFoundPassword));
    EXPECT_EQ(get(1, QStringLiteral("mask")), QStringLiteral("[255,255,255,0]"));
    EXPECT_EQ(get(2, QStringLiteral("Enable")), QStringLiteral("0"));
    EXPECT_FALSE(pageHoldsPassword());
}

TEST_F(IpChannels, ChangeAndUnbindACamera)
{
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpCan_edit_ch"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpCan_edit_port"), QStringLiteral("9100")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('IpCan_modify').click()")),
              text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(0, QStringLiteral("Port")), QStringLiteral("9100"));
    // Only the port was edited, so the password field still held its mask. Had the form saved that
    // text as it stood, the store would now hold the stars.
    EXPECT_EQ(get(0, QStringLiteral("UserPW")), QString::fromLatin1(kChannelPassword)) << "the masked password kept";
    EXPECT_TRUE(waitJs(QStringLiteral("document.getElementById('IpCan_port_0').textContent === '9100'")));

    // 70000 is above 65535, the highest port number. The form must refuse it, and the store must
    // keep 9100 from the save before.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpCan_edit_port"), QStringLiteral("70000")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('IpCan_modify').click()")),
              text(QStringLiteral("IDS_IPCAN_BAD_PORT")));
    EXPECT_EQ(get(0, QStringLiteral("Port")), QStringLiteral("9100"));

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpCan_pick_0"), QStringLiteral("1")));
    // This click only brings up the confirmation, so the dialog is awaited before its OK button is
    // used; the result text is expected from that second click.
    click(QStringLiteral("IpCan_delete"));
    ASSERT_TRUE(waitJs(QStringLiteral("!!document.getElementById('IpCan_confirm')")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('IpCan_confirm_ok').click()")),
              text(QStringLiteral("IDS_SAVE_SUCCESS")));
    // Unbinding sets Enable to 0 but leaves the password in the channel's record, so a free
    // channel is not an empty one.
    EXPECT_EQ(get(0, QStringLiteral("Enable")), QStringLiteral("0"));
    EXPECT_EQ(get(0, QStringLiteral("UserPW")), QString::fromLatin1(kChannelPassword));
    EXPECT_TRUE(waitJs(QStringLiteral("document.getElementById('IpCan_state_0').textContent === '%1'")
                           .arg(text(QStringLiteral("IDS_IPCAN_FREE")))));
}
