// Fuzz bytes as a session's units: a small header byte picks video (H.264 or H.265) or audio and the
// unit length. Every frame that comes out has a well-formed head whose sizes match its bytes.
#include "stream/CFrameAssembler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t u32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void check(const std::vector<uint8_t> &frame, uint32_t lastVideo, bool video)
{
    if (frame.size() < 40 || std::memcmp(frame.data(), "KXFm", 4) != 0)
        std::abort();
    if (u32(frame.data() + 12) != frame.size() - 40)
        std::abort();
    if (video && (frame[4] != 'I' && frame[4] != 'P'))
        std::abort();
    if (video && (frame.size() < 44 || std::memcmp(frame.data() + 40, "\0\0\0\1", 4) != 0))
        std::abort();
    if (u32(frame.data() + 8) != lastVideo)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One assembler for every input (its 1 MiB buffer made once), started afresh as a new session would.
    static kxonvif::CFrameAssembler assembler;
    assembler.reset();
    if (size > 0 && (data[0] & 0x80))
        assembler.setEncoderSettings(704, 576, 25);
    else
        assembler.setEncoderSettings(0, 0, 0);
    std::vector<uint8_t> out;
    uint32_t numbered = 0;
    size_t i = 1;
    while (i + 2 <= size) {
        const uint8_t kind = data[i] % 3;
        const size_t length = std::min<size_t>(data[i + 1], size - i - 2);
        const uint8_t *unit = data + i + 2;
        i += 2 + length;
        if (kind == 2) {
            assembler.audio("G726-24", unit, length, 0, out, true);
            check(out, numbered, false);
            continue;
        }
        const auto codec = kind == 0 ? kxonvif::CFrameAssembler::Video::H264 : kxonvif::CFrameAssembler::Video::H265;
        if (assembler.videoNal(codec, unit, length, 0, 0, 0, 0, out) == kxonvif::CFrameAssembler::Result::Frame) {
            check(out, ++numbered, true);
        }
    }
    return 0;
}
