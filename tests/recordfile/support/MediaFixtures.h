// Real media for the record-file tests: elementary streams encoded by the ffmpeg tool at test time,
// cut into frames with 40-byte heads, and small helpers around files and external programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kxplay.h"

namespace kxtest {

/** One frame as it travels: 40-byte head, then the payload. */
struct Frame
{
    std::vector<uint8_t> bytes;

    __KX_FRAME_S__ head() const;
    void setHead(const __KX_FRAME_S__ &head);
    const uint8_t *payload() const { return bytes.data() + KX_FRAME_HEAD_SIZE; }
    uint32_t payloadSize() const { return uint32_t(bytes.size() - KX_FRAME_HEAD_SIZE); }
    char type() const { return char(bytes[4]); }
    uint64_t time() const { return head().Time; }
    int size() const { return int(bytes.size()); }
};

enum class VideoCodec
{
    H264,
    H265
};

struct StreamSpec
{
    VideoCodec codec = VideoCodec::H264;
    int seconds = 2;
    int width = 320;
    int height = 240;
    int gop = 25; // frames per key frame, at 25 frames per second
    int bframes = 0; // B-frames between reference pictures (decode order differs from display order)
};

/** Microseconds of the first frame of every test stream: 2023-11-14 22:13:20 UTC. */
constexpr uint64_t kStreamStartUs = 1700000000ull * 1000000ull;
constexpr uint64_t kFrameIntervalUs = 40000;
/** G.711 A-law bytes per 40 ms audio frame at 8 kHz. */
constexpr uint32_t kAudioFrameBytes = 320;

/** Runs argv[0] with the arguments (no shell). Returns the exit code (-1 when it did not run);
 *  stdout is captured into out when given, stderr passes through. */
int runProgram(const std::vector<std::string> &argv, std::string *out = nullptr);

/** A fresh folder for one test under the build tree; removed by the caller's TempDir. */
class TempDir
{
public:
    TempDir();
    /** A fresh folder under base instead. */
    explicit TempDir(const std::string &base);
    ~TempDir();
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

/** Elementary stream (Annex B) made with ffmpeg, cached in the build tree. No B frames. */
std::string elementaryStream(const StreamSpec &spec);
/** Raw G.711 A-law, 8 kHz mono, made with ffmpeg (-c:a pcm_alaw), cached. */
std::string alawStream(int seconds);

/** Cuts an elementary stream into access units, every NAL unit behind a four-byte start code;
 *  heads: 'I' for key frames, 'P' otherwise, FrameNo from 0, times 40 ms apart from startUs. */
std::vector<Frame> cutVideo(const std::string &path, VideoCodec codec, uint8_t encodeType, int width,
                            int height, uint64_t startUs = kStreamStartUs);
/** Cuts raw 8 kHz mono audio of the given codec into 'A' frames of frameBytes each, 40 ms apart
 *  (8000 Hz, mono, 16 bits, one packet each). */
std::vector<Frame> cutAudio(const std::string &path, uint8_t encodeType, uint32_t frameBytes,
                            uint64_t startUs = kStreamStartUs);
/** Cuts raw A-law into 40 ms 'A' frames (codec 1, 8000 Hz, mono, 16 bits, one packet each). */
std::vector<Frame> cutAlaw(const std::string &path, uint64_t startUs = kStreamStartUs);
/** Merges two time-ordered frame lists by time; video first on equal times. */
std::vector<Frame> interleave(const std::vector<Frame> &video, const std::vector<Frame> &audio);

/** A frame of the given type with a payload of the given bytes. */
Frame makeFrame(char type, uint8_t encodeType, uint32_t frameNo, uint64_t timeUs,
                std::vector<uint8_t> payload);

std::vector<uint8_t> readFile(const std::string &path);
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
uint64_t fileSize(const std::string &path);

/** Writes the frames (raw bytes, no file head) to path as a plain Annex B / A-law stream. */
void writePayloads(const std::string &path, const std::vector<Frame> &frames);

/** (size, md5) of each decoded frame of one stream, from `ffmpeg -f framemd5`. */
std::vector<std::string> frameMd5(const std::string &path, const std::string &map,
                                  const std::vector<std::string> &inputArgs = {});

/** `ffprobe -show_entries` value of one stream, e.g. probeStream(f, "v:0", "codec_name"). */
std::string probeStream(const std::string &path, const std::string &stream, const std::string &entry,
                        bool countPackets = false);

/** True when the two frames are byte for byte equal, NoDisplay bit ignored. */
bool sameFrame(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

} // namespace kxtest
