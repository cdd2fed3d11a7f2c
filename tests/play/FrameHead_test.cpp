/*
 * Checks how frame heads are read from wire bytes, how whole frames are accepted or refused, and
 * how picture records own their memory. The head tests build their input byte by byte with the put
 * helpers and wireFrame, so a wrong struct layout cannot cancel itself out by being used for both
 * writing and reading. readFrameHead only copies the fields, while isValidFrame judges tag, type
 * and length, and the tests keep these two roles apart. Lookups of codec, packet count, start code
 * and referenced frame are checked against tables. The last tests cover the single allocation
 * behind a picture and the release of its decoder frame.
 */
#include "FrameHead.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the low byte first whatever the byte order of the host. The index is not checked, so the
// caller must have sized the vector to hold at + 2 bytes.
void putU16(std::vector<uint8_t> &bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void putU32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

void putU64(std::vector<uint8_t> &bytes, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// A frame as it arrives on the wire, written byte by byte (little-endian), independent of the struct.
std::vector<uint8_t> wireFrame(const char *tag, char type, uint32_t frameSize, size_t payloadThere)
{
    // The buffer really holds payloadThere bytes behind the head, while the head claims frameSize.
    // Keeping the two apart lets a test announce more than it delivers.
    std::vector<uint8_t> bytes(KX_FRAME_HEAD_SIZE + payloadThere, 0xEE);
    std::memcpy(bytes.data(), tag, 4);
    bytes[4] = uint8_t(type);
    bytes[5] = KX_ENC_H264;
    putU16(bytes, 6, 3);
    putU32(bytes, 8, 105);
    putU32(bytes, 12, frameSize);
    // The value needs more than 32 bits, so a time cut to 32 bits on the way would not compare
    // equal.
    putU64(bytes, 16, 1700000000123456ull);
    putU64(bytes, 24, 1700000000123456ull);
    putU16(bytes, 32, 1920);
    putU16(bytes, 34, 1080);
    bytes[36] = 25;
    bytes[37] = 0;
    // RefDistance starts at bit 2, so 5 is stored as 20 (0x14) with the two bits below it clear.
    putU16(bytes, 38, 5 << 2);
    return bytes;
}

std::vector<uint8_t> validFrame(char type, uint32_t payload)
{
    return wireFrame(KX_FRAME_TAG, type, payload, payload);
}

TEST(FrameHead, ReadsEveryFieldFromWireBytes)
{
    const std::vector<uint8_t> bytes = validFrame('V', 16);
    __KX_FRAME_S__ head;
    ASSERT_TRUE(kxplay::readFrameHead(bytes.data(), bytes.size(), head));
    EXPECT_TRUE(kxplay::hasFrameTag(head));
    EXPECT_EQ(head.FrameType, 'V');
    EXPECT_EQ(head.EncodeType, KX_ENC_H264);
    EXPECT_EQ(head.Channel, 3u);
    EXPECT_EQ(head.NoDisplay, 0u);
    EXPECT_EQ(head.FrameNo, 105u);
    EXPECT_EQ(head.FrameSize, 16u);
    EXPECT_EQ(head.Time, 1700000000123456ull);
    EXPECT_EQ(head.Timestamp, 1700000000123456ull);
    EXPECT_EQ(head.Video.Width, 1920);
    EXPECT_EQ(head.Video.Height, 1080);
    EXPECT_EQ(head.Video.FrameRate, 25);
    EXPECT_EQ(head.Video.RefDistance, 5u);
    EXPECT_EQ(head.Video.FishEye, 0u);
    // The worked case: V frame 105 with RefDistance 5 refers to I frame 100.
    EXPECT_EQ(kxplay::referencedIFrameNo(head), 100u);
}

TEST(FrameHead, BitFieldsSitAtTheirWireBits)
{
    struct Case
    {
        const char *why;
        size_t offset;
        uint16_t raw;
        unsigned channel, noDisplay, refDistance, fishEye;
    };
    // Each row sets one group of bits and expects all four fields, so a bit that leaks into a
    // neighbour fails too. For example 0x1FFC >> 2 is 0x7FF, the largest RefDistance, 2047.
    const Case cases[] = {
        {"channel is bits 0-6", 6, 0x007F, 127, 0, 0, 0},
        {"bit 7 is reserved, not channel", 6, 0x0080, 0, 0, 0, 0},
        {"NoDisplay is bit 8", 6, 0x0100, 0, 1, 0, 0},
        {"bits 9-15 are reserved", 6, 0xFE00, 0, 0, 0, 0},
        {"RefDistance is bits 2-12", 38, 0x1FFC, 0, 0, 2047, 0},
        {"bits 0-1 are not RefDistance", 38, 0x0003, 0, 0, 0, 0},
        {"FishEye is bit 13", 38, 0x2000, 0, 0, 0, 1},
        {"bits 14-15 are reserved", 38, 0xC000, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Apart from the two bytes under test the head is zero and carries no tag, so this also
        // requires readFrameHead to succeed on a head that isValidFrame would refuse.
        std::vector<uint8_t> bytes(KX_FRAME_HEAD_SIZE, 0);
        putU16(bytes, c.offset, c.raw);
        __KX_FRAME_S__ head;
        ASSERT_TRUE(kxplay::readFrameHead(bytes.data(), bytes.size(), head));
        EXPECT_EQ(head.Channel, c.channel);
        EXPECT_EQ(head.NoDisplay, c.noDisplay);
        EXPECT_EQ(head.Video.RefDistance, c.refDistance);
        EXPECT_EQ(head.Video.FishEye, c.fishEye);
    }
}

TEST(FrameHead, WritingFieldsKeepsReservedBits)
{
    std::vector<uint8_t> bytes(KX_FRAME_HEAD_SIZE, 0xFF);
    __KX_FRAME_S__ head;
    ASSERT_TRUE(kxplay::readFrameHead(bytes.data(), bytes.size(), head));
    head.Channel = 0x2A;
    head.NoDisplay = 0;
    head.Video.RefDistance = 5;
    head.Video.FishEye = 0;
    uint8_t raw[KX_FRAME_HEAD_SIZE];
    // Bit fields have no address of their own, so the struct is copied out to look at the raw
    // bytes.
    std::memcpy(raw, &head, sizeof raw);
    // Channel 0x2A with the reserved bit 7 gives 0xAA in the low byte; clearing NoDisplay, bit 8,
    // turns the high byte from 0xFF into 0xFE.
    EXPECT_EQ(raw[6] | raw[7] << 8, 0xFEAA);   // bit 7 and bits 9-15 still set
    // 5 << 2 is 0x14, and with the reserved bits 0-1 the low byte is 0x17. Clearing bits 8 to 13
    // leaves 0xC0 in the high byte.
    EXPECT_EQ(raw[38] | raw[39] << 8, 0xC017); // bits 0-1 and 14-15 still set
}

TEST(FrameHead, AudioHeadGivesPacketCount)
{
    struct Case
    {
        const char *why;
        uint32_t frameSize;
        uint16_t packLen;
        uint32_t packets;
    };
    const Case cases[] = {
        {"two 484-byte packets", 968, 484, 2},
        {"one G.711 packet", 480, 480, 1},
        {"pack length 0 is not a division by zero", 960, 0, 0},
        {"empty frame", 0, 480, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = wireFrame(KX_FRAME_TAG, 'A', c.frameSize, 0);
        // The audio fields share the bytes from offset 32 with the video fields, so these writes
        // replace the width, height, frame rate and RefDistance that wireFrame put there.
        putU32(bytes, 32, 8000);
        bytes[36] = 1;
        bytes[37] = 16;
        putU16(bytes, 38, c.packLen);
        __KX_FRAME_S__ head;
        ASSERT_TRUE(kxplay::readFrameHead(bytes.data(), bytes.size(), head));
        EXPECT_EQ(head.Audio.SampleRate, 8000u);
        EXPECT_EQ(head.Audio.BitsPerSample, 16);
        EXPECT_EQ(kxplay::audioPacketCount(head), c.packets);
    }
}

TEST(FrameHead, AcceptsWholeFrames)
{
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longer = validFrame('P', 10);
    // Bytes behind the announced payload are allowed: the length has to cover the frame, not match
    // it.
    longer.resize(longer.size() + 100, 0);
    const Case cases[] = {
        {"I frame", validFrame('I', 32)},      {"P frame", validFrame('P', 1)},
        {"V frame", validFrame('V', 64)},      {"audio frame", validFrame('A', 960)},
        {"empty payload", validFrame('I', 0)}, {"more bytes behind the frame", longer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(kxplay::isValidFrame(c.bytes.data(), c.bytes.size()));
    }
}

TEST(FrameHead, RejectsBrokenHeads)
{
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortHead = validFrame('I', 0);
    // Tag and type are still correct, so only the missing last byte of the head can be the reason
    // for refusing it.
    shortHead.resize(KX_FRAME_HEAD_SIZE - 1);
    // Each row breaks one thing in an otherwise good frame. 0xFFFFFFF0 is 16 below 2^32, so adding
    // the head size in 32 bits would give the head size minus 16, which the buffer covers; the sum
    // or comparison must not wrap.
    const Case cases[] = {
        {"shorter than a head", shortHead},
        {"empty", {}},
        {"wrong magic", wireFrame("XXFm", 'I', 16, 16)},
        {"magic in the wrong case", wireFrame("kxfm", 'I', 16, 16)},
        {"unknown frame type", wireFrame(KX_FRAME_TAG, 'B', 16, 16)},
        {"frame type zero", wireFrame(KX_FRAME_TAG, 0, 16, 16)},
        {"payload one byte short", wireFrame(KX_FRAME_TAG, 'P', 17, 16)},
        {"length past the end", wireFrame(KX_FRAME_TAG, 'I', 1 << 20, 16)},
        {"length that wraps a 32-bit sum", wireFrame(KX_FRAME_TAG, 'I', 0xFFFFFFF0u, 16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(kxplay::isValidFrame(c.bytes.data(), c.bytes.size()));
    }
    // The size given is plausible, so the null pointer itself has to be the reason for the
    // refusal.
    EXPECT_FALSE(kxplay::isValidFrame(nullptr, 100));
}

TEST(FrameHead, ChecksFramesAtAnyAlignment)
{
    const std::vector<uint8_t> frame = validFrame('I', 24);
    // Shifts 1 to 7 are all the ways an 8-byte field can be misaligned. The buffer ends exactly
    // with the frame, leaving nothing behind it to read.
    for (size_t shift = 1; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        std::vector<uint8_t> buffer(shift + frame.size());
        std::memcpy(buffer.data() + shift, frame.data(), frame.size());
        EXPECT_TRUE(kxplay::isValidFrame(buffer.data() + shift, frame.size()));
        __KX_FRAME_S__ head;
        ASSERT_TRUE(kxplay::readFrameHead(buffer.data() + shift, frame.size(), head));
        EXPECT_EQ(head.Time, 1700000000123456ull);
    }
}

TEST(FrameHead, CodecFamiliesShareDecoders)
{
    using kxplay::VideoCodec;
    struct Case
    {
        uint8_t encodeType;
        VideoCodec codec;
        uint8_t decoderKey;
    };
    // Equal codecs do not imply equal keys: 1 and 2 are both H264 but keep their own keys. Only 9
    // and 10 are mapped to another value, 2 and 8, and unknown types pass through unchanged.
    const Case cases[] = {
        {0, VideoCodec::None, 0},     {1, VideoCodec::H264, 1},    {2, VideoCodec::H264, 2},
        {3, VideoCodec::None, 3},     {4, VideoCodec::Mjpeg, 4},   {5, VideoCodec::Mjpeg, 5},
        {6, VideoCodec::None, 6},     {7, VideoCodec::H265Kit, 7}, {8, VideoCodec::H265, 8},
        {9, VideoCodec::H264, 2},     {10, VideoCodec::H265, 8},   {11, VideoCodec::None, 11},
        {255, VideoCodec::None, 255},
    };
    for (const Case &c : cases) {
        // As a uint8_t the value would be printed as a character, hence the cast.
        SCOPED_TRACE(int(c.encodeType));
        EXPECT_EQ(kxplay::videoCodecOf(c.encodeType), c.codec);
        EXPECT_EQ(kxplay::normalizedVideoEncodeType(c.encodeType), c.decoderKey);
    }
    // The kit's H.265 and FFmpeg's H.265 are different decoders even though both are H.265.
    EXPECT_NE(kxplay::normalizedVideoEncodeType(7), kxplay::normalizedVideoEncodeType(8));
}

TEST(FrameHead, VFrameReferenceWrapsLikeTheCounter)
{
    __KX_FRAME_S__ head{};
    head.FrameType = 'V';
    head.FrameNo = 3;
    head.Video.RefDistance = 5;
    // 3 - 5 in unsigned 32-bit arithmetic is 2^32 - 2, which is 0xFFFFFFFE.
    EXPECT_EQ(kxplay::referencedIFrameNo(head), 0xFFFFFFFEu);
}

TEST(FrameHead, StartCodeRequiredExceptForMjpeg)
{
    const uint8_t annexB[] = {0, 0, 0, 1, 0x67};
    const uint8_t shortCode[] = {0, 0, 1, 0x67};
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    struct Case
    {
        const char *why;
        uint8_t encodeType;
        const uint8_t *payload;
        size_t size;
        bool ok;
    };
    // The 3-byte code comes in a 4-byte payload, so its content and not its length refuses it. The
    // short payload points at a good start code but passes size 3, so the size must be respected.
    const Case cases[] = {
        {"H.264 with 00 00 00 01", KX_ENC_H264, annexB, sizeof annexB, true},
        {"H.264 with a 3-byte start code", KX_ENC_H264, shortCode, sizeof shortCode, false},
        {"H.265 without a start code", KX_ENC_H265_ALT, jpeg, sizeof jpeg, false},
        {"payload shorter than a start code", KX_ENC_H265, annexB, 3, false},
        {"no payload", KX_ENC_H264, nullptr, 0, false},
        {"MJPEG needs none", KX_ENC_MJPEG, jpeg, sizeof jpeg, true},
        {"MJPEG, other value", KX_ENC_MJPEG2, jpeg, sizeof jpeg, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        __KX_FRAME_S__ head{};
        head.EncodeType = c.encodeType;
        EXPECT_EQ(kxplay::hasRequiredStartCode(head, c.payload, c.size), c.ok);
    }
}

TEST(PictureRecord, OwnsTightlyPackedPlanesInOneBlock)
{
    struct Case
    {
        uint32_t width, height;
    };
    // 33 x 17 covers odd sizes: chroma halves round down to 16 x 8, so U starts 561 bytes after Y
    // and V another 128 after that.
    const Case cases[] = {{32, 32}, {33, 17}, {1920, 1080}, {2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        __KX_PICTURE_S__ *picture = kxplay::allocPicture(c.width, c.height);
        ASSERT_NE(picture, nullptr);
        const __KX_DEC_FRAME_S__ &dec = picture->Dec;
        EXPECT_EQ(dec.Y, reinterpret_cast<uint8_t *>(picture + 1));
        EXPECT_EQ(dec.U, dec.Y + size_t(c.width) * c.height);
        EXPECT_EQ(dec.V, dec.U + size_t(c.width / 2) * (c.height / 2));
        EXPECT_EQ(dec.YStride, c.width);
        EXPECT_EQ(dec.UVStride, c.width / 2);
        EXPECT_EQ(dec.FrameRef, nullptr);
        EXPECT_EQ(dec.Synthetic, 0);
        EXPECT_EQ(picture->Head.FrameSize, 0u);
        // Filling every plane plus the spare bytes stays inside the allocation (ASan checks it).
        const size_t planes = size_t(c.width) * c.height * 3 / 2;
        std::memset(dec.Y, 0x10, planes + 8);
        kxplay::freePicture(picture);
    }
}

TEST(PictureRecord, ReleasesItsDecoderFrameAndRefusesAbsurdSizes)
{
    __KX_PICTURE_S__ *picture = kxplay::allocPicture(16, 16);
    ASSERT_NE(picture, nullptr);
    AVFrame *frame = av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    // The record owns the frame from here on, so the test must not free it as well.
    picture->Dec.FrameRef = frame; // LeakSanitizer reports it unless freePicture releases it
    kxplay::freePicture(picture);
    kxplay::freePicture(nullptr);

    // The product is 2^58. In 32-bit arithmetic it would wrap to 0 and ask for a tiny block, so
    // the size must be computed wide and the failure returned as null.
    EXPECT_EQ(kxplay::allocPicture(0x20000000u, 0x20000000u), nullptr);
}

} // namespace
