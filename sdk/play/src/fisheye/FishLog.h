// Diagnostics of the fisheye dewarper: one-off lines to standard output, the per-frame trace to the
// log writer, and only while the trace is switched on.
#pragma once
#include "kxcommon/LogWriter.h"

namespace kxplay {

/** Prints "===tarvo " and the formatted line to standard output. */
void FishLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

/** Writes a per-frame line to the fisheye trace writer, when the trace is on and its file open. */
void FishTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

/** The trace switch (off by default) and its writer (open it with a path to see the lines). */
void SetFishTrace(bool on);
kxcommon::CLogWriter &FishTraceWriter();

} // namespace kxplay
