// The choice of the record format by file name, the same at every place that creates a record file.
#pragma once
#include <memory>

#include "CBaseRecordFile.h"

namespace kxplay {

enum class RecordFormat
{
    Private,
    Avi,
    Mp4
};

/** Picks the format from the first three characters after the last '.' of the file name,
 *  case-sensitively: "avi", "mp4", anything else the private format.
 *  Returns 0, or -1 for a name without '.'. */
int RecordFormatOfPath(const char *path, RecordFormat &format);

/** Creates the record-file object for path (not opened).
 *  Returns null for a name without '.'. */
std::unique_ptr<CBaseRecordFile> CreateRecordFile(const char *path);

} // namespace kxplay
