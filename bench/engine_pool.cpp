// Cost of taking a buffer from a pool and giving it back, next to allocating
// and freeing a buffer of the same size, which the pools exist to avoid.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "BufferPool.h"
#include "MediaFormat.h"

namespace {

// A 400x300 RGB24 picture, as the application's player uses.
const SSurfaceFormat kFormat{400, 300, 1200, CF_RGB24};

void BM_PoolRoundTrip(benchmark::State& state) {
    CVideoSurfaceManager pool;
    pool.Init(&kFormat, 100, 0);
    for (auto _ : state) {
        CVideoSurface* p = nullptr;
        pool.GetItem(&p, true);
        p->SignalWriteCompletion();
        p->SignalReadCompletion();
        p->Release();
    }
}
BENCHMARK(BM_PoolRoundTrip)->ThreadRange(1, 4)->UseRealTime();

void BM_AllocateAndFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(kFormat.iHeight) * kFormat.iTotalLineSize;
    for (auto _ : state) {
        // What a buffer made per frame costs: allocation and clearing.
        uint8_t* p = AllocAlignedBuffer(size);
        benchmark::DoNotOptimize(p);
        FreeAlignedBuffer(p);
    }
}
BENCHMARK(BM_AllocateAndFree)->ThreadRange(1, 4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
