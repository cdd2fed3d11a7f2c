#pragma once

#include <QJsonValue>

#include <cstddef>
#include <optional>

/** What a device's binary reports become for the device web pages. Every field is read within the given
 *  length; the device's bytes are never trusted for a size. Thread: any. */
namespace KXWebReports {

enum ReportType : unsigned
{
    ReportAlarm = 190,
    ReportAllStatus = 610,
    ReportChannels = 611,
};

/** Size of the record each report is copied into before it is read. */
constexpr std::size_t kAlarmChannelsRecord = 616;
constexpr std::size_t kAlarmShortRecord = 36;
constexpr std::size_t kAllStatusRecord = 2220;
constexpr std::size_t kChannelRecord = 312;
/** Device types with a report form of their own. */
constexpr int kDevTypeNvr = 3;
constexpr int kDevTypeHybrid = 6;

/** What the conversion needs to know of the device. */
struct Device
{
    bool alarmChannels = false; ///< the login answer's "GetAlarmChns"
    int devType = 0;
    int channelCount = 0;
};

/** The page's "Data" of report type, or nothing when the report is not sent at all (a type the pages do not
 *  use, or a channel report whose record length is not positive). A channel report holds only the records
 *  that lie whole in the payload, at most one per channel of the device.
 *  Ownership: reads length bytes of data (null with length 0 is allowed) during the call. */
std::optional<QJsonValue> toPageData(unsigned type, const void *data, std::size_t length,
                                     const Device &device);

} // namespace KXWebReports
