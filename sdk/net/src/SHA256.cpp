/*
 * Computes SHA-256 through OpenSSL's EVP interface; the constructor starts a digest, and after
 * final another init is needed before more data goes in.
 */
#include "SHA256.h"

#include <openssl/evp.h>

namespace kxnet {

SHA256::SHA256() : m_ctx(EVP_MD_CTX_new())
{
    // The result is dropped here; without a context, update and final return false themselves.
    init();
}

SHA256::~SHA256()
{
    EVP_MD_CTX_free(m_ctx);
}

bool SHA256::init()
{
    return m_ctx && EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) == 1;
}

bool SHA256::update(const void *data, size_t len)
{
    return m_ctx && EVP_DigestUpdate(m_ctx, data, len) == 1;
}

bool SHA256::final(uint8_t digest[kDigestSize])
{
    unsigned int len = 0;
    return m_ctx && EVP_DigestFinal_ex(m_ctx, digest, &len) == 1 && len == kDigestSize;
}

std::string SHA256::sha256(const std::string &text)
{
    SHA256 sha;
    uint8_t digest[kDigestSize];
    if (!sha.update(text.data(), text.size()) || !sha.final(digest))
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out(2 * kDigestSize, '0');
    for (size_t i = 0; i < kDigestSize; ++i) {
        // High half first: 0xa7 becomes 'a', then '7'.
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    return out;
}

} // namespace kxnet
