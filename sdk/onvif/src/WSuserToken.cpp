/*
 * Prepares the creation time and the Security header of a camera request. get_created comes first.
 * It fixes a base, a camera time paired with a monotonic instant, and later calls advance that
 * base without asking the camera again. Its text then goes to soap_wsse_userToken, which hashes it
 * and sends it beside the hash, so both must be the same string. Base and account belong to one
 * token object, while the clock offsets are shared by the whole process under a mutex.
 */
#include "WSuserToken.h"

#include "Base64.h"
#include "OnvifLog.h"
#include "SoapSupport.h"

#include "soapDeviceBindingProxy.h"
#include "smdevp.h"
#include "wsseapi.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace kxonvif {

namespace {

const char kPasswordDigestUri[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
const char kBase64BinaryUri[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
// The digest covers these 20 raw bytes; the header carries them as 28 Base64 characters.
constexpr int kNonceBytes = 20;
// Passed as receive, send and connect time-out; the receive value also limits the whole exchange,
// so a silent camera can hold get_created about this long.
constexpr int kClockQuerySeconds = 20;

// Only differences between two results mean anything; unlike time(), they do not jump when the
// host's clock is set.
int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down: year -1
    // gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 2026-03-01: era 5, yoe 26, doy 0, doe 9496, result 730485 + 9496 - 719468 = 20513.
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 20513 has doe 9496, of which 6 are leap
    // days, so 9490 / 365 gives year 26 of era 5.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

int64_t epochSeconds(const CameraTime &t)
{
    return daysFromCivil(t.year, unsigned(t.month), unsigned(t.day)) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

// Offsets outlive the token (each request series makes its own), so a camera whose clock read fails
// later still gets the time it kept before.
std::mutex g_offsetsLock;
// Seconds to add to the host's UTC to get the camera's; read and written under g_offsetsLock.
std::map<std::string, int64_t> g_offsets;

// The address is compared as text, so a host name and an IP address of one camera keep separate
// offsets.
std::string cameraKey(const std::string &address, int port)
{
    return address + ":" + std::to_string(port);
}

} // namespace

bool CameraTime::isValid() const
{
    // The month must be checked before it indexes kDays below.
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= monthDays && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
           second <= 59;
}

CameraTime CameraTime::plusSeconds(int64_t seconds) const
{
    const int64_t total = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                          minute * 60 + second + seconds;
    // A time before 1970 leaves a negative remainder. A total of -1 gives days 0 and rest -1,
    // corrected to day -1 and 86399, which is 1969-12-31T23:59:59Z.
    int64_t days = total / 86400, rest = total % 86400;
    if (rest < 0)
        rest += 86400, --days;
    CameraTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

std::string CameraTime::text() const
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    return buf;
}

std::string WSuserToken::createdAfter(const CameraTime &base, int64_t elapsedNs)
{
    return base.plusSeconds(elapsedNs / 1000000000).text();
}

// The request carries no UsernameToken, since its answer is what a token's time is taken from.
// After a false return, time may hold the rejected values.
bool WSuserToken::readCameraClock(const std::string &address, int port, CameraTime &time)
{
    DeviceBindingProxy proxy;
    setSoapTimeouts(proxy.soap, kClockQuerySeconds, kClockQuerySeconds, kClockQuerySeconds);
    setHttpCredentials(proxy.soap, m_httpUser, m_httpPassword);
    putMessageId(proxy.soap);
    const std::string endpoint = "http://" + address + ":" + std::to_string(port) + "/onvif/device_service";
    _tds__GetSystemDateAndTime request;
    _tds__GetSystemDateAndTimeResponse response;
    if (proxy.GetSystemDateAndTime(endpoint.c_str(), nullptr, &request, response) != SOAP_OK) {
        onvifLog(LogCategory::MsgStatus, "camera clock not read: %s", soapErrorText(proxy.soap).c_str());
        return false;
    }
    const tt__SystemDateAndTime *clock = response.SystemDateAndTime;
    // Elements left out of the answer are null here. An answer with local time alone also ends
    // here, as no zone conversion is tried.
    if (!clock || !clock->UTCDateTime || !clock->UTCDateTime->Date || !clock->UTCDateTime->Time) {
        onvifLog(LogCategory::MsgStatus, "camera clock has no UTC date and time");
        return false;
    }
    const tt__Date &d = *clock->UTCDateTime->Date;
    const tt__Time &t = *clock->UTCDateTime->Time;
    time = CameraTime{d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second};
    if (!time.isValid()) {
        onvifLog(LogCategory::MsgStatus, "camera clock is not a real date");
        return false;
    }
    return true;
}

void WSuserToken::setHttpAccount(const std::string &user, const std::string &password)
{
    m_httpUser = user;
    m_httpPassword = password;
}

// Takes the lock itself, and std::mutex is not recursive, so callers must not hold g_offsetsLock.
int64_t WSuserToken::lastClockOffset(const std::string &address, int port)
{
    std::lock_guard<std::mutex> lock(g_offsetsLock);
    const auto found = g_offsets.find(cameraKey(address, port));
    return found == g_offsets.end() ? 0 : found->second;
}

bool WSuserToken::get_created(std::string &created, const std::string &address, int port, bool force)
{
    // A non-empty m_created marks the base as set, even one taken from the host's clock, so a
    // failed read is not tried again until force is set. Address and port are not looked at here:
    // one object serves one camera.
    if (!force && !m_created.empty()) {
        m_created = createdAfter(m_baseCameraTime, monotonicNs() - m_baseInstantNs);
        created = m_created;
        return true;
    }
    CameraTime cameraTime;
    const time_t hostNow = time(nullptr);
    if (readCameraClock(address, port, cameraTime)) {
        std::lock_guard<std::mutex> lock(g_offsetsLock);
        // Positive when the camera is ahead: camera 08:05:09 and host 08:04:39 store 30.
        g_offsets[cameraKey(address, port)] = epochSeconds(cameraTime) - int64_t(hostNow);
        onvifLog(LogCategory::MsgStatus, "ipc utc %s", cameraTime.text().c_str());
    } else {
        if (hostNow == time_t(-1))
            return false;
        const int64_t offset = lastClockOffset(address, port);
        cameraTime = CameraTime{1970, 1, 1, 0, 0, 0}.plusSeconds(int64_t(hostNow) + offset);
        onvifLog(LogCategory::MsgStatus, "ipc utc unread, host utc %+lld s: %s",
                 static_cast<long long>(offset), cameraTime.text().c_str());
    }
    // Taken after the clock read. An earlier instant would count the request's travel time as
    // elapsed and could put tokens ahead of the camera's clock.
    m_baseInstantNs = monotonicNs();
    m_baseCameraTime = cameraTime;
    m_created = cameraTime.text();
    created = m_created;
    return true;
}

// The nonce is the raw bytes, not their Base64 text, and the order of the three parts is fixed by
// the profile. An empty result means that OpenSSL failed.
std::string WSuserToken::passwordDigest(const std::string &nonce, const std::string &created,
                                        const std::string &password)
{
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), nonce.data(), nonce.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), created.data(), created.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1)
        return {};
    return CKXBase64::encode(digest, size);
}

