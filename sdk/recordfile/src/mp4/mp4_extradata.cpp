/*
 * Rewrites NAL unit framing and builds the avcC and hvcC decoder records from the leading bytes of
 * a key frame. Both builders split the prefix with for_each_nal_unit, keep pointers into it rather
 * than copies, and write through box_bytes once the units are gathered. The HEVC builder also
 * decodes parameter sets: a bit_reader strips the emulation bytes, the parse functions walk the
 * syntax in exact bit order, and the results merge into one hvcc_config. Fields that are skipped
 * matter as much as those kept, since one misread bit shifts everything after it. A builder that
 * returns false leaves the record empty.
 */
#include "mp4_extradata.h"

#include <algorithm>
#include <cstring>

#include "atom_basic.h"

namespace kxplay {

// Searches for the 0x01 byte with memchr and then looks back for three zeros, which is faster than
// testing each position. In 00 00 00 00 01 the 1 is at index 4, so the result is index 1 and the
// extra zero stays in front. A three-byte start code after a nonzero byte does not match and
// remains inside its unit.
const uint8_t *find_start_code4(const uint8_t *p, const uint8_t *end)
{
    if (end - p < 4)
        return end;
    // The first possible 0x01 is three bytes in, which also keeps the q[-3] look-back at or after
    // p.
    const uint8_t *q = p + 3;
    while (q < end) {
        q = static_cast<const uint8_t *>(std::memchr(q, 1, size_t(end - q)));
        if (!q)
            return end;
        if (q[-1] == 0 && q[-2] == 0 && q[-3] == 0)
            return q - 3;
        ++q;
    }
    return end;
}

// Walks from length to length: 00 00 00 02 AA BB becomes 00 00 00 01 AA BB and pos moves from 0 to
// 6. A length of zero is accepted and advances by the four bytes alone. Units before a bad length
// stay converted.
void ff_avc_unparse_nal_units(uint8_t *buf, size_t size)
{
    size_t pos = 0;
    while (size - pos >= 4) {
        const uint32_t length = get_be32(buf + pos);
        // Comparing with what is left avoids a sum that could wrap, and the loop condition keeps
        // the subtraction from going below zero. This check also keeps pos at or below size.
        if (length > size - pos - 4)
            break;
        buf[pos] = 0;
        buf[pos + 1] = 0;
        buf[pos + 2] = 0;
        buf[pos + 3] = 1;
        pos += 4 + length;
    }
}

// A later SPS or PPS replaces an earlier one, so the record holds one of each. The saved pointers
// refer to the prefix, so record must not share its storage.
bool kx_extra_data_h264(const uint8_t *prefix, size_t size, bool cut, std::vector<uint8_t> &record)
{
    const uint8_t *sps = nullptr, *pps = nullptr;
    size_t spsLength = 0, ppsLength = 0;
    for_each_nal_unit(prefix, size, [&](const uint8_t *unit, size_t length) {
        // An empty unit has no header byte to read. In a cut prefix, the unit that touches the end
        // is the incomplete one.
        if (length == 0 || (cut && unit + length == prefix + size))
            return;
        const int type = unit[0] & 0x1F;
        if (type == 7) {
            sps = unit;
            spsLength = length;
        } else if (type == 8) {
            pps = unit;
            ppsLength = length;
        }
    });
    record.clear();
    // Bytes 1 to 3 of the SPS are copied into the record head, hence the minimum of 4. Both
    // lengths are stored in 16 bits, hence the maximum.
    if (!sps || !pps || ppsLength > 0xFFFF || spsLength < 4 || spsLength > 0xFFFF)
        return false;
    box_bytes out(record);
    out.u8(1);
    out.u8(sps[1]);
    out.u8(sps[2]);
    out.u8(sps[3]);
    // Six reserved one bits and the value 3, meaning that samples use four-byte unit lengths. It
    // must agree with the prefixes the muxer writes.
    out.u8(0xFF);
    // Three reserved one bits and an SPS count of 1.
    out.u8(0xE1);
    out.u16(uint32_t(spsLength));
    out.bytes(sps, spsLength);
    out.u8(1);
    out.u16(uint32_t(ppsLength));
    out.bytes(pps, ppsLength);
    if (record.size() > kConfigRecordCapacity) {
        record.clear();
        return false;
    }
    return true;
}

namespace {

enum HevcNalType
{
    kVps = 32,
    kSps = 33,
    kPps = 34,
    kSeiPrefix = 39,
    kSeiSuffix = 40
};

// Reads bits of a NAL unit's payload with emulation-prevention bytes removed. A read past the end
// or an Exp-Golomb code longer than 32 bits sets the error flag; every later read gives 0.
class bit_reader
{
public:
    // Copies the payload without its emulation bytes, so 00 00 03 01 is read as 00 00 01. The zero
    // run restarts after a dropped byte, so the zeros before it cannot count towards another
    // removal.
    bit_reader(const uint8_t *unit, size_t length)
    {
        m_rbsp.reserve(length);
        for (size_t i = 0; i < length; ++i) {
            if (i >= 2 && unit[i] == 3 && unit[i - 1] == 0 && unit[i - 2] == 0 && m_zeroRun >= 2) {
                m_zeroRun = 0;
                continue;
            }
            m_zeroRun = unit[i] == 0 ? m_zeroRun + 1 : 0;
            m_rbsp.push_back(unit[i]);
        }
        m_bits = m_rbsp.size() * 8;
    }

