#include "stream/CFrameAssembler.h"

#include "OnvifLog.h"
#include "stream/ParseStreamInfo.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace kxonvif {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr size_t kGrowthSlack = 20 * 1024;
constexpr uint8_t kCodecH264 = 1;
constexpr uint8_t kCodecH265 = 7;
constexpr int kDefaultFrameRate = 25;

// What one unit means to the picture being gathered: flags of these.
enum Unit : int
{
    kFailed = 0,
    kKept = 1,     // it belongs to the picture
    kComplete = 2, // it opens the next picture: the gathered one is whole
    kSkip = 4,     // the player needs nothing of it
    kSlice = 8,
    kKeySlice = 16,
    kOpens = 32 // it may begin a picture
};

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Tag, type, codec, flags and reserved byte, number, payload size and both times.
void writeCommonHead(uint8_t *head, char type, uint8_t codec, uint32_t number, uint32_t payload, uint64_t time)
{
    std::memcpy(head, "KXFm", 4);
    head[4] = uint8_t(type);
    head[5] = codec;
    head[6] = 0;
    head[7] = 0;
    put32(head + 8, number);
    put32(head + 12, payload);
    put64(head + 16, time);
    put64(head + 24, time);
}

struct AudioName
{
    const char *name;
    uint8_t codec;
};
constexpr AudioName kAudioCodecs[] = {
    {"PCMA", 1},    {"PCMU", 2},    {"DVI4", 3},    {"G726-16", 4}, {"G726-24", 5},
    {"G726-32", 6}, {"G726-40", 7}, {"GSM", 27},    {"G722", 30},
};

} // namespace

CFrameAssembler::CFrameAssembler()
{
    m_frameBuf.reserve(kInitialCapacity);
    m_frameBuf.resize(kHeadBytes);
}

void CFrameAssembler::reset()
{
    clearFrame();
    m_dropping = false;
    m_keySeen = false;
    m_frameNo = 0;
}

void CFrameAssembler::clearFrame()
{
    m_frameBuf.resize(kHeadBytes);
    m_hasSlice = false;
    m_keyPicture = false;
}

void CFrameAssembler::dropPicture()
{
    clearFrame();
    m_dropping = true;
}

void CFrameAssembler::setEncoderSettings(int width, int height, int frameRate)
{
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
}

void CFrameAssembler::setParameterSets(const uint8_t *bytes, size_t length)
{
    m_parameterSets.assign(bytes, bytes + length);
}

bool CFrameAssembler::append(const uint8_t *nal, size_t size)
{
    const size_t needed = m_frameBuf.size() + size + 4;
    if (needed > kMaxFrameBytes) {
        onvifLog(LogCategory::PreviewStatus, "recv data errno :tempsize :%zu \n", needed);
        return false;
    }
    if (needed > m_frameBuf.capacity())
        m_frameBuf.reserve(std::max(needed + kGrowthSlack, kInitialCapacity));
    m_frameBuf.insert(m_frameBuf.end(), kStartCode, kStartCode + 4);
    m_frameBuf.insert(m_frameBuf.end(), nal, nal + size);
    return true;
}

// The first key frame of a session: the decoder configuration goes in front of it, and its SPS gives the
// true picture size.
bool CFrameAssembler::acceptKey(int spsCodec)
{
    if (m_keySeen)
        return true;
    if (!m_parameterSets.empty()) {
        if (m_frameBuf.size() + m_parameterSets.size() > kMaxFrameBytes)
            return false;
        m_frameBuf.insert(m_frameBuf.begin() + long(kHeadBytes), m_parameterSets.begin(), m_parameterSets.end());
    }
    if (ParseStreamInfo(m_frameBuf.data() + kHeadBytes, m_frameBuf.size() - kHeadBytes, m_width, m_height,
                        spsCodec) != 0)
        return false;
    m_keySeen = true;
    return true;
}

