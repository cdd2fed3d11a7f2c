// What the commands that read record files share: opening one with the reason for a failure in words, and
// telling whether two names are the same file.
#pragma once
#include "CBaseRecordFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kxplaytool {

/** Large enough for any frame our writers produce; the players use 2 MiB. */
constexpr int kRecordFrameCapacity = 32 * 1024 * 1024 + KX_FRAME_HEAD_SIZE;

/** Opens path for reading in the format its name selects; null, said on standard error, when it cannot. */
std::unique_ptr<kxplay::CBaseRecordFile> openRecordReader(const char *path);

/** True when both names lead to one file (same device and inode, through links or other paths). */
bool sameFile(const char *a, const char *b);

/** "N damaged part(s) skipped": what a reader passed over (damaged frames, stretches, a frame cut short). */
std::string lossText(uint64_t skipped);

/** Prints "<program>: <what> "<path>": <reason> (<code>)" on standard error. */
void sayRecordError(const char *what, const char *path, int code);

} // namespace kxplaytool
