/*
 * Turns ffmpeg output into frame lists that tests can write, read back and compare.
 * elementaryStream() and alawStream() build an argument list and hand it to cached(), which runs
 * the encoder only when the named file is absent. The resulting path goes to cutVideo() or
 * cutAudio(), which slice the bytes and wrap each slice through makeFrame(), and interleave()
 * merges the two lists by time. For checking results, frameMd5() and probeStream() run the
 * external tools through runProgram() and parse what they print. The cache folder in the build
 * tree is the one state shared between test processes.
 */
#include "MediaFixtures.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kxtest {

namespace fs = std::filesystem;

// Copies the head out with memcpy, as a byte vector gives no alignment promise for the struct. The
// result is a copy, so a change reaches the frame only through setHead(). bytes must already hold
// a full head.
__KX_FRAME_S__ Frame::head() const
{
    __KX_FRAME_S__ h;
    std::memcpy(&h, bytes.data(), sizeof h);
    return h;
}

void Frame::setHead(const __KX_FRAME_S__ &head)
{
    // Overwrites the front of bytes without resizing, so the vector must be at least one head long
    // beforehand; makeFrame() resizes first for this reason.
    std::memcpy(bytes.data(), &head, sizeof head);
}

// Spawns the program found through PATH and waits for it. Captured output is appended to out, so
// earlier text in it stays. A child ended by a signal gives -1, the same as one that could not be
// started. argv needs at least the program name.
int runProgram(const std::vector<std::string> &argv, std::string *out)
{
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        // The actions run in the child in this order: the write end must become stdout before the
        // original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char *> args;
    // The pointers borrow from the strings in argv, which outlive the call; the list must end with
    // a null pointer.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        // The parent has to drop its own write end first, or read() would never see end of file
        // and the loop below would hang.
        close(pipeFds[1]);
        if (rc == 0) {
            char chunk[65536];
            ssize_t n;
            // Drains the pipe before waitpid(): a child with more output than the pipe holds would
            // block on writing while the parent blocked on waiting.
            while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
                out->append(chunk, size_t(n));
        }
        close(pipeFds[0]);
    }
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::string buildTemp()
{
    const fs::path root = fs::path(KX_BINARY_DIR) / "tests" / "recordfile" / "tmp";
    fs::create_directories(root);
    return root.string();
}

std::string cacheDir()
{
    const fs::path root = fs::path(KX_BINARY_DIR) / "tests" / "recordfile" / "media";
    fs::create_directories(root);
    return root.string();
}

// Makes name in the cache with the given ffmpeg arguments (output last) unless it is there already.
// Written under a private name and renamed, so parallel tests never see half a file.
std::string cached(const std::string &name, std::vector<std::string> args)
{
    // An existing file is returned without a look at args, so name must encode everything that
    // changes the content. When fixed encoder arguments change, the name must change too or the
    // cached file be deleted.
    const std::string path = cacheDir() + "/" + name;
    if (fs::exists(path))
        return path;
    // The suffix hides the file extension from ffmpeg, which is why callers' arguments name the
    // output format with -f. The partial file sits in the same folder as the final one, so the
    // rename stays within one file system.
    const std::string partial = path + ".part" + std::to_string(getpid());
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(partial);
    if (runProgram(argv) != 0 || !fs::exists(partial))
        throw std::runtime_error("ffmpeg could not make " + name);
    fs::rename(partial, path);
    return path;
}

// NAL units of an Annex B stream (three- or four-byte start codes).
std::vector<std::pair<const uint8_t *, size_t>> splitNalUnits(const std::vector<uint8_t> &data)
{
    // Each pair points into data, so the vector must outlive the result and stay unchanged. Start
    // codes are not included, and bytes before the first one are skipped.
    std::vector<std::pair<const uint8_t *, size_t>> units;
    const size_t n = data.size();
    size_t i = 0;
    auto startAt = [&](size_t k) {
        return k + 3 <= n && data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1;
    };
    while (i < n && !startAt(i))
        ++i;
    while (i < n) {
        i += 3;
        size_t j = i;
        while (j < n && !startAt(j))
            ++j;
        size_t end = j;
        // For 00 00 01 65 88 00 00 00 01 41, the next match is at index 6, and the zero at index 5
        // is cut off, leaving 65 88. The last unit has no start code after it and keeps its
        // trailing zeros.
        while (end > i && data[end - 1] == 0 && j < n)
            --end; // the zero before a four-byte start code belongs to it
        units.emplace_back(data.data() + i, end - i);
        i = j;
    }
    return units;
}
} // namespace

TempDir::TempDir() : TempDir(buildTemp()) {}

