// The player's diagnostic lines: to the log file KXPlayInitLog opens, never to the terminal.
#pragma once

namespace kxplay {

/** Writes the formatted line (with its own line end) to the player's log; nothing while none is open. */
void PlayLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kxplay
