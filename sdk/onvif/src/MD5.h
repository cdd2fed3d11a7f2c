// MD5 digest (RFC 1321) over OpenSSL's EVP interface, with the hex text the Digest scheme and the
// device login use; SHA-256 beside it for Digest challenges that name it.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace kxonvif {

class MD5
{
public:
    MD5();
    /** The digest of text's bytes, finalised at once. */
    explicit MD5(const std::string &text);
    ~MD5();
    MD5(const MD5 &) = delete;
    MD5 &operator=(const MD5 &) = delete;

    void update(const unsigned char *bytes, uint32_t length);
    void update(const char *bytes, uint32_t length);
    /** Completes the digest; later calls and updates do nothing. */
    MD5 &finalize();
    /** 32 lower-case hex digits; "" before finalize(). */
    std::string hexdigest() const;

private:
    EVP_MD_CTX *m_ctx = nullptr;
    unsigned char m_digest[16] = {};
    bool m_finalized = false;
};

std::ostream &operator<<(std::ostream &out, const MD5 &md5);
/** MD5(text).hexdigest(). */
std::string md5(const std::string &text);
/** The SHA-256 digest of text as 64 lower-case hex digits (OpenSSL). */
std::string sha256(const std::string &text);

} // namespace kxonvif
