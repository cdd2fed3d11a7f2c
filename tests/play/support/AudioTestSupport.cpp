/*
 * Sets up ALSA for the audio tests, runs command line tools as child processes, and builds and
 * compares audio data in memory. The ALSA variable is set while static objects are initialised,
 * before main and so before a test can open a device. The decode and probe helpers both go through
 * runProgram: the first has ffmpeg write a file and reads it back, the second captures standard
 * output. Failures come back as -1 or an empty result, so callers have to check for them.
 */
#include "support/AudioTestSupport.h"

#include "kxplay.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace audiotest {

namespace {

// ALSA reads its configuration once per process, at the first call that needs it: the variable
// must be there before any test runs.
const bool kAlsaConfigured = [] {
    // The last argument replaces a value inherited from the environment, so a developer's own
    // setting does not change the results.
    setenv("ALSA_CONFIG_PATH", (std::string(KX_SOURCE_DIR) + "/tests/data/audio/asound.conf").c_str(), 1);
    return true;
}();

} // namespace

std::string alsaConfigPath()
{
    (void)kAlsaConfigured;
    const char *path = std::getenv("ALSA_CONFIG_PATH");
    return path ? path : "";
}

std::string wavDevice(const std::string &path)
{
    // The quotes keep characters such as commas in the path from being taken as separators of
    // device arguments.
    return "kxwav:FILE=\"" + path + "\"";
}

int runProgram(const std::vector<std::string> &args, std::string *out)
{
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes as
    // its standard output stays open.
    if (out && pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        // The parent's write end must go before the loop, or read would never see the end of the
        // output. Reading to the end comes before waitpid because a child that fills the pipe
        // blocks until someone drains it.
        close(pipeFds[1]);
        if (spawned == 0) {
            char chunk[4096];
            ssize_t got = 0;
            while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
                out->append(chunk, static_cast<size_t>(got));
        }
        close(pipeFds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t> &bytes)
{
    // Five bytes give two samples, and only four bytes are copied.
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> bytesOf(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    if (!bytes.empty())
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> decodeToPcm(const std::string &path, const std::vector<std::string> &inputOptions)
{
    const std::string pcmPath = path + ".s16le";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    // ffmpeg applies options to the file named after them, so these must stand before -i to
    // describe the input.
    args.insert(args.end(), inputOptions.begin(), inputOptions.end());
    args.insert(args.end(), {"-i", path, "-ac", "1", "-f", "s16le", "-acodec", "pcm_s16le", pcmPath});
    if (runProgram(args) != 0)
        return {};
    return ReadFileBytes(pcmPath);
}

std::string probeRateAndChannels(const std::string &path)
{
    std::string out;
    if (runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=sample_rate,channels", "-of", "csv=p=0", path},
                   &out) != 0)
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::vector<uint8_t> audioFrame(uint8_t codec, uint32_t sampleRate, uint16_t packLen,
                                const std::vector<uint8_t> &payload, uint8_t channels, uint8_t bitsPerSample)
{
    __KX_FRAME_S__ head;
    std::memset(&head, 0, sizeof head);
    std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
    head.FrameType = KX_FRAME_A;
    head.EncodeType = codec;
    // Counts the payload alone: 320 payload bytes give FrameSize 320 in a vector of 360 bytes.
    head.FrameSize = static_cast<uint32_t>(payload.size());
    head.Audio.SampleRate = sampleRate;
    head.Audio.Channels = channels;
    head.Audio.BitsPerSample = bitsPerSample;
    head.Audio.PackLen = packLen;
    std::vector<uint8_t> frame(KX_FRAME_HEAD_SIZE + payload.size());
    std::memcpy(frame.data(), &head, KX_FRAME_HEAD_SIZE);
    if (!payload.empty())
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, payload.data(), payload.size());
    return frame;
}

double snrDb(const std::vector<int16_t> &reference, const std::vector<int16_t> &test)
{
    const size_t n = std::min(reference.size(), test.size());
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(reference[i]) * reference[i];
        const double d = double(reference[i]) - test[i];
        noise += d * d;
    }
    // Also reached when either input is empty, so infinity alone does not prove that samples were
    // compared.
    if (noise == 0)
        return INFINITY;
    // Reference 1000 against test 990 gives signal 1000000 and noise 100, hence 40 dB.
    return 10.0 * std::log10(signal / noise);
}

} // namespace audiotest
