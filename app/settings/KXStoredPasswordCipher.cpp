/*
 * Turns short texts into a protected Base64 form and back with AES-128. MEncrypt and MDecrypt take
 * the key from currentKey and let keyMatches compare it with the stored check before they encipher
 * or decipher anything. runBlocks does the AES work for them, for the check value itself, and for
 * aes_endec and aes_dec, which skip that comparison. Calls share the two settings and
 * g_reportedCheck, the latter guarded by g_checkMutex.
 */
#include "KXStoredPasswordCipher.h"

#include <QByteArray>
#include <QDebug>
#include <QMutex>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Base64.h"
#include "KXAppSettingItemBase.h"
#include "KXDebugLine.h"
#include "KXSharedSettings.h"

namespace {

constexpr int kPlainBytes = 32;
// Bounds what MDecrypt decodes: 64 characters give at most 64 / 4 * 3 = 48 bytes, which fit its
// 65-byte buffer.
constexpr int kMaxProtectedChars = 64;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The program's own key; every stored form written without the setting depends on it.
constexpr unsigned char kProgramKey[16] = {0x5e, 0x52, 0x9f, 0x02, 0xe3, 0x84, 0x87, 0x82,
                                           0x12, 0xcf, 0x4e, 0x9f, 0x77, 0xe2, 0x9e, 0xae};

// Enciphered with the key that made the stored texts, it tells that key from any other.
constexpr unsigned char kCheckBlock[16] = {'K', 'X', ' ', 's', 't', 'o', 'r', 'e',
                                           'd', ' ', 'p', 'a', 's', 's', 'w', 'd'};

QMutex g_checkMutex;     // the check is looked at and written as one step
QString g_reportedCheck; // the stored check of the last warning: one warning until the keys match again

// Every path must return exactly 16 bytes: runBlocks hands OpenSSL a bare pointer, from which
// AES-128 reads 16 bytes without knowing the array's size.
QByteArray currentKey()
{
    const QByteArray fallback(reinterpret_cast<const char *>(kProgramKey), sizeof kProgramKey);
    const KXSharedSettings *shared = KXAppSettingItemBase::settings();
    if (!shared)
        return fallback;
    const QString hex = shared->value(QString::fromLatin1(kStoredPasswordKeySetting)).toString();
    if (hex.isEmpty())
        return fallback;
    // Each digit is checked because QByteArray::fromHex skips characters it does not know, so a
    // mistyped key would come out shorter than 16 bytes.
    bool valid = hex.size() == 32;
    for (QChar c : hex) {
        const ushort u = c.unicode();
        valid = valid && ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'));
    }
    if (!valid) {
        KXDebugLine(QtWarningMsg)
            << "stored-password key setting is not 32 hexadecimal digits; the program's key is used";
        return fallback;
    }
    return QByteArray::fromHex(hex.toLatin1());
}

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

void runBlocks(void *buffer, unsigned long length, bool encrypt, const QByteArray &key)
{
    // Rounds down to whole blocks: 40 becomes 32, and 15 becomes 0, which returns without touching
    // the buffer.
    const int wholeBytes = static_cast<int>(length / 16 * 16);
    if (!buffer || wholeBytes <= 0)
        return;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    auto *bytes = static_cast<unsigned char *>(buffer);
    int written = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // Padding is off so that the output is as long as the input; with it on, deciphering would
    // hold back the last block and written would fall short of wholeBytes.
    const bool ok =
        ctx &&
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
        EVP_CipherUpdate(ctx.get(), bytes, &written, bytes, wholeBytes) == 1;
    if (!ok || written != wholeBytes)
        KXDebugLine(QtWarningMsg) << "stored-password cipher failed";
}

QString checkOf(const QByteArray &key)
{
    unsigned char block[sizeof kCheckBlock];
    std::memcpy(block, kCheckBlock, sizeof block);
    runBlocks(block, sizeof block, true, key);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(block), sizeof block).toBase64());
}

// Whether key made the stored texts. Without a stored check (a new installation, or texts stored before
// checks were kept) the key is taken as theirs, and with record its check is stored.
bool keyMatches(const QByteArray &key, bool record)
{
    KXSharedSettings *shared = KXAppSettingItemBase::settings();
    if (!shared)
        return true;
    const QString checkKey = QString::fromLatin1(kStoredPasswordCheckSetting);
    const QString mine = checkOf(key);
    QMutexLocker lock(&g_checkMutex);
    const QString stored = shared->value(checkKey).toString();
    if (stored.isEmpty() || stored == mine) {
        if (stored.isEmpty() && record)
            shared->setValue(checkKey, mine);
        g_reportedCheck.clear();
        return true;
    }
    if (stored != g_reportedCheck) {
        g_reportedCheck = stored;
        KXDebugLog::warn(
            "stored passwords were made with another key than the one in %s: they are unreadable and "
            "are not used; set that key again, or remove %s and enter the passwords again",
            kStoredPasswordKeySetting, kStoredPasswordCheckSetting);
    }
    return false;
}

int alphabetIndex(char c)
{
    // strchr also finds the terminating zero of kAlphabet and would give index 64; the -1 is what
    // stops the decoder at the end of a text.
    if (c == 0)
        return -1;
    const char *at = std::strchr(kAlphabet, c);
    return at ? static_cast<int>(at - kAlphabet) : -1;
}

} // namespace

