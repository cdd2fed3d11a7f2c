// Camera settings in the parameter structures of the device protocol: one object of this family per
// request, made for the message type, initialised with the ONVIF service it talks to, used once on the
// caller's thread and destroyed. Structures are written and read at their fixed byte positions.
#pragma once
#include "session/OnvifRecords.h"

#include <kxnet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kxonvif {

class CKXParamBase
{
public:
    virtual ~CKXParamBase() = default;

    /** Takes the service address, the login and the tokens the profile has (the others stay as they were). */
    void init(const std::string &endpoint, const std::string &host, int port, const std::string &user,
              const std::string &password, const Profile_info_s &profile);

    /** The Media2 service's address ("" when the camera has none), for what Media cannot carry. */
    void setMedia2Endpoint(const std::string &endpoint) { m_media2Endpoint = endpoint; }

    virtual bool QueryParam(const KXNetQueryParamParam *) { return false; }
    virtual bool QueryParamEx(const KXNetQueryParamParamEx *) { return false; }
    virtual bool SetParam(const KXNetSetParamParam *) { return false; }
    virtual bool RemoteTest(const KXNetRemoteTestParam *) { return false; }
    virtual void GetParams(int &, int &, int &) {}

protected:
    /** Hands a filled structure to the block's structure callback, or to its element callback when only
     *  that one is given (a missing callback is skipped). */
    static void deliver(const KXNetQueryParamParam *block, const void *structure, bool asElement);
    /** Copies at most the buffer's size of a structure into the block's output structure buffer. */
    static void deliverEx(const KXNetQueryParamParamEx *block, const void *structure, std::size_t size);

    std::string m_endpoint;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    int m_port = 0;
    std::string m_videoSourceToken;
    std::string m_analyticsToken;
    std::string m_encoderToken;
    std::string m_profileToken;
    std::string m_sourceConfigToken;
    std::string m_media2Endpoint;
    uint8_t m_videoEncoding = kEncodingH264; // the profile's, as the session recorded it
};

// Byte-position access to the protocol's little-endian structures.
inline void putU16(uint8_t *at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
inline void putU32(uint8_t *at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}
inline uint16_t getU16(const uint8_t *at)
{
    return uint16_t(at[0] | at[1] << 8);
}
inline uint32_t getU32(const uint8_t *at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
/** Copies text into a field of width bytes, zero-filled behind it, not terminated when it fills it. */
inline void putText(uint8_t *at, std::size_t width, const std::string &text)
{
    const std::size_t n = std::min(text.size(), width);
    std::memcpy(at, text.data(), n);
    std::memset(at + n, 0, width - n);
}
/** A text field of width bytes, up to its first zero byte. */
inline std::string getText(const uint8_t *at, std::size_t width)
{
    return std::string(reinterpret_cast<const char *>(at), strnlen(reinterpret_cast<const char *>(at), width));
}

} // namespace kxonvif
