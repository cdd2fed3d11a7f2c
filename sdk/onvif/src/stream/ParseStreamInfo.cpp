/*
 * Reads the picture size out of the sequence parameter set (SPS) in an Annex B stream, H.264 or
 * H.265. ParseStreamInfo leads: spsPayload lets SearchSPS find the unit, copies it and strips
 * escape bytes and trailing zeros, then ProcessSPS or ProcessSPSH265 walks the fields with one
 * SpsBitReader. Nothing separates the fields, so each must be read or skipped in the standard's
 * order at its exact width; one missed bit shifts everything behind it. The reader yields zeros
 * past the end instead of failing, so checks on counts and on the final size refuse impossible
 * values.
 */
#include "stream/ParseStreamInfo.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <vector>

namespace kxonvif {

uint32_t SpsBitReader::bit()
{
    // The position moves on even past the end, where bits read as 0; ue() relies on that to notice
    // an overrun.
    const uint64_t pos = m_pos++;
    if (pos >= m_bitCount)
        return 0;
    // The high bit of a byte comes first: position 10 is byte 1 shifted right by 5.
    return (m_bytes[pos / 8] >> (7 - pos % 8)) & 1u;
}

// Builds the number from its highest bit down, for n from 0 to 32; n = 0 reads nothing and gives
// 0, which ue() needs for its shortest code.
uint32_t SpsBitReader::u(int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 1) | bit();
    return value;
}

