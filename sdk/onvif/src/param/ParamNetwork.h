// Parameter class of the Device service's network settings (511): address, mask, gateway, DNS, ports and
// DHCP of the camera's interface in the 280-byte network block.
#pragma once
#include "param/CKXParamBase.h"

namespace kxonvif {

class CKXParamNetInfo : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 280;

    bool QueryParamEx(const KXNetQueryParamParamEx *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;

    /** "a.b.c.d" into four bytes (low eight bits of each number); false for other text. */
    static bool charArrToByteArr(const std::string &text, uint8_t out[4]);
    static std::string ByteArrTocharArr(const uint8_t in[4]);
    /** prefix leading one bits; -1 for a prefix above 32 or below 0 (out untouched). */
    static int PrefixLengthToNetMask(uint8_t out[4], int prefix);
    /** The one bits of the mask bytes up to the first zero byte; -1 with out 0 for a null mask. */
    static int NetMaskToPrefixLength(const uint8_t *in, int &out);

    static constexpr std::size_t kHostNameSize = 64;
    /** The camera's host name into out (kHostNameSize bytes, zero-filled behind the name); a longer name
     *  is cut so that out always ends in a zero byte. */
    bool get_HostName(char *out);
    bool set_HostName(const std::string &text);
};

} // namespace kxonvif
