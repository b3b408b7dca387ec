// Picture conversion speed: BufLoad of a 1024 x 1024 picture of 16,384 cells (mostly different, some
// repeated mirrored, mirror matching on), and "ktm convert" of that picture from a PNG file to tiles,
// map and palette files, both beside a memcpy of the picture's bytes in the same run. The summary also
// times the ktm program as a whole process when its path is given (--ktm=PATH).
#include "cli/picture_commands.h"
#include "core/map_image.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace ktm;

namespace {

// Random 4bpp cells in sub-palettes 0..7; every eighth cell repeats an earlier one mirrored.
QImage makePicture()
{
    // The fixed seed gives every run the same picture, so the tile count printed at the end stays
    // comparable between runs.
    std::mt19937 rng(2026);
    QImage img(1024, 1024, QImage::Format_Indexed8);
    QVector<QRgb> colors;
    // Cells use indices base to base+15, where base is 0, 16, up to 112, so each cell stays inside
    // one 16-colour sub-palette of this 256-entry table.
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, (i * 3) & 0xFF, 255 - i);
    img.setColorTable(colors);
    // 128 x 128 cells of 8 x 8 pixels fill the 1024 x 1024 picture, giving 16,384 cells.
    for (int cy = 0; cy < 128; ++cy)
        for (int cx = 0; cx < 128; ++cx) {
            const int n = cy * 128 + cx;
            // The base is drawn before the branch, so the generator also advances for mirrored
            // cells.
            const int base = int(rng() % 8) * 16;
            // Only cells with n = 7, 15, 23 and so on take this branch, so n is at least 7 and
            // rng() % n never divides by zero. For n = 7, src falls in 0..6, which are cells
            // already drawn in row 0.
            if (n % 8 == 7) {
                const int src = int(rng() % uint32_t(n));
                const int sx = (src % 128) * 8, sy = (src / 128) * 8;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        img.scanLine(cy * 8 + y)[cx * 8 + x] = img.scanLine(sy + 7 - y)[sx + 7 - x];
                continue;
            }
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    img.scanLine(cy * 8 + y)[cx * 8 + x] = uint8_t(base + (rng() & 15));
        }
    return img;
}

const QImage &picture()
{
    // The picture is built once and shared by every benchmark and by the summary in main.
    static const QImage p = makePicture();
    return p;
}

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString pngPath()
{
    const QString path = workDir().filePath(QStringLiteral("screen.png"));
    // The PNG is encoded once per work folder, so encoding never falls inside a timed convert.
    if (!QFile::exists(path))
        picture().save(path, "PNG");
    return path;
}

QStringList convertArgs()
{
    const QString d = workDir().path();
    return {pngPath(),
            QStringLiteral("--format"),
            QStringLiteral("gba"),
            QStringLiteral("--map-format"),
            QStringLiteral("snes"),
            QStringLiteral("--tiles"),
            d + QStringLiteral("/t.bin"),
            QStringLiteral("--map"),
            d + QStringLiteral("/m.bin"),
            QStringLiteral("--palette"),
            d + QStringLiteral("/p.pal")};
}

// A new TMapImage is made on each call, so every round pays the whole conversion and none of it is
// reused.
int bufLoad()
{
    TMapImage m;
    m.setMapFormat(mfSNES);
    m.setTileType(tt4bit);
    const QImage &p = picture();
    m.setSize(128, 128);
    // The QImage's own row stride is passed, so BufLoad steps rows as the image lays them out.
    m.BufLoad(p.constBits(), p.bytesPerLine());
    return m.TileList().TilesCount();
}

void BM_BufLoad1024(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bufLoad());
    // Items here are cells: 16,384 per call.
    state.SetItemsProcessed(state.iterations() * 16384);
}
BENCHMARK(BM_BufLoad1024)->Unit(benchmark::kMillisecond);

void BM_MemcpyPicture(benchmark::State &state)
{
    const QImage &p = picture();
    std::vector<uint8_t> dst(size_t(p.sizeInBytes()));
    for (auto _ : state) {
        std::memcpy(dst.data(), p.constBits(), dst.size());
        // dst is never read, and this keeps the copy from being dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMicrosecond);

void BM_ConvertCommand(benchmark::State &state)
{
    const QStringList args = convertArgs();
    QString sink;
    // Output and errors both go into sink, which is cleared each round so it does not grow across
    // iterations.
    QTextStream o(&sink), e(&sink);
    for (auto _ : state) {
        if (runConvertCommand(args, o, e) != 0)
            state.SkipWithError("ktm convert failed");
        sink.clear();
    }
}
BENCHMARK(BM_ConvertCommand)->Unit(benchmark::kMillisecond);

template<class F>
double bestMs(int rounds, F f)
{
    // The fastest of rounds wall-clock runs is kept, in milliseconds. Starting this high means the
    // first round always replaces it.
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString ktm;
    // --ktm= is read straight from argv by prefix; the value is everything after the six
    // characters "--ktm=".
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--ktm=", 6) == 0)
            ktm = QString::fromLocal8Bit(argv[i] + 6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const QImage &p = picture();
    std::vector<uint8_t> dst(size_t(p.sizeInBytes()));
    // The summary ratios divide by this best copy time. For example, a 10 ms load against a 0.05
    // ms copy prints 200x.
    const double copy = bestMs(20, [&] { std::memcpy(dst.data(), p.constBits(), dst.size()); benchmark::ClobberMemory(); });
    const double load = bestMs(7, [] { benchmark::DoNotOptimize(bufLoad()); });
    QString sink;
    QTextStream o(&sink), e(&sink);
    const QStringList args = convertArgs();
    const double command = bestMs(7, [&] { runConvertCommand(args, o, e); });
    std::printf("tiles: %d of 16384 cells\n", bufLoad());
    std::printf("memcpy of the picture (1 MiB): %.3f ms\n", copy);
    std::printf("BufLoad 1024x1024: %.2f ms (%.0fx memcpy; target <= 20 ms)\n", load, load / copy);
    std::printf("ktm convert in process (PNG -> tiles, map, palette): %.2f ms (%.0fx memcpy)\n", command, command / copy);
    if (!ktm.isEmpty()) {
        const double process = bestMs(7, [&] {
            // execute starts the program and waits for it to exit, so the time includes process
            // start-up. Every round writes the same tile, map and palette files as the in-process
            // runs.
            QProcess::execute(ktm, QStringList{QStringLiteral("convert")} + args);
        });
        std::printf("ktm convert as a whole process: %.2f ms (%.0fx memcpy; target <= 100 ms)\n", process, process / copy);
    }
    return 0;
}