// Exp-Golomb code: the leading zeros tell how many bits follow the first 1, and the value is
// 2^zeros - 1 plus those bits. 00101 has two zeros, then 01 behind the 1, so 3 + 1 = 4; a lone 1
// is 0.
uint32_t SpsBitReader::ue()
{
    // A field that starts past the end counts as 0; one whose leading zeros run off the end
    // becomes the largest value instead.
    if (m_pos >= m_bitCount) {
        ++m_pos;
        return 0;
    }
    int zeros = 0;
    while (bit() == 0) {
        // Past the end every bit is zero: the code never ends, read it as the largest value.
        if (++zeros > 31 || m_pos > m_bitCount)
            return UINT32_MAX;
    }
    const uint64_t value = (uint64_t(1) << zeros) - 1 + u(zeros);
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

// Signed form of ue(): odd codes are positive, even ones negative or 0, so 1, 2, 3, 4 become 1,
// -1, 2, -2.
int32_t SpsBitReader::se()
{
    const uint32_t k = ue();
    if (k & 1u)
        return int32_t((uint64_t(k) + 1) / 2);
    return -int32_t(k / 2);
}

namespace {

constexpr size_t kMaxSpsLength = 4096;
// Size of offset_for_ref_frame; ProcessSPS holds the stream's count against it before filling the
// array.
constexpr uint32_t kMaxRefFrameOffsets = 256;
constexpr uint32_t kMaxHrdSchedules = 32;
constexpr int kMaxPictureSide = 65535; // the frame head carries 16 bits

// Buffering model of the stream. Entries 0 to cpb_cnt_minus1 of the three arrays are filled, the
// rest stay zero.
struct hrd_parameters_t
{
    uint32_t cpb_cnt_minus1, bit_rate_scale, cpb_size_scale;
    uint32_t bit_rate_value_minus1[kMaxHrdSchedules], cpb_size_value_minus1[kMaxHrdSchedules];
    uint32_t cbr_flag[kMaxHrdSchedules];
    uint32_t initial_cpb_removal_delay_length_minus1, cpb_removal_delay_length_minus1;
    uint32_t dpb_output_delay_length_minus1, time_offset_length;
};

// Fields whose present flag is 0 are not in the stream and keep their initial value.
struct vui_seq_parameters_t
{
    uint32_t aspect_ratio_info_present_flag, aspect_ratio_idc, sar_width, sar_height;
    uint32_t overscan_info_present_flag, overscan_appropriate_flag;
    uint32_t video_signal_type_present_flag, video_format, video_full_range_flag;
    uint32_t colour_description_present_flag, colour_primaries, transfer_characteristics, matrix_coefficients;
    uint32_t chroma_loc_info_present_flag, chroma_sample_loc_type_top_field, chroma_sample_loc_type_bottom_field;
    uint32_t timing_info_present_flag, num_units_in_tick, time_scale, fixed_frame_rate_flag;
    uint32_t nal_hrd_parameters_present_flag, vcl_hrd_parameters_present_flag;
    hrd_parameters_t hrd_parameters;
    uint32_t low_delay_hrd_flag, pic_struct_present_flag, bitstream_restriction_flag;
    uint32_t motion_vectors_over_pic_boundaries_flag, max_bytes_per_pic_denom, max_bits_per_mb_denom;
    uint32_t log2_max_mv_length_horizontal, log2_max_mv_length_vertical, num_reorder_frames;
    uint32_t max_dec_frame_buffering;
};

// ParseStreamInfo takes only the two picture size fields from here. Those before them must be
// decoded to find where the size starts; those after them can still get the SPS refused.
struct seq_parameter_set_rbsp_t
{
    bool Valid;
    uint32_t profile_idc, constrained_set0_flag, constrained_set1_flag, constrained_set2_flag;
    uint32_t constrained_set3_flag, level_idc, seq_parameter_set_id;
    uint32_t chroma_format_idc = 1, separate_colour_plane_flag;
    uint32_t bit_depth_luma_minus8, bit_depth_chroma_minus8;
    uint32_t seq_scaling_matrix_present_flag, seq_scaling_list_present_flag[8];
    int32_t ScalingList4x4[6][16], ScalingList8x8[2][64];
    bool UseDefaultScalingMatrix4x4Flag[6], UseDefaultScalingMatrix8x8Flag[2];
    uint32_t log2_max_frame_num_minus4, pic_order_cnt_type, log2_max_pic_order_cnt_lsb_minus4;
    uint32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic, offset_for_top_to_bottom_field;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle;
    int32_t offset_for_ref_frame[kMaxRefFrameOffsets];
    uint32_t num_ref_frames, gaps_in_frame_num_value_allowed_flag;
    uint32_t pic_width_in_mbs_minus1, pic_height_in_map_units_minus1;
    uint32_t frame_mbs_only_flag, mb_adaptive_frame_field_flag, direct_8x8_inference_flag;
    uint32_t frame_cropping_flag, frame_cropping_rect_left_offset, frame_cropping_rect_right_offset;
    uint32_t frame_cropping_rect_top_offset, frame_cropping_rect_bottom_offset;
    uint32_t vui_parameters_present_flag;
    vui_seq_parameters_t vui_seq_parameters;
};

// Ends with the picture size because ProcessSPSH265 stops reading there.
struct seq_parameter_set_rbsp_th265
{
    uint32_t Valid, sps_video_parameter_set_id, sps_max_sub_layers_minus1, sps_temporal_id_nesting_flag;
    uint32_t general_profile_space, general_tier_flag, general_profile_idc, general_profile_compatibility_flags;
    uint32_t general_progressive_source_flag, general_interlaced_source_flag;
    uint32_t general_non_packed_constraint_flag, general_frame_only_constraint_flag, general_reserved_zero_44bits;
    uint32_t general_level_idc, sps_seq_parameter_set_id, chroma_format_idc;
    uint32_t pic_width_in_luma_samples, pic_height_in_luma_samples;
};

// Zig-zag scan positions of 4x4 and 8x8 blocks (frame scan).
constexpr uint8_t kZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
// Each entry is row * 8 + column: entry 2 is 8, so the third coefficient read goes to row 1,
// column 0.
constexpr uint8_t kZigZag8x8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Values arrive as differences to the previous one in scan order and are stored by block position.
// Once nextScale reaches 0 no more bits are read and the last value fills the rest of the list.
void Scaling_List(int32_t *list, int size, bool &useDefault, SpsBitReader &bits)
{
    int32_t lastScale = 8;
    int32_t nextScale = 8;
    for (int j = 0; j < size; ++j) {
        const int position = size == 16 ? kZigZag4x4[j] : kZigZag8x8[j];
        if (nextScale != 0) {
            // Summed in 64 bits, since a damaged code can give a delta near the int32_t limits.
            // The double modulo keeps the result within 0 to 255: 8 - 10 = -2 becomes 254.
            const int64_t delta = bits.se();
            nextScale = int32_t(((lastScale + delta) % 256 + 256) % 256);
            // Turns true only when the first delta is such that 8 + delta wraps to 0, for example
            // -8. It then stays true, as this block is not entered again, and the list itself
            // holds 8 throughout.
            useDefault = j == 0 && nextScale == 0;
        }
        list[position] = nextScale == 0 ? lastScale : nextScale;
        lastScale = list[position];
    }
}

bool ReadHRDParameters(hrd_parameters_t &hrd, SpsBitReader &bits)
{
    hrd.cpb_cnt_minus1 = bits.ue();
    // The field is one less than the count: 31 means 32 schedules, the most the arrays hold. The
    // test must come before the loop that writes them.
    if (hrd.cpb_cnt_minus1 >= kMaxHrdSchedules)
        return false;
    hrd.bit_rate_scale = bits.u(4);
    hrd.cpb_size_scale = bits.u(4);
    for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
        hrd.bit_rate_value_minus1[i] = bits.ue();
        hrd.cpb_size_value_minus1[i] = bits.ue();
        hrd.cbr_flag[i] = bits.u(1);
    }
    hrd.initial_cpb_removal_delay_length_minus1 = bits.u(5);
    hrd.cpb_removal_delay_length_minus1 = bits.u(5);
    hrd.dpb_output_delay_length_minus1 = bits.u(5);
    hrd.time_offset_length = bits.u(5);
    return true;
}

bool ReadVUI(seq_parameter_set_rbsp_t &sps, SpsBitReader &bits)
{
    // An SPS without VUI is complete, so this is success; false is kept for an HRD block with too
    // many schedules.
    if (!sps.vui_parameters_present_flag)
        return true;
    vui_seq_parameters_t &vui = sps.vui_seq_parameters;
    vui.aspect_ratio_info_present_flag = bits.u(1);
    if (vui.aspect_ratio_info_present_flag) {
        vui.aspect_ratio_idc = bits.u(8);
        // 255 means the aspect ratio is not one of the numbered ones but follows as two 16-bit
        // numbers.
        if (vui.aspect_ratio_idc == 255) {
            vui.sar_width = bits.u(16);
            vui.sar_height = bits.u(16);
        }
    }
    vui.overscan_info_present_flag = bits.u(1);
    if (vui.overscan_info_present_flag)
        vui.overscan_appropriate_flag = bits.u(1);
    vui.video_signal_type_present_flag = bits.u(1);
    if (vui.video_signal_type_present_flag) {
        vui.video_format = bits.u(3);
        vui.video_full_range_flag = bits.u(1);
        vui.colour_description_present_flag = bits.u(1);
        if (vui.colour_description_present_flag) {
            vui.colour_primaries = bits.u(8);
            vui.transfer_characteristics = bits.u(8);
            vui.matrix_coefficients = bits.u(8);
        }
    }
    vui.chroma_loc_info_present_flag = bits.u(1);
    if (vui.chroma_loc_info_present_flag) {
        vui.chroma_sample_loc_type_top_field = bits.ue();
        vui.chroma_sample_loc_type_bottom_field = bits.ue();
    }
    vui.timing_info_present_flag = bits.u(1);
    if (vui.timing_info_present_flag) {
        vui.num_units_in_tick = bits.u(32);
        vui.time_scale = bits.u(32);
        vui.fixed_frame_rate_flag = bits.u(1);
    }
    vui.nal_hrd_parameters_present_flag = bits.u(1);
    // Both HRD blocks go into the same record, the second over the first. They are decoded in full
    // because their length depends on their content and more flags follow.
    if (vui.nal_hrd_parameters_present_flag && !ReadHRDParameters(vui.hrd_parameters, bits))
        return false;
    vui.vcl_hrd_parameters_present_flag = bits.u(1);
    if (vui.vcl_hrd_parameters_present_flag && !ReadHRDParameters(vui.hrd_parameters, bits))
        return false;
    if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag)
        vui.low_delay_hrd_flag = bits.u(1);
    vui.pic_struct_present_flag = bits.u(1);
    vui.bitstream_restriction_flag = bits.u(1);
    if (vui.bitstream_restriction_flag) {
        vui.motion_vectors_over_pic_boundaries_flag = bits.u(1);
        vui.max_bytes_per_pic_denom = bits.ue();
        vui.max_bits_per_mb_denom = bits.ue();
        vui.log2_max_mv_length_horizontal = bits.ue();
        vui.log2_max_mv_length_vertical = bits.ue();
        vui.num_reorder_frames = bits.ue();
        vui.max_dec_frame_buffering = bits.ue();
    }
    return true;
}

