// The device's binary face and object report as the JSON texts the caller receives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kxwrap {

/** Called once with {"FaceInfo": [...]} and header {"report type": 1, "version": v} when the report holds
 *  faces, then once with {"SnapedObjInfo": [...]} and "report type" 2 when it holds snapped objects. */
using FaceReportSink = std::function<void(const std::string &json, const std::string &header)>;

/** Reads entries while each header and its pictures lie inside the report; an entry header shorter than
 *  its version's fields or a negative picture length ends the reading. */
void parseFaceReport(const uint8_t *data, size_t length, const FaceReportSink &sink);

/** Seconds since 1970 of a report date: year since 2000, month, day, hour, minute, second. */
int64_t faceReportTime(const uint8_t *date);

} // namespace kxwrap
