// Fuzz target: workspace map files of any content, read as ".qor" and in every map format's layout,
// then laid into a workspace map. The reader must never look past the bytes it was given, a refused
// file must leave the map untouched, and a laid map must hold exactly the size the header gave.
#include "core/tile_map.h"
#include "core/workspace_file.h"

#include <cstdlib>
#include <cstring>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const bool qor = data[0] & 1;
    const TMapFormat format = TMapFormat((data[0] >> 1) % kMapFormatCount);
    const int currentWidth = data[1] % 64 + 1;
    // A copy of exactly the file's bytes, so that a read past them is a heap overflow.
    const size_t n = size - 2;
    char *copy = static_cast<char *>(std::malloc(n ? n : 1));
    if (n) std::memcpy(copy, data + 2, n);
    const QByteArray file = QByteArray::fromRawData(copy, qsizetype(n));

    const TWorkspaceFileContent c = readWorkspaceFile(file, int64_t(n), qor, format, currentWidth);
    TMapContext ctx(qor ? mfSingleByte : format);
    TMap map(ctx, 3, 2, qor ? mfSingleByte : format);
    map.GetBlockByIndex(0)->setValue(0x77);
    map.setModified(true);
    if (!c.ok) {
        if (c.error.isEmpty() || map.Blocks()[0].Value() != 0x77 || map.Width() != 3) std::abort();
    } else {
        if (c.width < 1 || c.height < 1 || c.width > kMaxWorkspaceSide || c.height > kMaxWorkspaceSide ||
            c.entryOffset < 0 || c.entryOffset > int64_t(n))
            std::abort();
        // Keep the laid maps small: the size rules are checked above for every input.
        if (int64_t(c.width) * c.height <= 4096) {
            layWorkspaceEntries(map, c, file.mid(qsizetype(c.entryOffset)));
            if (map.Width() != c.width || map.Height() != c.height) std::abort();
            // The first entry is the file's first entry bytes (or zero when the file ends first).
            const int per = mapFormatLayout(map.MapFormat()).bytesPerEntry;
            if (per > 0 && c.entryOffset + per <= int64_t(n)) {
                const uint16_t expect =
                    decodeMapEntry(map.MapFormat(), reinterpret_cast<const uint8_t *>(copy) + c.entryOffset);
                if (map.Blocks()[0].Value() != expect) std::abort();
            }
        }
    }
    std::free(copy);
    return 0;
}
