/*
 * Makes H.264 test streams with ffmpeg, runs devsim as a child process that serves them, and reads
 * the CPU time used by this process or a child. source() encodes a stream on first use and keeps
 * it, cut into access units, until the process ends. A DevsimChild built from a kind names that
 * stream's file once per channel; its constructor returns only when the port is known, and its
 * destructor ends the process.
 */
#include "BenchDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kxbench {
namespace {

// Indexed by the kind given to H264Source, so 0 and 1 are the valid kinds.
constexpr const char *kSourceFilters[] = {
    "testsrc2=size=1920x1080:rate=25",
    "mandelbrot=size=1920x1080:rate=25:maxiter=256,noise=alls=12:allf=t+u",
};

std::vector<std::vector<uint8_t>> accessUnits(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FFmpeg's parsers may read past the end of their input, so zeroed padding follows the data;
    // size leaves it out.
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const size_t size = bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE;
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    for (;;) {
        uint8_t *unit = nullptr;
        int unitSize = 0;
        // The parser knows a unit is complete only when it sees the next one begin. Empty input at
        // the end makes it hand out the last unit it holds, and the loop stops once a flush yields
        // nothing.
        const bool flush = at >= size;
        const int used = av_parser_parse2(parser, ctx, &unit, &unitSize, flush ? nullptr : bytes.data() + at,
                                          flush ? 0 : int(size - at), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        at += size_t(used > 0 ? used : 0);
        // The unit is copied because the memory behind it belongs to the parser or to bytes, and
        // neither outlives this function.
        if (unitSize > 0)
            frames.emplace_back(unit, unit + unitSize);
        if (flush && unitSize == 0)
            break;
    }
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return frames;
}

} // namespace

// Returns the program's exit code, or -1 if it could not be started or was ended by a signal. The
// program is looked up in PATH.
int spawnAndWait(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Waits again when a signal interrupts the call.
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// User plus system time over all threads of this process, without its children: 2 s and 500000 us
// give 2.5.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double childCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself hold blanks and parentheses, so fields are counted from the last
    // closing one. A process whose entry cannot be read gives 0.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the command name: state is field 3; utime and stime are fields 14 and 15.
    unsigned long utime = 0, stime = 0;
    std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                &stime);
    // The kernel counts in clock ticks: at 100 a second, 150 + 50 ticks are 2 seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

H264Source::H264Source(int kind)
{
    char pattern[] = "/tmp/kxbenchsourceXXXXXX";
    m_dir = mkdtemp(pattern) ? pattern : "/tmp";
    m_path = m_dir + "/source_1080p25.h264";
    // Without B-frames the units are stored in display order. The -g option counts frames, so a
    // key frame comes about once a second as long as kSourceFps matches the rate in the filters.
    const int rc = spawnAndWait({"ffmpeg",   "-v",
                                 "error",    "-y",
                                 "-f",       "lavfi",
                                 "-i",       kSourceFilters[kind],
                                 "-t",       std::to_string(kSourceSeconds),
                                 "-c:v",     "libx264",
                                 "-preset",  "veryfast",
                                 "-tune",    "zerolatency",
                                 "-bf",      "0",
                                 "-g",       std::to_string(kSourceFps),
                                 "-pix_fmt", "yuv420p",
                                 "-f",       "h264",
                                 m_path});
    if (rc != 0) {
        std::fprintf(stderr, "ffmpeg could not make the source stream\n");
        std::exit(1);
    }
    m_frames = accessUnits(m_path);
}

H264Source::~H264Source()
{
    spawnAndWait({"rm", "-rf", m_dir});
}

const H264Source &source(int kind)
{
    // Built on the first call whatever kind is asked for, so asking for kind 1 first encodes both
    // streams.
    static H264Source pattern(0);
    if (kind == 0)
        return pattern;
    static H264Source natural(1);
    return natural;
}

namespace {

std::vector<std::string> streamingArgs(const std::string &devsimPath, int kind, int channels,
                                       const std::string &user, const std::string &password)
{
    std::vector<std::string> args{devsimPath, "--user",     user, "--password", password,
                                  "--channels", std::to_string(channels)};
    // All channels share one file: two channels give 0=path and 1=path.
    for (int ch = 0; ch < channels; ++ch) {
        args.push_back("--video-file");
        args.push_back(std::to_string(ch) + "=" + source(kind).path());
    }
    return args;
}

} // namespace

DevsimChild::DevsimChild(const std::string &devsimPath, int kind, int channels, const std::string &user,
                         const std::string &password)
    : DevsimChild(streamingArgs(devsimPath, kind, channels, user, password),
                  source(kind).dir() + "/devsim" + std::to_string(channels) + ".port")
{
}

DevsimChild::DevsimChild(std::vector<std::string> args, const std::string &portFile)
{
    // Inserted after the program path, which must stay first. Port 0 leaves the choice open, so
    // the real port has to be read back from the file.
    args.insert(args.begin() + 1, {"--port", "0", "--port-file", portFile});
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its port goes to the port file; its lines would only interleave with the results.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&m_pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) {
        std::fprintf(stderr, "devsim did not start\n");
        std::exit(1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A file that is missing, empty or holds no number fails the read and is tried again after 20
    // ms, for up to 20 seconds.
    while (m_port == 0 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        unsigned value = 0;
        if (in >> value)
            m_port = uint16_t(value);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_port == 0) {
        std::fprintf(stderr, "devsim did not announce its port\n");
        std::exit(1);
    }
}

DevsimChild::~DevsimChild()
{
    kill(m_pid, SIGTERM);
    int status = 0;
    // Blocks until devsim has ended and collects its status, so no zombie process remains.
    waitpid(m_pid, &status, 0);
}

} // namespace kxbench
