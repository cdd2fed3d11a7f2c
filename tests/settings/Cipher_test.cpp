/*
 * Checks the stored-password cipher, two Base64 codecs and the salted password hash, with the
 * openssl command as an independent reference for the cipher and the hash. The cipher takes its
 * key from the application settings and keeps a check there that ties stored texts to the key they
 * were made under. A test that wants to go on under another key sets the key and then removes the
 * check; one that sets the key alone gets the refusal of a changed key. CipherTest clears both
 * settings around each test and PasswordHashTest puts the iteration count back, so later tests
 * start from the defaults.
 */
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>

#include "settings/Base64.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXStoredPasswordCipher.h"
#include "KxTestEnv.h"
#include "support/LogFileCapture.h"

namespace {

// The protected form as the openssl tool makes it: the zero-padded 32 bytes, AES-128-ECB without padding,
// then Base64.
QString opensslProtectedForm(const QByteArray &latin1, const QString &keyHex)
{
    QByteArray plain = latin1;
    // With -nopad openssl takes whole 16-byte blocks, so the text is filled up to two of them:
    // "secret" has 6 bytes and gets 26 zeros. The argument must not be longer than 32 bytes.
    plain.append(QByteArray(32 - latin1.size(), '\0'));
    int exitCode = -1;
    // -a with -A gives the Base64 on a single line, the shape MEncrypt returns. The text goes in
    // as standard input.
    const QString out =
        kxtest::run(QStringLiteral("openssl"),
                    {QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nopad"),
                     QStringLiteral("-K"), keyHex, QStringLiteral("-a"), QStringLiteral("-A")},
                    &exitCode, plain);
    // ASSERT needs a function returning void, so a failed run is recorded here and the caller's
    // comparison still takes place.
    EXPECT_EQ(exitCode, 0);
    return out;
}

class CipherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KXAppSettingItemBase::settings()->remove(QLatin1String(kStoredPasswordKeySetting));
        startOver();
    }
    // The settings outlive a test: a key left behind would change what MEncrypt gives in later
    // ones.
    void TearDown() override { SetUp(); }

    // Leaves the check as it is. Once texts have been stored, the cipher therefore refuses to work
    // under the new key until startOver() is called or the old key is set again.
    static void setKey(const QString &hex)
    {
        KXAppSettingItemBase::settings()->setValue(QLatin1String(kStoredPasswordKeySetting), hex);
    }
    // What an operator does to store passwords afresh under the key now set.
    static void startOver()
    {
        KXAppSettingItemBase::settings()->remove(QLatin1String(kStoredPasswordCheckSetting));
    }
};

// Warnings of the code under test, read from the log file while the object lives.
class WarningLog
{
public:
    QStringList lines() const
    {
        // Keeps lines made of a bracketed prefix followed by "warning: ", so other log levels do
        // not disturb the count of warnings.
        return m_capture.lines().filter(QRegularExpression(QStringLiteral("^\\[[^]]*\\] warning: ")));
    }

private:
    kxtest::LogFileCapture m_capture;
};

} // namespace

TEST_F(CipherTest, MatchesTheOpensslToolUnderTheProgramKey)
{
    // The lengths sit on the block edges: one byte, exactly one block of 16, and the full 32
    // without any zero filling. The last text has bytes above 0x7f, which must go in as single
    // Latin-1 bytes and not as UTF-8.
    const char *texts[] = {"a", "admin", "0123456789abcdef", "Pa55word!with-32-characters-okay",
                           "caf\xe9 \xff"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QString protectedForm = MEncrypt(QString::fromLatin1(text));
        // 32 bytes make ten groups of three and a rest of two: 11 groups of 4 characters, 44 in
        // all, with one '=' at the end.
        EXPECT_EQ(protectedForm.size(), 44);
        EXPECT_TRUE(protectedForm.endsWith(QLatin1Char('=')));
        EXPECT_EQ(protectedForm, opensslProtectedForm(QByteArray(text), kxDefaultStoredPasswordKeyHex()));
    }
}

