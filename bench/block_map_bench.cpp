// The block map's drawing of a sheet of 16 x 16 blocks of 4 x 4 tiles (4,096 definition entries): the
// table read from the document and the sheet picture composed from the tile sheet, and the same with
// the window's sheet made at twice its size and painted; against a copy of the picture's bytes as the baseline.
// Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_block_map_bench
#include "app/program_windows.h"
#include "core/common.h"
#include "session/block_map.h"
#include "session/document.h"
#include "session/session.h"
#include "ui/block_map_window.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

using namespace ktm;

namespace
{

TSession *g_session = nullptr;
TProgramWindows *g_windows = nullptr;

void BM_BlockMapReadAndDraw(benchmark::State &state)
{
    TBlockMapState &blocks = g_session->blockMap();
    int64_t position = 0;
    for (auto _ : state) {
        // A new table position each time: read 4,096 entries, compose the 256 x 256 tile picture.
        blocks.setDataPosition(position);
        position = (position + 1) & 0xFF;
        benchmark::DoNotOptimize(blocks.picture().constBits());
    }
}
BENCHMARK(BM_BlockMapReadAndDraw)->Unit(benchmark::kMillisecond);

void BM_BlockMapDrawOnScreen(benchmark::State &state)
{
    // The part of the window's sheet it shows, made again at twice its size in screen colours.
    TBlockMapState &blocks = g_session->blockMap();
    TBlockSheetView *view = g_windows->f_metatiles->sheetView();
    int64_t position = 0;
    for (auto _ : state) {
        blocks.setDataPosition(position);
        position = (position + 1) & 0xFF;
        const QImage screen = view->render(view->rect());
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.counters["shown_width"] = view->width();
}
BENCHMARK(BM_BlockMapDrawOnScreen)->Unit(benchmark::kMillisecond);

void BM_BaselineCopyOfThePicture(benchmark::State &state)
{
    const QImage &picture = g_session->blockMap().picture();
    std::vector<uchar> out(size_t(picture.sizeInBytes()));
    for (auto _ : state) {
        std::memcpy(out.data(), picture.constBits(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BaselineCopyOfThePicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    {
        QTemporaryDir dir;
        TSession session(dir.filePath(QStringLiteral("bench.ini")));
        TProgramWindows windows(session);
        const QString rom = dir.filePath(QStringLiteral("game.nes"));
        QFile f(rom);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray bytes(0x40000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 37) ^ (i >> 8)); // every tile number and flag pattern appears
        f.write(bytes);
        f.close();
        session.OpenFile(rom);
        windows.f_metatiles->show(); // the map windows draw blocks and the window's sheet follows each change
        session.blockMap().setMapFormat(mfSNES); // flips and palettes in the definitions
        session.blockMap().setSizes(QSize(16, 16), QSize(4, 4));
        g_session = &session;
        g_windows = &windows;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_session = nullptr;
        g_windows = nullptr;
    }
    return 0;
}
