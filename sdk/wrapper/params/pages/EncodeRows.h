// Rows the encoding and recording pages share: the eight-entry resolution capability table a channel
// offers, and the stream encoding element of the encoding pages at any base offset (the area element
// carries it 20 bytes further on). Pages join these with rows of their own into one flat element.
#pragma once
#include "engine/ParamTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kxwrap {
namespace encoderows {

template <size_t Total, size_t N>
constexpr void appendRows(std::array<ptable::Field, Total> &out, size_t &at, const ptable::Field (&rows)[N])
{
    for (size_t i = 0; i < N; ++i)
        out[at++] = rows[i];
}

/** The rows of several tables, in order, as one table. */
template <size_t... N>
constexpr std::array<ptable::Field, (N + ...)> joined(const ptable::Field (&...parts)[N])
{
    std::array<ptable::Field, (N + ...)> out{};
    size_t at = 0;
    (appendRows(out, at, parts), ...);
    return out;
}

/** A joined table as the rows of a page; rows must have static storage. */
template <size_t N> constexpr ptable::Fields fieldsOf(const std::array<ptable::Field, N> &rows)
{
    ptable::Fields f;
    f.rows = rows.data();
    f.count = N;
    return f;
}

/** Eight entries of 12 bytes from Base, each field an array of eight {"item": v}, written whatever the
 *  entry count says; the device's own offer, so never saved. */
template <uint32_t Base>
inline constexpr ptable::Field kCapabilityRows[] = {
    ptable::itemArray("FrameRateMin", Base + 0, 1, 8, 12).queryOnly(),
    ptable::itemArray("FrameRateMax", Base + 1, 1, 8, 12).queryOnly(),
    ptable::itemArray("ResolutionWidth", Base + 4, 2, 8, 12).queryOnly(),
    ptable::itemArray("ResolutionHight", Base + 6, 2, 8, 12).queryOnly(),
    ptable::itemArray("BitrateRange", Base + 8, 4, 8, 12).queryOnly(),
};

/** The keys every stream encoding element carries, its 132 bytes starting at Base (the capability table is
 *  separate, at Base + 20). */
template <uint32_t Base>
inline constexpr ptable::Field kStreamRows[] = {
    ptable::u8("BitRateMode", Base + 8),
    ptable::u8("Bitrate", Base + 9),
    ptable::u16("CustomBitrate", Base + 10),
    ptable::u8("BitrateType", Base + 12),
    ptable::u8("VideoQuality", Base + 13),
    ptable::u8("AudioSwitch", Base + 14),
    ptable::u8("Num", Base + 15).queryOnly(),
    ptable::u8("IFrameInterval", Base + 16),
    ptable::u8("Fps", Base + 17),
    ptable::u8("ResolutionsetIndex", Base + 18),
    ptable::u8("HaveAudio", Base + 19).queryOnly(),
    ptable::u8("VideoEncType", Base + 118),
    ptable::u8("ProfileLevel", Base + 119),
    ptable::u8("UsedEncType", Base + 120),
    ptable::bitsOf("UseJPEG", Base + 123, 1, 0, 1).queryOnly(),
    ptable::bitsOf("HideEncType", Base + 123, 1, 1, 1).queryOnly(),
};

/** The main stream's own keys, shared by the main-stream and alarm-stream pages. The audio codec is never
 *  queried there, so a save without it keeps the device's byte. */
inline constexpr ptable::Field kMainStreamOwnRows[] = {
    ptable::u8("AMRSwitch", 121),
    ptable::u8("SoleResolutionMode", 122).queryOnly(),
    ptable::u8("AudioEncType", 117).saveOnly().guarded(),
};

inline constexpr auto kMainStreamElement = joined(kStreamRows<0>, kCapabilityRows<20>, kMainStreamOwnRows);

constexpr uint32_t kStreamElementSize = 132;

} // namespace encoderows
} // namespace kxwrap
