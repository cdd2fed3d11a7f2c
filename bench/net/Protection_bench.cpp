// Cost of the two protections per byte: scramble and unscramble, envelope seal and open.
#include "CEnvelope.h"
#include "CScramble.h"
#include "MsgBuf.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace kxnet;

namespace {

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void BM_ScrambleRoundTrip(benchmark::State &state)
{
    std::vector<uint8_t> run(size_t(state.range(0)), 0x5A);
    for (auto _ : state) {
        CScramble::scramble(run.data(), run.size());
        CScramble::unscramble(run.data(), run.size());
        benchmark::DoNotOptimize(run.data());
    }
    // Each iteration passes over the buffer twice, but its bytes are counted once, so the rate is
    // that of the whole round trip.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScrambleRoundTrip)->Arg(64)->Arg(1400)->Arg(102400)->Arg(1 << 20);

void BM_EnvelopeSealOpen(benchmark::State &state)
{
    const uint32_t payload = uint32_t(state.range(0));
    const size_t innerLen = MsgHeadWrap::kSize + payload;
    auto buf = std::make_unique<MsgBuf>();
    // The record comes first and the inner message, head plus payload, follows it; seal works in
    // this one buffer, so it needs room for both.
    std::vector<uint8_t> sealed(CEnvelope::kRecordSize + innerLen);
    for (auto _ : state) {
        MsgHeadWrap inner;
        inner.mainType = 111;
        inner.size = payload;
        // The buffer still holds the last iteration's sealed bytes, so it is cleared and the inner
        // head written again before each seal. This work is part of the measured time.
        std::memset(sealed.data(), 0, sealed.size());
        std::memcpy(sealed.data() + CEnvelope::kRecordSize, &inner, sizeof inner);
        CEnvelope::seal(sealed.data(), innerLen, 1, kKey, kKey);
        buf->clear();
        buf->head.mainType = kMainEnvelope;
        buf->head.size = uint32_t(sealed.size());
        uint8_t *dst = buf->inlineArea;
        // Messages above kInlineSize go to the heap area, so larger sizes also pay for allocHeap.
        if (sealed.size() > MsgBuf::kInlineSize) {
            buf->allocHeap(uint32_t(sealed.size()));
            dst = buf->heap;
        }
        std::memcpy(dst, sealed.data(), sealed.size());
        if (!CEnvelope::open(*buf, kKey, kKey))
            state.SkipWithError("envelope did not open");
    }
    // Only payload bytes count; the record and the inner head weigh most on the 64-byte run.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EnvelopeSealOpen)->Arg(64)->Arg(1400)->Arg(102400)->Arg(1 << 20);

} // namespace
