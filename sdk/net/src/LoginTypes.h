#pragma once
#include <cstdint>

namespace kxnet {

/** Login request main type by customer variant 0-8; any other variant uses kLoginMainDefault. */
inline constexpr uint16_t kLoginMainByVariant[9] = {31, 617, 31, 619, 622, 31, 624, 627, 629};
inline constexpr uint16_t kLoginMainDefault = 31;
/** Customer variant whose login carries SHA-256 hashes of the credentials (sub type 621). */
inline constexpr uint32_t kHashedLoginVariant = 5;
inline constexpr uint16_t kHashedLoginSub = 621;
inline constexpr uint32_t kPlainRecordSize = 80;
inline constexpr uint32_t kHashedRecordSize = 520;
/** Bytes of credentials at the start of each record; the login probe zeroes them. */
inline constexpr uint32_t kPlainCredentialBytes = 72;
inline constexpr uint32_t kHashedCredentialBytes = 512;

inline constexpr uint16_t loginMainType(uint32_t variant)
{
    return variant < 9 ? kLoginMainByVariant[variant] : kLoginMainDefault;
}

inline constexpr bool isLoginMain(uint16_t mainType)
{
    for (uint16_t t : kLoginMainByVariant)
        if (t == mainType)
            return true;
    return false;
}

} // namespace kxnet