    // Reads the most significant bit first: u(3) on 0xA0 gives binary 101, which is 5. The result
    // has 32 bits, so count must not exceed 32; skip() splits longer runs. A read that does not
    // fit leaves the position where it was.
    uint32_t u(int count)
    {
        if (count == 0 || m_error)
            return 0;
        if (m_pos + size_t(count) > m_bits) {
            m_error = true;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++m_pos)
            value = value << 1 | ((m_rbsp[m_pos >> 3] >> (7 - (m_pos & 7))) & 1);
        return uint32_t(value);
    }
    void skip(int count)
    {
        while (count > 32) {
            u(32);
            count -= 32;
        }
        u(count);
    }
    // Counts zeros up to the first 1 bit, then reads as many bits again. For 00101 there are two
    // zeros and the rest is 01, so the result is 4 - 1 + 1 = 4.
    uint32_t ue()
    {
        int zeros = 0;
        while (!m_error && u(1) == 0) {
            if (++zeros > 31) {
                m_error = true;
                return 0;
            }
        }
        if (m_error)
            return 0;
        return uint32_t((uint64_t(1) << zeros) - 1 + u(zeros));
    }
    // Maps the unsigned codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2.
    int32_t se()
    {
        const uint32_t v = ue();
        return (v & 1) ? int32_t((v + 1) / 2) : -int32_t(v / 2);
    }
    bool ok() const { return !m_error; }

private:
    std::vector<uint8_t> m_rbsp;
    size_t m_bits = 0;
    size_t m_pos = 0;
    int m_zeroRun = 0;
    bool m_error = false;
};

// Values merged over the parameter sets. The defaults are neutral for their merge: all ones for
// the fields that are ANDed, 0 for those that take the maximum, and 4097 for the segmentation
// minimum, so that a missing value can be told from a real one.
struct hvcc_config
{
    uint8_t profile_space = 0;
    uint8_t tier = 0;
    uint8_t profile_idc = 0;
    uint32_t compatibility = 0xFFFFFFFF;
    uint64_t constraints = 0xFFFFFFFFFFFFull;
    uint8_t level = 0;
    uint32_t min_spatial_segmentation = 4097;
    uint8_t parallelism = 0;
    uint8_t chroma_format = 0;
    uint8_t bit_depth_luma_minus8 = 0;
    uint8_t bit_depth_chroma_minus8 = 0;
    uint8_t temporal_layers = 0;
    uint8_t temporal_id_nested = 0;
};

// Reads the profile, tier and level block shared by VPS and SPS. Everything goes into locals
// first, so a truncated block changes nothing in config. maxSubLayersMinus1 comes from three bits,
// so it is at most 7 and fits the arrays of 8.
void parse_ptl(bit_reader &br, uint32_t maxSubLayersMinus1, hvcc_config &config)
{
    const uint8_t space = uint8_t(br.u(2));
    const uint8_t tier = uint8_t(br.u(1));
    const uint8_t profile = uint8_t(br.u(5));
    const uint32_t compatibility = br.u(32);
    const uint64_t constraints = uint64_t(br.u(32)) << 16 | br.u(16);
    const uint8_t level = uint8_t(br.u(8));
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = br.u(1);
        levelPresent[i] = br.u(1);
    }
    // The flag pairs are padded to eight slots when there are any sub-layers: with a value of 2,
    // two pairs are read and six are skipped, 16 bits in all.
    if (maxSubLayersMinus1 > 0) {
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i)
            br.skip(2);
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        // A sub-layer profile is as long as the general one: 2 + 1 + 5 + 32 + 48 = 88 bits.
        if (profilePresent[i])
            br.skip(88);
        if (levelPresent[i])
            br.skip(8);
    }
    if (!br.ok())
        return;
    config.profile_space = space;
    // A level from a higher tier replaces the stored one even if it is smaller. This comparison
    // needs the old tier, so the tier is updated afterwards.
    if (config.tier < tier)
        config.level = level;
    else
        config.level = std::max(config.level, level);
    config.tier = std::max(config.tier, tier);
    config.profile_idc = std::max(config.profile_idc, profile);
    config.compatibility &= compatibility;
    config.constraints &= constraints;
}

