// Recording throughput of the record formats, each against a reference doing the same job:
//   private format and AVI vs writing the same frame bytes sequentially with stdio;
//   MP4 muxer vs `ffmpeg -i IN -c copy OUT.mp4` on the same elementary stream (ratio > 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "CKXAVIRecordFile.h"
#include "CKXMP4RecordFile.h"
#include "CKXPrivateRecordFile.h"
#include "MediaFixtures.h"

using namespace kxtest;

namespace {

struct BenchStream
{
    std::string path;
    std::vector<Frame> frames;
    uint64_t bytes = 0;
};

// 30 s of 1280x720 H.264 at a high rate, with G.711 audio for the private format.
const BenchStream &stream(bool withAudio)
{
    static BenchStream video, mixed;
    BenchStream &s = withAudio ? mixed : video;
    if (s.frames.empty()) {
        StreamSpec spec;
        spec.seconds = 30;
        spec.width = 1280;
        spec.height = 720;
        s.path = elementaryStream(spec);
        std::vector<Frame> v = cutVideo(s.path, spec.codec, 2, spec.width, spec.height);
        s.frames = withAudio ? interleave(v, cutAlaw(alawStream(spec.seconds))) : v;
        for (const Frame &f : s.frames)
            s.bytes += uint64_t(f.size());
    }
    return s;
}

template <typename Write> void writeAll(const BenchStream &s, Write write)
{
    std::vector<uint8_t> copy;
    for (const Frame &frame : s.frames) {
        copy = frame.bytes;
        int size = int(copy.size());
        write(copy.data(), size);
    }
}

// A record format writing the stream with audio into one file per iteration.
template <typename RecordFile> void recordWrite(benchmark::State &state, const char *name)
{
    const BenchStream &s = stream(true);
    TempDir dir;
    const std::string path = dir.file(name);
    for (auto _ : state) {
        RecordFile file;
        file.Open(path.c_str(), false, nullptr, false, nullptr);
        writeAll(s,
                 [&file](uint8_t *data, int size) { benchmark::DoNotOptimize(file.WriteFrame(data, size)); });
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}

void BM_PrivateRecordWrite(benchmark::State &state)
{
    recordWrite<kxplay::CKXPrivateRecordFile>(state, "bench.kx");
}
BENCHMARK(BM_PrivateRecordWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// AVI: a chunk with the frame head behind its data per frame, one per audio block, index at the close.
void BM_AviRecordWrite(benchmark::State &state)
{
    recordWrite<kxplay::CKXAVIRecordFile>(state, "bench.avi");
}
BENCHMARK(BM_AviRecordWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSequentialWrite(benchmark::State &state)
{
    const BenchStream &s = stream(true);
    TempDir dir;
    const std::string path = dir.file("bench.raw");
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "wb");
        writeAll(s, [file](uint8_t *data, int size) {
            benchmark::DoNotOptimize(std::fwrite(data, 1, size_t(size), file));
        });
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}
BENCHMARK(BM_PlainSequentialWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp4Mux(benchmark::State &state)
{
    const BenchStream &s = stream(false);
    TempDir dir;
    const std::string path = dir.file("bench.mp4");
    for (auto _ : state) {
        kxplay::CKXMP4RecordFile file;
        file.Open(path.c_str(), false, nullptr, false, nullptr);
        writeAll(s,
                 [&file](uint8_t *data, int size) { benchmark::DoNotOptimize(file.WriteFrame(data, size)); });
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}
BENCHMARK(BM_Mp4Mux)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegCopyToMp4(benchmark::State &state)
{
    const BenchStream &s = stream(false);
    TempDir dir;
    const std::string path = dir.file("ffmpeg.mp4");
    for (auto _ : state) {
        if (runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", s.path, "-c", "copy", path}) != 0)
            state.SkipWithError("ffmpeg failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}
BENCHMARK(BM_FfmpegCopyToMp4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in one loop, so the ratio comes from the same machine state: ffmpeg's time over ours.
void BM_Mp4MuxVsFfmpegRatio(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const BenchStream &s = stream(false);
    TempDir dir;
    const std::string ours = dir.file("ours.mp4"), theirs = dir.file("theirs.mp4");
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            kxplay::CKXMP4RecordFile file;
            file.Open(ours.c_str(), false, nullptr, false, nullptr);
            writeAll(s, [&file](uint8_t *data, int size) { file.WriteFrame(data, size); });
        }
        const auto t1 = Clock::now();
        runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", s.path, "-c", "copy", theirs});
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        theirsSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double mb = double(s.bytes) * double(state.iterations()) / 1e6;
    state.counters["ours_MBps"] = mb / oursSeconds;
    state.counters["ffmpeg_MBps"] = mb / theirsSeconds;
    state.counters["ratio"] = theirsSeconds / oursSeconds;
}
BENCHMARK(BM_Mp4MuxVsFfmpegRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