// H.264: a slice whose first_mb_in_slice is 0 (its ue(v) code is the single bit 1) opens a picture, and so
// do the units that may only stand in front of a picture's first slice (SEI, SPS, PPS, delimiter, 14-18).
int CFrameAssembler::h264_stream_nalunit(const uint8_t *nal, size_t size, int type)
{
    const bool slice = type == 1 || type == 5;
    const bool opens = slice ? size > 1 && (nal[1] & 0x80) : (type >= 6 && type <= 9) || (type >= 14 && type <= 18);
    const int result = (opens && m_hasSlice ? kComplete : kKept) | (opens ? kOpens : 0);
    return slice ? result | (type == 5 ? kKeySlice : kSlice) : result;
}

// H.265: the same with first_slice_segment_in_pic_flag, and VPS, SPS, PPS, delimiter and prefix SEI.
int CFrameAssembler::h265_stream_nalunit(const uint8_t *nal, size_t size, int type)
{
    const bool slice = type <= 9 || (type >= 16 && type <= 21);
    const bool opens = slice ? size > 2 && (nal[2] & 0x80) : (type >= 32 && type <= 35) || type == 39;
    const int result = (opens && m_hasSlice ? kComplete : kKept) | (opens ? kOpens : 0);
    // Delimiters, end of sequence or stream, filler and suffix SEI carry nothing the player needs.
    if ((type >= 35 && type <= 38) || type == 40)
        return result | kSkip;
    if (!slice && !(type >= 32 && type <= 34) && type != 39) {
        onvifLog(LogCategory::PreviewStatus, "unprocess h265 type :%d \n", type);
        return kFailed;
    }
    return slice ? result | (type >= 16 ? kKeySlice : kSlice) : result;
}

CFrameAssembler::Result CFrameAssembler::videoNal(Video codec, const uint8_t *nal, size_t size, uint64_t timeUs,
                                                  int sdpWidth, int sdpHeight, int sdpFrameRate,
                                                  std::vector<uint8_t> &out)
{
    if (!nal || size == 0)
        return Result::Skipped;
    const int kind = codec == Video::H264 ? h264_stream_nalunit(nal, size, nal[0] & 0x1F)
                                          : h265_stream_nalunit(nal, size, (nal[0] >> 1) & 0x3F);
    if (kind == kFailed) {
        dropPicture();
        return Result::Failed;
    }
    // The rest of a picture that failed would decode with its first slices concealed: it waits for the next.
    if (m_dropping) {
        if (!(kind & kOpens))
            return Result::Skipped;
        m_dropping = false;
    }
    Result result = kind & kSkip ? Result::Skipped : Result::Kept;
    if (kind & kComplete)
        result = finishPicture(codec, sdpWidth, sdpHeight, sdpFrameRate, out);
    if (kind & kSkip)
        return result;
    if (m_frameBuf.size() == kHeadBytes)
        m_pictureTimeUs = timeUs;
    if (!append(nal, size)) {
        dropPicture();
        return Result::Failed;
    }
    m_hasSlice = m_hasSlice || (kind & (kSlice | kKeySlice));
    m_keyPicture = m_keyPicture || (kind & kKeySlice);
    return result;
}

CFrameAssembler::Result CFrameAssembler::endOfPicture(Video codec, int sdpWidth, int sdpHeight, int sdpFrameRate,
                                                      std::vector<uint8_t> &out)
{
    return m_hasSlice ? finishPicture(codec, sdpWidth, sdpHeight, sdpFrameRate, out) : Result::Kept;
}

