// Tile-set de-duplication cost: 16,384 distinct 4bpp tiles plus 16,384 repeats (a quarter of them mirrored)
// through AddOrGet with mirror matching on, compared with the plain walk over the list in the same run.
// The walk is quadratic, so it is measured on 2,048 + 2,048 tiles and scaled by (16,384 / 2,048)^2.
#include "core/tile_list.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace ktm;

namespace {

using Bytes = std::vector<uint8_t>;

// `distinct` random tiles followed by as many repeats of earlier ones, every fourth repeat mirrored.
std::vector<Bytes> makeInputs(int distinct)
{
    std::mt19937 rng(12345);
    std::vector<Bytes> in;
    in.reserve(size_t(distinct) * 2);
    for (int i = 0; i < distinct; ++i) {
        Bytes d(32);
        for (auto &b : d)
            b = uint8_t(rng());
        in.push_back(std::move(d));
    }
    TTile4BPP scratch;
    for (int i = 0; i < distinct; ++i) {
        const Bytes &src = in[rng() % size_t(distinct)];
        if (i % 4 == 3) {
            std::copy(src.begin(), src.end(), scratch.TileDataForWrite());
            Bytes m(32);
            const int mode = 1 + int(rng() % 3);
            scratch.Flip(mode >= 2, mode != 2, m.data());
            in.push_back(std::move(m));
        } else {
            in.push_back(src);
        }
    }
    return in;
}

int runIndexed(const std::vector<Bytes> &inputs)
{
    TTileList list(TTile4BPP::ClassType(), true);
    bool x, y;
    for (const Bytes &d : inputs)
        list.AddOrGet(d.data(), x, y);
    return list.Count();
}

// The same sequence answered by the plain walk; new tiles are then added (their own lookup is O(1)).
int runWalk(const std::vector<Bytes> &inputs)
{
    TTileList list(TTile4BPP::ClassType(), true);
    bool x, y;
    for (const Bytes &d : inputs)
        if (!list.GetByListWalk(d.data(), x, y))
            list.AddOrGet(d.data(), x, y);
    return list.Count();
}

void BM_AddOrGetIndexed(benchmark::State &state)
{
    const auto inputs = makeInputs(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(runIndexed(inputs));
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}
BENCHMARK(BM_AddOrGetIndexed)->Arg(2048)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_AddOrGetListWalk(benchmark::State &state)
{
    const auto inputs = makeInputs(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(runWalk(inputs));
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}
BENCHMARK(BM_AddOrGetListWalk)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

template<class F>
double bestMs(int rounds, F f)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f());
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool summary = !(argc > 1 && std::string(argv[1]) == "--no_summary"); // e.g. under a profiler
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!summary)
        return 0;

    // Summary with the ratio, measured back to back.
    const auto full = makeInputs(16384);
    const auto small = makeInputs(2048);
    if (runIndexed(full) != 16384 || runWalk(small) != 2048 || runIndexed(small) != 2048)
        std::printf("unexpected tile count\n");
    const double indexed = bestMs(5, [&] { return runIndexed(full); });
    const double indexedSmall = bestMs(5, [&] { return runIndexed(small); });
    const double walkSmall = bestMs(3, [&] { return runWalk(small); });
    const double scale = (16384.0 / 2048.0) * (16384.0 / 2048.0);
    std::printf("indexed, 16384 + 16384 tiles: %.2f ms (target <= 20 ms)\n", indexed);
    std::printf("indexed, 2048 + 2048 tiles: %.2f ms; list walk, 2048 + 2048 tiles: %.1f ms (%.0fx)\n",
                indexedSmall, walkSmall, walkSmall / indexedSmall);
    std::printf("list walk, 16384 + 16384 tiles, estimated x%.0f: %.0f ms; indexed is %.0fx faster (target >= 100x)\n",
                scale, walkSmall * scale, walkSmall * scale / indexed);
    return 0;
}
