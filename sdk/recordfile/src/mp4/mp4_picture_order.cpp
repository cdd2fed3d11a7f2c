#include "mp4_picture_order.h"
#include "kxcommon/LibavLog.h"

#include <algorithm>
#include <cstring>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kxplay {
namespace {

// Bytes of the first slice handed to the parser: its header lies well inside them.
constexpr size_t kSliceHeadBytes = 1024;

// Offset of the first picture (VCL) NAL unit's start code and its type, or false when there is none.
bool firstSlice(const uint8_t *p, size_t n, bool h265, size_t &at, int &type)
{
    for (size_t i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const uint8_t header = p[i + 3];
        type = h265 ? (header >> 1) & 0x3F : header & 0x1F;
        const bool vcl = h265 ? type < 32 : (type >= 1 && type <= 5);
        if (vcl) {
            at = i;
            return true;
        }
        i += 2;
    }
    return false;
}

} // namespace

mp4_picture_order::~mp4_picture_order()
{
    reset();
}

void mp4_picture_order::reset()
{
    av_parser_close(m_parser);
    m_parser = nullptr;
    avcodec_free_context(&m_context);
    m_known = true;
    m_units.clear();
}

void mp4_picture_order::add(const uint8_t *payload, uint32_t size, bool h265)
{
    if (!m_known)
        return;
    if (!m_parser) {
        m_h265 = h265;
        const AVCodecID id = h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        kxcommon::routeLibavLog();
        m_parser = av_parser_init(id);
        m_context = avcodec_alloc_context3(nullptr);
        if (!m_parser || !m_context) {
            m_known = false;
            return;
        }
        // Each call is one whole access unit: no search for its end, no bytes held back.
        m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    size_t slice = 0;
    int type = 0;
    if (h265 != m_h265 || !firstSlice(payload, size, h265, slice, type)) {
        m_known = false;
        return;
    }
    // Parameter sets and the slice header are all the parser reads; it may read a padding's worth past.
    const size_t length = std::min<size_t>(size, slice + kSliceHeadBytes);
    m_buffer.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_buffer.data(), payload, length);
    std::memset(m_buffer.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    uint8_t *out = nullptr;
    int outSize = 0;
    m_parser->output_picture_number = INT32_MIN;
    av_parser_parse2(m_parser, m_context, &out, &outSize, m_buffer.data(), static_cast<int>(length),
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (m_parser->output_picture_number == INT32_MIN) {
        m_known = false;
        return;
    }
    const bool restart = h265 ? (type >= 16 && type <= 20) : type == 5;
    m_units.push_back({m_parser->output_picture_number, restart});
}

std::vector<int64_t> mp4_picture_order::composition_offsets(const std::vector<int64_t> &deltas) const
{
    if (!m_known || m_units.size() != deltas.size() || m_units.empty())
        return {};
    std::vector<int64_t> decodeTime(deltas.size());
    for (size_t i = 1; i < deltas.size(); ++i)
        decodeTime[i] = decodeTime[i - 1] + deltas[i - 1];

    // Within a run from one restart to the next, the k-th picture shown takes the k-th decode time.
    std::vector<int64_t> offsets(deltas.size(), 0);
    bool reordered = false;
    std::vector<size_t> order;
    for (size_t begin = 0; begin < m_units.size();) {
        size_t end = begin + 1;
        while (end < m_units.size() && !m_units[end].restart)
            ++end;
        order.resize(end - begin);
        std::iota(order.begin(), order.end(), begin);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return m_units[a].poc < m_units[b].poc; });
        for (size_t k = 0; k < order.size(); ++k) {
            offsets[order[k]] = decodeTime[begin + k] - decodeTime[order[k]];
            reordered = reordered || offsets[order[k]] != 0;
        }
        begin = end;
    }
    if (!reordered)
        return {};
    return offsets;
}

} // namespace kxplay
