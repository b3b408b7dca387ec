// The tile map window's position step (reload the map and draw what is on screen) on the start-up map
// of 32 x 30 entries and on the largest map of 2048 x 2048, and the memory the largest map takes
// beyond the document. Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_tile_map_window_bench
#include "app/program_windows.h"
#include "session/document.h"
#include "session/map_state.h"
#include "session/session.h"
#include "ui/map_view.h"
#include "ui/tile_map_window.h"

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace ktm;

namespace
{

struct Program {
    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TProgramWindows> windows;
};
Program *g_program = nullptr;

int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Steps the position one entry on and back, each step reading the whole map and painting the view.
void stepAndDraw(benchmark::State &state, int side)
{
    Tdataform &form = *g_program->windows->dataform;
    const int64_t before = residentBytes();
    form.findChild<QSpinBox *>(QStringLiteral("WidthEdit"))->setValue(side);
    form.findChild<QSpinBox *>(QStringLiteral("HeightEdit"))->setValue(side);
    const int64_t grown = residentBytes() - before;
    TMapView *view = form.mapView();
    QScrollArea *box = form.findChild<QScrollArea *>(QStringLiteral("ScrollBox"));
    const QRect visible(QPoint(0, 0), box->viewport()->size());
    int delta = 1;
    for (auto _ : state) {
        form.stepPosition(delta);
        delta = -delta;
        benchmark::DoNotOptimize(view->render(visible));
    }
    state.counters["map_memory_MiB"] = double(grown) / (1024 * 1024);
    form.findChild<QSpinBox *>(QStringLiteral("HeightEdit"))->setValue(30);
    form.findChild<QSpinBox *>(QStringLiteral("WidthEdit"))->setValue(32);
}

void BM_StepSmallMap(benchmark::State &state)
{
    stepAndDraw(state, 32);
}
void BM_StepLargestMap(benchmark::State &state)
{
    stepAndDraw(state, 2048);
}
BENCHMARK(BM_StepSmallMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepLargestMap)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int result = 0;
    {
        Program program;
        program.session = std::make_unique<TSession>(program.dir.filePath(QStringLiteral("bench.ini")));
        program.windows = std::make_unique<TProgramWindows>(*program.session);
        program.windows->dataform->show();
        // A document large enough for the largest map of 2-byte entries.
        const QString rom = program.dir.filePath(QStringLiteral("big.smc"));
        QFile f(rom);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(int64_t(2048) * 2048 * 2 + 4096)) return 1;
        f.close();
        program.session->OpenFile(rom);
        g_program = &program;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_program = nullptr;
    }
    return result;
}
