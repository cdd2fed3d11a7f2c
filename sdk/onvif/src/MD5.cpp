#include "MD5.h"

#include <openssl/evp.h>

#include <new>

namespace kxonvif {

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
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[m_digest[i] >> 4];
        text[2 * i + 1] = kHex[m_digest[i] & 15];
    }
    return text;
}

std::ostream &operator<<(std::ostream &out, const MD5 &md5)
{
    return out << md5.hexdigest();
}

std::string md5(const std::string &text)
{
    return MD5(text).hexdigest();
}

} // namespace kxonvif
