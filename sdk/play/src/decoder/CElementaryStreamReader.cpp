#include "decoder/CElementaryStreamReader.h"
#include "kxcommon/LibavLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kxplay {
namespace {

// Position of the next 00 00 01 at or after i, or n. memchr finds the 01 bytes, which are rare in
// compressed data, so the scan runs at memory speed.
size_t findStartCode(const uint8_t *p, size_t i, size_t n)
{
    size_t k = i + 2;
    while (k < n) {
        const void *one = std::memchr(p + k, 1, n - k);
        if (!one)
            return n;
        k = static_cast<size_t>(static_cast<const uint8_t *>(one) - p);
        if (p[k - 1] == 0 && p[k - 2] == 0)
            return k - 2;
        ++k;
    }
    return n;
}

// Writes every NAL unit of an Annex B access unit behind a four-byte start code into out; zeros
// trailing a unit before the next start code belong to that start code. Bytes before the first start
// code are dropped. Returns the bytes written (at most n + n / 3 + 4).
size_t normalizeStartCodes(const uint8_t *p, size_t n, uint8_t *out)
{
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    uint8_t *o = out;
    size_t code = findStartCode(p, 0, n);
    while (code < n) {
        const size_t unitStart = code + 3;
        const size_t next = findStartCode(p, unitStart, n);
        size_t end = next;
        if (next < n) {
            while (end > unitStart && p[end - 1] == 0)
                --end;
        }
        if (end > unitStart) {
            std::memcpy(o, kStartCode, 4);
            std::memcpy(o + 4, p + unitStart, end - unitStart);
            o += 4 + (end - unitStart);
        }
        code = next;
    }
    return static_cast<size_t>(o - out);
}

constexpr size_t kReadChunkBytes = 64 * 1024;

bool isStartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isStandalone(uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

uint64_t nowUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

bool CElementaryStreamReader::CodecFromName(const std::string &name, Codec &codec)
{
    if (name == "h264") {
        codec = Codec::H264;
    } else if (name == "h265" || name == "hevc") {
        codec = Codec::H265;
    } else if (name == "mjpeg") {
        codec = Codec::Mjpeg;
    } else {
        return false;
    }
    return true;
}

CElementaryStreamReader::CElementaryStreamReader(Codec codec) : CElementaryStreamReader(codec, Options{}) {}

CElementaryStreamReader::CElementaryStreamReader(Codec codec, const Options &options)
    : m_codec(codec), m_options(options)
{
    if (m_options.encodeType == 0)
        m_options.encodeType = codec == Codec::H264   ? KX_ENC_H264
                               : codec == Codec::H265 ? KX_ENC_H265
                                                      : KX_ENC_MJPEG;
    if (m_options.startTimeUs == 0)
        m_options.startTimeUs = nowUs();
    if (codec != Codec::Mjpeg) {
        // libavcodec's own parser finds the access-unit boundaries exactly as its demuxer does.
        const AVCodecID id = codec == Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
        kxcommon::routeLibavLog();
        m_parser = av_parser_init(id);
        m_parserContext = avcodec_alloc_context3(avcodec_find_decoder(id));
        if (!m_parser || !m_parserContext) {
            av_parser_close(m_parser);
            avcodec_free_context(&m_parserContext);
            throw std::bad_alloc();
        }
    }
}

CElementaryStreamReader::~CElementaryStreamReader()
{
    if (m_file)
        std::fclose(m_file);
    av_parser_close(m_parser);
    avcodec_free_context(&m_parserContext);
}

bool CElementaryStreamReader::Open(const std::string &path)
{
    if (m_file)
        std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "rb");
    return m_file != nullptr;
}

void CElementaryStreamReader::Feed(const uint8_t *data, size_t length)
{
    if (m_finished || length == 0 || Failed())
        return;
    if (m_codec == Codec::Mjpeg) {
        m_pending.insert(m_pending.end(), data, data + length);
        cutJpegs(false);
    } else {
        // The parser reads a padding's worth of bytes past the end of its input.
        m_parseBuffer.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(m_parseBuffer.data(), data, length);
        std::memset(m_parseBuffer.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        parseAnnexB(m_parseBuffer.data(), length);
    }
}

void CElementaryStreamReader::fail(const char *why)
{
    if (m_error.empty())
        m_error = why;
    m_ready.clear();
    m_pending.clear();
    m_finished = true;
}

void CElementaryStreamReader::Finish()
{
    if (m_finished || Failed())
        return;
    if (m_codec == Codec::Mjpeg)
        cutJpegs(true);
    else
        parseAnnexB(nullptr, 0); // the parser gives up the last access unit it holds
    m_finished = true;
}

bool CElementaryStreamReader::pull()
{
    if (!m_file || m_finished)
        return false;
    size_t n;
    if (m_codec == Codec::Mjpeg) {
        const size_t old = m_pending.size();
        m_pending.resize(old + kReadChunkBytes);
        n = std::fread(m_pending.data() + old, 1, kReadChunkBytes, m_file);
        m_pending.resize(old + n);
        if (n > 0)
            cutJpegs(false);
    } else {
        // Read straight into the parser's padded input.
        m_parseBuffer.resize(kReadChunkBytes + AV_INPUT_BUFFER_PADDING_SIZE);
        n = std::fread(m_parseBuffer.data(), 1, kReadChunkBytes, m_file);
        std::memset(m_parseBuffer.data() + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        if (n > 0)
            parseAnnexB(m_parseBuffer.data(), n);
    }
    if (n < kReadChunkBytes) {
        if (std::ferror(m_file))
            fail("the stream could not be read");
        else
            Finish();
        std::fclose(m_file);
        m_file = nullptr;
    }
    return true;
}

bool CElementaryStreamReader::NextFrame(std::vector<uint8_t> &frame)
{
    while (m_ready.empty() && pull()) {
    }
    if (m_ready.empty())
        return false;
    frame = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

void CElementaryStreamReader::parseAnnexB(const uint8_t *data, size_t length)
{
    // data (when not null) is followed by AV_INPUT_BUFFER_PADDING_SIZE readable bytes.
    const bool flush = data == nullptr;
    do {
        uint8_t *unit = nullptr;
        int unitSize = 0;
        const int chunk = static_cast<int>(std::min<size_t>(length, 1 << 30));
        int used = av_parser_parse2(m_parser, m_parserContext, &unit, &unitSize, data, chunk, AV_NOPTS_VALUE,
                                    AV_NOPTS_VALUE, 0);
        if (used < 0)
            return;
        if (data) {
            data += used;
            length -= static_cast<size_t>(used);
            m_bytesSinceCut += static_cast<size_t>(used);
        }
        if (unitSize > 0) {
            m_bytesSinceCut = 0;
            emit(unit, static_cast<size_t>(unitSize), m_parser->key_frame == 1, m_parser->width,
                 m_parser->height);
        }
        // The parser keeps everything since the last frame boundary; without one it would grow for ever.
        if (m_bytesSinceCut > kMaxFrameBytes) {
            fail("no frame boundary within 16 MiB (not an Annex B stream?)");
            return;
        }
        if (Failed())
            return;
        if (unitSize == 0 && (flush || used == 0))
            break; // flushed, or the parser takes no more of this input
    } while (flush || length > 0);
}

void CElementaryStreamReader::cutJpegs(bool atEnd)
{
    const uint8_t *p = m_pending.data();
    const size_t n = m_pending.size();
    size_t consumed = 0;
    for (;;) {
        // A picture left unfinished last time goes on where its walk stopped (it starts the buffer).
        size_t soi = 0;
        size_t j;
        JpegScan scan;
        if (m_jpeg.resume != 0) {
            scan = m_jpeg;
            j = scan.resume;
            m_jpeg = JpegScan{};
        } else {
            soi = consumed;
            while (soi + 1 < n && !(p[soi] == 0xFF && p[soi + 1] == 0xD8))
                ++soi;
            if (soi + 1 >= n) {
                // No picture starts here; keep a last 0xFF that may open the next one.
                consumed = (n > consumed && p[n - 1] == 0xFF && !atEnd) ? n - 1 : n;
                break;
            }
            j = soi + 2;
        }
        // Walk the marker segments by their lengths (an embedded thumbnail cannot end the picture),
        // and the entropy-coded data up to the next marker that is not a restart marker.
        size_t end = 0;
        size_t resume = 0; // where to go on when the picture is cut short here
        while (end == 0) {
            if (scan.entropy) {
                while (j + 1 < n &&
                       !(p[j] == 0xFF && p[j + 1] != 0x00 && p[j + 1] != 0xFF && !isStandalone(p[j + 1])))
                    ++j;
                if (j + 1 >= n) {
                    resume = j;
                    break;
                }
                scan.entropy = false;
            }
            const size_t segment = j;
            while (j < n && p[j] != 0xFF)
                ++j; // bytes between segments: damage, skipped
            while (j < n && p[j] == 0xFF)
                ++j; // fill bytes
            if (j >= n) {
                // Go on from the skipped bytes' end (a trailing 0xFF run may open the next marker).
                resume = j;
                while (resume > segment && p[resume - 1] == 0xFF)
                    --resume;
                break;
            }
            const uint8_t marker = p[j++];
            if (marker == 0xD9) {
                end = j;
                break;
            }
            if (marker == 0xD8) {
                end = j - 2; // a new picture began before this one ended: cut the damaged one here
                break;
            }
            if (isStandalone(marker) || marker == 0x00)
                continue;
            if (j + 2 > n) {
                resume = segment;
                break;
            }
            const size_t length = static_cast<size_t>(p[j] << 8 | p[j + 1]);
            if (length < 2)
                continue;
            if (j + length > n) {
                resume = segment;
                break;
            }
            if (isStartOfFrame(marker) && length >= 7) {
                scan.height = p[j + 3] << 8 | p[j + 4];
                scan.width = p[j + 5] << 8 | p[j + 6];
            }
            j += length;
            scan.entropy = marker == 0xDA;
        }
        if (end == 0) {
            if (atEnd) {
                emit(p + soi, n - soi, true, scan.width, scan.height); // the stream ends inside a picture
                consumed = n;
            } else if (n - soi > kMaxFrameBytes) {
                fail("a Motion JPEG picture longer than 16 MiB");
                return;
            } else {
                consumed = soi;
                scan.resume = resume - soi;
                m_jpeg = scan;
            }
            break;
        }
        emit(p + soi, end - soi, true, scan.width, scan.height);
        if (Failed())
            return;
        consumed = end;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(consumed));
}

void CElementaryStreamReader::emit(const uint8_t *payload, size_t length, bool key, int width, int height)
{
    if (length > kMaxFrameBytes) {
        fail("a frame longer than 16 MiB");
        return;
    }
    // Frame payloads carry 00 00 00 01 before every NAL unit (record writers split on it); encoders also
    // use three-byte start codes inside an access unit, so every start code is rewritten, straight into
    // the frame.
    std::vector<uint8_t> frame;
    size_t payloadBytes = length;
    if (m_codec != Codec::Mjpeg) {
        frame.resize(KX_FRAME_HEAD_SIZE + length + length / 3 + 4);
        payloadBytes = normalizeStartCodes(payload, length, frame.data() + KX_FRAME_HEAD_SIZE);
        frame.resize(KX_FRAME_HEAD_SIZE + payloadBytes);
    } else {
        frame.resize(KX_FRAME_HEAD_SIZE + length);
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, payload, length);
    }
    if (payloadBytes == 0)
        return;
    if (width > 0 && height > 0) {
        m_width = width;
        m_height = height;
    }

    __KX_FRAME_S__ head;
    std::memset(&head, 0, sizeof head);
    std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
    head.FrameType = key ? KX_FRAME_I : KX_FRAME_P;
    head.EncodeType = static_cast<uint8_t>(m_options.encodeType);
    head.Channel = m_options.channel & 0x7F;
    head.FrameNo = m_options.firstFrameNo + m_framesCut;
    head.FrameSize = static_cast<uint32_t>(payloadBytes);
    const uint64_t intervalUs = m_options.frameRate ? 1000000u / m_options.frameRate : 40000u;
    head.Time = m_options.startTimeUs + static_cast<uint64_t>(m_framesCut) * intervalUs;
    head.Timestamp = head.Time;
    head.Video.Width = static_cast<uint16_t>(m_width);
    head.Video.Height = static_cast<uint16_t>(m_height);
    head.Video.FrameRate = m_options.frameRate;
    std::memcpy(frame.data(), &head, sizeof head);
    m_ready.push_back(std::move(frame));
    ++m_framesCut;
}

} // namespace kxplay