TEST_F(CipherTest, TheKeyComesFromTheSetting)
{
    const QString otherKey = QStringLiteral("000102030405060708090a0b0c0d0e0f");
    const QString underProgramKey = MEncrypt(QStringLiteral("secret"));
    setKey(otherKey);
    // The call above tied the check to the program's key; without removing it the next MEncrypt
    // would return an empty text.
    startOver();
    const QString underOtherKey = MEncrypt(QStringLiteral("secret"));
    EXPECT_NE(underOtherKey, underProgramKey);
    EXPECT_EQ(underOtherKey, opensslProtectedForm("secret", otherKey));
    EXPECT_EQ(MDecrypt(underOtherKey), QStringLiteral("secret"));

    // Neither hexadecimal nor 32 digits long. The check now belongs to otherKey, so it has to go
    // again before the fallback key can be used.
    setKey(QStringLiteral("xyz"));
    startOver();
    EXPECT_EQ(MEncrypt(QStringLiteral("secret")), underProgramKey)
        << "an unusable key falls back to the program's";
}

// Passwords stored, then the key setting changed: what was stored is reported unreadable and comes back
// empty instead of as unrelated characters, nothing new is stored under the other key, and the old key
// reads them again.
TEST_F(CipherTest, AChangedKeyLeavesStoredTextsUnreadable)
{
    const QString stored = MEncrypt(QStringLiteral("device-pw"));
    ASSERT_EQ(MDecrypt(stored), QStringLiteral("device-pw"));
    // No startOver() here: the check still belongs to the program's key, and that mismatch is what
    // the test is about.
    setKey(QStringLiteral("000102030405060708090a0b0c0d0e0f"));
    {
        WarningLog log;
        EXPECT_TRUE(MDecrypt(stored).isEmpty());
        EXPECT_TRUE(MDecrypt(stored).isEmpty());
        EXPECT_FALSE(kxStoredPasswordKeyMatches());
        EXPECT_EQ(kxCipherFit(QStringLiteral("new-pw")), KXCipherFit::KeyChanged);
        EXPECT_TRUE(MEncrypt(QStringLiteral("new-pw")).isEmpty());
        // Two failed reads and one refused write share a single warning. The ASSERT also guards
        // the lines()[0] below.
        ASSERT_EQ(log.lines().size(), 1) << "said once, clearly: " << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.lines()[0].contains(QLatin1String("unreadable")));
        EXPECT_TRUE(log.lines()[0].contains(QLatin1String(kStoredPasswordKeySetting)));
        EXPECT_FALSE(log.lines()[0].contains(QLatin1String("000102"))) << "no key in the log";
    }
    // The text was stored with no key set at all; naming the program's key explicitly must count
    // as the same key.
    setKey(kxDefaultStoredPasswordKeyHex());
    EXPECT_TRUE(kxStoredPasswordKeyMatches());
    EXPECT_EQ(MDecrypt(stored), QStringLiteral("device-pw"));
}

// Texts stored before the check was kept carry no check: the key in use (here the default) reads them, and
// from then on it is the key of the stored texts.
TEST_F(CipherTest, TextsStoredWithoutACheckAreReadWithTheKeyInUse)
{
    // Made by openssl and not by MEncrypt, so no check is written to the settings before MDecrypt
    // sees the text.
    const QString legacy = opensslProtectedForm("old-pw", kxDefaultStoredPasswordKeyHex());
    EXPECT_EQ(MDecrypt(legacy), QStringLiteral("old-pw"));
    EXPECT_FALSE(KXAppSettingItemBase::settings()
                     ->value(QLatin1String(kStoredPasswordCheckSetting))
                     .toString()
                     .isEmpty());
    // The successful read has tied the check to the default key, so the same text is now refused
    // instead of being decrypted to unrelated characters.
    setKey(QStringLiteral("ffeeddccbbaa99887766554433221100"));
    EXPECT_TRUE(MDecrypt(legacy).isEmpty());
}

TEST_F(CipherTest, EveryTextTheCipherHoldsComesBack)
{
    QString all;
    // Starts at 1 because the cipher fills up with zero bytes, and a zero at the end of a text
    // could not be told from the filling.
    for (int c = 1; c <= 0xff; ++c)
        all += QChar(c);
    for (int length = 1; length <= 32; ++length) {
        // The 255 characters are sampled at starts 0, 37, 74 and so on up to 222, seven texts for
        // each length; the last and longest ends at 254.
        for (int start = 0; start + length <= all.size(); start += 37) {
            const QString text = all.mid(start, length);
            ASSERT_EQ(MDecrypt(MEncrypt(text)), text) << "length " << length << " from " << start;
        }
    }
}

