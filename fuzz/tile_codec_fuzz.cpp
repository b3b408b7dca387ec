// Fuzz target: tile decoding and pixel writing over arbitrary document bytes, formats, sizes and
// positions (including ones near or past the end). Every decoding path must agree and writes must stay inside.
#include "core/bit_stream.h"
#include "core/tile_codec.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    TTileFormat format{TTileType(data[0] % kTileTypeCount), data[1] % 18, data[2] % 18}; // sizes 0 and 17 too
    const int64_t shift = int8_t(data[3]);
    const int slotCount = 1 + data[4] % 64;
    const uint8_t value = data[5];
    data += 6;
    size -= 6;

    TBitStream doc;
    auto block = TBitStream::allocateBlock(int64_t(size));
    if (size)
        std::memcpy(block.get(), data, size);
    doc.adoptBlock(std::move(block), int64_t(size));
    doc.setRomSize(int64_t(size));
    const int64_t romPos = int64_t(size) / 2 + shift;

    const int w = std::max(1, format.tileWidth()), h = std::max(1, format.tileHeight());
    // Every path this processor runs draws the same sheet as the portable one.
    QImage portable;
    for (const TDecodePath path : {TDecodePath::Portable, TDecodePath::Avx2, TDecodePath::Avx512}) {
        if (!decodePathAvailable(path))
            continue;
        const TDecodePath before = tileDecodePath();
        setTileDecodePath(path);
        QImage sheet(16 * w - shift % 3, ((slotCount + 15) / 16) * h, QImage::Format_Indexed8);
        sheet.fill(0xEE);
        DecodeSheet(doc, format, romPos, slotCount, sheet);
        setTileDecodePath(before);
        if (path == TDecodePath::Portable) {
            portable = sheet;
            continue;
        }
        for (int y = 0; y < sheet.height(); ++y)
            if (std::memcmp(sheet.constScanLine(y), portable.constScanLine(y), size_t(sheet.width())) != 0)
                std::abort();
    }

    QImage editor(2 * w, 2 * h, QImage::Format_Indexed8);
    editor.fill(value);
    TEditorGrid grid;
    grid[0][1] = {slotCount - 1, true, false};
    grid[1][0] = {-slotCount, false, true};
    for (int y = -1; y <= editor.height(); ++y)
        for (int x = -1; x <= editor.width(); ++x)
            EncodeEditorPixel(doc, format, romPos, editor, grid, x, y);
    if (doc.size() != int64_t(size))
        std::abort();
    return 0;
}
