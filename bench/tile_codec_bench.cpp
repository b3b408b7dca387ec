// Tile sheet decoding speed: a full 2048-slot sheet of 8 x 8 tiles per format and decoding path,
// scrolling through a 32 MiB document, against memcpy of the same number of output pixels measured in
// the same run.
#include "core/bit_stream.h"
#include "core/tile_codec.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

using namespace ktm;

namespace {

constexpr int64_t kDocumentSize = 32 * 1024 * 1024;
constexpr int kSlots = 2048;
constexpr int kSheetPixels = kSlots * 64;

TBitStream &document()
{
    static TBitStream s;
    static bool ready = false;
    if (!ready) {
        auto block = TBitStream::allocateBlock(kDocumentSize + 0x10000);
        std::mt19937 rng(1);
        auto *p = reinterpret_cast<uint32_t *>(block.get());
        for (int64_t i = 0; i < kDocumentSize / 4; ++i)
            p[i] = rng();
        s.adoptBlock(std::move(block), kDocumentSize + 0x10000);
        s.setRomSize(kDocumentSize);
        s.markSaved();
        ready = true;
    }
    return s;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Each iteration scrolls one sheet row further (as the scroll bar's small step does), decodes the
// whole sheet, then copies as many bytes as the sheet has pixels.
void BM_DecodeSheet(benchmark::State &state)
{
    const TTileFormat format{TTileType(state.range(0)), 8, 8};
    const TDecodePath path = TDecodePath(state.range(1));
    const TDecodePath before = tileDecodePath();
    if (!setTileDecodePath(path)) {
        state.SkipWithError("this processor does not run this path");
        return;
    }
    const TBitStream &doc = document();
    QImage sheet(16 * 8, (kSlots / 16) * 8, QImage::Format_Indexed8);
    sheet.fill(0);
    const TRasterView view = rasterView(sheet);
    std::vector<uint8_t> from(kSheetPixels, 1), to(kSheetPixels);
    const int64_t rowBytes = 16 * 8 * format.bpp();
    int64_t pos = 0;
    double decodeTime = 0, copyTime = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        DecodeSheet(doc.constBytes(), doc.size(), format, pos, kSlots, view);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), kSheetPixels);
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        decodeTime += seconds(t0, t1);
        copyTime += seconds(t1, t2);
        pos = (pos + rowBytes) % (kDocumentSize / 2);
    }
    setTileDecodePath(before);
    benchmark::DoNotOptimize(sheet.constBits());
    benchmark::DoNotOptimize(to.data());
    state.SetLabel(tileTypeBoxText(format.type).toStdString() + " " + decodePathName(path));
    const double n = double(state.iterations());
    state.counters["decode_us"] = decodeTime / n * 1e6;
    state.counters["memcpy_us"] = copyTime / n * 1e6;
    state.counters["ratio_to_memcpy"] = copyTime > 0 ? decodeTime / copyTime : 0;
}
// Arguments: format (format box order), path (0 portable, 1 AVX2, 2 AVX-512).
BENCHMARK(BM_DecodeSheet)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kTileTypeBoxCount - 1, 1),
                   {int(TDecodePath::Avx512), int(TDecodePath::Avx2), int(TDecodePath::Portable)}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
