// A password kept only as a salted SHA-256 digest, to check a text typed later against it without holding
// the text itself in memory.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kxwrap {

class PasswordDigest
{
public:
    /** Keeps the digest of password under a fresh random salt; an empty password is kept too. False (and
     *  nothing kept) when the random source or the digest fails. */
    bool set(const std::string &password);
    void clear();
    bool isSet() const { return m_set; }
    /** Whether password is the one set; false when none is. Constant time in the digest compare. */
    bool matches(const std::string &password) const;

private:
    bool digestOf(const std::string &password, std::array<uint8_t, 32> &out) const;

    std::array<uint8_t, 16> m_salt{};
    std::array<uint8_t, 32> m_digest{};
    bool m_set = false;
};

} // namespace kxwrap