CFrameAssembler::Result CFrameAssembler::finishPicture(Video codec, int sdpWidth, int sdpHeight, int sdpFrameRate,
                                                       std::vector<uint8_t> &out)
{
    if (m_keyPicture && !acceptKey(codec == Video::H264 ? kSpsH264 : kSpsH265)) {
        clearFrame();
        return Result::Failed;
    }
    if (!m_keySeen) {
        clearFrame();
        return Result::Discarded;
    }
    uint8_t *head = m_frameBuf.data();
    writeCommonHead(head, m_keyPicture ? 'I' : 'P', codec == Video::H264 ? kCodecH264 : kCodecH265, ++m_frameNo,
                    uint32_t(m_frameBuf.size() - kHeadBytes), frameTime(m_pictureTimeUs));
    int width = sdpWidth;
    int height = sdpHeight;
    if (m_width != 0 && m_height != 0) {
        width = m_width;
        height = m_height;
    }
    int rate = sdpFrameRate & 0xFF;
    if (rate == 0)
        rate = m_frameRate != 0 ? m_frameRate : kDefaultFrameRate;
    put16(head + 32, uint32_t(width));
    put16(head + 34, uint32_t(height));
    head[36] = uint8_t(rate);
    head[37] = 1;
    put16(head + 38, 0);
    // The finished picture leaves without a copy; the caller's old buffer gathers the next one.
    out.swap(m_frameBuf);
    clearFrame();
    return Result::Frame;
}

void CFrameAssembler::audio(const char *codecName, const uint8_t *bytes, size_t size, uint64_t timeUs,
                            std::vector<uint8_t> &out, bool rightJustified) const
{
    uint8_t codec = 0;
    uint32_t sampleRate = 0;
    uint8_t bits = 0;
    fillaudioParams(codecName, codec, sampleRate, bits);
    out.assign(kHeadBytes + size, 0);
    uint8_t *head = out.data();
    writeCommonHead(head, 'A', codec, m_frameNo, uint32_t(size), frameTime(timeUs));
    put32(head + 32, sampleRate);
    head[36] = 1;
    head[37] = bits;
    put16(head + 38, uint32_t(size));
    if (size)
        std::memcpy(head + kHeadBytes, bytes, size);
    if (rightJustified && codec >= 4 && codec <= 7)
        repackG726(head + kHeadBytes, size, codec - 2);
}

bool CFrameAssembler::fillaudioParams(const char *codecName, uint8_t &codec, uint32_t &sampleRate, uint8_t &bits)
{
    sampleRate = 8000;
    bits = 16;
    codec = 10;
    if (!codecName)
        return false;
    for (const AudioName &a : kAudioCodecs) {
        if (std::strcmp(a.name, codecName) == 0) {
            codec = a.codec;
            return true;
        }
    }
    return false;
}

uint64_t CFrameAssembler::frameTime(uint64_t timeUs)
{
    const time_t s = time_t((timeUs + 500000) / 1000000);
    struct tm utc = {};
    if (!gmtime_r(&s, &utc))
        return uint64_t(s) * 1000000;
    utc.tm_isdst = 0;
    const time_t asLocal = mktime(&utc);
    if (asLocal == time_t(-1))
        return uint64_t(s) * 1000000;
    return uint64_t(2 * int64_t(s) - int64_t(asLocal)) * 1000000;
}

void CFrameAssembler::repackG726(uint8_t *bytes, size_t size, int bits)
{
    if (bits < 2 || bits > 5 || size == 0)
        return;
    std::vector<uint8_t> in(bytes, bytes + size);
    std::memset(bytes, 0, size);
    const size_t codes = size * 8 / size_t(bits);
    size_t inBit = 0;
    size_t outBit = 0;
    for (size_t c = 0; c < codes; ++c) {
        uint32_t code = 0;
        for (int b = 0; b < bits; ++b, ++inBit) // first code word in the low bits
            code |= uint32_t((in[inBit / 8] >> (inBit % 8)) & 1u) << b;
        for (int b = bits - 1; b >= 0; --b, ++outBit) // first code word in the high bits
            bytes[outBit / 8] |= uint8_t(((code >> b) & 1u) << (7 - outBit % 8));
    }
}

} // namespace kxonvif
