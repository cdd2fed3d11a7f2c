// ImageWriter.h: still pictures as PNG (libpng), baseline JPEG (libjpeg) or 24-bit BMP, in memory or
// in a file. Every call reports whether the whole picture was produced; nothing is ever reported as
// written when it was not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kxplatform {

/** 24-bit pixels, bytes in R, G, B order, rows top-down, `strideBytes` apart (at least width * 3). */
struct RgbImage
{
    const uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int strideBytes = 0;
};

enum class ImageFileFormat
{
    Bmp = 0,
    Png = 1,
    Jpeg = 2
};

/** Quality of JPEG pictures written by this layer. */
constexpr int kJpegQuality = 90;

/** Encodes the picture as PNG (8 bits per sample, RGB). Returns false and leaves `out` empty when the
 *  picture is invalid or the encoder fails. */
bool EncodePng(const RgbImage &image, std::vector<uint8_t> &out);

/** Encodes the picture as baseline JPEG (4:4:4, `quality` 1..100). Returns false, `out` empty, on failure. */
bool EncodeJpeg(const RgbImage &image, int quality, std::vector<uint8_t> &out);

/** Encodes the picture as an uncompressed 24-bit BMP, bottom-up, rows padded to 4 bytes.
 *  Returns false, `out` empty, on failure. */
bool EncodeBmp(const RgbImage &image, std::vector<uint8_t> &out);

/** The mode of the pictures and recordings the program makes: they show the operator's sites, so they are
 *  the user's only, in every format. */
constexpr int kPrivateMediaFileMode = 0600;

/** Writes bytes to `path`, replacing an existing file only once all bytes are on disk (a temporary file
 *  in the same folder is renamed over it). The file gets `mode` exactly, whatever the umask; a negative
 *  mode leaves it to the umask (0666 less its bits). Returns false, leaving no partial file, on failure. */
bool WriteFileReplacing(const std::string &path, const std::vector<uint8_t> &bytes, int mode = -1);

/** Encodes the picture in `format` and writes it to `path` as WriteFileReplacing does (with `mode`).
 *  Returns false when nothing was written. */
bool WriteImageFile(const std::string &path, const RgbImage &image, ImageFileFormat format, int mode = -1);

} // namespace kxplatform
