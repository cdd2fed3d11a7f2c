// NAL unit framing between Annex B (four-byte start codes) and MP4 (32-bit lengths), and the
// decoder configuration records "avcC" and "hvcC" built from a key frame's parameter sets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxplay {

/** The records hold at most this many bytes. */
constexpr size_t kConfigRecordCapacity = 1024;

/** Turns length-prefixed NAL units back into four-byte start codes, in place (same length).
 *  Stops at a length that would run past the buffer. */
void ff_avc_unparse_nal_units(uint8_t *buf, size_t size);

/** Calls visit(unit, length) for each NAL unit of an Annex B buffer split at four-byte start codes; bytes
 *  before the first are not a unit. (Samples store each unit behind its 32-bit big-endian length.) */
template <typename Visit> void for_each_nal_unit(const uint8_t *buf, size_t size, Visit visit);

/** AVCDecoderConfigurationRecord from the last SPS and PPS of the prefix; false when there is none.
 *  cut: the prefix ends inside its last unit, which is then not used. */
bool kx_extra_data_h264(const uint8_t *prefix, size_t size, bool cut, std::vector<uint8_t> &record);

/** HEVCDecoderConfigurationRecord from the VPS, SPS, PPS and SEI units of the prefix; false when the
 *  parameter sets are missing, too many, or cannot be parsed. cut: as above. */
bool kx_extra_data_h265(const uint8_t *prefix, size_t size, bool cut, std::vector<uint8_t> &record);

/** The first four-byte start code at or after p, or end. */
const uint8_t *find_start_code4(const uint8_t *p, const uint8_t *end);

template <typename Visit> void for_each_nal_unit(const uint8_t *buf, size_t size, Visit visit)
{
    const uint8_t *end = buf + size;
    const uint8_t *p = find_start_code4(buf, end);
    while (p < end) {
        while (p < end && *p == 0)
            ++p;
        if (p >= end)
            break;
        ++p; // the 0x01
        const uint8_t *next = find_start_code4(p, end);
        visit(p, size_t(next - p));
        p = next;
    }
}

} // namespace kxplay