TEST_F(CipherTest, TextsTheCipherCannotHoldAreRefused)
{
    struct Case
    {
        const char *why;
        QString text;
        KXCipherFit fit;
    };
    const Case cases[] = {
        {"empty", QString(), KXCipherFit::Empty},
        {"33 bytes", QString(33, QLatin1Char('x')), KXCipherFit::TooLong},
        {"outside Latin-1", QStringLiteral("пароль"), KXCipherFit::NotLatin1},
        {"one character outside Latin-1", QStringLiteral("pass\u20ac"), KXCipherFit::NotLatin1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kxCipherFit(c.text), c.fit);
        // Each refusal gives the same empty text, so a caller that wants to name the reason has to
        // ask kxCipherFit.
        EXPECT_TRUE(MEncrypt(c.text).isEmpty());
    }
    EXPECT_EQ(kxCipherFit(QString(32, QLatin1Char('x'))), KXCipherFit::Fits);
}

TEST_F(CipherTest, EcbShowsEqualBlocks)
{
    EXPECT_EQ(MEncrypt(QStringLiteral("same")), MEncrypt(QStringLiteral("same")));
    const QString a = MEncrypt(QStringLiteral("0123456789abcdefAAAA"));
    const QString b = MEncrypt(QStringLiteral("0123456789abcdefBBBB"));
    // The first 16 bytes are equal in both texts and are enciphered on their own. They fill 128
    // bits, and 21 Base64 characters carry 126 of them; the 22nd already mixes in bits of the
    // second block, which differs.
    EXPECT_EQ(a.left(21), b.left(21));
    EXPECT_NE(a, b);
}

TEST_F(CipherTest, DecryptRefusesWhatIsNoProtectedForm)
{
    EXPECT_TRUE(MDecrypt(QString(65, QLatin1Char('A'))).isEmpty());
    EXPECT_TRUE(MDecrypt(QString()).isEmpty());
    MDecrypt(QStringLiteral("@@@@not base64")); // no crash, unrelated bytes
    // Valid Base64 for 48 bytes of 0xff, more than the 32 a protected form holds. No result is
    // promised, so the call has to return and nothing more is checked.
    MDecrypt(QString(64, QLatin1Char('/')));
}

TEST(Base64Decoder, FollowsItsStopRules)
{
    struct Case
    {
        const char *why;
        const char *text;
        int count;
        std::string bytes;
    };
    // A count of -1 reports malformed input, yet the groups decoded before it stay in the output.
    // In "QUJDRA==QUJD" the groups give ABC and D, and the padding ends the decoding at 4 bytes. A
    // '+' belongs to the alphabet but is skipped when it leads.
    const Case cases[] = {
        {"one byte", "QQ==", 1, "A"},
        {"two bytes", "QUI=", 2, "AB"},
        {"three bytes then end", "QUJD", 3, "ABC"},
        {"leading plus and blank skipped", "+ QUJD", 3, "ABC"},
        {"leading carriage return", "\rQUJD", 0, ""},
        {"stops after a padded group", "QUJDRA==QUJD", 4, "ABCD"},
        {"stops at a carriage return", "QUJD\rQUJD", 3, "ABC"},
        {"invalid group", "QUJDQ!JD", -1, "ABC"},
        {"text ends inside a group", "QUJDQQ", -1, "ABC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Zero-filled so that the decoded bytes end in a zero and can be compared as a C string,
        // also when the decoder reports -1.
        unsigned char out[64] = {};
        EXPECT_EQ(base64_64_to_bits(out, c.text), c.count);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out)), c.bytes);
    }
    // Four bytes give two groups of 4 characters, and the ninth place is for the terminating zero.
    char encoded[9];
    base64_bits_to_64(encoded, reinterpret_cast<const unsigned char *>("ABCD"), 4);
    EXPECT_STREQ(encoded, "QUJDRA==");
}

