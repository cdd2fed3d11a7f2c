// SoftwareScaler: a 4:2:0 picture scaled and converted to BGRA at the size it is shown, on the CPU.
// With a software GL rasteriser, sampling three planes and converting colour for every shown pixel costs
// more than decoding the picture; libswscale and libyuv do the same work several times faster, and the view
// then only copies the result to the window.
#pragma once
#include "kxplay.h"

#include <cstdint>

struct SwsContext;

namespace kxplay {

class SoftwareScaler
{
public:
    SoftwareScaler() = default;
    ~SoftwareScaler();
    SoftwareScaler(const SoftwareScaler &) = delete;
    SoftwareScaler &operator=(const SoftwareScaler &) = delete;

    /** Scales the whole of a three-plane picture to width x height and converts it to BGRA (BT.601, luma
     *  16..235, as the shader view converts). Returns false for a size of 0, or when libswscale refuses the
     *  sizes or memory runs out. */
    bool scale(const __KX_DEC_FRAME_S__ &frame, int width, int height);

    /** As scale(), into memory of the caller's: width x height pixels, rows stride bytes apart. */
    bool scaleInto(const __KX_DEC_FRAME_S__ &frame, int width, int height, uint8_t *bgra, int stride);

    /** The last picture scale() made (not scaleInto()): rows stride() bytes apart, B, G, R, A per pixel. */
    const uint8_t *data() const { return m_bgra; }
    int stride() const { return m_bgraStride; }

private:
    void release();
    /** The scaling context and the 4:4:4 planes for these sizes; false when they cannot be had. */
    bool prepare(int sourceWidth, int sourceHeight, int width, int height);

    SwsContext *m_context = nullptr;
    int m_sourceWidth = 0, m_sourceHeight = 0;
    int m_width = 0, m_height = 0;
    // av_malloc'd: the vector code of both libraries wants aligned rows.
    uint8_t *m_planes[4] = {}; // 4:4:4 at the shown size, one block
    int m_planeStrides[4] = {};
    uint8_t *m_bgra = nullptr;
    int m_bgraStride = 0;
};

/** Whether views with a software rasteriser draw pictures through SoftwareScaler (the default) or with the
 *  shader, as a view on a GPU does. Tests compare the two. Thread: any. */
void SetSoftwareScalingAllowed(bool allowed);
bool SoftwareScalingAllowed();

} // namespace kxplay