bool parse_vps(bit_reader &br, hvcc_config &config)
{
    br.skip(4 + 2 + 6);
    const uint32_t maxSubLayersMinus1 = br.u(3);
    br.skip(1 + 16);
    config.temporal_layers = std::max<uint8_t>(config.temporal_layers, uint8_t(maxSubLayersMinus1 + 1));
    parse_ptl(br, maxSubLayersMinus1, config);
    return br.ok();
}

// Nothing is kept; the lists are decoded to find where they end. They have 16 coefficients for
// sizeId 0 and 64 for the others, and sizeId 3 has two matrices instead of six.
void skip_scaling_list_data(bit_reader &br)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int matrixId = 0; matrixId < 6; matrixId += (sizeId == 3) ? 3 : 1) {
            if (!br.u(1)) {
                br.ue();
            } else {
                const int coefficients = std::min(64, 1 << (4 + (sizeId << 1)));
                if (sizeId > 1)
                    br.se();
                for (int i = 0; i < coefficients && br.ok(); ++i)
                    br.se();
            }
        }
    }
}

// Steps over one reference picture set and records its number of entries in deltaPocs, because a
// set predicted from the previous one has a length that depends on that number. Sets must be
// parsed in index order, and index must be below 64.
bool parse_short_term_rps(bit_reader &br, uint32_t index, uint32_t count, uint32_t (&deltaPocs)[64])
{
    if (index > 0 && br.u(1)) {
        if (index >= count)
            return false;
        br.skip(1);
        br.ue();
        deltaPocs[index] = 0;
        // The loop runs once more than the previous set has entries: after a set of 2, three
        // groups of flags follow. The second flag is present only when the first is 0.
        for (uint32_t j = 0; j <= deltaPocs[index - 1] && br.ok(); ++j) {
            const bool used = br.u(1);
            const bool useDelta = used ? true : br.u(1) != 0;
            if (used || useDelta)
                ++deltaPocs[index];
        }
    } else {
        const uint32_t negative = br.ue();
        const uint32_t positive = br.ue();
        // These limits bound the loop below and the entry count passed on to the next set.
        if (negative > 16 || positive > 16)
            return false;
        deltaPocs[index] = negative + positive;
        for (uint32_t i = 0; i < negative + positive && br.ok(); ++i) {
            br.ue();
            br.skip(1);
        }
    }
    return br.ok();
}

