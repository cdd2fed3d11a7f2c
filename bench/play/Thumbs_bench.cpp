// BM_ThumbsVsFfmpeg1080p: the CPU (user + sys of the whole process, as the kernel accounts it) of
// `kxplay-tool thumbs` for ten points of a ten-second 1080p25 AVI recording, against `ffmpeg -ss T -i FILE
// -frames:v 1 T.png` run once per point; the two in turn in every round. The points are the key frames'
// seconds, where both show the same picture; argument 0 the test pattern, 1 a natural-looking source.
// Counters: ours_cpu_s and reference_cpu_s (medians of the
// rounds), ratio_min and ratio_median (of the rounds' ratios).
#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kPoints = 10;
constexpr int kRounds = 5;

// Ten seconds of a camera-like 1080p25 stream (no B frames, a key frame a second) recorded as AVI; kind 0
// the test pattern, 1 a natural-looking picture (mandelbrot with moving noise: every block changes).
const std::string &Recording(int kind)
{
    static const char *const kFilters[] = {
        "testsrc2=size=1920x1080:rate=25",
        "mandelbrot=size=1920x1080:rate=25:maxiter=256,noise=alls=12:allf=t+u",
    };
    static kxtest::TempDir dir;
    static std::string paths[2];
    if (paths[kind].empty()) {
        const std::string stream = dir.file("thumbs" + std::to_string(kind) + ".h264");
        const kxtest::CommandResult made = kxtest::RunCommand(
            {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", kFilters[kind],
             "-frames:v", "250", "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0",
             "-g", "25", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-f", "h264", "-y", stream});
        if (made.exitCode != 0) {
            std::fprintf(stderr, "cannot make the stream: %s\n", made.err.c_str());
            std::exit(1);
        }
        std::vector<kxtest::Frame> frames = kxtest::CutStream(stream, "h264");
        const std::string avi = dir.file("thumbs" + std::to_string(kind) + ".avi");
        std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(avi.c_str());
        bool ok = file && file->Open(avi.c_str(), false, nullptr, false, nullptr) == 0;
        for (size_t i = 0; ok && i < frames.size(); ++i) {
            __KX_FRAME_S__ *head = kxtest::HeadOf(frames[i]);
            head->Time = head->Timestamp = 1700000000000000ull + i * 40000ull;
            head->FrameNo = uint32_t(i);
            head->Video.FrameRate = 25;
            int size = int(frames[i].size());
            ok = file->WriteFrame(frames[i].data(), size) >= 0;
        }
        if (!ok || file->Close() != 0) {
            std::fprintf(stderr, "cannot write %s\n", avi.c_str());
            std::exit(1);
        }
        paths[kind] = avi;
    }
    return paths[kind];
}

// Runs argv with its output thrown away and returns the CPU seconds it used; < 0 when it did not
// start or did not exit 0.
double ChildCpuSeconds(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_ThumbsVsFfmpeg1080p(benchmark::State &state)
{
    const std::string &avi = Recording(int(state.range(0)));
    const std::string tool = std::string(KX_BINARY_DIR) + "/tools/kxplay-tool/kxplay-tool";
    kxtest::TempDir out;
    std::string points;
    for (int s = 0; s < kPoints; ++s)
        points += (s ? "," : "") + std::to_string(s);
    std::vector<double> ours, reference, ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double a = ChildCpuSeconds({tool, "thumbs", avi, "--at", points, "--out", out.path()});
            double b = 0;
            for (int s = 0; s < kPoints && b >= 0; ++s) {
                const double one = ChildCpuSeconds({"ffmpeg", "-v", "error", "-nostdin", "-ss", std::to_string(s), "-i",
                                                    avi, "-frames:v", "1", "-y",
                                                    out.file("ref-" + std::to_string(s) + ".png")});
                b = one < 0 ? -1 : b + one;
            }
            if (a < 0 || b <= 0) {
                state.SkipWithError("a command failed");
                return;
            }
            ours.push_back(a);
            reference.push_back(b);
            ratios.push_back(a / b);
        }
    }
    state.counters["ours_cpu_s"] = Median(ours);
    state.counters["reference_cpu_s"] = Median(reference);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = Median(ratios);
}

BENCHMARK(BM_ThumbsVsFfmpeg1080p)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
