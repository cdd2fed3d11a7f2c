// Finds the picture order (POC) of H.264 and H.265 access units as they are written, so that a track
// whose pictures are shown in another order than they are decoded (B-frames) gets composition offsets.
#pragma once
#include <cstdint>
#include <vector>

struct AVCodecParserContext;
struct AVCodecContext;

namespace kxplay {

class mp4_picture_order
{
public:
    mp4_picture_order() = default;
    ~mp4_picture_order();
    mp4_picture_order(const mp4_picture_order &) = delete;
    mp4_picture_order &operator=(const mp4_picture_order &) = delete;

    /** Reads the order of one access unit (Annex B payload) of an H.264 (h265 false) or H.265 stream.
     *  A unit whose order cannot be read (no slice, parameter sets not seen) makes the whole track
     *  unknown. */
    void add(const uint8_t *payload, uint32_t size, bool h265);

    /** Composition offsets (presentation minus decode time, track timescale) for samples lasting
     *  `deltas` each, in decode order. Empty when the order is unknown or no picture is reordered. */
    std::vector<int64_t> composition_offsets(const std::vector<int64_t> &deltas) const;

    void reset();

private:
    struct unit
    {
        int32_t poc;
        bool restart; // IDR (or BLA): the picture order starts again here
    };

    AVCodecParserContext *m_parser = nullptr;
    AVCodecContext *m_context = nullptr;
    bool m_h265 = false;
    bool m_known = true;
    std::vector<unit> m_units;
    std::vector<uint8_t> m_buffer; // the head of a unit with the parser's padding
};

} // namespace kxplay
