// This computer's offset from UTC as the library writes it for cameras and for the device layer.
#pragma once
#include <cstddef>
#include <ctime>

namespace kxonvif {

/** Writes "+HH:MM" or "-HH:MM" (at most 7 bytes with the zero) for the local offset at the instant
 *  when; nothing when the whole-hour part is 0, so the buffer keeps what it held. */
void localOffsetText(char *buffer, std::time_t when);

/** The same offset as a POSIX zone text "CST-HH:MM" (POSIX counts west of Greenwich as positive), or
 *  an empty text when the whole-hour part is 0. */
void posixZoneText(char *buffer, std::size_t size, std::time_t when);

} // namespace kxonvif
