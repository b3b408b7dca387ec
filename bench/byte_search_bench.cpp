// Search speed over 256 MiB of random bytes already in memory, single-threaded, beside memchr over the
// same bytes in the same run: the relative search with an 8-letter text on each path this processor
// runs, and the search for a 4-byte pattern that is not there.
#include "text/byte_search.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>

using namespace ktm;

namespace {

constexpr int64_t kSize = int64_t(256) << 20;

const uint8_t *randomFile()
{
    static const std::unique_ptr<uint8_t[]> data = [] {
        std::unique_ptr<uint8_t[]> d(new uint8_t[kSize]);
        std::mt19937_64 rng(1);
        for (int64_t i = 0; i < kSize; i += 8) {
            const uint64_t v = rng();
            std::memcpy(d.get() + i, &v, 8);
        }
        return d;
    }();
    return data.get();
}

void BM_Memchr(benchmark::State &state)
{
    const uint8_t *d = randomFile();
    // Every 0xFF byte counted: memchr restarted after each hit, so it walks the whole range as the
    // searches do.
    for (auto _ : state) {
        const void *hit = std::memchr(d, 0xFF, size_t(kSize));
        int64_t n = 0;
        const uint8_t *p = d;
        while (hit) {
            ++n;
            p = static_cast<const uint8_t *>(hit) + 1;
            hit = std::memchr(p, 0xFF, size_t(d + kSize - p));
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_RelativeSearch(benchmark::State &state)
{
    const TSearchPath path = TSearchPath(state.range(0));
    if (!searchPathAvailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    state.SetLabel(searchPathName(path));
    const uint8_t *d = randomFile();
    const TRelativePattern pattern = makeRelativePattern(QStringLiteral("dialogue"));
    std::vector<int64_t> hits;
    for (auto _ : state) {
        hits.clear();
        relativeScan(d, kSize, pattern, 0, kSize, hits, path);
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_HexSearch(benchmark::State &state)
{
    const TSearchPath path = TSearchPath(state.range(0));
    if (!searchPathAvailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    state.SetLabel(searchPathName(path));
    const uint8_t *d = randomFile();
    const uint8_t pattern[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    for (auto _ : state) benchmark::DoNotOptimize(findBytes(d, kSize, pattern, 6, 0, kSize, path));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

} // namespace

BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelativeSearch)->Arg(int(TSearchPath::Avx512))->Arg(int(TSearchPath::Avx2))->Arg(int(TSearchPath::Portable))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexSearch)->Arg(int(TSearchPath::Avx512))->Arg(int(TSearchPath::Avx2))->Arg(int(TSearchPath::Portable))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