// cpbCount is the coded count minus one, so 0 still means one entry.
bool skip_sub_layer_hrd(bit_reader &br, uint32_t cpbCount, bool subPic)
{
    for (uint32_t i = 0; i <= cpbCount && br.ok(); ++i) {
        br.ue();
        br.ue();
        if (subPic) {
            br.ue();
            br.ue();
        }
        br.skip(1);
    }
    return br.ok();
}

bool skip_hrd(bit_reader &br, bool commonInfo, uint32_t maxSubLayersMinus1)
{
    bool nal = false, vcl = false, subPic = false;
    if (commonInfo) {
        nal = br.u(1);
        vcl = br.u(1);
        if (nal || vcl) {
            subPic = br.u(1);
            if (subPic)
                br.skip(8 + 5 + 1 + 5);
            br.skip(4 + 4);
            if (subPic)
                br.skip(4);
            br.skip(5 + 5 + 5);
        }
    }
    for (uint32_t i = 0; i <= maxSubLayersMinus1 && br.ok(); ++i) {
        const bool fixedGeneral = br.u(1);
        // The second flag is coded only when the first is 0; otherwise it is taken as true.
        bool fixedWithinCvs = true;
        if (!fixedGeneral)
            fixedWithinCvs = br.u(1);
        bool lowDelay = false;
        if (fixedWithinCvs)
            br.ue();
        else
            lowDelay = br.u(1);
        uint32_t cpbCount = 0;
        // In low-delay mode no count is coded and cpbCount stays 0, giving one entry for each kind
        // of HRD present.
        if (!lowDelay) {
            cpbCount = br.ue();
            if (cpbCount > 31)
                return false;
        }
        if (nal && !skip_sub_layer_hrd(br, cpbCount, subPic))
            return false;
        if (vcl && !skip_sub_layer_hrd(br, cpbCount, subPic))
            return false;
    }
    return br.ok();
}

// Only the segmentation value is kept, but it comes near the end, so all optional parts before it
// must be stepped over exactly.
bool parse_vui(bit_reader &br, uint32_t maxSubLayersMinus1, hvcc_config &config)
{
    // The value 255 announces an explicit aspect ratio, stored as two 16-bit numbers. The short
    // circuit matters: the 8 bits exist only if the flag is set.
    if (br.u(1) && br.u(8) == 255)
        br.skip(32);
    if (br.u(1))
        br.skip(1);
    if (br.u(1)) {
        br.skip(4);
        if (br.u(1))
            br.skip(24);
    }
    if (br.u(1)) {
        br.ue();
        br.ue();
    }
    br.skip(3);
    if (br.u(1)) {
        for (int i = 0; i < 4; ++i)
            br.ue();
    }
    if (br.u(1)) {
        br.skip(64);
        if (br.u(1))
            br.ue();
        if (br.u(1) && !skip_hrd(br, true, maxSubLayersMinus1))
            return false;
    }
    if (br.u(1)) {
        br.skip(3);
        const uint32_t segmentation = br.ue();
        for (int i = 0; i < 4; ++i)
            br.ue();
        // The smallest value over all SPS units wins, since the record must hold for each of them.
        if (br.ok())
            config.min_spatial_segmentation = std::min(config.min_spatial_segmentation, segmentation);
    }
    return br.ok();
}

