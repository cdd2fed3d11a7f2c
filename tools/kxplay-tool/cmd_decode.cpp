// kxplay-tool decode: an elementary stream through the player's decoders, every picture written as raw
// I420, back to back.
#include "kxtool/ToolCommand.h"

#include "StreamInput.h"

#include "decoder/CFFmpegDecoder.h"
#include "decoder/DecodeElementaryStream.h"
#include "render/PictureRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns an elementary stream into one file of raw I420 pictures with no padding and no headers
// between them. DecodeElementaryStream pulls frames from the reader and hands each picture to a
// callback, which packs its three planes into one reused buffer and writes it. The callback's
// result stops the run at the first failed write. Exit code 0 needs a complete write, a stream
// read to its end, at least one picture and no failed frame.
const char kUsage[] = "usage: kxplay-tool decode --codec h264|h265|mjpeg [--encode-type N] IN OUT.yuv\n";

// Packs the rows of a plane (decoders pad them) after `packed`'s end, so the picture goes out in one write.
void packPlane(std::vector<uint8_t> &packed, const uint8_t *plane, uint32_t stride, uint32_t width,
               uint32_t height)
{
    size_t at = packed.size();
    packed.resize(at + static_cast<size_t>(width) * height);
    // Without padding the plane is one block. Otherwise each row is copied alone: width 4, height
    // 2 and stride 8 take source bytes 0 to 3 and 8 to 11 and append 8 bytes.
    if (stride == width) {
        std::memcpy(packed.data() + at, plane, static_cast<size_t>(width) * height);
        return;
    }
    for (uint32_t y = 0; y < height; ++y, at += width)
        std::memcpy(packed.data() + at, plane + static_cast<size_t>(y) * stride, width);
}

// Clearing the buffer keeps its capacity, so later pictures of the same size need no new
// allocation. The planes must be appended in the order Y, U, V, as I420 lays them out.
bool writeI420(std::FILE *out, const __KX_DEC_FRAME_S__ &picture, std::vector<uint8_t> &packed)
{
    const uint32_t cw = kxplay::ChromaSize(picture.Width);
    const uint32_t ch = kxplay::ChromaSize(picture.Height);
    packed.clear();
    packPlane(packed, picture.Y, picture.YStride, picture.Width, picture.Height);
    packPlane(packed, picture.U, picture.UVStride, cw, ch);
    packPlane(packed, picture.V, picture.UVStride, cw, ch);
    return std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
}

int runDecode(int argc, char **argv)
{
    std::string codecName;
    int encodeType = 0;
    std::string paths[2];
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--codec") == 0 && i + 1 < argc) {
            codecName = argv[++i];
        } else if (std::strcmp(argv[i], "--encode-type") == 0 && i + 1 < argc) {
            if (!kxtool::parseIntArg(argv[++i], encodeType)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (positional < 2 && argv[i][0] != '-') {
            paths[positional++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    kxplay::CElementaryStreamReader::Codec codec;
    if (positional != 2 || !kxplay::CElementaryStreamReader::CodecFromName(codecName, codec) ||
        encodeType < 0 || encodeType > 255) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    kxplay::CElementaryStreamReader::Options options;
    options.encodeType = encodeType;
    kxplay::CElementaryStreamReader reader(codec, options);
    if (!kxplaytool::openStream(reader, paths[0]))
        return 1;
    // Opening with "wb" empties an existing file, so this comes after the input has opened; an
    // unreadable input leaves the old output as it was.
    std::FILE *out = std::fopen(paths[1].c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "kxplay-tool: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    bool written = true;
    std::vector<uint8_t> packed;
    kxplay::VideoDecodeWrapper wrapper;
    const kxplay::DecodeStreamStats stats = kxplay::DecodeElementaryStream(
        reader, wrapper, [&](const __KX_DEC_FRAME_S__ &picture, const __KX_FRAME_S__ *) {
            written = writeI420(out, picture, packed);
            return written;
        });
    // fclose comes first in the expression so that it runs even after a failed write. It also
    // flushes buffered data, so a full disk may show only here.
    written = (std::fclose(out) == 0) && written;
    std::fprintf(stderr, "frames %u, pictures %u, failed %u\n", stats.frames, stats.pictures,
                 stats.failed + stats.noResources);
    // A failed write is reported before the reader is asked about its end, because that failure
    // itself stops the reading early.
    if (!written) {
        std::fprintf(stderr, "kxplay-tool: writing %s failed\n", paths[1].c_str());
        return 1;
    }
    if (!kxplaytool::readToEnd(reader, paths[0]))
        return 1;
    if (stats.failed + stats.noResources > 0 || stats.pictures == 0) {
        std::fprintf(stderr, "kxplay-tool: not every frame decoded\n");
        return 1;
    }
    return 0;
}

const kxtool::CommandRegistrar registrar("decode", "--codec C IN OUT.yuv",
                                         "decode an H.264/H.265/MJPEG stream to raw I420", &runDecode);

} // namespace
