#include "render/gl/SoftwareScaler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}
#include <libyuv/convert_argb.h>

#include <atomic>
#include <climits>

namespace kxplay {

namespace {

std::atomic<bool> g_allowed{true};

// Area averaging shrinks without skipping source pixels (a grid window is a fraction of a recorder's
// picture) and enlarges bilinearly. The chroma is scaled to the full shown size before the conversion:
// converting from half-size chroma would repeat each chroma sample over two pixels, which smears colour
// edges visibly (the shader interpolates it).
constexpr int kFlags = SWS_AREA;

} // namespace

void SetSoftwareScalingAllowed(bool allowed)
{
    g_allowed.store(allowed);
}

bool SoftwareScalingAllowed()
{
    return g_allowed.load();
}

SoftwareScaler::~SoftwareScaler()
{
    release();
}

void SoftwareScaler::release()
{
    sws_freeContext(m_context);
    m_context = nullptr;
    av_freep(&m_planes[0]);
    av_freep(&m_bgra);
    for (int i = 0; i < 4; ++i) {
        m_planes[i] = nullptr;
        m_planeStrides[i] = 0;
    }
    m_sourceWidth = m_sourceHeight = m_width = m_height = m_bgraStride = 0;
}

bool SoftwareScaler::prepare(int sourceWidth, int sourceHeight, int width, int height)
{
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || width > INT_MAX / 4 / height)
        return false;
    if (m_context && sourceWidth == m_sourceWidth && sourceHeight == m_sourceHeight && width == m_width &&
        height == m_height)
        return true;
    release();
    m_context = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_YUV420P, width, height,
                               AV_PIX_FMT_YUV444P, kFlags, nullptr, nullptr, nullptr);
    if (!m_context || av_image_alloc(m_planes, m_planeStrides, width, height, AV_PIX_FMT_YUV444P, 64) < 0) {
        release();
        return false;
    }
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    m_width = width;
    m_height = height;
    return true;
}

bool SoftwareScaler::scale(const __KX_DEC_FRAME_S__ &frame, int width, int height)
{
    if (!prepare(static_cast<int>(frame.Width), static_cast<int>(frame.Height), width, height))
        return false;
    if (!m_bgra) { // sized with the planes: release() drops both
        m_bgraStride = (width * 4 + 63) & ~63;
        m_bgra = static_cast<uint8_t *>(
            av_malloc(static_cast<size_t>(m_bgraStride) * static_cast<size_t>(height)));
        if (!m_bgra)
            return false;
    }
    return scaleInto(frame, width, height, m_bgra, m_bgraStride);
}

bool SoftwareScaler::scaleInto(const __KX_DEC_FRAME_S__ &frame, int width, int height, uint8_t *bgra,
                               int stride)
{
    const int sourceHeight = static_cast<int>(frame.Height);
    if (!bgra || !prepare(static_cast<int>(frame.Width), sourceHeight, width, height) || stride < width * 4)
        return false;
    const uint8_t *const source[3] = {frame.Y, frame.U, frame.V};
    const int sourceStrides[3] = {static_cast<int>(frame.YStride), static_cast<int>(frame.UVStride),
                                  static_cast<int>(frame.UVStride)};
    if (sws_scale(m_context, source, sourceStrides, 0, sourceHeight, m_planes, m_planeStrides) != height)
        return false;
    // libyuv's ARGB is B, G, R, A in memory.
    return libyuv::I444ToARGB(m_planes[0], m_planeStrides[0], m_planes[1], m_planeStrides[1], m_planes[2],
                              m_planeStrides[2], bgra, stride, width, height) == 0;
}

} // namespace kxplay
