// Diagnostics of the fisheye dewarper: one-off lines to the player's log, the per-frame trace to a
// writer of its own, and only while the trace is switched on.
#pragma once
#include "kxcommon/LogWriter.h"

namespace kxplay {

/** Writes "===tarvo " and the formatted line to the player's log (KXPlayInitLog). */
void FishLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

/** Writes a per-frame line to the fisheye trace writer, when the trace is on and its file open. */
void FishTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

/** The trace switch (off by default) and its writer (open it with a path to see the lines). */
void SetFishTrace(bool on);
kxcommon::CLogWriter &FishTraceWriter();

} // namespace kxplay