QString kxDefaultStoredPasswordKeyHex()
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(kProgramKey), sizeof kProgramKey).toHex());
}

KXCipherFit kxCipherFit(const QString &text)
{
    int length = 0;
    // Counts up to the first zero character, since MEncrypt stores no more than that. A text that
    // is both too long and outside Latin-1 is reported as NotLatin1, because the loop returns
    // first.
    for (QChar c : text) {
        if (c.unicode() == 0)
            break;
        if (c.unicode() > 0xff)
            return KXCipherFit::NotLatin1;
        ++length;
    }
    if (length == 0)
        return KXCipherFit::Empty;
    if (length > kPlainBytes)
        return KXCipherFit::TooLong;
    return keyMatches(currentKey(), false) ? KXCipherFit::Fits : KXCipherFit::KeyChanged;
}

bool kxStoredPasswordKeyMatches()
{
    return keyMatches(currentKey(), false);
}

QString MEncrypt(const QString &text)
{
    const KXCipherFit fit = kxCipherFit(text);
    // KeyChanged passes here because that answer came from a separate read of the key; keyMatches
    // below decides again with the very key that enciphers.
    if (fit != KXCipherFit::Fits && fit != KXCipherFit::KeyChanged)
        return QString();
    // One key for the check and the cipher, however the setting changes meanwhile.
    const QByteArray key = currentKey();
    if (!keyMatches(key, true))
        return QString();
    const QByteArray latin1 = text.toLatin1();
    unsigned char plain[kPlainBytes] = {};
    // strlen ends the copy at the first zero character, where kxCipherFit stopped counting too;
    // the rest of plain stays zero as padding.
    std::memcpy(plain, latin1.constData(), std::min<size_t>(std::strlen(latin1.constData()), kPlainBytes));
    runBlocks(plain, kPlainBytes, true, key);
    // (32 + 2) / 3 = 11 groups of four characters, plus the terminating zero: 45 bytes.
    char out[4 * ((kPlainBytes + 2) / 3) + 1];
    base64_bits_to_64(out, plain, kPlainBytes);
    return QString::fromLatin1(out);
}

QString MDecrypt(const QString &protectedText)
{
    const QByteArray latin1 = protectedText.toLatin1();
    const size_t length = std::strlen(latin1.constData());
    if (length == 0 || length > kMaxProtectedChars)
        return QString();
    const QByteArray key = currentKey();
    if (!keyMatches(key, true))
        return QString();
    // One zero byte more than the decoder can fill, so the result always ends inside the buffer.
    unsigned char buffer[kMaxProtectedChars + 1] = {};
    // A regular form of 44 characters decodes to 32 bytes, so buffer[32] stays zero and ends even
    // a text of the full 32 characters.
    base64_64_to_bits(buffer, latin1.constData());
    runBlocks(buffer, kPlainBytes, false, key);
    return QString::fromLatin1(reinterpret_cast<const char *>(buffer));
}

void *aes_endec(void *buffer, unsigned long length)
{
    // The extra one takes in the terminating zero: 15 characters make one whole block, while 5
    // make 6 bytes and the buffer stays as it is.
    if (buffer && length == 0)
        length = static_cast<unsigned long>(std::strlen(static_cast<const char *>(buffer)) + 1);
    runBlocks(buffer, length, true, currentKey());
    return buffer;
}

void *aes_dec(void *buffer, unsigned long length)
{
    runBlocks(buffer, length, false, currentKey());
    return buffer;
}

void base64_bits_to_64(char *out, const unsigned char *data, int length)
{
    const std::string text = Base64::Encode(data, length > 0 ? static_cast<size_t>(length) : 0);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

int base64_64_to_bits(unsigned char *out, const char *text)
{
    if (text[0] == '+' && text[1] == ' ')
        text += 2;
    if (text[0] == '\r')
        return 0;
    int count = 0;
    for (;;) {
        // Characters are looked at one by one, so a text that ends inside a group is never read past.
        const int v0 = alphabetIndex(text[0]);
        if (v0 < 0)
            return -1;
        const int v1 = alphabetIndex(text[1]);
        if (v1 < 0)
            return -1;
        // Padding counts as value 0 to keep the shifts below valid; pad2 and pad3 then decide how
        // many of the three bytes are written.
        const bool pad2 = text[2] == '=';
        const int v2 = pad2 ? 0 : alphabetIndex(text[2]);
        if (v2 < 0)
            return -1;
        const bool pad3 = text[3] == '=';
        const int v3 = pad3 ? 0 : alphabetIndex(text[3]);
        if (v3 < 0)
            return -1;
        // Four 6-bit values make three bytes: "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110, the
        // text "Man".
        out[count++] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        if (!pad2) {
            out[count++] = static_cast<unsigned char>(((v1 & 15) << 4) | (v2 >> 2));
            if (!pad3)
                out[count++] = static_cast<unsigned char>(((v2 & 3) << 6) | v3);
        }
        text += 4;
        // A regular end is looked for only between groups; a zero byte or carriage return inside a
        // group has no alphabet index and makes the call return -1.
        if (pad3 || text[0] == 0 || text[0] == '\r')
            return count;
    }
}