// Profiles whose SPS carries the chroma format, bit depths and scaling matrices.
bool hasChromaFormat(uint32_t profile)
{
    // Baseline (66) and Main (77) are absent: their next field is already
    // log2_max_frame_num_minus4. A profile sorted wrongly here would shift every later field, the
    // picture size included.
    static constexpr uint32_t kProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144};
    return std::find(std::begin(kProfiles), std::end(kProfiles), profile) != std::end(kProfiles);
}

// False when the SPS signals more reference offsets or HRD schedules than the standard allows.
bool ProcessSPS(const uint8_t *bytes, size_t byteCount, seq_parameter_set_rbsp_t &sps)
{
    // The bytes start behind the NAL header, so bit 0 is the first bit of profile_idc.
    SpsBitReader bits(bytes, byteCount);
    sps.profile_idc = bits.u(8);
    sps.constrained_set0_flag = bits.u(1);
    sps.constrained_set1_flag = bits.u(1);
    sps.constrained_set2_flag = bits.u(1);
    sps.constrained_set3_flag = bits.u(1);
    // Profile and four flags end at bit 12; this passes the rest of the constraint byte, as
    // level_idc starts at bit 16.
    bits.seek(16);
    sps.level_idc = bits.u(8);
    sps.seq_parameter_set_id = bits.ue();
    if (hasChromaFormat(sps.profile_idc)) {
        sps.chroma_format_idc = bits.ue();
        if (sps.chroma_format_idc == 3)
            sps.separate_colour_plane_flag = bits.u(1);
        sps.bit_depth_luma_minus8 = bits.ue();
        sps.bit_depth_chroma_minus8 = bits.ue();
        bits.skip(1); // qpprime_y_zero_transform_bypass_flag
        sps.seq_scaling_matrix_present_flag = bits.u(1);
        if (sps.seq_scaling_matrix_present_flag) {
            for (int i = 0; i < 8; ++i) {
                sps.seq_scaling_list_present_flag[i] = bits.u(1);
                // A list that is not sent has no bits behind its flag and stays zero.
                if (!sps.seq_scaling_list_present_flag[i])
                    continue;
                if (i < 6)
                    Scaling_List(sps.ScalingList4x4[i], 16, sps.UseDefaultScalingMatrix4x4Flag[i], bits);
                else
                    Scaling_List(sps.ScalingList8x8[i - 6], 64, sps.UseDefaultScalingMatrix8x8Flag[i - 6], bits);
            }
        }
    }
    sps.log2_max_frame_num_minus4 = bits.ue();
    sps.pic_order_cnt_type = bits.ue();
    if (sps.pic_order_cnt_type == 0) {
        sps.log2_max_pic_order_cnt_lsb_minus4 = bits.ue();
    } else if (sps.pic_order_cnt_type == 1) {
        sps.delta_pic_order_always_zero_flag = bits.u(1);
        sps.offset_for_non_ref_pic = bits.se();
        sps.offset_for_top_to_bottom_field = bits.se();
        sps.num_ref_frames_in_pic_order_cnt_cycle = bits.ue();
        // 256 offsets still fit the array. A count code that ran off the end reads as UINT32_MAX
        // and is refused here as well.
        if (sps.num_ref_frames_in_pic_order_cnt_cycle > kMaxRefFrameOffsets)
            return false;
        for (uint32_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i)
            sps.offset_for_ref_frame[i] = bits.se();
    }
    sps.num_ref_frames = bits.ue();
    sps.gaps_in_frame_num_value_allowed_flag = bits.u(1);
    sps.pic_width_in_mbs_minus1 = bits.ue();
    sps.pic_height_in_map_units_minus1 = bits.ue();
    sps.frame_mbs_only_flag = bits.u(1);
    if (!sps.frame_mbs_only_flag)
        sps.mb_adaptive_frame_field_flag = bits.u(1);
    sps.direct_8x8_inference_flag = bits.u(1);
    sps.frame_cropping_flag = bits.u(1);
    if (sps.frame_cropping_flag) {
        sps.frame_cropping_rect_left_offset = bits.ue();
        sps.frame_cropping_rect_right_offset = bits.ue();
        sps.frame_cropping_rect_top_offset = bits.ue();
        sps.frame_cropping_rect_bottom_offset = bits.ue();
    }
    sps.vui_parameters_present_flag = bits.u(1);
    // 2 stands for "unspecified" in the standard. It is set before ReadVUI so that a value from
    // the stream replaces it.
    sps.vui_seq_parameters.matrix_coefficients = 2;
    // The size is known by now, yet a bad VUI still refuses the whole SPS.
    if (!ReadVUI(sps, bits))
        return false;
    sps.Valid = true;
    return true;
}

