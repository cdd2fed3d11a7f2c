/*
 * Protects a message by placing a record in front of it and encrypting both. seal writes the
 * record's length and counter, adds the check text computed over the plain bytes and then
 * encrypts; open decrypts first, verifies and moves the inner message over the outer one. No state
 * is kept between calls, so the caller supplies key, IV and counter each time.
 */
#include "CEnvelope.h"
#include "WireWords.h"
#include "CNetLog.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace kxnet {
namespace {

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

void printSrpError(uint32_t recordLen, const MsgHeadWrap &outer)
{
    CNetLog::instance().write(LogSwitch::NetErr, "===tarvo srp error:size:%d, main:%d, sub:%d, seq:%d\n", int(recordLen), outer.mainType,
                outer.subType, int(outer.seq));
}

} // namespace

// A false return may leave data partly transformed.
bool CEnvelope::crypt(const uint8_t *key, const uint8_t *iv, uint8_t *data, size_t len)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ofb(), nullptr, key, iv) != 1)
        return false;
    size_t done = 0;
    while (done < len) {
        // EVP takes an int length, so longer data goes in steps of 1 GiB; the single context
        // carries the keystream across them.
        int step = len - done > (1u << 30) ? (1 << 30) : int(len - done);
        int out = 0;
        if (EVP_EncryptUpdate(ctx.get(), data + done, &out, data + done, step) != 1 || out != step)
            return false;
        done += size_t(step);
    }
    int tail = 0;
    unsigned char scratch[32];
    // OFB is a stream mode, so no final block comes out and scratch is discarded.
    return EVP_EncryptFinal_ex(ctx.get(), scratch, &tail) == 1;
}

bool CEnvelope::checkText(const uint8_t *record, const uint8_t *tail, size_t tailLen, const uint8_t *inner,
                          size_t innerLen, char out[41])
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), record, 8) != 1 || EVP_DigestUpdate(ctx.get(), tail, tailLen) != 1 ||
        EVP_DigestUpdate(ctx.get(), inner, innerLen) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &digestLen) != 1 || digestLen != 20)
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < 20; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[40] = '\0';
    return true;
}

bool CEnvelope::seal(uint8_t *sealed, size_t innerLen, uint32_t counter, const uint8_t *key,
                     const uint8_t *iv)
{
    std::memset(sealed, 0, kRecordSize);
    uint32_t recordLen = kRecordSize;
    std::memcpy(sealed, &recordLen, 4);
    std::memcpy(sealed + 4, &counter, 4);
    char text[41];
    // The digest covers bytes 0-7, the 256 zero bytes from 144 on and the inner message. Bytes
    // 8-143 are left out, so storing the text there afterwards does not invalidate it. Encryption
    // comes last, since open checks the decrypted bytes.
    if (!checkText(sealed, sealed + kTailOffset, kRecordSize - kTailOffset, sealed + kRecordSize, innerLen,
                   text))
        return false;
    std::memcpy(sealed + kCheckOffset, text, sizeof text);
    return crypt(key, iv, sealed, kRecordSize + innerLen);
}

bool CEnvelope::open(MsgBuf &buf, const uint8_t *key, const uint8_t *iv)
{
    const MsgHeadWrap outer = buf.head;
    const uint32_t size = outer.size;
    uint8_t *payload = buf.payload();
    if (!crypt(key, iv, payload, size))
        return false;

    // The record must hold its check text and lie inside the payload, and the inner message must end
    // inside it too; every length here comes from the peer.
    const uint32_t recordLen = size >= 4 ? rd32(payload) : 0;
    // recordLen is compared with size before the subtraction, which would otherwise wrap.
    if (size < kTailOffset || recordLen < kTailOffset || recordLen > size ||
        size - recordLen < MsgHeadWrap::kSize) {
        printSrpError(recordLen, outer);
        return false;
    }
    uint8_t *inner = payload + recordLen;
    MsgHeadWrap innerHead;
    std::memcpy(&innerHead, inner, sizeof innerHead);
    // Summed in 64 bits, because large lengths in the inner header could wrap a 32-bit sum and
    // pass the check.
    const uint64_t innerLen = uint64_t(MsgHeadWrap::kSize) + innerHead.extLen() + innerHead.size;
    if (innerLen > size - recordLen) {
        printSrpError(recordLen, outer);
        return false;
    }

    char text[41];
    if (!checkText(payload, payload + kTailOffset, recordLen - kTailOffset, inner, size_t(innerLen), text))
        return false;
    // text ends with a NUL at index 40, so the comparison stops there at the latest.
    if (std::strncmp(text, reinterpret_cast<const char *>(payload + kCheckOffset), 129) != 0)
        return false;

    const uint32_t innerExt = innerHead.extLen();
    // With a heap block, the extension must be moved first: shifting the body to the start of the
    // block can overwrite it. Without one, header, extension and body are contiguous and move as a
    // whole. Source and target may overlap, hence memmove.
    if (buf.heap) {
        buf.head = innerHead;
        std::memmove(buf.inlineArea, inner + MsgHeadWrap::kSize, innerExt);
        std::memmove(buf.heap, inner + MsgHeadWrap::kSize + innerExt, innerHead.size);
    } else {
        std::memmove(buf.bytes(), inner, size_t(innerLen));
    }
    return true;
}

} // namespace kxnet
