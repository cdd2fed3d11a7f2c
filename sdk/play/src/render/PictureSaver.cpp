/*
 * Converts decoded pictures to 24-bit RGB and saves them for capture requests. SaveDecodedPicture
 * fills a temporary packed buffer through ConvertToRgb and passes it to the renderer's static
 * saver, which encodes it. The file extension is not looked at on that path: the request must
 * already carry the format, which CaptureFormatFromPath can supply.
 */
#include "render/PictureSaver.h"

#include <cctype>
#include <new>
#include <vector>

#include <libyuv.h>

namespace kxplay {

bool ConvertToRgb(const __KX_DEC_FRAME_S__ &picture, uint8_t *rgb, int strideBytes, RgbOrder order)
{
    // The stride is compared in 64 bits, so a huge width cannot wrap and a negative stride is
    // rejected.
    if (!rgb || !picture.Y || !picture.U || picture.HasAlpha || picture.Width == 0 || picture.Height == 0 ||
        strideBytes < static_cast<int64_t>(picture.Width) * 3)
        return false;
    const int w = static_cast<int>(picture.Width);
    const int h = static_cast<int>(picture.Height);
    const int ys = static_cast<int>(picture.YStride);
    const int uvs = static_cast<int>(picture.UVStride);
    // libyuv's RAW is R, G, B in memory and RGB24 is B, G, R; both use the same BT.601 matrix, so the
    // byte order is chosen by the call, never by exchanging the chroma planes.
    int ret;
    // With a null V the U plane holds interleaved U/V pairs, the NV12 layout.
    if (picture.V) {
        ret =
            order == RgbOrder::Rgb
                ? libyuv::I420ToRAW(picture.Y, ys, picture.U, uvs, picture.V, uvs, rgb, strideBytes, w, h)
                : libyuv::I420ToRGB24(picture.Y, ys, picture.U, uvs, picture.V, uvs, rgb, strideBytes, w, h);
    } else {
        ret = order == RgbOrder::Rgb
                  ? libyuv::NV12ToRAW(picture.Y, ys, picture.U, uvs, rgb, strideBytes, w, h)
                  : libyuv::NV12ToRGB24(picture.Y, ys, picture.U, uvs, rgb, strideBytes, w, h);
    }
    return ret == 0;
}

int32_t CaptureFormatFromPath(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/a.b/shot" has no extension and gives
    // JPEG.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return kCaptureJpeg;
    std::string extension = path.substr(dot + 1);
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "bmp")
        return kCaptureBmp;
    if (extension == "png")
        return kCapturePng;
    return kCaptureJpeg;
}

bool SaveDecodedPicture(const __KX_DEC_FRAME_S__ &picture, const _CAPTURE_CALLBACK_PARAM_ &request)
{
    if (picture.Width == 0 || picture.Height == 0)
        return false;
    std::vector<uint8_t> rgb;
    try {
        // Widened before multiplying; 1920x1080 needs 6220800 bytes.
        rgb.resize(static_cast<size_t>(picture.Width) * picture.Height * 3);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!ConvertToRgb(picture, rgb.data(), static_cast<int>(picture.Width) * 3, RgbOrder::Rgb))
        return false;
    return CBaseRender::SaveImageWithoutLock(&picture, request, rgb.data());
}

} // namespace kxplay