// Reads as far as the picture size. The general profile and level part has a fixed length, the
// sub-layer part depends on flags, and both must be passed exactly to reach it.
int ProcessSPSH265(const uint8_t *bytes, size_t byteCount, seq_parameter_set_rbsp_th265 &sps)
{
    SpsBitReader bits(bytes, byteCount);
    sps.sps_video_parameter_set_id = bits.u(4);
    const uint32_t subLayers = bits.u(3);
    // The record then stays zeroed, picture size included.
    if (subLayers > 6)
        return 0;
    sps.sps_max_sub_layers_minus1 = subLayers;
    sps.sps_temporal_id_nesting_flag = bits.u(1);
    sps.general_profile_space = bits.u(2);
    sps.general_tier_flag = bits.u(1);
    sps.general_profile_idc = bits.u(5);
    sps.general_profile_compatibility_flags = bits.u(32);
    sps.general_progressive_source_flag = bits.u(1);
    sps.general_interlaced_source_flag = bits.u(1);
    sps.general_non_packed_constraint_flag = bits.u(1);
    sps.general_frame_only_constraint_flag = bits.u(1);
    bits.skip(44);
    sps.general_level_idc = bits.u(8);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        profilePresent[i] = bits.u(1);
        levelPresent[i] = bits.u(1);
    }
    // The flag pairs take 16 bits, from 104 to 120, however many sub-layers there are. With two,
    // four bits are read and the seek passes twelve reserved ones; with none, the pairs are
    // absent.
    if (subLayers > 0)
        bits.seek(120);
    // The sub-layer data follows only after all the flags, hence a second loop: 88 bits of profile
    // and 8 of level, each only where announced.
    for (uint32_t i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            bits.skip(88);
        if (levelPresent[i])
            bits.skip(8);
    }
    sps.sps_seq_parameter_set_id = bits.ue();
    sps.chroma_format_idc = bits.ue();
    if (sps.chroma_format_idc == 3)
        bits.skip(1);
    sps.pic_width_in_luma_samples = bits.ue();
    sps.pic_height_in_luma_samples = bits.ue();
    sps.Valid = 1;
    return 1;
}