TempDir::TempDir(const std::string &base)
{
    std::string pattern = base + "/kxrecordfileXXXXXX";
    // mkdtemp() replaces the six X characters in place, so pattern holds the real path afterwards.
    // The base folder must exist already.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string elementaryStream(const StreamSpec &spec)
{
    const bool h264 = spec.codec == VideoCodec::H264;
    std::ostringstream name;
    // The defaults give h264_320x240_2s_g25_b0.h264. Each field of the spec is part of the name
    // because cached() looks at nothing else.
    name << (h264 ? "h264" : "h265") << "_" << spec.width << "x" << spec.height << "_" << spec.seconds
         << "s_g" << spec.gop << "_b" << spec.bframes << (h264 ? ".h264" : ".hevc");
    const std::string source =
        "testsrc2=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) + ":rate=25";
    std::vector<std::string> args = {"-f",       "lavfi",  "-i", source, "-t", std::to_string(spec.seconds),
                                     "-pix_fmt", "yuv420p"};
    const std::string gop = std::to_string(spec.gop);
    const std::string bframes = std::to_string(spec.bframes);
    if (h264) {
        // Equal maximum and minimum key intervals with scene-cut detection off keep key frames on
        // a fixed grid: 2 s at 25 frames per second with gop 25 gives 50 frames, with key frames
        // at 0 and 25.
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-g", gop, "-keyint_min", gop,
                                 "-sc_threshold", "0", "-bf", bframes, "-f", "h264"});
    } else {
        args.insert(args.end(),
                    {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                     "keyint=" + gop + ":min-keyint=" + gop + ":scenecut=0:bframes=" + bframes +
                         ":log-level=error",
                     "-f",
                     "hevc"});
    }
    return cached(name.str(), args);
}

std::string alawStream(int seconds)
{
    return cached("alaw_" + std::to_string(seconds) + "s.alaw",
                  {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", std::to_string(seconds),
                   "-ac", "1", "-c:a", "pcm_alaw", "-f", "alaw"});
}

Frame makeFrame(char type, uint8_t encodeType, uint32_t frameNo, uint64_t timeUs,
                std::vector<uint8_t> payload)
{
    __KX_FRAME_S__ head;
    // Fields not set below stay zero, so equal arguments give equal bytes.
    std::memset(&head, 0, sizeof head);
    std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
    head.FrameType = uint8_t(type);
    head.EncodeType = encodeType;
    head.FrameNo = frameNo;
    // Counts the payload alone, without the head.
    head.FrameSize = uint32_t(payload.size());
    head.Time = timeUs;
    head.Timestamp = timeUs;
    Frame frame;
    frame.bytes.resize(KX_FRAME_HEAD_SIZE);
    frame.setHead(head);
    frame.bytes.insert(frame.bytes.end(), payload.begin(), payload.end());
    return frame;
}

std::vector<Frame> cutVideo(const std::string &path, VideoCodec codec, uint8_t encodeType, int width,
                            int height, uint64_t startUs)
{
    const std::vector<uint8_t> data = readFile(path);
    const bool h264 = codec == VideoCodec::H264;
    std::vector<Frame> frames;
    std::vector<uint8_t> unit;
    bool hasVcl = false, key = false;
    // Closes the picture collected in unit. Without a slice it does nothing and keeps the bytes,
    // so parameter sets ahead of a picture end up in that picture's frame. Frame 3 gets startUs +
    // 120000.
    auto flush = [&]() {
        if (!hasVcl)
            return;
        const uint32_t n = uint32_t(frames.size());
        Frame frame = makeFrame(key ? 'I' : 'P', encodeType, n, startUs + n * kFrameIntervalUs, unit);
        __KX_FRAME_S__ head = frame.head();
        head.Video.Width = uint16_t(width);
        head.Video.Height = uint16_t(height);
        head.Video.FrameRate = 25;
        frame.setHead(head);
        frames.push_back(std::move(frame));
        unit.clear();
        hasVcl = false;
        key = false;
    };
    for (const auto &[nal, length] : splitNalUnits(data)) {
        // The slice tests below read up to nal[2], so shorter units are left out.
        if (length < 3)
            continue;
        bool vcl, firstSlice, startsUnit, isKey;
        if (h264) {
            const int type = nal[0] & 0x1F;
            vcl = type == 1 || type == 5;
            // The slice header begins with the first macroblock number in Exp-Golomb code, where 0
            // is the single bit 1. A set top bit therefore marks the first slice of a picture.
            firstSlice = vcl && (nal[1] & 0x80);
            startsUnit = type == 6 || type == 7 || type == 8 || type == 9;
            isKey = type == 5;
        } else {
            // H.265 has a two-byte unit header with the type in bits 1 to 6 of the first byte. The
            // first-slice flag is the top bit of the third byte, and types 16 to 21 are the random
            // access pictures.
            const int type = (nal[0] >> 1) & 0x3F;
            vcl = type < 32;
            firstSlice = vcl && (nal[2] & 0x80);
            startsUnit = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44);
            isKey = type >= 16 && type <= 21;
        }
        // A new picture is recognised only by what follows the old one. For SPS, PPS, IDR slice, P
        // slice, the first three form frame 0 as 'I', and the P slice triggers the flush. Further
        // slices of the same picture have neither mark and are appended.
        if (hasVcl && (startsUnit || firstSlice))
            flush();
        static const uint8_t startCode[4] = {0, 0, 0, 1};
        unit.insert(unit.end(), startCode, startCode + 4);
        unit.insert(unit.end(), nal, nal + length);
        hasVcl = hasVcl || vcl;
        key = key || isKey;
    }
    // No unit follows the last picture to trigger its flush. Trailing units without a slice are
    // dropped here.
    flush();
    return frames;
}

