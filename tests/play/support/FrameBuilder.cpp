/*
 * Builds frames as byte vectors, a head followed by its payload, either field by field or by
 * cutting a stream file with the player's reader. The head's FrameSize has to match the payload,
 * so both ways of setting a payload here write the two together.
 */
#include "support/FrameBuilder.h"

#include "decoder/CElementaryStreamReader.h"

#include <cstring>
#include <stdexcept>

namespace kxtest {

Frame MakeVideoFrame(char type, int encodeType, uint32_t frameNo, const std::vector<uint8_t> &payload,
                     uint16_t width, uint16_t height)
{
    __KX_FRAME_S__ head;
    std::memset(&head, 0, sizeof head);
    std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
    head.FrameType = static_cast<uint8_t>(type);
    head.EncodeType = static_cast<uint8_t>(encodeType);
    head.FrameNo = frameNo;
    head.FrameSize = static_cast<uint32_t>(payload.size());
    // Frames lie 40 ms apart, matching 25 fps: frame 3 gets 120000 microseconds on top of the
    // base. The ull factor keeps the product from wrapping at 32 bits.
    head.Time = head.Timestamp = 1700000000000000ull + frameNo * 40000ull;
    head.Video.Width = width;
    head.Video.Height = height;
    head.Video.FrameRate = 25;
    Frame frame(KX_FRAME_HEAD_SIZE + payload.size());
    std::memcpy(frame.data(), &head, sizeof head);
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!payload.empty())
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, payload.data(), payload.size());
    return frame;
}

void SetPayload(Frame &frame, const std::vector<uint8_t> &payload)
{
    frame.resize(KX_FRAME_HEAD_SIZE + payload.size());
    if (!payload.empty())
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, payload.data(), payload.size());
    // The head is looked up after the resize, because resizing can move the bytes.
    HeadOf(frame)->FrameSize = static_cast<uint32_t>(payload.size());
}

std::vector<Frame> CutStream(const std::string &path, const std::string &codec, int encodeType)
{
    kxplay::CElementaryStreamReader::Codec c;
    if (!kxplay::CElementaryStreamReader::CodecFromName(codec, c))
        throw std::invalid_argument("unknown codec " + codec);
    kxplay::CElementaryStreamReader::Options options;
    options.encodeType = encodeType;
    kxplay::CElementaryStreamReader reader(c, options);
    if (!reader.Open(path))
        throw std::runtime_error("cannot open " + path);
    std::vector<Frame> frames;
    Frame frame;
    // NextFrame refills the vector that was just moved from.
    while (reader.NextFrame(frame))
        frames.push_back(std::move(frame));
    return frames;
}

std::vector<uint8_t> UndecodableSlice(bool hevc, bool idr)
{
    // H.265: IDR_W_RADL, first slice of the picture, pic_parameter_set_id 0.
    // H.264: first_mb_in_slice 0, slice_type 0, then pic_parameter_set_id 127 (seven leading zero bits).
    const uint8_t hevcHead[7] = {0, 0, 0, 1, 0x26, 0x01, 0xE0};
    const uint8_t avcHead[7] = {0, 0, 0, 1, static_cast<uint8_t>(idr ? 0x65 : 0x41), 0xC0, 0x40};
    // The filler completes the H.264 id: 0x5A starts with a 0 bit, the last of seven zero suffix
    // bits, giving 127 + 0.
    std::vector<uint8_t> payload(7 + 32, 0x5A);
    std::memcpy(payload.data(), hevc ? hevcHead : avcHead, 7);
    return payload;
}

} // namespace kxtest
