// What the end-to-end benchmarks share: a 1080p25 H.264 source made with the ffmpeg tool, a devsim child
// sending it on every channel, and the CPU time of this process and of a child.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxbench {

/** Runs a program (searched on PATH) with args and waits for it. Returns its exit code, -1 if it did not
 *  start or did not exit normally. */
int spawnAndWait(std::vector<std::string> args);

/** CPU time (user + system) of this process so far, in seconds. */
double processCpuSeconds();
/** CPU time (user + system) of a child process so far, in seconds; 0 when it cannot be read. */
double childCpuSeconds(pid_t pid);

constexpr int kSourceFps = 25;
constexpr int kSourceSeconds = 10;

/** Ten seconds of a moving picture at 1080p25, H.264 without B frames, one key frame a second (as a camera
 *  sends it), in a temporary folder removed with the object. Kind 0: ffmpeg's test pattern; kind 1: a
 *  natural-looking one (a zooming mandelbrot with moving noise: every block changes). Ends the process
 *  when ffmpeg cannot make it. */
class H264Source
{
public:
    explicit H264Source(int kind);
    ~H264Source();
    H264Source(const H264Source &) = delete;
    H264Source &operator=(const H264Source &) = delete;

    const std::string &dir() const { return m_dir; }
    const std::string &path() const { return m_path; }
    /** The access units of the stream, cut by libavcodec's parser. */
    const std::vector<std::vector<uint8_t>> &frames() const { return m_frames; }

private:
    std::string m_dir;
    std::string m_path;
    std::vector<std::vector<uint8_t>> m_frames;
};

/** The source of a kind, made once per process. */
const H264Source &source(int kind);

/** A devsim child with channels channels, each sending the source of kind in a loop; its output goes to
 *  /dev/null. Ends the process when it does not start or announce its port within 20 s. Stopped with
 *  SIGTERM by the destructor. */
class DevsimChild
{
public:
    DevsimChild(const std::string &devsimPath, int kind, int channels, const std::string &user,
                const std::string &password);
    /** devsim started as args (the program first, then its options), with --port 0 and --port-file portFile
     *  added; the same failures end the process. */
    DevsimChild(std::vector<std::string> args, const std::string &portFile);
    ~DevsimChild();
    DevsimChild(const DevsimChild &) = delete;
    DevsimChild &operator=(const DevsimChild &) = delete;

    pid_t pid() const { return m_pid; }
    uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

} // namespace kxbench
