#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

namespace kxnet {

/** SHA-256 digest (OpenSSL EVP underneath). */
class SHA256
{
public:
    static constexpr size_t kDigestSize = 32;

    SHA256();
    ~SHA256();
    SHA256(const SHA256 &) = delete;
    SHA256 &operator=(const SHA256 &) = delete;

    bool init();
    bool update(const void *data, size_t len);
    bool final(uint8_t digest[kDigestSize]);

    /** Lower-case hexadecimal digest of text (64 characters); empty when the digest cannot be made. */
    static std::string sha256(const std::string &text);

private:
    evp_md_ctx_st *m_ctx;
};

} // namespace kxnet
