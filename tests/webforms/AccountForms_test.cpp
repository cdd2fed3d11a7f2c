// The device's user accounts form against devsim: it shows the accounts and their rights but no password,
// a password change reaches only its account, the first account's change asks the current password first,
// and the device's two refusals (current password wrong, password in use) read as texts.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 4;
constexpr int kAccounts = 3;
constexpr int kUsers = 505;

// The index in both arrays is the account number that the store and the form's row ids use.
const char *const kNames[kAccounts] = {"admin", "op", "guest"};
// The first one is devsim's login password (the fixture logs in with it).
const char *const kPasswords[kAccounts] = {"Secret-42", "op-long-pw", "guest-pw"};

} // namespace

// Seeds the accounts into the store before devsim starts, then logs in and opens the form. Each
// test therefore begins with the form open on known accounts, and checks a change both in what the
// form shows and in what the store holds.
class AccountForm : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(seed({kUsers}, kAccounts));
        for (int i = 0; i < kAccounts; ++i) {
            const QString n = QString::number(i);
            // c32Password and Password get different texts, so a test can tell which of the two a
            // save has touched. The store command answers with an empty text when it worked;
            // anything else is the error shown.
            for (const QStringList &kv : {QStringList{QStringLiteral("UserName"), QLatin1String(kNames[i])},
                                          QStringList{QStringLiteral("UserName2"), QLatin1String(kNames[i])},
                                          QStringList{QStringLiteral("c32Password"), QLatin1String(kPasswords[i])},
                                          QStringList{QStringLiteral("Password"), QStringLiteral("short-") + n},
                                          QStringList{QStringLiteral("Password2"), QStringLiteral("short-") + n},
                                          QStringList{QStringLiteral("HaveUser"), QStringLiteral("1")}})
                ASSERT_EQ(store({QStringLiteral("set"), QString::number(kUsers), n, kv[0], kv[1]}), QString())
                    << kv[0].toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
        ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("syspm_user")));
    }

    QString get(int account, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(kUsers), QString::number(account), key});
    }
    // Used as a snapshot: equal texts before and after an action show that the account was left as
    // it was.
    QString decoded(int account)
    {
        return store({QStringLiteral("decode"), QString::number(kUsers), QString::number(account)});
    }
    // A failed click ends just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE again to
    // stop the test as well. The same goes for typePasswords.
    void choose(int account) { ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("SysUser_row_%1").arg(account))); }
    void typePasswords(const QString &current, const QString &fresh, const QString &confirm)
    {
        // All three fields are written each time, with an empty text where nothing is meant, so
        // that nothing typed for an earlier attempt is left over.
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysUser_curPsw"), current));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysUser_newPsw"), fresh));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysUser_confirmPsw"), confirm));
    }
};

