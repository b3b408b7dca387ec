// Full redraw of the tile viewer's sheet while stepping through a 32 MiB file: decoding, the picture
// at twice the size, tile numbers and the grid, painted offscreen. Compared with memcpy of the
// sheet's decoded pixels in the same run.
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
#include <random>
#include <vector>

using namespace ktm;

namespace {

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
        for (int i = 0; i < 32; ++i) {
            for (auto &c : chunk)
                c = char(rng());
            f.write(chunk.data(), qint64(chunk.size()));
        }
        f.close();
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k.ini")));
        windows = std::make_unique<TProgramWindows>(*session);
        session->maps().setMapFormat(mfGBA); // 1024 slots
        session->OpenFile(path);      // 4BPP SNES
        auto *viewer = windows->tilemapform.get();
        viewer->findChild<QToolButton *>(QStringLiteral("tbShowHex"))->setChecked(true);
        viewer->findChild<QToolButton *>(QStringLiteral("TileMapGrid"))->setChecked(true);
        sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_SheetFullRedraw(benchmark::State &state)
{
    Fixture &f = fixture();
    const int format = int(state.range(0));
    f.session->sheet().setTileType(format);
    QImage target(f.sheet->size(), QImage::Format_ARGB32_Premultiplied);
    int64_t pos = 0;
    const int64_t step = f.session->sheet().tileBytes() * 16;
    for (auto _ : state) {
        pos = (pos + step) % (30 << 20);
        f.session->sheet().setROMpos(pos); // decodes and draws the number layer
        f.sheet->render(&target);  // stretch, numbers, grid, frame
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["slots"] = f.session->sheet().MaxTilesCount();
}
BENCHMARK(BM_SheetFullRedraw)->Arg(tt2bitNES)->Arg(tt4bitSNES)->Arg(tt8bit)->Unit(benchmark::kMillisecond);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
