// Palette costs on every sub-palette change and palette load: building the set palette of the shared
// 8-bit images, and parsing each kind of palette file, against a copy of the same bytes as baseline.
#include "core/palette.h"
#include "core/palette_files.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace ktm;

namespace {

void BM_CopyTableBaseline(benchmark::State &state)
{
    uint32_t src[256] = {}, dst[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(src);
        std::memcpy(dst, src, sizeof dst);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_CopyTableBaseline);

void BM_BuildSetPalette(benchmark::State &state)
{
    TPaletteState pal;
    pal.setTileType(TTileType(state.range(0)));
    pal.setBigPalSet(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(pal.BuildSetPalette());
}
BENCHMARK(BM_BuildSetPalette)->Arg(tt2bitNES)->Arg(tt8bit);

void BM_LoadPaletteData(benchmark::State &state)
{
    struct Kind {
        const char *name;
        int size;
    } kinds[] = {{"p.act", 768}, {"c.dmp", 512}, {"s.gs0", 402}, {"n.bin", 16384}};
    const Kind k = kinds[state.range(0)];
    const QByteArray data(k.size, '\x5A');
    const QString name = QString::fromLatin1(k.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(loadPaletteData(data, name));
    state.SetLabel(k.name);
}
BENCHMARK(BM_LoadPaletteData)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
