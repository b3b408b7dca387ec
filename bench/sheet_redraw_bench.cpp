// Redraw of the tile viewer's sheet in a 32 MiB file: decoding, the picture at twice the size, tile
// numbers and the grid, painted offscreen, with the tile editor following. A full redraw jumps a whole
// sheet further; a scroll steps one row. Both report the main thread's CPU time and the CPU time of
// every thread of the process (Qt may hand work to its thread pool), against memcpy of the sheet's
// decoded pixels in the same run.
#include "app/program_windows.h"
#include "session/session.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "ui/sheet_view.h"
#include "ui/tile_viewer.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace ktm;

namespace {

constexpr int64_t kFileBytes = 32 << 20;

// The program's windows over one open file. Created in main() after the application object and
// destroyed before it.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TProgramWindows> windows;
    TSheetView *sheet = nullptr;

    Fixture()
    {
        const QString path = dir.filePath(QStringLiteral("big.smc"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        std::mt19937 rng(5);
        std::vector<char> chunk(1 << 20);
        for (int64_t i = 0; i < kFileBytes >> 20; ++i) {
            for (auto &c : chunk)
                c = char(rng());
            f.write(chunk.data(), qint64(chunk.size()));
        }
        f.close();
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k.ini")));
        windows = std::make_unique<TProgramWindows>(*session);
        session->maps().setMapFormat(mfGBA); // 1024 slots
        session->OpenFile(path);             // 4BPP SNES
        auto *viewer = windows->tilemapform.get();
        viewer->findChild<QToolButton *>(QStringLiteral("tbShowHex"))->setChecked(true);
        viewer->findChild<QToolButton *>(QStringLiteral("TileMapGrid"))->setChecked(true);
        sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    }
};

Fixture *g_fixture = nullptr;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each iteration moves the sheet by `rowsPerStep` rows (wrapping inside the file) and paints the
// whole sheet picture.
void redraw(benchmark::State &state, int rowsPerStep)
{
    Fixture &f = *g_fixture;
    const int format = int(state.range(0));
    f.session->sheet().setTileType(format);
    QImage target(f.sheet->size(), QImage::Format_ARGB32_Premultiplied);
    int64_t pos = 0;
    const int64_t step = f.session->sheet().tileBytes() * 16 * rowsPerStep;
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        pos = (pos + step) % (kFileBytes - (2 << 20));
        f.session->sheet().setROMpos(pos); // decodes the sheet; the windows follow
        f.sheet->render(&target);          // stretch, numbers, grid, frame
        benchmark::DoNotOptimize(target.constBits());
    }
    const double n = double(state.iterations());
    state.counters["main_cpu_ms"] = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0) / n * 1e3;
    state.counters["total_cpu_ms"] = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) / n * 1e3;
    state.counters["slots"] = f.session->sheet().MaxTilesCount();
}

void BM_SheetFullRedraw(benchmark::State &state)
{
    redraw(state, 64); // a whole 1024-slot sheet further: nothing of the last picture is shown again
}
BENCHMARK(BM_SheetFullRedraw)->Arg(tt2bitNES)->Arg(tt4bitSNES)->Arg(tt8bit)->Unit(benchmark::kMillisecond);

void BM_SheetScrollOneRow(benchmark::State &state)
{
    redraw(state, 1); // the scroll bar's small step
}
BENCHMARK(BM_SheetScrollOneRow)->Arg(tt2bitNES)->Arg(tt4bitSNES)->Arg(tt8bit)->Unit(benchmark::kMillisecond);

void BM_MemcpySheetPixels(benchmark::State &state)
{
    std::vector<uint8_t> a(1024 * 64), b(1024 * 64);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_MemcpySheetPixels)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Fixture fixture; // the windows end before the application object
        g_fixture = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        g_fixture = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
