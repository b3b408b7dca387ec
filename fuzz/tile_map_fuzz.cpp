// Fuzz target: tile maps loaded from arbitrary document bytes at arbitrary positions (inside, near the
// end, before the start), then edited. Entries must read and write only inside the buffer, which never
// changes size, and writing every entry back unchanged must leave the bytes as they were.
#include "core/tile_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const TMapFormat format = TMapFormat(data[0] % kMapFormatCount);
    const int width = data[1] % 16 + 1;
    const int height = data[2] % 16 + 1;
    const uint8_t flags = data[3];
    const int64_t position = int16_t(data[4] | data[5] << 8);
    const uint8_t *bytes = data + 6;
    const int64_t n = int64_t(size - 6);

    TMapContext ctx(format, flags & 0x80 ? data[4] : 0xFFFF);
    TBitStream doc;
    auto block = TBitStream::allocateBlock(n);
    if (n > 0)
        std::memcpy(block.get(), bytes, size_t(n));
    doc.adoptBlock(std::move(block), n);
    doc.setRomSize(n / 2);
    doc.markSaved();

    TMap map(ctx, doc, width, height, format);
    map.setIsVertical(flags & 1);
    map.LoadMapFromPosition(position);

    // Mark every entry with its own value and write everything back: only the unused upper half of
    // 4-byte slots may change (to zero).
    for (int k = 0; k < map.count(); ++k) {
        TBlock &b = *map.GetBlockByIndex(k);
        const uint16_t v = b.Value();
        b.setValue(uint16_t(v ^ 1));
        b.setValue(v);
    }
    map.setModified(true);
    const int per = map.bytesPerEntry();
    for (int64_t a = 0; a < n; ++a) {
        const int64_t rel = a - position;
        const bool upperHalf = per == 4 && rel >= 0 && rel < int64_t(map.count()) * 4 && rel % 4 >= 2;
        if (doc.constBytes()[a] != (upperHalf ? 0 : bytes[a]))
            std::abort();
    }

    // Edits driven by the flags.
    map.setDirectionFlag(flags & 2);
    for (int i = 0; i < (flags >> 2 & 7) * 5; ++i)
        map.ChangeCDPos();
    const int rw = (flags >> 2) % 5 + 1, rh = (flags >> 4) % 5 + 1;
    map.FlipRect(rw, rh, true, false);
    map.FlipRect(rh, rw, false, true);
    map.ChangePal(rw, rh, uint8_t(flags & 3));
    map.ChangePrt(rh, rw, flags & 4);
    BlockArr part;
    map.CopyRect(QRect(0, 0, rw, rh), part, map.CDPosX(), map.CDPosY());
    map.Draw(width - rw, height - rh, part, QRect(0, 0, rw, rh));
    map.WriteIndex(uint16_t(position), true);
    map.WriteValue(uint16_t(n), flags & 8);
    (void)map.ReadIndex();
    map.setWidth(width); // resizing the same map: the buffer grows only when too short
    if (doc.size() != std::max<int64_t>(n, int64_t(width) * height * map.PatternSize()))
        std::abort();
    (void)doc.Modified();
    return 0;
}
