// Task-pool dispatch: latency of one task (add -> running) and throughput of many.
#include "kxcommon/Event.h"
#include "kxcommon/TaskPool.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace kxcommon;

namespace {

long setEvent(void *arg)
{
    static_cast<CEvent *>(arg)->Set();
    return 0;
}

std::atomic<long> g_done{0};
long countDone(void *)
{
    g_done.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

} // namespace

// One task at a time: a warm parked worker takes it and signals back.
void BM_DispatchLatency(benchmark::State &state)
{
    CEvent done(false, false);
    for (auto _ : state) {
        sl_task_add(&setEvent, &done);
        done.Wait(CEvent::kInfinite);
    }
}
BENCHMARK(BM_DispatchLatency)->UseRealTime();

// Bursts of N tasks; reports tasks per second through sl_task_add.
void BM_DispatchThroughput(benchmark::State &state)
{
    const long burst = state.range(0);
    for (auto _ : state) {
        g_done = 0;
        for (long i = 0; i < burst; ++i)
            sl_task_add(&countDone, nullptr);
        while (g_done.load(std::memory_order_relaxed) < burst) {
        }
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_DispatchThroughput)->Arg(16)->Arg(256)->UseRealTime();