// The SPS payload after its NAL header with emulation prevention removed and the trailing bits cut, in
// a private copy: the caller's frame goes on to the player unchanged. False when there is no SPS.
bool spsPayload(const uint8_t *bytes, size_t length, int codec, std::vector<uint8_t> &payload)
{
    // Stays 0 when SearchSPS finds the SPS but no start code behind it, and the length test then
    // refuses the unit.
    size_t nalLength = 0;
    const uint8_t *nal = SearchSPS(bytes, length, nalLength, codec);
    if (!nal || nalLength < 1 || nalLength > kMaxSpsLength)
        return false;
    std::vector<uint8_t> copy(nal, nal + nalLength);
    const int end = EBSPtoRBSP(copy.data(), int(copy.size()), 1);
    if (end < 0)
        return false;
    // The NAL header is one byte in H.264 and two in H.265.
    const int header = codec == kSpsH264 ? 1 : 2;
    if (end <= header)
        return false;
    const int sodb = RBSPtoSODB(copy.data() + header, end - header);
    if (sodb <= 0)
        return false;
    payload.assign(copy.begin() + header, copy.begin() + header + sodb);
    return true;
}

// H.264 codes whole 16-line blocks, so 1080 lines arrive as 68 * 16 = 1088 and 600 as 38 * 16 =
// 608. These two are mapped back; other heights pass unchanged.
int cameraHeight(int height)
{
    if (height == 1088)
        return 1080;
    if (height == 608)
        return 600;
    return height;
}

} // namespace

