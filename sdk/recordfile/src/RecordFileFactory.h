// Which record format a file is in. A writer goes by the name it is given, so that the name says what the
// file holds; a reader goes by the file's head, so that a renamed file still reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "CBaseRecordFile.h"

namespace kxplay {

enum class RecordFormat
{
    Private,
    Avi,
    Mp4
};

// ---- writers: by name ----

/** Picks the format from the first three characters after the last '.' of the file name,
 *  case-sensitively: "avi", "mp4", anything else the private format.
 *  Returns 0, or -1 for a name without '.'. */
int RecordFormatOfPath(const char *path, RecordFormat &format);

/** Creates the record-file object to write path in the format its name picks (not opened).
 *  Returns null for a name without '.'. */
std::unique_ptr<CBaseRecordFile> CreateRecordFile(const char *path);

// ---- readers: by head ----

/** Bytes of a file's head that RecordFormatOfHead looks at. */
constexpr size_t kRecordHeadProbeLength = 12;

/** Picks the format from the first length bytes of a file: "ALKXFile" (also the customer variant
 *  "DURNFile", and a raw frame stream starting with a frame head) the private format; a box type "ftyp"
 *  at offset 4, or one of the other top-level boxes an MP4 starts with, MP4; "RIFF" and "AVI " at
 *  offset 8 AVI. Returns 0, or kRecordUnknownFormat (also for too few bytes). */
int RecordFormatOfHead(const uint8_t *head, size_t length, RecordFormat &format);

/** RecordFormatOfHead on the file at path. Returns 0, kRecordNotFound, kRecordNoAccess, kRecordNotAFile
 *  (a folder, a device), kRecordUnknownFormat (no known head, an empty or short file) or kRecordFailed
 *  (the head could not be read). */
int RecordFormatOfFile(const char *path, RecordFormat &format);

/** Opens path for reading in the format its head shows. result is 0 with the open reader, or the
 *  RecordFormatOfFile refusal, or what the format's Open answered, with null. */
std::unique_ptr<CBaseRecordFile> OpenRecordFile(const char *path, const char *password, bool checkPassword,
                                                int &result);

} // namespace kxplay
