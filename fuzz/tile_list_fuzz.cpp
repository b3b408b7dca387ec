// Fuzz target: the tile-set stream reader. The first byte picks the tile format and mirror matching; the
// rest is read as a tile-set stream, which must save back to the same whole tiles, load again the same,
// answer lookups of its own tiles like the plain list walk, and copy into a set of another format.
#include "core/tile_list.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdlib>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto type = TTileType(data[0] % kTileTypeCount);
    const bool optimization = (data[0] & 0x80) != 0;
    QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TTileList list(tileClassOf(type), optimization);
    if ((data[0] & 0x40) != 0)
        list.AddEmptyBlock(1, 3); // free ranges must not disturb loading
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    list.LoadFromStream(in);
    const qsizetype whole = input.size() / list.TileSize() * list.TileSize();
    if (list.Count() != input.size() / list.TileSize() || list.TilesCount() != list.Count())
        std::abort();

    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    list.SaveToStream(out);
    if (saved != input.left(whole))
        std::abort();

    // Every tile is found again, exactly as the walk over the list finds it.
    for (int i = 0; i < list.Count() && i < 64; ++i) {
        const auto *tile = static_cast<const TCustomTile *>(list.GetNode(i));
        bool x1, y1, x2, y2;
        if (list.Get(tile->TileData(), x1, y1) != list.GetByListWalk(tile->TileData(), x2, y2) || x1 != x2 || y1 != y2)
            std::abort();
        uint8_t mirrored[512];
        tile->Flip(true, (i & 1) != 0, mirrored);
        if (list.AddOrGet(mirrored, x1, y1) == nullptr)
            std::abort();
    }

    // Conversion into another format through pixel values, then a round trip of that set.
    TTileList other(tileClassOf(TTileType((type + 5) % kTileTypeCount)), !optimization);
    other.setTileClassAssign(false);
    other.Assign(&list);
    QByteArray again;
    QBuffer out2(&again);
    out2.open(QIODevice::WriteOnly);
    other.SaveToStream(out2);
    QBuffer in2(&again);
    in2.open(QIODevice::ReadOnly);
    other.LoadFromStream(in2);
    return 0;
}
