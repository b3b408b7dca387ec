// Tile map costs on the largest map the windows allow (2048 x 2048 entries): loading from the document
// compared with copying the same bytes, and one edit (which writes the changed entries back) on that map.
#include "core/tile_map.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

using namespace ktm;

namespace {

constexpr int kSide = 2048;
// Each of the 2048 x 2048 entries takes 2 bytes, so the map covers 8,388,608 bytes of the
// document.
constexpr int64_t kBytes = int64_t(kSide) * kSide * 2;

TBitStream &document()
{
    static TBitStream s;
    // The document is built on the first call only, while the stream is still empty; every later
    // call from each benchmark reuses the same bytes.
    if (s.size() == 0) {
        auto block = TBitStream::allocateBlock(kBytes + 0x10000);
        std::mt19937 rng(1);
        // A fixed seed gives the same map content on every run.
        for (int64_t i = 0; i < kBytes; ++i)
            block.get()[i] = uint8_t(rng());
        s.adoptBlock(std::move(block), kBytes + 0x10000);
        s.setRomSize(kBytes);
        s.markSaved();
    }
    return s;
}

void BM_CopyMapBytes(benchmark::State &state)
{
    std::vector<uint8_t> dst(static_cast<size_t>(kBytes));
    for (auto _ : state) {
        std::memcpy(dst.data(), document().constBytes(), dst.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CopyMapBytes)->Unit(benchmark::kMillisecond);

void BM_LoadLargestMap(benchmark::State &state)
{
    TMapContext ctx(mfSNES);
    TMap map(ctx, document(), kSide, kSide, mfSNES);
    for (auto _ : state) {
        // Each iteration reloads the whole map from position 0, so the bytes per iteration equal
        // kBytes, as in the memcpy baseline.
        map.LoadMapFromPosition(0);
        benchmark::DoNotOptimize(map.Blocks().data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_LoadLargestMap)->Unit(benchmark::kMillisecond);

void BM_EditOneCellOfLargestMap(benchmark::State &state)
{
    TMapContext ctx(mfSNES);
    TMap map(ctx, document(), kSide, kSide, mfSNES);
    map.LoadMapFromPosition(0);
    // The middle entry: 2048 * 2048 / 2 = 2,097,152.
    map.setCDPos(kSide * kSide / 2);
    uint8_t pal = 0;
    for (auto _ : state)
        map.ChangePal(1, 1, uint8_t(++pal & 7));
}
BENCHMARK(BM_EditOneCellOfLargestMap)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
