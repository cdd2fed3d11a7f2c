// Picture saving: decoded 4:2:0 pictures to 24-bit RGB with the BT.601 video-range matrix (the colours
// ffmpeg shows for the same frame), and the common step that saves a picture for a capture request.
#pragma once
#include "render/CBaseRender.h"

#include <cstdint>
#include <string>

namespace kxplay {

enum class RgbOrder
{
    Rgb, // bytes R, G, B (picture files)
    Bgr, // bytes B, G, R (BMP rows)
};

/** Converts a decoded picture (three planes, or Y plus interleaved U/V) into 24-bit rows of
 *  `strideBytes` (at least Width * 3) at `rgb`. Returns false for an empty picture or a bad stride. */
bool ConvertToRgb(const __KX_DEC_FRAME_S__ &picture, uint8_t *rgb, int strideBytes, RgbOrder order);

/** File format of a capture path: "bmp" kCaptureBmp, "png" kCapturePng, anything else (also no
 *  extension) kCaptureJpeg; the extension is the text after the last '.' of the file name, any case. */
int32_t CaptureFormatFromPath(const std::string &path);

/** Saves a decoded picture for a capture request (kinds 1 to 3, see _CAPTURE_CALLBACK_PARAM_).
 *  Returns true only when the picture reached the callback or was written whole. */
bool SaveDecodedPicture(const __KX_DEC_FRAME_S__ &picture, const _CAPTURE_CALLBACK_PARAM_ &request);

} // namespace kxplay
