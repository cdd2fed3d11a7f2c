/*
 * Translates between calls to a camera's Device service and the fixed-offset byte records that
 * parameter blocks carry. Each method that calls the camera opens its own Guard from the host,
 * port and credentials held by the object, so no connection is shared between calls. Queries fill
 * a zeroed buffer at the offsets below and deliver it only once the calls they depend on have
 * succeeded, so a field the camera left out reads as zero. Sets decode the record into request
 * objects that point at local variables, which must stay alive until the call returns. The time
 * class also converts between UTC and the camera's zone, whose offset sign is the reverse of the
 * one Boost reads.
 */
#include "param/ParamDevice.h"

#include "OnvifLog.h"
#include "OnvifProxyGuard.h"
#include "param/ReplyRecorder.h"
#include "session/LocalTimeZone.h"

#include "soapDeviceBindingProxy.h"

#include <boost/date_time/local_time/local_date_time.hpp>

#include <algorithm>

namespace kxonvif {

namespace {

using Guard = OnvifProxyGuard<DeviceBindingProxy>;

// Device information block.
constexpr std::size_t kInfoDeviceName = 4, kInfoMac = 81, kInfoSoftware = 117, kInfoHardware = 153,
                      kInfoIp = 225, kInfoWebPort = 252, kInfoSerial = 517;
// Widths are in bytes and must keep each field inside the 620-byte block: the serial number, the
// field furthest in, starts at 517 and ends at 549.
constexpr std::size_t kInfoTextWidth = 36, kInfoIpWidth = 16, kInfoSerialWidth = 32;

// Time record.
constexpr std::size_t kTimeZone = 0, kTimeZoneWidth = 16, kTimeType = 16, kTimeDst = 17, kTimeZoneSource = 18,
                      kTimeYear = 20, kTimeMonth = 24, kTimeDay = 25, kTimeHour = 26, kTimeSecond = 27,
                      kTimeMinute = 28, kTimeMarker = 29, kTimeNtpType = 30, kTimeNtp = 32, kTimeNtpWidth = 64;

// User record.
constexpr std::size_t kUserName = 0, kUserPassword = 32, kUserTextWidth = 32, kUserAdmin = 64;

} // namespace

/* ---- 502 ---- */

bool CKXParamInfo::QueryParam(const KXNetQueryParamParam *block)
{
    // Zeroed first, because the whole block is delivered, including the bytes no field below
    // covers.
    uint8_t info[kSize] = {};
    {
        Guard guard(m_host, m_port, m_user, m_password);
        guard.prepare(true);
        _tds__GetDeviceInformation request;
        _tds__GetDeviceInformationResponse response;
        // This call is mandatory: without device information nothing is delivered. The interface
        // query further down is optional.
        if (guard.proxy().GetDeviceInformation(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
            return false;
        putText(info + kInfoDeviceName, kInfoTextWidth, response.Manufacturer);
        putText(info + kInfoSoftware, kInfoTextWidth, response.FirmwareVersion);
        putText(info + kInfoHardware, kInfoTextWidth, response.HardwareId);
        putText(info + kInfoSerial, kInfoSerialWidth, response.SerialNumber);
    }
    {
        Guard guard(m_host, m_port, m_user, m_password);
        guard.prepare(true);
        _tds__GetNetworkInterfaces request;
        _tds__GetNetworkInterfacesResponse response;
        // A failure here is tolerated: the MAC field stays zero and the rest is still delivered.
        // The list and its pointers are checked because the reply may leave any of them out.
        if (guard.proxy().GetNetworkInterfaces(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK &&
            !response.NetworkInterfaces.empty() && response.NetworkInterfaces[0] &&
            response.NetworkInterfaces[0]->Info) {
            std::string mac = response.NetworkInterfaces[0]->Info->HwAddress;
            // The record wants dashes, so 00:11:22:aa:bb:cc becomes 00-11-22-aa-bb-cc.
            std::replace(mac.begin(), mac.end(), ':', '-');
            putText(info + kInfoMac, kInfoTextWidth, mac);
        }
    }
    // Address and port are the ones this session connects with, not values read from the camera.
    putText(info + kInfoIp, kInfoIpWidth, m_host);
    putU32(info + kInfoWebPort, uint32_t(m_port));
    deliver(block, info, false);
    return true;
}

/* ---- 505 ---- */

bool CKXParamUser::QueryParamEx(const KXNetQueryParamParamEx *block)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tds__GetUsers request;
    _tds__GetUsersResponse response;
    if (guard.proxy().GetUsers(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    // Only the entry whose name equals the login name is delivered. If the camera lists no such
    // user, nothing is delivered and the method still returns true.
    for (const tt__User *user : response.User) {
        if (!user || user->Username != m_user)
            continue;
        // The password is never handed out: the field stays zero.
        uint8_t record[kRecordSize] = {};
        putText(record + kUserName, kUserTextWidth, user->Username);
        // Only the Administrator level gives 1; each other level the camera may report becomes 0.
        record[kUserAdmin] = user->UserLevel == tt__UserLevel__Administrator ? 1 : 0;
        deliverEx(block, record, sizeof record);
    }
    return true;
}

// Turns the list of 65-byte elements into one SetUser request, so all accounts go to the camera in
// a single call. A missing or empty list is refused before anything is sent.
bool CKXParamUser::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->list_param || block->list_param_count == 0)
        return false;
    Guard guard(m_host, m_port, m_user, m_password);
    _tds__SetUser request;
    // Both vectors get their full size up front, because the request keeps pointers to their
    // elements. Growing them inside the loop could move the elements and leave those pointers
    // dangling.
    std::vector<tt__User> users(block->list_param_count);
    std::vector<std::string> passwords(block->list_param_count);
    const auto *elements = static_cast<const uint8_t *>(block->list_param);
    for (uint32_t i = 0; i < block->list_param_count; ++i) {
        // Elements lie back to back without padding, so element 2 starts at byte 130.
        const uint8_t *element = elements + i * kRecordSize;
        users[i].Username = getText(element + kUserName, kUserTextWidth);
        passwords[i] = getText(element + kUserPassword, kUserTextWidth);
        users[i].Password = &passwords[i];
        // A level is always named: the schema's first value would make every account an administrator.
        users[i].UserLevel = element[kUserAdmin] ? tt__UserLevel__Administrator : tt__UserLevel__User;
        request.User.push_back(&users[i]);
    }
    guard.prepare(true);
    _tds__SetUserResponse response;
    return guard.proxy().SetUser(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

/* ---- 303, 521, clock check ---- */

bool CKXParamMaintain::RemoteTest(const KXNetRemoteTestParam *)
{
    // Success means the camera accepted the reboot request, not that it is back up; the text of
    // its answer goes to the log only.
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tds__SystemReboot request;
    _tds__SystemRebootResponse response;
    if (guard.proxy().SystemReboot(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    onvifLog(LogCategory::MsgStatus, "dev(%s:%d) reboot: %s", m_host.c_str(), m_port, response.Message.c_str());
    return true;
}

bool CKXParamLoadDefault::SetParam(const KXNetSetParamParam *)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tds__SetSystemFactoryDefault request;
    // The ONVIF hard default also resets network settings, which the soft one keeps, so the camera
    // may no longer answer at m_host afterwards.
    request.FactoryDefault = tt__FactoryDefaultType__Hard;
    _tds__SetSystemFactoryDefaultResponse response;
    return guard.proxy().SetSystemFactoryDefault(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamGeneral::QueryParamEx(const KXNetQueryParamParamEx *)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(false);
    _tds__GetSystemDateAndTime request;
    _tds__GetSystemDateAndTimeResponse response;
    // The time in the response is ignored; only whether the call succeeded counts.
    return guard.proxy().GetSystemDateAndTime(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

/* ---- 524 ---- */

std::string invertZoneSign(std::string text)
{
    // A '+' is looked for first and only one sign is changed, so IST-05:30 becomes IST+05:30 and a
    // text without a sign comes back unchanged.
    std::size_t at = text.find('+');
    if (at != std::string::npos)
        text[at] = '-';
    else if ((at = text.find('-')) != std::string::npos)
        text[at] = '+';
    return text;
}

// Boost reads a positive offset as east of Greenwich while the camera text counts east as
// negative, so the sign is turned before parsing. Without that, IST-05:30 would end up eleven
// hours off.
PosixZone zoneFromCameraText(const std::string &text)
{
    if (text.empty())
        return {};
    try {
        return PosixZone(new boost::local_time::posix_time_zone(invertZoneSign(text)));
    } catch (const std::exception &) {
        // Boost throws on text it cannot parse. That becomes a null zone, the same result as for
        // empty text, so a caller that must tell the two apart has to check the text itself.
        return {};
    }
}

// With the zone read from IST-05:30, 10:00 local gives 04:30 UTC. A null zone returns the input
// unchanged, which treats it as UTC already.
boost::posix_time::ptime get_local_to_utc(const boost::posix_time::ptime &local, const PosixZone &zone)
{
    if (local.is_special() || !zone)
        return local;
    // The flag makes Boost yield not-a-date-time instead of throwing when summer time rules skip
    // or repeat the local time.
    boost::local_time::local_date_time at(local.date(), local.time_of_day(), zone,
                                          boost::local_time::local_date_time::NOT_DATE_TIME_ON_ERROR);
    return at.is_special() ? boost::posix_time::ptime(boost::posix_time::not_a_date_time) : at.utc_time();
}

// The reverse of get_local_to_utc: 04:30 UTC becomes 10:00 for IST-05:30. Each UTC instant has
// exactly one local time, so there is no error case to handle here.
boost::posix_time::ptime get_utc_to_local(const boost::posix_time::ptime &utc, const PosixZone &zone)
{
    if (utc.is_special() || !zone)
        return utc;
    return boost::local_time::local_date_time(utc, zone).local_time();
}

// Only the first three characters of name are kept, which drops an old offset behind them:
// IST+01:00 on a host at +05:30 gives IST-05:30. The offset is taken for the moment given in when,
// so summer time in force then is included.
std::string CKXParamSystemTime::hostZoneText(const std::string &name, std::time_t when)
{
    char offset[8] = {};
    localOffsetText(offset, when);
    // An empty offset stands for UTC and gives an empty zone text, without the name.
    if (!offset[0])
        return "";
    // Cameras count west of Greenwich as positive.
    offset[0] = offset[0] == '+' ? '-' : '+';
    return name.substr(0, 3) + offset;
}

// Fills the clock part of the record and leaves the NTP fields alone. It returns false only when
// the call fails; a reply lacking some parts returns true early, and the fields not yet reached
// keep what the caller put there, so the caller must pass a zeroed record.
bool CKXParamSystemTime::Get_Dev_SystemDateTime(uint8_t *record)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(false);
    // Attached before the call so that it holds the raw reply, which the marker search below needs
    // in addition to the parsed response.
    ReplyRecorder reply(guard.context());
    _tds__GetSystemDateAndTime request;
    _tds__GetSystemDateAndTimeResponse response;
    if (guard.proxy().GetSystemDateAndTime(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    record[kTimeMarker] = reply.bytes().find(kMarker) != std::string::npos ? 1 : 0;
    const tt__SystemDateAndTime *clock = response.SystemDateAndTime;
    if (!clock)
        return true;
    std::string zoneText;
    if (clock->TimeZone) {
        // Cut to the field's width, so the conversion below works with no more of the text than
        // the record has room for.
        zoneText = clock->TimeZone->TZ.substr(0, kTimeZoneWidth);
        putText(record + kTimeZone, kTimeZoneWidth, zoneText);
    }
    // The schema numbers Manual as 0 and NTP as 1, the same values Set_Dev_SystemDateTime tests
    // for.
    record[kTimeType] = uint8_t(clock->DateTimeType);
    record[kTimeDst] = clock->DaylightSavings ? 1 : 0;
    if (!clock->UTCDateTime)
        return true;
    int year, month, day, hour, minute, second;
    const tt__DateTime *local = clock->LocalDateTime;
    // The camera's own local time is preferred, as it needs no conversion. Otherwise local time is
    // worked out from UTC and the zone text.
    if (local && local->Date && local->Time) {
        year = local->Date->Year, month = local->Date->Month, day = local->Date->Day;
        hour = local->Time->Hour, minute = local->Time->Minute, second = local->Time->Second;
    } else {
        const tt__DateTime *utc = clock->UTCDateTime;
        if (!utc->Date || !utc->Time)
            return true;
        boost::posix_time::ptime at;
        try {
            // The Boost date constructor throws on an impossible date such as 31 February, hence
            // the try block.
            at = boost::posix_time::ptime(
                boost::gregorian::date(utc->Date->Year, utc->Date->Month, utc->Date->Day),
                boost::posix_time::time_duration(utc->Time->Hour, utc->Time->Minute, utc->Time->Second));
        } catch (const std::exception &) {
            return true; // a date the calendar does not know leaves the fields empty
        }
        // With an empty or unreadable zone text the zone is null, and the UTC time is shown as it
        // is.
        const boost::posix_time::ptime shown = get_utc_to_local(at, zoneFromCameraText(zoneText));
        const auto date = shown.date();
        const auto time = shown.time_of_day();
        year = date.year(), month = date.month(), day = date.day();
        hour = int(time.hours()), minute = int(time.minutes()), second = int(time.seconds());
    }
    putU32(record + kTimeYear, uint32_t(year));
    record[kTimeMonth] = uint8_t(month);
    record[kTimeDay] = uint8_t(day);
    record[kTimeHour] = uint8_t(hour);
    // In this record the second (byte 27) comes before the minute (byte 28).
    record[kTimeSecond] = uint8_t(second);
    record[kTimeMinute] = uint8_t(minute);
    return true;
}

// Uses only the first manually configured server. A camera without one still counts as success and
// leaves the NTP fields as they were.
bool CKXParamSystemTime::GetNTPServer(uint8_t *record)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tds__GetNTP request;
    _tds__GetNTPResponse response;
    if (guard.proxy().GetNTP(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    if (!record)
        return false;
    if (!response.NTPInformation || response.NTPInformation->NTPManual.empty() ||
        !response.NTPInformation->NTPManual[0])
        return true;
    const tt__NetworkHost &server = *response.NTPInformation->NTPManual[0];
    record[kTimeNtpType] = uint8_t(server.Type);
    // The first address present wins, in the order DNS name, IPv4, IPv6, whatever Type says.
    const std::string *address = server.DNSname ? server.DNSname : server.IPv4Address ? server.IPv4Address
                                                                                       : server.IPv6Address;
    if (address)
        putText(record + kTimeNtp, kTimeNtpWidth, *address);
    return true;
}

// Both reads must succeed, as they fill different parts of the same record; if either fails,
// nothing is delivered.
bool CKXParamSystemTime::QueryParamEx(const KXNetQueryParamParamEx *block)
{
    uint8_t record[kSize] = {};
    if (!Get_Dev_SystemDateTime(record) || !GetNTPServer(record))
        return false;
    deliverEx(block, record, sizeof record);
    return true;
}

// The time type decides what is sent. With 1 (NTP) only the mode and the summer time flag go out;
// with 0 the zone and a UTC time are added, taken from the host's clock or from the record.
bool CKXParamSystemTime::Set_Dev_SystemDateTime(const uint8_t *record)
{
    Guard guard(m_host, m_port, m_user, m_password);
    _tds__SetSystemDateAndTime request;
    request.DateTimeType = record[kTimeType] == 1 ? tt__SetDateTimeType__NTP : tt__SetDateTimeType__Manual;
    request.DaylightSavings = record[kTimeDst] != 0;
    // Declared outside the branch because the request points at them until the call at the end.
    tt__TimeZone zone;
    tt__DateTime dateTime;
    tt__Date date;
    tt__Time time;
    if (record[kTimeType] == 0) {
        boost::posix_time::ptime utc;
        const std::string text = getText(record + kTimeZone, kTimeZoneWidth);
        // Source 1 means the host's clock: the date and time in the record are ignored, and only
        // the start of its zone text is used, as the name.
        if (getU16(record + kTimeZoneSource) == 1) {
            const std::time_t now = std::time(nullptr);
            zone.TZ = hostZoneText(text, now);
            utc = boost::posix_time::from_time_t(now);
        } else {
            // The record holds the camera's own text: sent as it is, read with the sign turned once.
            zone.TZ = text;
            // Empty text also gives a null zone but is accepted, and the record's time is then
            // taken as UTC. Text that is present but unreadable is refused, since the UTC time
            // could not be worked out.
            const PosixZone posix = zoneFromCameraText(text);
            if (!posix && !text.empty())
                return false;
            try {
                const boost::posix_time::ptime local(
                    boost::gregorian::date(getU16(record + kTimeYear), record[kTimeMonth], record[kTimeDay]),
                    boost::posix_time::time_duration(record[kTimeHour], record[kTimeMinute], record[kTimeSecond]));
                utc = get_local_to_utc(local, posix);
            } catch (const std::exception &) {
                return false;
            }
            // Catches a local time that does not exist or occurs twice at a summer time change; no
            // single UTC time could be sent for it.
            if (utc.is_special())
                return false;
        }
        const auto d = utc.date();
        const auto t = utc.time_of_day();
        date.Year = d.year(), date.Month = d.month(), date.Day = d.day();
        time.Hour = int(t.hours()), time.Minute = int(t.minutes()), time.Second = int(t.seconds());
        dateTime.Date = &date;
        dateTime.Time = &time;
        request.TimeZone = &zone;
        request.UTCDateTime = &dateTime;
    }
    guard.prepare(true);
    _tds__SetSystemDateAndTimeResponse response;
    return guard.proxy().SetSystemDateAndTime(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

// Replaces the manual server list with the one server in the record and turns DHCP-supplied
// servers off. The type byte selects which address member is filled, using the numbers
// GetNTPServer stores.
bool CKXParamSystemTime::SetNTPServer(const uint8_t *record)
{
    Guard guard(m_host, m_port, m_user, m_password);
    _tds__SetNTP request;
    request.FromDHCP = false;
    tt__NetworkHost server;
    std::string address = getText(record + kTimeNtp, kTimeNtpWidth);
    switch (record[kTimeNtpType]) {
    case 2:
        server.Type = tt__NetworkHostType__DNS;
        server.DNSname = &address;
        break;
    case 1:
        server.Type = tt__NetworkHostType__IPv6;
        server.IPv6Address = &address;
        break;
    // Type 0 and unknown values are sent as IPv4.
    default:
        server.Type = tt__NetworkHostType__IPv4;
        server.IPv4Address = &address;
        break;
    }
    request.NTPManual.push_back(&server);
    guard.prepare(true);
    _tds__SetNTPResponse response;
    return guard.proxy().SetNTP(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamSystemTime::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->param)
        return false;
    uint8_t record[kSize];
    // Copies 96 bytes, so the caller's buffer must be at least that long.
    std::memcpy(record, block->param, kSize);
    if (!Set_Dev_SystemDateTime(record))
        return false;
    // The server is written only in NTP mode and only after the clock set succeeded. If this
    // second call fails, the method returns false although the new mode is already in place.
    return record[kTimeType] != 1 || SetNTPServer(record);
}

} // namespace kxonvif
