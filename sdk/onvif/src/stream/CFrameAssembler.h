// Frames of one live stream behind the player's 40-byte head: video NAL units gathered into one frame
// per picture (every slice of the picture, with the parameter sets and other units in front of them),
// audio frames one by one in a buffer of their own. A decoder fed slice by slice conceals the rest of the
// picture after every slice, so a frame never ends inside a picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxonvif {

class CFrameAssembler
{
public:
    static constexpr size_t kHeadBytes = 40;
    static constexpr size_t kInitialCapacity = 1024 * 1024;
    static constexpr size_t kMaxFrameBytes = 4 * 1024 * 1024;

    enum class Video
    {
        H264,
        H265
    };
    enum class Result
    {
        Kept,      // the unit belongs to the picture being gathered
        Frame,     // a whole picture is in `out`
        Discarded, // a picture before the first key frame: dropped with what waited in front of it
        Skipped,   // a unit the player does not need (H.265 delimiters, SEI suffixes, filler)
        Failed     // no frame could be made; the partial frame and the rest of its picture go (203)
    };

    CFrameAssembler();

    /** A new RTSP session: empty frame, no key frame seen, numbering from 1 again. The picture size and
     *  frame rate of the encoder settings stay until replaced. */
    void reset();
    /** Encoder settings of the stream; 0 = not known. */
    void setEncoderSettings(int width, int height, int frameRate);
    /** Annex B parameter sets (decoder configuration) put in front of the first key frame. */
    void setParameterSets(const uint8_t *bytes, size_t length);

    /** Adds one NAL unit without start code. A unit that begins the next picture first completes the one
     *  gathered so far: Result::Frame (or Discarded, Failed) then tells that picture's fate, and the unit
     *  opens the next. sdpWidth/Height/FrameRate: what the session description says (0 = nothing).
     *  On Result::Frame, out holds head and payload; its earlier bytes are taken over as the next
     *  picture's buffer, so a caller that hands back delivered vectors keeps the assembly free of
     *  allocations. */
    Result videoNal(Video codec, const uint8_t *nal, size_t size, uint64_t timeUs, int sdpWidth, int sdpHeight,
                    int sdpFrameRate, std::vector<uint8_t> &out);
    /** The source says the picture is whole (the demuxer's packet ended): completes it when it holds a
     *  slice, as videoNal does at the start of the next picture; Result::Kept otherwise. */
    Result endOfPicture(Video codec, int sdpWidth, int sdpHeight, int sdpFrameRate, std::vector<uint8_t> &out);
    /** Builds the frame of one audio unit named by its SDP codec name (unknown names get codec 10).
     *  rightJustified: G.726 code words packed as RTP packs them, repacked here the way the player's
     *  decoder reads them (first code word in the high bits). */
    void audio(const char *codecName, const uint8_t *bytes, size_t size, uint64_t timeUs,
               std::vector<uint8_t> &out, bool rightJustified) const;

    /** Codec byte, sample rate and bits per sample of an SDP audio codec name; false (codec 10) for
     *  a name that is not in the table. */
    static bool fillaudioParams(const char *codecName, uint8_t &codec, uint32_t &sampleRate, uint8_t &bits);
    /** The head's time of a presentation time: whole seconds, as local wall-clock time read as UTC. */
    static uint64_t frameTime(uint64_t timeUs);
    /** Repacks G.726 code words of `bits` bits from RTP's right-justified order to left-justified. */
    static void repackG726(uint8_t *bytes, size_t size, int bits);

    uint32_t frameNo() const { return m_frameNo; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    bool append(const uint8_t *nal, size_t size);
    void clearFrame();
    void dropPicture();
    int h264_stream_nalunit(const uint8_t *nal, size_t size, int type);
    int h265_stream_nalunit(const uint8_t *nal, size_t size, int type);
    bool acceptKey(int spsCodec);
    Result finishPicture(Video codec, int sdpWidth, int sdpHeight, int sdpFrameRate, std::vector<uint8_t> &out);

    std::vector<uint8_t> m_frameBuf; // head and the units gathered so far: its size is the frame's length
    bool m_keySeen = false;
    bool m_hasSlice = false;   // the gathered picture holds a slice
    bool m_keyPicture = false; // ... and one of them is a key (IDR, IRAP) slice
    bool m_dropping = false;   // a unit broke the picture: its other units go until the next picture
    uint64_t m_pictureTimeUs = 0;
    int m_width = 0;
    int m_height = 0;
    int m_frameRate = 0;
    uint32_t m_frameNo = 0;
    std::vector<uint8_t> m_parameterSets;
};

} // namespace kxonvif
