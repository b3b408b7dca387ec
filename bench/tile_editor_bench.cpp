// Costs of the tile editor's whole-picture commands on the largest block (16 x 16 tiles of 8 x 8): the
// write-back of every pixel into the document, the quarter turn, mirror and shift, and the grid over the
// largest view, against a copy of the same pixel bytes as baseline.
#include "core/bit_stream.h"
#include "core/bitmap_utils.h"
#include "core/tile_codec.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace ktm;

namespace {

QImage editorImage()
{
    QImage img(128, 128, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    img.setColorTable(table);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            img.scanLine(y)[x] = uchar((x * 7 + y * 3) & 15);
    return img;
}

void BM_CopyPixelsBaseline(benchmark::State &state)
{
    const QImage src = editorImage();
    QImage dst = src.copy();
    for (auto _ : state) {
        for (int y = 0; y < 128; ++y)
            std::memcpy(dst.scanLine(y), src.constScanLine(y), 128);
        benchmark::DoNotOptimize(dst.constBits());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_CopyPixelsBaseline);

// Every pixel of a 16 x 16 block written back, as after a fill, turn, mirror or shift: the whole
// picture a tile row at a time (1), or pixel by pixel as the editor once did (0), for comparison.
void BM_WriteBackBlock(benchmark::State &state)
{
    const TTileFormat format{TTileType(state.range(0)), 8, 8};
    const bool whole = state.range(1) != 0;
    TBitStream buffer;
    auto block = TBitStream::allocateBlock(0x20000);
    buffer.adoptBlock(std::move(block), 0x20000);
    buffer.setRomSize(0x10000);
    TEditorGrid grid{};
    for (int i = 0; i < kEditorGridSize; ++i)
        for (int j = 0; j < kEditorGridSize; ++j)
            grid[size_t(i)][size_t(j)] = {i * 16 + j, (i + j) % 2 == 1, i % 3 == 0};
    const QImage img = editorImage();
    for (auto _ : state) {
        if (whole) {
            EncodeEditorImage(buffer, format, 0, img, grid);
        } else {
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    EncodeEditorPixel(buffer, format, 0, img, grid, x, y);
        }
        benchmark::DoNotOptimize(buffer.constBytes());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
    state.SetLabel(tileTypeBoxText(format.type).toStdString() + (whole ? " by rows" : " by pixel"));
}
// Arguments: format (format box order), whole picture (1) or pixel by pixel (0).
BENCHMARK(BM_WriteBackBlock)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kTileTypeBoxCount - 1, 1), {1, 0}})
    ->Unit(benchmark::kMicrosecond);

void BM_PictureCommand(benchmark::State &state)
{
    QImage img = editorImage();
    const int which = int(state.range(0));
    for (auto _ : state) {
        switch (which) {
        case 0: Rotate90(90, img); break;
        case 1: FlipBitmap(img, true, true); break;
        default: ShiftBitmap(img, sdRight); break;
        }
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
    state.SetLabel(which == 0 ? "Rotate90" : which == 1 ? "FlipBitmap" : "ShiftBitmap");
}
BENCHMARK(BM_PictureCommand)->DenseRange(0, 2);

// The grid over the largest zoom step of a wide screen (896 x 896 view, zoom 7).
void BM_DrawEditorGrid(benchmark::State &state)
{
    QImage picture(896, 896, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (auto _ : state) {
        DrawEditorGrid(picture, 7, 7, 8, 8, qRgb(128, 128, 128), qRgb(250, 250, 255), 14 /* xor */);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_DrawEditorGrid);

} // namespace

BENCHMARK_MAIN();
