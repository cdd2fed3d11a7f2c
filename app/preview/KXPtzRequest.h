#pragma once

#include <QString>

/** The PTZ requests of the live-view page as the vendor dispatch takes them: one JSON object written
 *  compactly on one line ended by a line feed, keys in sorted order, "channel" the channel's number on its
 *  device. An empty text for a command that is not sent. */
namespace KXPtzRequest {

/** Movement, zoom, focus and iris: type 1 to 15 as the PTZ panel numbers them; empty for other types. */
QString normal(quint64 channel, int type, bool start, int speed);
/** The cruise: its number field goes to "time", the speed slider to "line speed". */
QString cruise(quint64 channel, int time, bool start, int lineSpeed);
/** op 16 set, 17 clear, 18 call preset row index; empty for other codes. */
QString preset(quint64 channel, int index, int op);

constexpr int kPresetSet = 16;
constexpr int kPresetClear = 17;
constexpr int kPresetCall = 18;

} // namespace KXPtzRequest