std::vector<Frame> cutAudio(const std::string &path, uint8_t encodeType, uint32_t frameBytes,
                            uint64_t startUs)
{
    const std::vector<uint8_t> data = readFile(path);
    std::vector<Frame> frames;
    // A tail shorter than frameBytes is dropped: 1000 bytes at 320 give three frames and leave 40.
    // frameBytes must not be 0, as pos would never advance.
    for (size_t pos = 0; pos + frameBytes <= data.size(); pos += frameBytes) {
        const uint32_t n = uint32_t(frames.size());
        Frame frame =
            makeFrame('A', encodeType, n, startUs + n * kFrameIntervalUs,
                      std::vector<uint8_t>(data.begin() + long(pos), data.begin() + long(pos + frameBytes)));
        __KX_FRAME_S__ head = frame.head();
        head.Audio.SampleRate = 8000;
        head.Audio.Channels = 1;
        head.Audio.BitsPerSample = 16;
        head.Audio.PackLen = uint16_t(frameBytes);
        frame.setHead(head);
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<Frame> cutAlaw(const std::string &path, uint64_t startUs)
{
    return cutAudio(path, KX_AENC_G711A, kAudioFrameBytes, startUs);
}

std::vector<Frame> interleave(const std::vector<Frame> &video, const std::vector<Frame> &audio)
{
    std::vector<Frame> out;
    size_t v = 0, a = 0;
    while (v < video.size() || a < audio.size()) {
        // Both lists must be sorted by time already. Two lists with times 0 and 40000 each give
        // video, audio, video, audio; once one list runs out, the rest of the other follows. Frame
        // numbers stay as they were, counted per list.
        if (a >= audio.size() || (v < video.size() && video[v].time() <= audio[a].time()))
            out.push_back(video[v++]);
        else
            out.push_back(audio[a++]);
    }
    return out;
}

std::vector<uint8_t> readFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty vector, from which the cutting functions make
    // no frames.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

uint64_t fileSize(const std::string &path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A missing file counts as 0 bytes, which lets recordUntilKilled() poll a path before the
    // writer has created it.
    return ec ? 0 : uint64_t(size);
}

void writePayloads(const std::string &path, const std::vector<Frame> &frames)
{
    std::vector<uint8_t> bytes;
    // Heads are left out, so the list should hold one kind of frame; audio mixed in would land
    // between the NAL units.
    for (const Frame &frame : frames)
        bytes.insert(bytes.end(), frame.payload(), frame.payload() + frame.payloadSize());
    writeFile(path, bytes);
}

std::vector<std::string> frameMd5(const std::string &path, const std::string &map,
                                  const std::vector<std::string> &inputArgs)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), inputArgs.begin(), inputArgs.end());
    argv.insert(argv.end(), {"-i", path, "-map", map, "-f", "framemd5", "-"});
    std::string out;
    // An empty list means that ffmpeg failed or printed no rows, so two empty results being equal
    // proves nothing about the media.
    if (runProgram(argv, &out) != 0)
        return {};
    std::vector<std::string> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash: the last two do not depend on the container.
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            fields.push_back(cell.substr(cell.find_first_not_of(' ')));
        // A row "0, 0, 0, 1, 115200, <hash>" becomes "115200 <hash>"; 115200 is one 320 x 240
        // picture in yuv420p.
        if (fields.size() >= 6)
            rows.push_back(fields[4] + " " + fields[5]);
    }
    return rows;
}

std::string probeStream(const std::string &path, const std::string &stream, const std::string &entry,
                        bool countPackets)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", stream};
    if (countPackets)
        argv.push_back("-count_packets");
    argv.insert(argv.end(),
                {"-show_entries", "stream=" + entry, "-of", "default=noprint_wrappers=1:nokey=1", path});
    std::string out;
    if (runProgram(argv, &out) != 0)
        return "error";
    // Removes only line ends at the back, so with several values the breaks between them remain.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool sameFrame(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    // The size check comes first because byte 7 is accessed below. The masking works on copies and
    // leaves the callers' frames unchanged.
    if (a.size() != b.size() || a.size() < KX_FRAME_HEAD_SIZE)
        return false;
    std::vector<uint8_t> x = a, y = b;
    x[7] &= 0xFE;
    y[7] &= 0xFE;
    return x == y;
}

} // namespace kxtest