TEST(Base64Class, SkipsWhatIsNotInTheAlphabet)
{
    const std::string data = "web page message \x01\xfe";
    const std::string encoded =
        Base64::Encode(reinterpret_cast<const unsigned char *>(data.data()), data.size());
    EXPECT_EQ(QByteArray::fromStdString(encoded), QByteArray::fromStdString(data).toBase64());
    std::string spaced;
    // Separators go after each character, even between the two '=' at the end. Unlike
    // base64_64_to_bits, this decoder must read on past a carriage return.
    for (size_t i = 0; i < encoded.size(); ++i)
        spaced += encoded.substr(i, 1) + (i % 5 == 4 ? "\r\n" : " ");
    EXPECT_EQ(Base64::Decode(spaced.c_str(), spaced.size()), data);
    EXPECT_EQ(Base64::Decode("QQ==", 4), "A");
    EXPECT_EQ(Base64::Decode("Q=xy", 4), "") << "a lone = after one character empties the result";
    // "QU" carries 12 bits: the first 8 are 'A' and the remaining 4 are dropped.
    EXPECT_EQ(Base64::Decode("QUJD", 2), "A") << "reads at most length characters";
}

// Hashes at a low count keep the test fast; the stored form carries the count, so nothing else changes.
class PasswordHashTest : public ::testing::Test
{
protected:
    void SetUp() override { KXPasswordHash::setIterationsForTests(1000); }
    // The count is shared by the whole process; NewHashesUseTheFullIterationCount relies on its
    // being put back.
    void TearDown() override { KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations); }
};

TEST(PasswordHash, NewHashesUseTheFullIterationCount)
{
    const QString stored = KXPasswordHash::make(QStringLiteral("pw"));
    // The stored form has four fields separated by '$': scheme, iteration count, salt and hash.
    // Field 1 is the count.
    EXPECT_EQ(stored.section(QLatin1Char('$'), 1, 1), QString::number(KXPasswordHash::kIterations));
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("pw"), stored));
}

TEST_F(PasswordHashTest, IsSaltedAndVerifiedInCode)
{
    const QString first = KXPasswordHash::make(QStringLiteral("correct horse"));
    const QString second = KXPasswordHash::make(QStringLiteral("correct horse"));
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_TRUE(KXPasswordHash::isStoredForm(first));
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("correct horse"), first));
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("correct horse"), second));
    EXPECT_FALSE(KXPasswordHash::verify(QStringLiteral("correct hors"), first));
    EXPECT_FALSE(
        KXPasswordHash::verify(QStringLiteral("correct horse"), MEncrypt(QStringLiteral("correct horse"))));
    EXPECT_FALSE(KXPasswordHash::verify(QString(), QString()));
    QString tampered = first;
    // The third character from the end carries six bits of the hash, while the last one before any
    // '=' has two unused bits. Changing this one is certain to change the decoded hash.
    tampered[tampered.size() - 3] =
        tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(KXPasswordHash::verify(QStringLiteral("correct horse"), tampered));
    // The right scheme name and four fields are not enough: the count is near a billion, and salt
    // and hash have three bytes each.
    EXPECT_FALSE(KXPasswordHash::isStoredForm(QStringLiteral("pbkdf2-sha256$999999999$AAAA$AAAA")));
    // The hash has neither of the cipher's limits: this text is outside Latin-1 and longer than 32
    // bytes.
    const QString longUnicode = QStringLiteral("пароль-that-is-much-longer-than-thirty-two-bytes");
    EXPECT_TRUE(KXPasswordHash::verify(longUnicode, KXPasswordHash::make(longUnicode)));
}

TEST_F(PasswordHashTest, MatchesTheOpensslTool)
{
    const QString stored = KXPasswordHash::make(QStringLiteral("s3cret"));
    const QStringList parts = stored.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    // openssl must be given the very salt that make() drew, otherwise the two results could not
    // agree.
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    int exitCode = -1;
    const QString out = kxtest::run(
        QStringLiteral("openssl"),
        {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
         QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:s3cret"),
         QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(salt.toHex()),
         QStringLiteral("-kdfopt"), QStringLiteral("iter:") + parts[1], QStringLiteral("PBKDF2")},
        &exitCode);
    ASSERT_EQ(exitCode, 0);
    // openssl prints the bytes as hexadecimal pairs with colons between them; fromHex skips the
    // line end by itself.
    EXPECT_EQ(QByteArray::fromHex(out.toLatin1().replace(':', "")),
              QByteArray::fromBase64(parts[3].toLatin1()));
}
