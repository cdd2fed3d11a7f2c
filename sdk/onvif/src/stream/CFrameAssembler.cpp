#include "stream/CFrameAssembler.h"

#include "OnvifLog.h"
#include "stream/ParseStreamInfo.h"

#include <cstring>
#include <ctime>

namespace kxonvif {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr size_t kGrowthSlack = 20 * 1024;
constexpr uint8_t kCodecH264 = 1;
constexpr uint8_t kCodecH265 = 7;
constexpr int kDefaultFrameRate = 25;

enum Result : int
{
    kFailed = 0,
    kComplete = 1,
    kKept = 2,
    kSkip = 3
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

CFrameAssembler::CFrameAssembler() : m_frameBuf(kInitialCapacity, 0) {}

void CFrameAssembler::reset()
{
    m_frameLen = kHeadBytes;
    m_keySeen = false;
    m_frameNo = 0;
    if (m_frameBuf.size() < kInitialCapacity)
        m_frameBuf.assign(kInitialCapacity, 0);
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
    const size_t needed = m_frameLen + size + 4;
    if (needed > kMaxFrameBytes) {
        onvifLog(LogCategory::PreviewStatus, "recv data errno :tempsize :%zu \n", needed);
        return false;
    }
    if (needed > m_frameBuf.size())
        m_frameBuf.resize(needed + kGrowthSlack, 0);
    std::memcpy(m_frameBuf.data() + m_frameLen, kStartCode, 4);
    std::memcpy(m_frameBuf.data() + m_frameLen + 4, nal, size);
    m_frameLen += size + 4;
    return true;
}

// The first key frame of a session: the decoder configuration goes in front of it, and its SPS gives the
// true picture size.
bool CFrameAssembler::acceptKey(int spsCodec)
{
    if (m_keySeen)
        return true;
    if (!m_parameterSets.empty()) {
        const size_t extra = m_parameterSets.size();
        if (m_frameLen + extra > kMaxFrameBytes)
            return false;
        if (m_frameLen + extra > m_frameBuf.size())
            m_frameBuf.resize(m_frameLen + extra + kGrowthSlack, 0);
        uint8_t *payload = m_frameBuf.data() + kHeadBytes;
        std::memmove(payload + extra, payload, m_frameLen - kHeadBytes);
        std::memcpy(payload, m_parameterSets.data(), extra);
        m_frameLen += extra;
    }
    if (ParseStreamInfo(m_frameBuf.data() + kHeadBytes, m_frameLen - kHeadBytes, m_width, m_height, spsCodec) != 0)
        return false;
    m_keySeen = true;
    return true;
}

int CFrameAssembler::h264_stream_nalunit(const uint8_t *nal, size_t size, int type)
{
    if (!append(nal, size))
        return kFailed;
    if (type != 1 && type != 5)
        return kKept;
    if (type == 5 && !acceptKey(kSpsH264))
        return kFailed;
    m_frameType = type == 5 ? 'I' : 'P';
    return kComplete;
}

int CFrameAssembler::h265_stream_nalunit(const uint8_t *nal, size_t size, int type)
{
    // Access unit delimiters, end of sequence or stream, filler and suffix SEI carry nothing the
    // player needs; keeping them out also keeps a suffix unit from opening the next picture's frame.
    if ((type >= 35 && type <= 38) || type == 40)
        return kSkip;
    const bool slice = type <= 9;
    const bool key = type >= 16 && type <= 21;
    const bool waits = (type >= 32 && type <= 34) || type == 39;
    if (!slice && !key && !waits) {
        onvifLog(LogCategory::PreviewStatus, "unprocess h265 type :%d \n", type);
        return kFailed;
    }
    if (!append(nal, size))
        return kFailed;
    if (waits)
        return kKept;
    if (key && !acceptKey(kSpsH265))
        return kFailed;
    m_frameType = key ? 'I' : 'P';
    return kComplete;
}

CFrameAssembler::Result CFrameAssembler::videoNal(Video codec, const uint8_t *nal, size_t size, uint64_t timeUs,
                                                  int sdpWidth, int sdpHeight, int sdpFrameRate,
                                                  std::vector<uint8_t> &out)
{
    if (!nal || size == 0)
        return Result::Skipped;
    int result;
    if (codec == Video::H264)
        result = h264_stream_nalunit(nal, size, nal[0] & 0x1F);
    else
        result = h265_stream_nalunit(nal, size, (nal[0] >> 1) & 0x3F);
    if (result == kSkip)
        return Result::Skipped;
    if (result == kKept)
        return Result::Kept;
    if (result == kFailed) {
        m_frameLen = kHeadBytes;
        return Result::Failed;
    }
    if (!m_keySeen) {
        m_frameLen = kHeadBytes;
        return Result::Discarded;
    }
    uint8_t *head = m_frameBuf.data();
    writeCommonHead(head, m_frameType, codec == Video::H264 ? kCodecH264 : kCodecH265, ++m_frameNo,
                    uint32_t(m_frameLen - kHeadBytes), frameTime(timeUs));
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
    out.assign(m_frameBuf.begin(), m_frameBuf.begin() + long(m_frameLen));
    m_frameLen = kHeadBytes;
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
