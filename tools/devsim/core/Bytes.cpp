/*
 * Converts bytes to and from hex text and computes SHA digests. Both hashes go through digest(),
 * which feeds a list of buffers to OpenSSL in order; the SHA-256 text is then built by hexUpper()
 * and lowered. No state is kept between calls.
 */
#include "core/Bytes.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

namespace devsim {

std::string hexUpper(const uint8_t *data, size_t len)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * len);
    for (size_t i = 0; i < len; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

// An odd length leaves out untouched, while a bad digit leaves the bytes decoded before it: "41G0"
// returns false with 0x41 in out.
bool fromHex(const std::string &text, std::vector<uint8_t> &out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v;
        // Both digits are tested first because sscanf alone would take " 1" or "+1" as a number.
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            std::sscanf(text.c_str() + i, "%2x", &v) != 1)
            return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

std::string toUpper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

static std::vector<uint8_t> digest(const EVP_MD *md, const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    for (const auto &p : parts)
        EVP_DigestUpdate(ctx, p.data(), p.size());
    EVP_DigestFinal_ex(ctx, out.data(), &len);
    EVP_MD_CTX_free(ctx);
    // The buffer starts at OpenSSL's largest digest size and shrinks to the real one, 20 bytes for
    // SHA-1.
    out.resize(len);
    return out;
}

std::vector<uint8_t> sha1(const std::vector<std::vector<uint8_t>> &parts)
{
    return digest(EVP_sha1(), parts);
}

std::string sha256HexLower(const std::string &text)
{
    std::vector<uint8_t> d = digest(EVP_sha256(), {std::vector<uint8_t>(text.begin(), text.end())});
    std::string upper = hexUpper(d.data(), d.size());
    for (char &c : upper)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return upper;
}

} // namespace devsim
