/*
 * Runs outside tools (ffmpeg, Python with PIL, identify) as child processes and turns what they
 * write into test material: encoded streams, raw pictures, decoded images. The tool calls go
 * through RunCommand, which gathers both output streams in memory and reports failure in exitCode
 * instead of throwing; its callers turn a non-zero code into false or an empty result. Pictures
 * obtained this way can then be compared with Psnr, and TempDir gives the files a folder that
 * lasts as long as the object.
 */
#include "support/MediaFixtures.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kxtest {

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kxtest-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs a writable copy that ends
    // in a NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    // The error_code overload keeps remove_all from throwing on a file system error; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string &name) const
{
    return m_path + "/" + name;
}

CommandResult RunCommand(const std::vector<std::string> &argv, int timeoutSeconds)
{
    CommandResult result;
    if (argv.empty())
        return result;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the original pipe ends out of the started program. The copies that dup2
    // makes as descriptors 1 and 2 do not carry the flag, so they survive the exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char *> args;
    // The pointers refer to the strings inside argv, which outlive the spawn call; the cast is
    // there because the C signature takes non-const char pointers.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // After the spawn the parent closes its own write ends as well. While one stayed open, read
    // would not return 0 at the end of the output and the loop below would run until the deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(spawned).
    // exitCode keeps its initial -1.
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Both pipes are watched together. Reading one to its end first could hang: the child blocks
    // once the other pipe is full, and then neither side moves.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // A wait lasts at most one second, which also keeps the value within int. With 120000 ms
        // left it polls for 1000 ms, then the loop works out the remaining time afresh.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable too, since a child that exits without further output
            // raises that alone, and the read that returns 0 is what closes the pipe here.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // One read per pass is enough: whatever exceeds 64 KiB makes the next poll return at
            // once.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, and the clean-up after the loop uses the same
                // mark to avoid closing twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd &f : fds) {
        if (f.fd >= 0)
            ::close(f.fd);
    }
    int status = 0;
    // Collects the child so that no zombie stays behind, and tries again when a signal interrupts
    // the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed at the deadline ends by SIGKILL, which is 9, so exitCode becomes 128 + 9 =
    // 137.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    if (killed)
        result.err += "\n(killed after " + std::to_string(timeoutSeconds) + " s)";
    return result;
}

std::string StreamExtension(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::H264:
        return "h264";
    case VideoCodec::H265:
        return "hevc";
    case VideoCodec::Mjpeg:
        return "mjpeg";
    }
    return "bin";
}

bool MakeElementaryStream(const StreamSpec &spec, const std::string &path, std::string *error)
{
    // With the defaults of StreamSpec the input reads "testsrc2=size=320x240:rate=25".
    std::vector<std::string> argv = {"ffmpeg",
                                     "-hide_banner",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     spec.source + "=size=" + std::to_string(spec.width) + "x" +
                                         std::to_string(spec.height) + ":rate=" + std::to_string(spec.fps),
                                     "-frames:v",
                                     std::to_string(spec.frames)};
    switch (spec.codec) {
    case VideoCodec::H264:
        argv.insert(argv.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
        break;
    case VideoCodec::H265:
        argv.insert(argv.end(), {"-c:v", "libx265", "-pix_fmt", "yuv420p"});
        break;
    case VideoCodec::Mjpeg:
        argv.insert(argv.end(), {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "3"});
        break;
    }
    // libx265 takes its settings as one colon-separated string. A gop of 10 with bframes 0 gives
    // "log-level=error:keyint=10:min-keyint=10:bframes=0".
    if (spec.codec == VideoCodec::H265) {
        std::string params = "log-level=error";
        if (spec.gop > 0)
            params += ":keyint=" + std::to_string(spec.gop) + ":min-keyint=" + std::to_string(spec.gop);
        if (spec.bframes >= 0)
            params += ":bframes=" + std::to_string(spec.bframes);
        argv.insert(argv.end(), {"-x265-params", params});
    } else {
        if (spec.gop > 0)
            argv.insert(argv.end(), {"-g", std::to_string(spec.gop)});
        // Zero is passed on, as it asks for no B frames; a negative value leaves the choice to the
        // encoder.
        if (spec.bframes >= 0 && spec.codec == VideoCodec::H264)
            argv.insert(argv.end(), {"-bf", std::to_string(spec.bframes)});
    }
    argv.insert(argv.end(), spec.extraArgs.begin(), spec.extraArgs.end());
    const char *format = spec.codec == VideoCodec::H264   ? "h264"
                         : spec.codec == VideoCodec::H265 ? "hevc"
                                                          : "mjpeg";
    // The format is named explicitly, so the result does not depend on the extension of `path`.
    argv.insert(argv.end(), {"-f", format, path});
    const CommandResult r = RunCommand(argv);
    if (r.exitCode != 0) {
        if (error)
            *error = r.err;
        return false;
    }
    return true;
}

std::vector<uint8_t> FfmpegDecode(const std::string &path, const std::string &pixelFormat)
{
    // The pictures follow one another without headers. In yuv420p a 320x240 picture takes 320 *
    // 240 * 3 / 2 = 115200 bytes, so the caller finds picture n by offset.
    const CommandResult r = RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i",
                                        path, "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"});
    if (r.exitCode != 0)
        return {};
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