TEST_F(AccountForm, ShowsTheAccountsAndTheirRightsButNoPassword)
{
    for (int i = 0; i < kAccounts; ++i)
        EXPECT_EQ(shown(QStringLiteral("SysUser_name_%1").arg(i)), QLatin1String(kNames[i]));
    // The markup of the whole page is searched, so a password in an element that is not displayed
    // would be found as well.
    const QString page = js(QStringLiteral("document.documentElement.outerHTML")).toString();
    for (const char *password : kPasswords)
        EXPECT_FALSE(page.contains(QLatin1String(password))) << password;
    for (const char *field : {"SysUser_curPsw", "SysUser_newPsw", "SysUser_confirmPsw"})
        EXPECT_EQ(js(QStringLiteral("document.getElementById('%1').type").arg(QLatin1String(field))).toString(),
                  QStringLiteral("password"));

    // The first account: its rights are the device's own, and a change of its password asks the current one.
    EXPECT_EQ(shown(QStringLiteral("SysUser_right_0")), QStringLiteral("hidden"));
    // Account 0 is the one shown when the form opens; the field for the current password goes away
    // once another account is chosen.
    EXPECT_NE(shown(QStringLiteral("SysUser_curPsw")), QStringLiteral("hidden"));
    ASSERT_NO_FATAL_FAILURE(choose(1));
    EXPECT_EQ(shown(QStringLiteral("SysUser_curPsw")), QStringLiteral("hidden"));
    EXPECT_EQ(shown(QStringLiteral("SysUser_UserName")), QStringLiteral("op"));
    // The expected marks come from the store's own values and not from constants. Bit n belongs to
    // box n: rights of 5 would mean boxes 0 and 2 show 1 and the others 0.
    const quint32 rights = get(1, QStringLiteral("UserSetRight")).toUInt();
    const quint32 preview = get(1, QStringLiteral("PreviewChannel")).toUInt();
    for (int bit = 0; bit < 10; ++bit)
        EXPECT_EQ(shown(QStringLiteral("SysUser_right_%1").arg(bit)), QString::number((rights >> bit) & 1)) << bit;
    for (int ch = 0; ch < kChannels; ++ch)
        EXPECT_EQ(shown(QStringLiteral("SysUser_Preview_%1").arg(ch)), QString::number((preview >> ch) & 1)) << ch;

    // A right and a channel the operator flips reach the store; the passwords stay.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysUser_right_3"), ((rights >> 3) & 1) ? "0" : "1"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SysUser_Preview_2"), ((preview >> 2) & 1) ? "0" : "1"));
    EXPECT_EQ(save(QStringLiteral("SysUser")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    // XOR with the flipped bit demands that this bit changed and all the others stayed: 1 << 3 is
    // a difference of 8 in the rights, 1 << 2 one of 4 in the channels.
    EXPECT_EQ(get(1, QStringLiteral("UserSetRight")).toUInt(), rights ^ (1u << 3));
    EXPECT_EQ(get(1, QStringLiteral("PreviewChannel")).toUInt(), preview ^ (1u << 2));
    for (int i = 0; i < kAccounts; ++i)
        EXPECT_EQ(get(i, QStringLiteral("c32Password")), QLatin1String(kPasswords[i]));
    EXPECT_EQ(get(1, QStringLiteral("Password")), QStringLiteral("short-1"));
}

TEST_F(AccountForm, APasswordChangeReachesOnlyItsAccount)
{
    // Snapshots of the two accounts that are not edited, compared after the change has gone
    // through.
    const QString admin = decoded(0), guest = decoded(2);
    ASSERT_NO_FATAL_FAILURE(choose(1));
    // The two entries differ in their last letter alone, so the form has to compare them in full.
    ASSERT_NO_FATAL_FAILURE(typePasswords(QString(), QStringLiteral("op-new-pw"), QStringLiteral("op-new-px")));
    EXPECT_EQ(save(QStringLiteral("SysUser")), text(QStringLiteral("IDS_USER_PASSWORD_MISMATCH")));
    EXPECT_EQ(get(1, QStringLiteral("c32Password")), QStringLiteral("op-long-pw")) << "nothing was sent";

    // This is the password of account 2. The entries match, so the refusal is about the password
    // being in use, and account 1 must keep its old one.
    ASSERT_NO_FATAL_FAILURE(typePasswords(QString(), QStringLiteral("guest-pw"), QStringLiteral("guest-pw")));
    EXPECT_EQ(save(QStringLiteral("SysUser")), text(QStringLiteral("IDS_PASSWORD_USE")));
    EXPECT_EQ(get(1, QStringLiteral("c32Password")), QStringLiteral("op-long-pw"));

    ASSERT_NO_FATAL_FAILURE(typePasswords(QString(), QStringLiteral("op-new-pw"), QStringLiteral("op-new-pw")));
    EXPECT_EQ(save(QStringLiteral("SysUser")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(1, QStringLiteral("c32Password")), QStringLiteral("op-new-pw"));
    // Password holds the first 8 characters of the new password: "op-new-pw" has 9, so its last
    // letter is cut off.
    EXPECT_EQ(get(1, QStringLiteral("Password")), QStringLiteral("op-new-p"));
    EXPECT_EQ(decoded(0), admin);
    EXPECT_EQ(decoded(2), guest);
    EXPECT_EQ(shown(QStringLiteral("SysUser_newPsw")), QString()) << "a typed password does not stay in the form";

    // Another save of the same form sends no password again: what the page sends is watched.
    js(QStringLiteral("window.kxtestSent = []; (function (send) { plugin.sendParam = function (page, data) {"
                      " window.kxtestSent.push(String(data)); return send.apply(plugin, arguments); }; })"
                      "(plugin.sendParam)"));
    EXPECT_EQ(save(QStringLiteral("SysUser")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QString sent = js(QStringLiteral("window.kxtestSent.join('\\n')")).toString();
    // Finding the 0 proves that the account data was captured at all; without it, the two checks
    // for absence below would also pass on an empty log.
    EXPECT_TRUE(sent.contains(QStringLiteral("\"bChangedPsw\":0"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("\"bChangedPsw\":1"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("op-new-pw"))) << sent.toStdString();
}

// No account is chosen here, since the form opens on the first one. The refusals come before the
// accepted change, and a snapshot shows that none of them altered the account.
TEST_F(AccountForm, TheFirstAccountsChangeNeedsTheCurrentPassword)
{
    const QString before = decoded(0);
    struct Case
    {
        const char *why;
        const char *current;
        const char *answer;
    } refused[] = {{"no current password", "", "IDS_USER_CURRENT_NEEDED"},
                   {"a wrong one", "Secret-4", "IDS_USER_CURRENT_WRONG"}};
    // "Secret-4" is the real password without its last character, so a comparison that stops at
    // the shorter length would be caught. The empty one has a text of its own, apart from the one
    // for a wrong password.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        ASSERT_NO_FATAL_FAILURE(typePasswords(QLatin1String(c.current), QStringLiteral("Admin-New-9"),
                                              QStringLiteral("Admin-New-9")));
        EXPECT_EQ(save(QStringLiteral("SysUser")), text(QLatin1String(c.answer)));
        EXPECT_EQ(decoded(0), before);
    }
    // A page script cannot take the bare change that skips the current password.
    EXPECT_EQ(answered(QStringLiteral("RfParamCall(function () {}, 'T', 505, 800, 'Set', 'Admin-Bare-1')")),
              text(QStringLiteral("IDS_SAVE_FAILED")));
    // The failure text alone would not do: the account must also be unchanged after the bare
    // request.
    EXPECT_EQ(decoded(0), before);
    // The correct current password is still accepted after the refused attempts, and the same new
    // password that was refused before now goes through.
    ASSERT_NO_FATAL_FAILURE(
        typePasswords(QStringLiteral("Secret-42"), QStringLiteral("Admin-New-9"), QStringLiteral("Admin-New-9")));
    EXPECT_EQ(save(QStringLiteral("SysUser")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(0, QStringLiteral("c32Password")), QStringLiteral("Admin-New-9"));
    // The new password must not have spread to the next account.
    EXPECT_EQ(get(1, QStringLiteral("c32Password")), QStringLiteral("op-long-pw"));
}

TEST_F(AccountForm, ItsTextsAreKnownAndReadable)
{
    ASSERT_NO_FATAL_FAILURE(choose(1)); // the rights show for any account but the first
    EXPECT_EQ(unknownTexts(), QString());
    int checked = 0;
    EXPECT_EQ(illegibleTexts(&checked), QStringList());
    // An empty list of illegible texts would also come from a page with nothing to examine, so a
    // minimum number of checked texts is required.
    EXPECT_GE(checked, 20);
}
