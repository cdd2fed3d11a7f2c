/*
 * Wraps a message in an encrypted envelope and opens one again. The plaintext is a record holding
 * its own length, a counter and a check text, followed by the inner message. Sealing computes the
 * check and then encrypts; opening decrypts first and hands out the inner message only if the
 * lengths and the check agree.
 */
#include "core/Envelope.h"

#include "core/Bytes.h"
#include "core/Wire.h"

#include <openssl/evp.h>

#include <cstring>
#include <string>

namespace devsim {
namespace {

constexpr size_t kRecord = 400;

// OFB is a stream mode: the same call encrypts and decrypts in place, and the length does not
// change.
void ofb(const SessionKeys &keys, std::vector<uint8_t> &data)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ofb(), nullptr, keys.key, keys.iv);
    EVP_EncryptUpdate(ctx, data.data(), &len, data.data(), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
}

// Bytes 8 to 143 are left out because the check text itself is stored there.
std::string checkOf(const uint8_t *record, size_t recordLen, const uint8_t *inner, size_t innerLen)
{
    std::vector<uint8_t> d = sha1({std::vector<uint8_t>(record, record + 8),
                                   std::vector<uint8_t>(record + 144, record + recordLen),
                                   std::vector<uint8_t>(inner, inner + innerLen)});
    return hexUpper(d.data(), d.size());
}

} // namespace

std::vector<uint8_t> sealEnvelope(const std::vector<uint8_t> &inner, uint32_t counter,
                                  const SessionKeys &keys, bool corruptCheck)
{
    std::vector<uint8_t> out(kRecord, 0);
    put32(out.data(), uint32_t(kRecord));
    put32(out.data() + 4, counter);
    std::string check = checkOf(out.data(), kRecord, inner.data(), inner.size());
    // Whatever the character was, it changes, so the check cannot match.
    if (corruptCheck)
        check[7] = check[7] == 'A' ? 'B' : 'A';
    std::memcpy(out.data() + 8, check.data(), check.size());
    out.insert(out.end(), inner.begin(), inner.end());
    ofb(keys, out);
    return out;
}

bool openEnvelope(std::vector<uint8_t> payload, const SessionKeys &keys, std::vector<uint8_t> &inner)
{
    ofb(keys, payload);
    if (payload.size() < 144 + kHeaderBytes)
        return false;
    const size_t recordLen = get32(payload.data());
    // The record length comes from the peer: it must cover the check field and leave room for an
    // inner header.
    if (recordLen < 144 || recordLen + kHeaderBytes > payload.size())
        return false;
    const Header h = decodeHeader(payload.data() + recordLen);
    const size_t innerLen = kHeaderBytes + h.extLen() + size_t(h.size);
    if (innerLen > payload.size() - recordLen)
        return false;
    const std::string check = checkOf(payload.data(), recordLen, payload.data() + recordLen, innerLen);
    const char *stored = reinterpret_cast<const char *>(payload.data() + 8);
    // The stored text must be exactly as long as the computed one, 40 characters for SHA-1, so a
    // longer text with the right start fails.
    if (strnlen(stored, 136) != check.size() || std::memcmp(stored, check.data(), check.size()) != 0)
        return false;
    inner.assign(payload.begin() + long(recordLen), payload.begin() + long(recordLen + innerLen));
    return true;
}

} // namespace devsim
