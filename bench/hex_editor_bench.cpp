// The hex editor on large data: opening (load + first paint) of 256 MiB into fresh memory and reloading
// it into the editor's block, against a memcpy of the same bytes; a repaint and a page scroll on 1 KiB
// and on 512 MiB; finding a 4-byte pattern over 256 MiB; and replacing 100,000 hits at once. Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_hex_editor_bench
#include "hexview/hex_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

using namespace ktm;

namespace
{

constexpr int64_t kMiB = 1024 * 1024;

// Bytes that look like a ROM: a repeating ramp with some noise, no 4-byte pattern "KTM!".
const std::vector<uint8_t> &source(int64_t size)
{
    static std::vector<uint8_t> bytes;
    if (int64_t(bytes.size()) < size) {
        bytes.resize(size_t(size));
        uint32_t x = 12345;
        for (size_t i = 0; i < bytes.size(); ++i) {
            x = x * 1103515245u + 12345u;
            bytes[i] = uint8_t((i & 0x3F) ^ (x >> 24 & 0x0F));
        }
    }
    return bytes;
}

THexEditor *g_editor = nullptr;

// Paints the visible rows the way the window system asks for them.
void paintView()
{
    static QImage target;
    if (target.size() != g_editor->viewport()->size()) target = QImage(g_editor->viewport()->size(), QImage::Format_RGB32);
    g_editor->viewport()->render(&target);
    benchmark::DoNotOptimize(target.constBits());
}

void BM_Memcpy256MiB(benchmark::State &state)
{
    const auto &src = source(256 * kMiB);
    std::vector<uint8_t> dst(size_t(256 * kMiB), 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size_t(256 * kMiB));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
}

// A reload into the editor's existing block (the window takes the document again after a change).
void BM_ReloadAndFirstPaint256MiB(benchmark::State &state)
{
    const auto &src = source(256 * kMiB);
    g_editor->loadFromBuffer(src.data(), 256 * kMiB); // the block is mapped before the timing starts
    for (auto _ : state) {
        g_editor->loadFromBuffer(src.data(), 256 * kMiB);
        paintView();
    }
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
}

// The first open of the window: a new editor whose data block is not mapped yet, so the pages of the
// copy are fresh memory.
void BM_OpenFreshAndFirstPaint256MiB(benchmark::State &state)
{
    const auto &src = source(256 * kMiB);
    QImage target(760, 520, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<THexEditor>();
        editor->resize(760, 520);
        editor->show();
        state.ResumeTiming();
        editor->loadFromBuffer(src.data(), 256 * kMiB);
        editor->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
}

void repaint(benchmark::State &state, int64_t size)
{
    g_editor->loadFromBuffer(source(size).data(), size);
    g_editor->Seek(size / 2);
    for (auto _ : state) paintView();
}
void BM_Repaint1KiB(benchmark::State &state) { repaint(state, 1024); }
void BM_Repaint512MiB(benchmark::State &state) { repaint(state, 512 * kMiB); }

// One page down and back up, each with its repaint; the time is per page.
void scroll(benchmark::State &state, int64_t size)
{
    g_editor->loadFromBuffer(source(size).data(), size);
    g_editor->Seek(size / 2 - 4096);
    bool down = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
        QApplication::sendEvent(g_editor, &press);
        paintView();
        down = !down;
    }
}
void BM_ScrollPage1KiB(benchmark::State &state) { scroll(state, 1024); }
void BM_ScrollPage512MiB(benchmark::State &state) { scroll(state, 512 * kMiB); }

void BM_Find4Bytes256MiB(benchmark::State &state)
{
    THexData data;
    data.load(source(256 * kMiB).data(), 256 * kMiB);
    for (auto _ : state) benchmark::DoNotOptimize(data.find("KTM!", 0));
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
}

// 100,000 hits of a 4-byte pattern in 16 MiB replaced by 6 bytes (the data grows), as replace-all does.
void BM_ReplaceAll100kHits(benchmark::State &state)
{
    QByteArray bytes(int(16 * kMiB), 'x');
    for (int i = 0; i < 100000; ++i) std::memcpy(bytes.data() + int64_t(i) * 160, "KTM!", 4);
    THexData data;
    for (auto _ : state) {
        state.PauseTiming();
        data.load(bytes.constData(), bytes.size());
        state.ResumeTiming();
        const std::vector<int64_t> hits = data.findAll("KTM!", 0);
        std::vector<THexEdit> edits;
        edits.reserve(hits.size());
        for (int64_t h : hits) edits.push_back({h, data.bytes(h, 4), QByteArray("KTM!!!")});
        data.applyEdits(std::move(edits), QStringLiteral("Replace"));
        if (hits.size() != 100000) state.SkipWithError("wrong hit count");
    }
}

} // namespace

BENCHMARK(BM_Memcpy256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReloadAndFirstPaint256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenFreshAndFirstPaint256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Repaint1KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint512MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollPage1KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollPage512MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find4Bytes256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReplaceAll100kHits)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        THexEditor editor;
        editor.resize(760, 520);
        editor.show();
        g_editor = &editor;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_editor = nullptr;
    }
    return status;
}
