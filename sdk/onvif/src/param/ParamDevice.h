// Parameter classes of the Device service: device information (502), users (505), date, time and zone
// (524), the clock check, and the zone conversions the time class uses.
#pragma once
#include "param/CKXParamBase.h"

#include <boost/date_time/local_time/posix_time_zone.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <ctime>
#include <memory>

namespace kxonvif {

using PosixZone = boost::shared_ptr<boost::local_time::posix_time_zone>;

/** Device information block (620 bytes) from GetDeviceInformation and the first network interface. */
class CKXParamInfo : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 620;
    bool QueryParam(const KXNetQueryParamParam *block) override;
};

/** The logged-in account (65-byte user records: name, password, administrator flag) and account sets. */
class CKXParamUser : public CKXParamBase
{
public:
    static constexpr std::size_t kRecordSize = 65;
    /** The record of the session's own account; its password field stays zero. */
    bool QueryParamEx(const KXNetQueryParamParamEx *block) override;
    /** SetUser with every element of the list; an element without the administrator flag is sent as User. */
    bool SetParam(const KXNetSetParamParam *block) override;
};

/** Remote test 303: the camera restarts. The test block's content is not read. */
class CKXParamMaintain : public CKXParamBase
{
public:
    bool RemoteTest(const KXNetRemoteTestParam *block) override;
};

/** Set 521: the camera goes back to its factory settings (hard). The block's content is not read. */
class CKXParamLoadDefault : public CKXParamBase
{
public:
    bool SetParam(const KXNetSetParamParam *block) override;
};

/** Whether the camera answers its clock query; nothing is delivered. No message type leads here: it is
 *  made and initialised with the device service by whoever needs the check. */
class CKXParamGeneral : public CKXParamBase
{
public:
    bool QueryParamEx(const KXNetQueryParamParamEx *block) override;
};

/** The 96-byte time record: the zone text is the camera's own POSIX text both ways. */
class CKXParamSystemTime : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 96;
    static constexpr std::size_t kZoneOffset = 0, kZoneWidth = 16, kMarkerOffset = 29;
    /** The text that marks a camera's reply to GetSystemDateAndTime (byte 29 of the record). */
    static constexpr const char *kMarker = "standard-xarina";

    bool QueryParamEx(const KXNetQueryParamParamEx *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;

    bool Get_Dev_SystemDateTime(uint8_t *record);
    bool GetNTPServer(uint8_t *record);
    bool Set_Dev_SystemDateTime(const uint8_t *record);
    bool SetNTPServer(const uint8_t *record);

    /** The TZ text sent for the host's own zone: the first three characters of name, then the offset in
     *  the POSIX sign convention ("IST-05:30" east of Greenwich); "" at UTC. */
    static std::string hostZoneText(const std::string &name, std::time_t when);
};

/** A zone read from a camera's POSIX-convention TZ text (east negative); null when unreadable. */
PosixZone zoneFromCameraText(const std::string &text);
/** The text with its sign inverted: the first '+' becomes '-', else the first '-' becomes '+'. */
std::string invertZoneSign(std::string text);
/** Local time in zone to UTC; not-a-date-time for a local time that does not exist or is ambiguous. */
boost::posix_time::ptime get_local_to_utc(const boost::posix_time::ptime &local, const PosixZone &zone);
/** UTC to local time in zone (base offset, plus summer time when in force); without a zone, utc. */
boost::posix_time::ptime get_utc_to_local(const boost::posix_time::ptime &utc, const PosixZone &zone);

} // namespace kxonvif