bool WSuserToken::soap_wsse_userToken(soap *soap, const std::string &created, const char *id,
                                      const std::string &username, const std::string &password)
{
    if (created.empty())
        return false;
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return false;
    // Built with an explicit length because a random nonce may contain zero bytes.
    const std::string digest =
        passwordDigest(std::string(reinterpret_cast<const char *>(nonce), kNonceBytes), created, password);
    if (digest.empty())
        return false;

    if (!soap->header)
        soap->header = soap_new_SOAP_ENV__Header(soap);
    if (!soap->header)
        return false;
    // An existing Security element is kept with whatever else it holds, such as a Timestamp; only
    // its UsernameToken is replaced.
    _wsse__Security *security = soap->header->wsse__Security;
    if (!security)
        security = soap->header->wsse__Security = soap_new__wsse__Security(soap);
    // These objects and the strings below belong to the gSOAP context, which frees them;
    // soap_strdup copies, so the local strings may go out of scope.
    _wsse__UsernameToken *token = soap_new__wsse__UsernameToken(soap);
    _wsse__Password *pass = soap_new__wsse__Password(soap);
    wsse__EncodedString *encodedNonce = soap_new_wsse__EncodedString(soap);
    if (!security || !token || !pass || !encodedNonce)
        return false;
    token->wsu__Id = soap_strdup(soap, id);
    token->Username = soap_strdup(soap, username.c_str());
    pass->__item = soap_strdup(soap, digest.c_str());
    pass->Type = soap_strdup(soap, kPasswordDigestUri);
    token->Password = pass;
    encodedNonce->__item = soap_strdup(soap, CKXBase64::encode(nonce, kNonceBytes).c_str());
    encodedNonce->EncodingType = soap_strdup(soap, kBase64BinaryUri);
    token->Nonce = encodedNonce;
    token->wsu__Created = soap_strdup(soap, created.c_str());
    security->UsernameToken = token;
    return true;
}

int WSuserToken::soap_wsse_add_Timestamp(soap *soap, const char *id, time_t lifetime)
{
    // The leading :: selects gSOAP's function; without it the call would find this method and
    // recurse.
    return ::soap_wsse_add_Timestamp(soap, id, lifetime);
}

int WSuserToken::soap_smd_check(soap *soap, soap_smd_data *data, int result, const char *message)
{
    // On success data stays open for the next digest step; after a failure it has been cleaned up
    // and the caller must stop.
    if (result > 0)
        return SOAP_OK;
    // The newest queued OpenSSL error is the one the fault names; older ones are dropped with it.
    while (const unsigned long error = ERR_get_error())
        ERR_error_string_n(error, soap->msgbuf, sizeof soap->msgbuf);
    soap_smd_cleanup(soap, data);
    return soap_set_receiver_error(soap, message, soap->msgbuf, SOAP_SSL_ERROR);
}

} // namespace kxonvif
