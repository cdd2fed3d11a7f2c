/*
 * Computes MD5 in steps and SHA-256 in one call through OpenSSL's EVP layer, with hexText turning
 * both digests into text. An MD5 object takes bytes through update and yields its text only once
 * finalize has run; md5() goes through that sequence in a temporary.
 */
#include "MD5.h"

#include <openssl/evp.h>

#include <new>

namespace kxonvif {

namespace {

std::string hexText(const unsigned char *bytes, unsigned size)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text(2 * size, '0');
    for (unsigned i = 0; i < size; ++i) {
        // High nibble first, so the byte 0x3f becomes "3f" and 16 bytes become 32 characters.
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 15];
    }
    return text;
}

} // namespace

MD5::MD5() : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_md5(), nullptr) != 1)
        throw std::bad_alloc();
}

MD5::MD5(const std::string &text) : MD5()
{
    update(text.data(), uint32_t(text.size()));
    finalize();
}

MD5::~MD5()
{
    EVP_MD_CTX_free(m_ctx);
}

void MD5::update(const unsigned char *bytes, uint32_t length)
{
    // A finished EVP context must not be fed again, so late bytes are dropped and the stored
    // digest stays as it is.
    if (!m_finalized && length > 0)
        EVP_DigestUpdate(m_ctx, bytes, length);
}

void MD5::update(const char *bytes, uint32_t length)
{
    update(reinterpret_cast<const unsigned char *>(bytes), length);
}

MD5 &MD5::finalize()
{
    if (!m_finalized) {
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_ctx, m_digest, &size);
        m_finalized = true;
    }
    return *this;
}

std::string MD5::hexdigest() const
{
    if (!m_finalized)
        return {};
    return hexText(m_digest, sizeof m_digest);
}

std::ostream &operator<<(std::ostream &out, const MD5 &md5)
{
    return out << md5.hexdigest();
}

std::string md5(const std::string &text)
{
    return MD5(text).hexdigest();
}

std::string sha256(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    return hexText(digest, size);
}

} // namespace kxonvif
