/*
 * Hashes the slice data of H.264 pictures and uses the hashes to place a recorded file's video
 * packets in a known loop of frames. SourceLoop keys its source frames once, on construction;
 * matchFile then demuxes the file, keys each packet of the chosen stream and looks it up. Both
 * sides go through pictureKey, because a match is nothing more than equal keys.
 */
#include "StreamMatch.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

namespace kxbench {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

/** Adds one NAL unit to the key when it is a slice. Trailing zero bytes are left out: a stream's four-byte
 *  start code leaves one on the unit before it, which a muxer may or may not keep. */
void addUnit(uint64_t &key, bool &any, const uint8_t *unit, size_t size)
{
    while (size > 0 && unit[size - 1] == 0)
        --size;
    // The low five bits of the first byte are the unit type: 0x65 gives 5, a slice, and is hashed;
    // 0x67 gives 7, a parameter set, and is skipped. An empty unit counts as type 0 and is skipped
    // too.
    const int type = size > 0 ? unit[0] & 0x1f : 0;
    if (type < 1 || type > 5)
        return;
    any = true;
    for (size_t i = 0; i < size; ++i)
        key = (key ^ unit[i]) * kFnvPrime;
    key = (key ^ 0xff) * kFnvPrime;
}

/** Position of the next 00 00 01 at or after from; size when none. */
size_t startCode(const uint8_t *data, size_t size, size_t from)
{
    for (size_t i = from; i + 2 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    return size;
}

} // namespace

uint64_t pictureKey(const uint8_t *data, size_t size, bool annexB, int lengthSize)
{
    uint64_t key = kFnvOffset;
    bool any = false;
    if (annexB) {
        size_t at = startCode(data, size, 0);
        while (at < size) {
            const size_t begin = at + 3;
            at = startCode(data, size, begin);
            addUnit(key, any, data + begin, at - begin);
        }
    } else {
        size_t at = 0;
        while (at + size_t(lengthSize) <= size) {
            size_t length = 0;
            for (int i = 0; i < lengthSize; ++i)
                length = (length << 8) | data[at + size_t(i)];
            at += size_t(lengthSize);
            // Comparing with the bytes left avoids an overflow in at + length. A truncated unit
            // ends the walk, and the key covers only the units before it.
            if (length > size - at)
                break;
            addUnit(key, any, data + at, length);
            at += length;
        }
    }
    return any ? key : 0;
}

SourceLoop::SourceLoop(const std::vector<std::vector<uint8_t>> &frames)
{
    for (const std::vector<uint8_t> &frame : frames) {
        const uint64_t key = pictureKey(frame.data(), frame.size(), true);
        // A frame without slices is not indexed, but its size is still stored below, so indexes
        // stay equal to positions in the loop. Of frames with equal keys, emplace keeps the first.
        if (key)
            m_index.emplace(key, m_bytes.size());
        m_bytes.push_back(frame.size());
    }
}

long SourceLoop::find(uint64_t key) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? -1 : long(it->second);
}

FileMatch matchFile(const std::string &path, const SourceLoop &loop)
{
    FileMatch match;
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) == 0)
        match.fileBytes = uint64_t(st.st_size);
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return match;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    if (stream < 0 || format->streams[stream]->codecpar->codec_id != AV_CODEC_ID_H264) {
        avformat_close_input(&format);
        return match;
    }
    match.opened = true;
    // An avcC record in the extradata means length-prefixed units; its low two bits give the length's size.
    const AVCodecParameters *par = format->streams[stream]->codecpar;
    const bool avcc = par->extradata_size > 4 && par->extradata[0] == 1;
    const int lengthSize = avcc ? (par->extradata[4] & 3) + 1 : 4;
    AVPacket *pkt = av_packet_alloc();
    long previous = -1;
    while (av_read_frame(format, pkt) >= 0) {
        if (pkt->stream_index == stream) {
            ++match.packets;
            const long frame = loop.find(pictureKey(pkt->data, size_t(pkt->size), !avcc, lengthSize));
            if (frame >= 0) {
                ++match.matched;
                match.streamBytes += loop.bytes(size_t(frame));
            }
            // In a loop of 50 frames, 49 then 0 is no break, but 7 then 9 is one. A miss after a
            // match counts once and leaves previous at -1, so the next packet adds none. With an
            // empty loop frame is -1, which settles the test before the modulo by zero.
            if (previous >= 0 && (frame < 0 || size_t(frame) != (size_t(previous) + 1) % loop.frames()))
                ++match.breaks;
            previous = frame;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&format);
    return match;
}

} // namespace kxbench
