// WS-Security UsernameToken with a password digest whose creation time follows the camera's clock:
// the camera's UTC time is read once (GetSystemDateAndTime) and then advanced with the host's
// monotonic clock, because cameras refuse tokens created far from their own time. When the clock
// cannot be read, the host's clock with the camera's offset last known stands in: a token with a
// guessed time may pass, a request without one never does.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct soap;
struct soap_smd_data;

namespace kxonvif {

/** A UTC date and time as a camera reports it. */
struct CameraTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    /** A real Gregorian date (years 1400 to 9999) with a time of day. */
    bool isValid() const;
    /** This time plus seconds, across days, months and years. */
    CameraTime plusSeconds(int64_t seconds) const;
    /** "2026-03-01T08:05:09Z": no fraction, year unpadded. */
    std::string text() const;
};

class WSuserToken
{
public:
    /** The account that answers an HTTP Digest challenge to the clock read (copied); without one a 401
     *  there leaves the clock unread. */
    void setHttpAccount(const std::string &user, const std::string &password);

    /** The creation time for a request to the camera at address:port: the camera's clock plus the
     *  whole seconds elapsed since it was read (read now when it never was, or when force is set).
     *  When the clock cannot be read or is not a real date: the host's UTC time plus the offset of the
     *  last clock read from this address and port in this process (none: the host's time).
     *  Returns true with created set, false (created alone) only when the host's clock is unusable. */
    bool get_created(std::string &created, const std::string &address, int port, bool force);

    /** Adds the Security header with a UsernameToken (password digest, random Base64Binary nonce,
     *  creation time) to the context of the request that follows; id becomes the token's wsu:Id.
     *  Returns false, adding nothing, when created is empty or memory runs out. */
    bool soap_wsse_userToken(soap *soap, const std::string &created, const char *id,
                             const std::string &username, const std::string &password);

    /** Adds a wsu:Timestamp with wsu:Id id, Created now (the host's UTC time) and, for a non-zero
     *  lifetime in seconds, Expires that much later (gSOAP's WS-Security plugin builds it). Returns
     *  SOAP_OK or gSOAP's error. */
    static int soap_wsse_add_Timestamp(soap *soap, const char *id, time_t lifetime);

    /** SOAP_OK for a positive OpenSSL result of a digest step on data; otherwise puts OpenSSL's queued
     *  error text into the context's message buffer, frees the digest context and sets a receiver fault
     *  with message, returning SOAP_SSL_ERROR. */
    static int soap_smd_check(soap *soap, soap_smd_data *data, int result, const char *message);

    /** Base64 of SHA-1(nonce bytes, created, password): the digest the profile defines. */
    static std::string passwordDigest(const std::string &nonce, const std::string &created,
                                      const std::string &password);

    /** The creation text for a base read elapsedNs of monotonic time ago (elapsed seconds truncated). */
    static std::string createdAfter(const CameraTime &base, int64_t elapsedNs);

    /** The camera's clock minus the host's, in seconds, as last read from address:port; 0 when never. */
    static int64_t lastClockOffset(const std::string &address, int port);

private:
    bool readCameraClock(const std::string &address, int port, CameraTime &time);

    std::string m_httpUser, m_httpPassword;
    std::string m_created;
    int64_t m_baseInstantNs = 0;
    CameraTime m_baseCameraTime;
};

} // namespace kxonvif