// Returns a pointer into the caller's bytes, at the NAL header of the first SPS, or null.
// nalLength counts from that header and is written only when another start code follows.
const uint8_t *SearchSPS(const uint8_t *bytes, size_t length, size_t &nalLength, int codec)
{
    if (!bytes || length < 4)
        return nullptr;
    const uint8_t *header = nullptr;
    // Looking for the three-byte start code also finds the four-byte one, at its second zero. The
    // first match wins, so parameter sets that CFrameAssembler::acceptKey puts in front go before
    // an SPS inside the frame.
    for (size_t i = 0; i + 3 < length; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
            continue;
        const uint8_t b = bytes[i + 3];
        // H.264 keeps the type in the low five bits (7 is SPS); H.265 keeps it one bit higher, so
        // type 33 shows as 0x42.
        if ((codec == kSpsH264 && (b & 0x1F) == 7) || (codec == kSpsH265 && (b & 0x7E) == 0x42)) {
            header = bytes + i + 3;
            break;
        }
    }
    if (!header)
        return nullptr;
    const uint8_t *end = bytes + length;
    for (const uint8_t *p = header + 1; p + 2 < end; ++p) {
        // Stops at the first zero of a four-byte start code too, so that zero does not count as
        // part of the SPS.
        if (p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p + 3 < end && p[3] == 1))) {
            nalLength = size_t(p - header);
            break;
        }
    }
    return header;
}

// Removes the 3 an encoder inserts after two zero bytes, from begin up to end, in place: 0 0 3 1
// becomes 0 0 1. Returns the new end, or -1 when the byte after such a 3 is above 3, which no
// valid escape has.
int EBSPtoRBSP(uint8_t *buffer, int end, int begin)
{
    if (end < begin)
        return end;
    int zeros = 0;
    int out = begin;
    for (int i = begin; i < end; ++i) {
        const uint8_t b = buffer[i];
        if (zeros == 2 && b == 3) {
            // A 3 as the last byte is dropped as well; leaving here also keeps buffer[i + 1]
            // inside the range.
            if (i == end - 1)
                break;
            if (buffer[i + 1] > 3)
                return -1;
            // Counting starts anew behind the removed byte, so 0 0 3 0 0 3 1 loses both of its 3s.
            zeros = 0;
            continue;
        }
        buffer[out++] = b;
        if (zeros == 2 && b < 3)
            zeros = 0;
        else
            zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// Cuts whole zero bytes from the end only; the last byte kept still carries the stop bit. Gives 0
// when all bytes are zero, which spsPayload refuses.
int RBSPtoSODB(const uint8_t *bytes, int length)
{
    int last = length - 1;
    while (last >= 0 && bytes[last] == 0)
        --last;
    return last + 1;
}

// Returns 0 or -1 and leaves width and height as they were on -1. An unknown codec also gives 0
// with the size untouched.
int ParseStreamInfo(const uint8_t *bytes, size_t length, int &width, int &height, int codec)
{
    if (codec != kSpsH264 && codec != kSpsH265)
        return 0;
    std::vector<uint8_t> payload;
    if (codec == kSpsH264) {
        // make_unique zero-fills the record apart from chroma_format_idc, which starts at 1
        // (4:2:0), the value meant when a profile does not send it.
        auto sps = std::make_unique<seq_parameter_set_rbsp_t>();
        if (!spsPayload(bytes, length, codec, payload) || !ProcessSPS(payload.data(), payload.size(), *sps))
            return -1;
        // 119 gives 120 * 16 = 1920. In 64 bits even UINT32_MAX + 1 does not wrap to a small size
        // but fails the limit below.
        const uint64_t w = (uint64_t(sps->pic_width_in_mbs_minus1) + 1) * 16;
        const uint64_t h = (uint64_t(sps->pic_height_in_map_units_minus1) + 1) * 16;
        if (w > kMaxPictureSide || h > kMaxPictureSide)
            return -1;
        width = int(w);
        height = cameraHeight(int(h));
        return 0;
    }
    seq_parameter_set_rbsp_th265 sps{};
    // More lenient than H.264: without a usable SPS, a width the caller already has stays in force
    // and the call succeeds; only an unknown width is a failure.
    if (!spsPayload(bytes, length, codec, payload))
        return width == 0 ? -1 : 0;
    ProcessSPSH265(payload.data(), payload.size(), sps);
    if (sps.pic_width_in_luma_samples > kMaxPictureSide || sps.pic_height_in_luma_samples > kMaxPictureSide)
        return width == 0 ? -1 : 0;
    // H.265 gives the size in samples, so nothing is multiplied here.
    width = int(sps.pic_width_in_luma_samples);
    height = cameraHeight(int(sps.pic_height_in_luma_samples));
    return 0;
}

} // namespace kxonvif
