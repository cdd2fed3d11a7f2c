#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

enum class VideoCodec
{
    H264,
    H265
};

/** One access unit: Annex B, every NAL unit behind a four-byte start code. */
struct CodedFrame
{
    std::vector<uint8_t> data;
    bool key = false;
};

/** A loop of coded pictures that starts with a key frame; a device sends it over and over. */
struct VideoStream
{
    VideoCodec codec = VideoCodec::H264;
    int width = 0;
    int height = 0;
    int fps = 25;
    std::vector<CodedFrame> frames;

    /** Codec value of the frame head. */
    uint8_t encodeType() const;
    /** Index of the first key frame after index (wrapping), index itself when it is one. */
    size_t nextKeyFrame(size_t index) const;
};

struct PatternSpec
{
    VideoCodec codec = VideoCodec::H264;
    int width = 640;
    int height = 360;
    int fps = 25;
    int gop = 25;     // pictures from one key frame to the next
    int frames = 250; // rounded up to whole groups, so the loop closes on a key frame
    int channel = 0;
};

/** Encodes the moving test pattern with libavcodec (libx264 / libx265, no B frames, a closed group every
 *  gop pictures, parameter sets in front of every key frame). */
bool encodeTestPattern(const PatternSpec &spec, VideoStream &out, std::string &error);

/** Reads an Annex B elementary stream and cuts it into access units with libavcodec's parser. Pictures
 *  before the first key frame are left out. */
bool loadAnnexBFile(const std::string &path, VideoCodec codec, int fps, VideoStream &out, std::string &error);

/** The codec a file name suggests: .h265, .265 and .hevc are H.265, anything else H.264. */
VideoCodec codecOfFileName(const std::string &path);

/** Rewrites an Annex B run so that every NAL unit is preceded by 00 00 00 01. */
std::vector<uint8_t> withLongStartCodes(const uint8_t *data, size_t size);

/** Writes the loop once as an elementary stream. */
bool writeAnnexB(const VideoStream &stream, const std::string &path);

} // namespace devsim
