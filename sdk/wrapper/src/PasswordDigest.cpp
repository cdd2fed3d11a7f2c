/*
 * Hashes a random 16-byte salt followed by the password with SHA-256, and checks a later text by
 * hashing it under the stored salt and comparing the two digests.
 */
#include "PasswordDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace kxwrap {

bool PasswordDigest::digestOf(const std::string &password, std::array<uint8_t, 32> &out) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned int length = 0;
    // The chain stops at the first step that fails, and a context that could not be allocated
    // counts as a failure too.
    return context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1 &&
           EVP_DigestUpdate(context.get(), m_salt.data(), m_salt.size()) == 1 &&
           EVP_DigestUpdate(context.get(), password.data(), password.size()) == 1 &&
           EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1 && length == out.size();
}

bool PasswordDigest::set(const std::string &password)
{
    clear();
    if (RAND_bytes(m_salt.data(), int(m_salt.size())) != 1 || !digestOf(password, m_digest)) {
        clear();
        return false;
    }
    // Raised last, so matches() refuses until salt and digest are both in place.
    m_set = true;
    return true;
}

void PasswordDigest::clear()
{
    OPENSSL_cleanse(m_salt.data(), m_salt.size());
    OPENSSL_cleanse(m_digest.data(), m_digest.size());
    m_set = false;
}

bool PasswordDigest::matches(const std::string &password) const
{
    std::array<uint8_t, 32> given{};
    if (!m_set || !digestOf(password, given))
        return false;
    return CRYPTO_memcmp(given.data(), m_digest.data(), given.size()) == 0;
}

} // namespace kxwrap