// Layer count, profile and level are merged with earlier sets, while nesting, chroma format and
// bit depths come from the last SPS. The parse goes on after those fields because the VUI lies
// behind them.
bool parse_sps(bit_reader &br, hvcc_config &config)
{
    br.skip(4);
    const uint32_t maxSubLayersMinus1 = br.u(3);
    const uint8_t nested = uint8_t(br.u(1));
    config.temporal_layers = std::max<uint8_t>(config.temporal_layers, uint8_t(maxSubLayersMinus1 + 1));
    config.temporal_id_nested = nested;
    parse_ptl(br, maxSubLayersMinus1, config);
    br.ue();
    const uint32_t chroma = br.ue();
    if (chroma == 3)
        br.skip(1);
    br.ue();
    br.ue();
    if (br.u(1)) {
        for (int i = 0; i < 4; ++i)
            br.ue();
    }
    const uint32_t lumaDepth = br.ue();
    const uint32_t chromaDepth = br.ue();
    const uint32_t pocLsbMinus4 = br.ue();
    // Checked before the values are narrowed to 8 bits and later packed into two- and three-bit
    // fields.
    if (!br.ok() || chroma > 3 || lumaDepth > 7 || chromaDepth > 7 || pocLsbMinus4 > 12)
        return false;
    config.chroma_format = uint8_t(chroma);
    config.bit_depth_luma_minus8 = uint8_t(lumaDepth);
    config.bit_depth_chroma_minus8 = uint8_t(chromaDepth);

    const bool orderingForAll = br.u(1);
    // With the flag off, one group is coded, for the highest sub-layer; with it on, there is one
    // for each sub-layer.
    for (uint32_t i = orderingForAll ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        br.ue();
        br.ue();
        br.ue();
    }
    for (int i = 0; i < 6; ++i)
        br.ue();
    if (br.u(1) && br.u(1))
        skip_scaling_list_data(br);
    br.skip(2);
    if (br.u(1)) {
        br.skip(8);
        br.ue();
        br.ue();
        br.skip(1);
    }
    const uint32_t shortTermSets = br.ue();
    // The limit is also the size of deltaPocs.
    if (!br.ok() || shortTermSets > 64)
        return false;
    uint32_t deltaPocs[64] = {};
    for (uint32_t i = 0; i < shortTermSets; ++i) {
        if (!parse_short_term_rps(br, i, shortTermSets, deltaPocs))
            return false;
    }
    if (br.u(1)) {
        const uint32_t longTerm = br.ue();
        if (longTerm > 31)
            return false;
        for (uint32_t i = 0; i < longTerm; ++i)
            br.skip(int(pocLsbMinus4) + 4 + 1);
    }
    br.skip(2);
    if (br.u(1) && !parse_vui(br, maxSubLayersMinus1, config))
        return false;
    return br.ok();
}

// Reads just far enough to learn which parallel decoding tools are on. The last PPS decides: 3 for
// wavefront, 2 for tiles, 1 for neither, and 0 when both are on and no single type fits.
bool parse_pps(bit_reader &br, hvcc_config &config)
{
    br.ue();
    br.ue();
    br.skip(1 + 1 + 3 + 1 + 1);
    br.ue();
    br.ue();
    br.se();
    br.skip(2);
    if (br.u(1))
        br.ue();
    br.se();
    br.se();
    br.skip(4);
    const bool tiles = br.u(1);
    const bool sync = br.u(1);
    if (!br.ok())
        return false;
    if (sync && tiles)
        config.parallelism = 0;
    else if (sync)
        config.parallelism = 3;
    else if (tiles)
        config.parallelism = 2;
    else
        config.parallelism = 1;
    return true;
}

// Units of one type, in stream order. The pointers refer to the caller's prefix and are valid only
// as long as it is.
struct nal_array
{
    uint8_t type;
    std::vector<std::pair<const uint8_t *, size_t>> units;
};

} // namespace

