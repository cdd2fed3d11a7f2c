// Sequence parameter sets written bit by bit, with the fields a test wants, as Annex B NAL units.
#pragma once
#include <cstdint>
#include <vector>

namespace kxtest {

class BitWriter
{
public:
    void u(int n, uint64_t value)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void ue(uint32_t value)
    {
        const uint64_t v = uint64_t(value) + 1;
        int bits = 0;
        while ((v >> bits) > 1)
            ++bits;
        u(bits, 0);
        u(bits + 1, v);
    }
    void se(int32_t value) { ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * int64_t(value))); }
    /** rbsp_trailing_bits, then the bytes with emulation prevention inserted. */
    std::vector<uint8_t> finish()
    {
        bit(1);
        while (m_count % 8)
            bit(0);
        std::vector<uint8_t> out;
        int zeros = 0;
        for (uint8_t b : m_bytes) {
            if (zeros == 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void bit(uint64_t b)
    {
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= uint8_t(0x80 >> (m_count % 8));
        ++m_count;
    }
    std::vector<uint8_t> m_bytes;
    uint64_t m_count = 0;
};

struct H264Sps
{
    uint32_t profile = 100;
    uint32_t widthMbs = 120;
    uint32_t heightMapUnits = 68;
    uint32_t pocType = 0;
    uint32_t refOffsets = 0;    // pic_order_cnt_type 1: offset_for_ref_frame entries
    bool scalingMatrix = false; // High profile: every list present
    bool vui = false;
    uint32_t hrdSchedules = 0;  // with vui: NAL HRD with this many schedules (0 = no HRD)
};

/** An H.264 SPS NAL unit (header 0x67) without start code. */
inline std::vector<uint8_t> MakeH264Sps(const H264Sps &s)
{
    BitWriter w;
    w.u(8, s.profile);
    w.u(8, 0);  // constraint flags
    w.u(8, 40); // level
    w.ue(0);
    if (s.profile == 100) {
        w.ue(1); // 4:2:0
        w.ue(0);
        w.ue(0);
        w.u(1, 0);
        w.u(1, s.scalingMatrix);
        if (s.scalingMatrix) {
            for (int i = 0; i < 8; ++i) {
                w.u(1, 1);
                for (int j = 0; j < (i < 6 ? 16 : 64); ++j)
                    w.se(j == 0 ? 8 : (j % 3) - 1);
            }
        }
    }
    w.ue(0); // log2_max_frame_num_minus4
    w.ue(s.pocType);
    if (s.pocType == 0) {
        w.ue(2);
    } else if (s.pocType == 1) {
        w.u(1, 0);
        w.se(-1);
        w.se(1);
        w.ue(s.refOffsets);
        for (uint32_t i = 0; i < s.refOffsets; ++i)
            w.se(int32_t(i % 5) - 2);
    }
    w.ue(4); // num_ref_frames
    w.u(1, 0);
    w.ue(s.widthMbs - 1);
    w.ue(s.heightMapUnits - 1);
    w.u(1, 1); // frame_mbs_only
    w.u(1, 1);
    w.u(1, 0); // no cropping
    w.u(1, s.vui);
    if (s.vui) {
        w.u(1, 1); // aspect ratio: extended
        w.u(8, 255);
        w.u(16, 4);
        w.u(16, 3);
        w.u(1, 0);
        w.u(1, 1); // signal type with colour description
        w.u(3, 5);
        w.u(1, 0);
        w.u(1, 1);
        w.u(8, 1);
        w.u(8, 1);
        w.u(8, 1);
        w.u(1, 0);
        w.u(1, 1); // timing
        w.u(32, 1);
        w.u(32, 50);
        w.u(1, 1);
        w.u(1, s.hrdSchedules > 0);
        if (s.hrdSchedules > 0) {
            w.ue(s.hrdSchedules - 1);
            w.u(4, 0);
            w.u(4, 0);
            for (uint32_t i = 0; i < s.hrdSchedules; ++i) {
                w.ue(1000);
                w.ue(2000);
                w.u(1, 0);
            }
            w.u(20, 0x5A5A5);
        }
        w.u(1, 0); // no VCL HRD
        if (s.hrdSchedules > 0)
            w.u(1, 0);
        w.u(1, 0);
        w.u(1, 1); // bitstream restriction
        w.u(1, 1);
        for (int i = 0; i < 6; ++i)
            w.ue(i + 1);
    }
    std::vector<uint8_t> nal{0x67};
    const std::vector<uint8_t> body = w.finish();
    nal.insert(nal.end(), body.begin(), body.end());
    return nal;
}

/** An H.265 SPS NAL unit (header 42 01) without start code. */
inline std::vector<uint8_t> MakeH265Sps(uint32_t width, uint32_t height, uint32_t subLayersMinus1 = 0)
{
    BitWriter w;
    w.u(4, 0);
    w.u(3, subLayersMinus1);
    w.u(1, 1);
    w.u(2, 0);
    w.u(1, 0);
    w.u(5, 1);          // Main
    w.u(32, 0x60000000); // compatibility
    w.u(4, 0x9);
    w.u(44, 0);
    w.u(8, 93);
    for (uint32_t i = 0; i < subLayersMinus1 && i < 7; ++i) {
        w.u(1, 1); // profile present
        w.u(1, 1); // level present
    }
    if (subLayersMinus1 > 0)
        for (uint32_t i = subLayersMinus1; i < 8; ++i)
            w.u(2, 0);
    for (uint32_t i = 0; i < subLayersMinus1 && i < 7; ++i) {
        w.u(32, 0xFFFFFFFF); // 88 bits of sub-layer profile
        w.u(32, 0xFFFFFFFF);
        w.u(24, 0xFFFFFF);
        w.u(8, 0xFF); // level
    }
    w.ue(0);
    w.ue(1);
    w.ue(width);
    w.ue(height);
    w.u(1, 0);
    std::vector<uint8_t> nal{0x42, 0x01};
    const std::vector<uint8_t> body = w.finish();
    nal.insert(nal.end(), body.begin(), body.end());
    return nal;
}

/** Units behind 00 00 00 01 start codes. */
inline std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>> &units)
{
    std::vector<uint8_t> out;
    for (const auto &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

} // namespace kxtest