double Psnr(const uint8_t *a, const uint8_t *b, size_t length)
{
    if (length == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    if (sum == 0.0)
        return std::numeric_limits<double>::infinity();
    // This is 255² over the mean squared error, in decibels. If every sample is off by one, sum
    // equals length and the result is 10 * log10(65025), about 48.13 dB.
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(length) / sum);
}

double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    // Zero makes a size mismatch fail a minimum-PSNR check, and the pointer version would
    // otherwise read past the shorter buffer.
    if (a.size() != b.size())
        return 0.0;
    return Psnr(a.data(), b.data(), a.size());
}

bool ReadImageWithPil(const std::string &path, DecodedImage &image, std::string *error)
{
    // The script answers with one text line, such as "PNG 320 240 0", followed directly by the raw
    // RGB bytes.
    static const char kScript[] =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "im.load()\n"
        "p = 1 if im.info.get('progressive') or im.info.get('progression') else 0\n"
        "sys.stdout.buffer.write(('%s %d %d %d\\n' % (im.format, im.width, im.height, p)).encode())\n"
        "sys.stdout.buffer.write(im.convert('RGB').tobytes())\n";
    // Debian's interpreter, which has python3-pil; a python3 earlier in PATH may not.
    const CommandResult r = RunCommand({"/usr/bin/python3", "-c", kScript, path});
    // The first newline ends the header. Later ones may be pixel bytes of value 10, so the search
    // must start from the front.
    const size_t newline = r.out.find('\n');
    if (r.exitCode != 0 || newline == std::string::npos) {
        if (error)
            *error = r.err;
        return false;
    }
    char format[32] = {0};
    int progressive = 0;
    if (std::sscanf(r.out.substr(0, newline).c_str(), "%31s %d %d %d", format, &image.width, &image.height,
                    &progressive) != 4) {
        if (error)
            *error = "unexpected answer: " + r.out.substr(0, newline);
        return false;
    }
    image.format = format;
    image.progressive = progressive != 0;
    image.rgb.assign(r.out.begin() + static_cast<std::ptrdiff_t>(newline) + 1, r.out.end());
    // Guards against a short or overlong pixel run: a 320x240 image must bring exactly 230400
    // bytes.
    return image.rgb.size() == static_cast<size_t>(image.width) * image.height * 3;
}

std::string IdentifyImage(const std::string &path)
{
    const CommandResult r = RunCommand({"identify", "-format", "%m %w %h", path});
    return r.exitCode == 0 ? r.out : std::string();
}

std::string BuiltProgram(const std::string &relativePath)
{
    return std::string(KX_BINARY_DIR) + "/" + relativePath;
}

} // namespace kxtest