// Gathers and parses in one pass, then writes the record. Arrays keep the order in which their
// types first appear. The first failure clears ok, and the remaining units are then ignored.
bool kx_extra_data_h265(const uint8_t *prefix, size_t size, bool cut, std::vector<uint8_t> &record)
{
    record.clear();
    hvcc_config config;
    std::vector<nal_array> arrays;
    bool ok = true;
    size_t vps = 0, sps = 0, pps = 0;
    for_each_nal_unit(prefix, size, [&](const uint8_t *unit, size_t length) {
        // A unit cut off by the end of the prefix is not a unit: keeping it would store garbage.
        if (!ok || length < 2 || (cut && unit + length == prefix + size))
            return;
        // The type sits in bits 1 to 6 of the first byte: 0x40 gives 32, a VPS.
        const uint8_t type = (unit[0] >> 1) & 0x3F;
        if (type != kVps && type != kSps && type != kPps && type != kSeiPrefix && type != kSeiSuffix)
            return;
        auto array =
            std::find_if(arrays.begin(), arrays.end(), [type](const nal_array &a) { return a.type == type; });
        if (array == arrays.end())
            array = arrays.insert(arrays.end(), nal_array{type, {}});
        array->units.emplace_back(unit, length);
        if (length > 0xFFFF) {
            ok = false;
            return;
        }
        // The two-byte unit header is not part of the payload. SEI units are stored without being
        // parsed.
        bit_reader br(unit + 2, length - 2);
        if (type == kVps) {
            ++vps;
            ok = parse_vps(br, config);
        } else if (type == kSps) {
            ++sps;
            ok = parse_sps(br, config);
        } else if (type == kPps) {
            ++pps;
            ok = parse_pps(br, config);
        }
    });
    if (!ok || vps < 1 || vps > 16 || sps < 1 || sps > 32 || pps < 1 || pps > 256)
        return false;
    // Still 4097 when no SPS gave a value; 0 stands for unknown. Without a segmentation value the
    // parallelism type tells a player nothing, so it is set to 0 too.
    if (config.min_spatial_segmentation > 4096)
        config.min_spatial_segmentation = 0;
    if (config.min_spatial_segmentation == 0)
        config.parallelism = 0;

    box_bytes out(record);
    out.u8(1);
    // Two, one and five bits: space 0, tier 1 and profile 2 give 0x22.
    out.u8(uint32_t(config.profile_space) << 6 | uint32_t(config.tier) << 5 | config.profile_idc);
    out.u32(config.compatibility);
    out.u32(uint32_t(config.constraints >> 16));
    out.u16(uint32_t(config.constraints & 0xFFFF));
    out.u8(config.level);
    // In this and the next four fields the high bits are reserved and set to one.
    out.u16(0xF000 | config.min_spatial_segmentation);
    out.u8(0xFC | config.parallelism);
    out.u8(0xFC | config.chroma_format);
    out.u8(0xF8 | config.bit_depth_luma_minus8);
    out.u8(0xF8 | config.bit_depth_chroma_minus8);
    out.u16(0); // avgFrameRate
    // Constant frame rate 0, layer count, nesting flag, and 3 for four-byte lengths. One layer
    // with nesting gives 8 + 4 + 3 = 0x0F.
    out.u8(0u << 6 | (config.temporal_layers & 7u) << 3 | (config.temporal_id_nested & 1u) << 2 | 3u);
    out.u8(uint32_t(arrays.size()));
    for (const nal_array &array : arrays) {
        // The top bit says that all units of this type are in the record. Thus a VPS array starts
        // with 0xA0 and a prefix SEI array with 0x27.
        const bool complete = array.type == kVps || array.type == kSps || array.type == kPps;
        out.u8(uint32_t(complete) << 7 | array.type);
        out.u16(uint32_t(array.units.size()));
        for (const auto &unit : array.units) {
            out.u16(uint32_t(unit.second));
            out.bytes(unit.first, unit.second);
        }
    }
    if (record.size() > kConfigRecordCapacity) {
        record.clear();
        return false;
    }
    return true;
}

} // namespace kxplay
