// CElementaryStreamReader: cuts an elementary video stream into frames with frame heads, as a device
// would send them: H.264 and H.265 Annex-B streams into access units, Motion JPEG into single pictures.
#pragma once
#include "kxplay.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

struct AVCodecParserContext;
struct AVCodecContext;

namespace kxplay {

class CElementaryStreamReader
{
public:
    enum class Codec
    {
        H264,
        H265,
        Mjpeg
    };

    struct Options
    {
        int encodeType = 0;       // EncodeType written into the heads; 0: 2 (H.264), 8 (H.265), 4 (MJPEG)
        uint8_t frameRate = 25;   // frames per second; sets FrameRate and the spacing of Time
        uint8_t channel = 0;      // Channel of the heads
        uint64_t startTimeUs = 0; // Time of the first frame; 0: the wall clock when the reader is made
        uint32_t firstFrameNo = 1;
    };

    /** Reads "h264", "h265" (or "hevc") and "mjpeg". Returns false for any other name. */
    static bool CodecFromName(const std::string &name, Codec &codec);

    explicit CElementaryStreamReader(Codec codec);
    CElementaryStreamReader(Codec codec, const Options &options);
    ~CElementaryStreamReader();
    CElementaryStreamReader(const CElementaryStreamReader &) = delete;
    CElementaryStreamReader &operator=(const CElementaryStreamReader &) = delete;

    /** Longest frame payload taken, as the network client takes frames: a stream that holds more bytes
     *  without a frame boundary (no start code, a picture that never ends) is refused. */
    static constexpr size_t kMaxFrameBytes = 16u << 20;

    /** Reads the stream from a file, as NextFrame asks for more. Returns false when it does not open. */
    bool Open(const std::string &path);
    /** Adds stream bytes from another source; copies them. */
    void Feed(const uint8_t *data, size_t length);
    /** No more bytes follow: the last frame can be cut. */
    void Finish();

    /** Takes the next whole frame: the 40-byte head followed by the payload. H.264 and H.265 payloads
     *  open with the start code 00 00 00 01. Returns false when no whole frame is ready (after Finish,
     *  or at the end of the file: the stream is over), or once the stream is refused (Failed). */
    bool NextFrame(std::vector<uint8_t> &frame);

    /** True once the stream was refused: a frame longer than kMaxFrameBytes, or a read error. Frames
     *  cut before stay valid; no more are given. */
    bool Failed() const { return !m_error.empty(); }
    /** Why the stream was refused; empty while it is not. */
    const std::string &Error() const { return m_error; }

    /** Frames cut so far. */
    uint32_t FramesCut() const { return m_framesCut; }

private:
    // Where the walk through an unfinished Motion JPEG picture goes on when more bytes come.
    struct JpegScan
    {
        size_t resume = 0;    // offset from the picture's start; 0: no picture in progress
        bool entropy = false; // inside entropy-coded data
        int width = 0;
        int height = 0;
    };

    void parseAnnexB(const uint8_t *data, size_t length);
    void cutJpegs(bool atEnd);
    void emit(const uint8_t *payload, size_t length, bool key, int width, int height);
    bool pull();
    void fail(const char *why);

    Codec m_codec;
    Options m_options;
    AVCodecParserContext *m_parser = nullptr;
    AVCodecContext *m_parserContext = nullptr;
    std::vector<uint8_t> m_pending;     // Motion JPEG bytes not yet cut
    std::vector<uint8_t> m_parseBuffer; // parser input with its padding
    size_t m_bytesSinceCut = 0;         // parser input taken since it last gave a frame
    JpegScan m_jpeg;
    std::string m_error;
    std::deque<std::vector<uint8_t>> m_ready;
    std::FILE *m_file = nullptr;
    bool m_finished = false;
    uint32_t m_framesCut = 0;
    int m_width = 0; // last size seen in the stream
    int m_height = 0;
};

} // namespace kxplay
