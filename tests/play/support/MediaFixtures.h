// MediaFixtures: real media made at test time with the ffmpeg tool, temporary folders, running programs
// with an argument list, and picture comparisons.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

/** A folder under $TMPDIR (or /tmp) removed with everything in it when the object goes. */
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    /** path()/name */
    std::string file(const std::string &name) const;

private:
    std::string m_path;
};

struct CommandResult
{
    int exitCode = -1; // the program's exit status; 128 + signal when it was killed; -1 when it did not start
    std::string out;   // everything it wrote to standard output (bytes)
    std::string err;   // everything it wrote to standard error
};

/** Runs a program with an argument list (no shell), standard input empty, and waits for it, killing it
 *  after `timeoutSeconds`. argv[0] is looked up in PATH when it has no '/'. */
CommandResult RunCommand(const std::vector<std::string> &argv, int timeoutSeconds = 120);

enum class VideoCodec
{
    H264,
    H265,
    Mjpeg
};

/** What MakeElementaryStream encodes. */
struct StreamSpec
{
    VideoCodec codec = VideoCodec::H264;
    int width = 320;
    int height = 240;
    int frames = 25;
    int fps = 25;
    int gop = 0;                        // key-frame interval; 0 = the encoder's default
    int bframes = -1;                   // B frames (H.264/H.265); -1 = the encoder's default
    std::string source = "testsrc2";    // lavfi source filter
    std::vector<std::string> extraArgs; // more encoder arguments, placed before the output
};

/** Encodes an elementary stream (Annex-B H.264 or H.265, or concatenated JPEGs) of spec.frames pictures
 *  with ffmpeg (libx264, libx265, mjpeg) into `path`. Returns false, with ffmpeg's complaint in *error,
 *  when it fails. */
bool MakeElementaryStream(const StreamSpec &spec, const std::string &path, std::string *error = nullptr);

/** File extension ffmpeg recognises for the codec's elementary stream: "h264", "hevc", "mjpeg". */
std::string StreamExtension(VideoCodec codec);

/** `ffmpeg -i IN -f rawvideo -pix_fmt FORMAT -`: every picture of the file as ffmpeg decodes it.
 *  Empty when ffmpeg fails. */
std::vector<uint8_t> FfmpegDecode(const std::string &path, const std::string &pixelFormat = "yuv420p");

std::vector<uint8_t> ReadFileBytes(const std::string &path);
bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

/** Peak signal-to-noise ratio of two 8-bit sample runs of equal length, in dB; +infinity when equal,
 *  0 when the lengths differ or are 0. */
double Psnr(const uint8_t *a, const uint8_t *b, size_t length);
double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

/** An image as an independent reader (Python's PIL) sees it. */
struct DecodedImage
{
    std::string format; // PIL's name: "PNG", "JPEG", "BMP"
    int width = 0;
    int height = 0;
    bool progressive = false;
    std::vector<uint8_t> rgb; // width * height * 3, rows top-down
};

/** Opens an image file with Python's PIL. Returns false, with the reason in *error, when it cannot. */
bool ReadImageWithPil(const std::string &path, DecodedImage &image, std::string *error = nullptr);

/** ImageMagick's view of an image file: "FORMAT WIDTH HEIGHT" (e.g. "PNG 320 240"), or "" when it fails. */
std::string IdentifyImage(const std::string &path);

/** Path of a program built in this tree, e.g. "tools/kxplay-tool/kxplay-tool". */
std::string BuiltProgram(const std::string &relativePath);

} // namespace kxtest
