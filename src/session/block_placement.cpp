// Placing a picture on a map through the picture converter and the shared tile set.
#include "block_placement.h"

#include "core/map_image.h"
#include "core/tile_codec.h"
#include "core/tile_map.h"
#include "document.h"
#include "forced_tiles.h"
#include "map_state.h"
#include "session.h"
#include "sheet_state.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>
#include <vector>

namespace ktm {

TPlacementResult placePictureBlock(TSession &session, TForcedTilesState &state, TMap &map, int column, int row,
                                   const QImage &picture, const QVector<QRgb> &colors,
                                   const TForcedTilesChooser &chooser)
{
    TPlacementResult result;
    TSheetState &sheet = session.sheet();
    TBitStream &buffer = session.document().RomBuffer();
    const auto type = TTileType(sheet.TileType());
    if (!session.document().FileLoaded() || picture.isNull() || sheet.tileWidth() != 8 || sheet.tileHeight() != 8)
        return result;
    const int w = picture.width() / 8, h = picture.height() / 8;
    if (w <= 0 || h <= 0)
        return result;

    // 1. The converter in the map's format (one-byte entries for GBC) and the sheet's pixel format.
    const auto format = TMapFormat(session.maps().MapFormat());
    TMapImage converter;
    converter.setMapFormat(format == mfGBC ? mfSingleByte : format);
    converter.setTileType(type);
    converter.setOptimization(true);
    converter.setSize(w, h);
    TTileList &shared = state.SharedTileList;
    shared.setOptimization(true);

    // 2. The tiles the viewer shows are the tiles the picture may reuse.
    const int bpp = BitsPerPixel[type];
    const int64_t romPos = sheet.ROMpos();
    const int64_t shownBytes = int64_t(sheet.MaxTileIndex() + 1) * 8 * bpp;
    const int64_t have = std::clamp<int64_t>(buffer.size() - romPos, 0, std::max<int64_t>(shownBytes, 0));
    QByteArray shown(reinterpret_cast<const char *>(buffer.constBytes() + std::min(romPos, buffer.size())), qsizetype(have));
    shared.setTileClassAssign(true);
    shared.setNodeClass(converter.TileList().NodeClass());
    {
        QBuffer in(&shown);
        in.open(QIODevice::ReadOnly);
        shared.LoadFromStream(in);
    }
    const int k = shared.TilesCount();
    converter.FixedTiles().Assign(&shared);

    // 3. Which shown tiles the picture reuses, then the conversion with new tiles numbered after them.
    QImage values = picture.copy(0, 0, w * 8, h * 8);
    values.setColorTable(colors);
    converter.FindSimilarTiles(values);
    shared.Assign(&converter.TileList());
    converter.LoadFromPicture(values);

    // 4. New tiles: the user chooses where they go.
    const int added = converter.TileList().TilesCount() - k;
    if (added > 0) {
        const uint8_t first = uint8_t((ColorsPerTileType[type] * converter.PaletteIndex()) % 256);
        if (!chooser || !chooser(converter, first, added)) {
            shared.SetEmptyBlocksLen(0);
            return result;
        }
    }

    // 5. Again with the chosen free ranges.
    converter.FixedTiles().Assign(&shared);
    converter.LoadFromPicture(values);
    result.newTiles = std::max(added, 0);

    // 6-7. The tiles, written at the viewer's position (the document grows when they reach past it).
    QByteArray tiles, entries;
    {
        QBuffer out(&tiles);
        out.open(QIODevice::WriteOnly);
        converter.SaveTilesToStream(out);
    }
    {
        QBuffer out(&entries);
        out.open(QIODevice::WriteOnly);
        converter.SaveMapToStream(out, true);
    }
    result.tilesEnd = romPos + tiles.size();
    result.grewDocument = result.tilesEnd > buffer.size();

    // One undo step covering the tiles and, when the map lives in the document, its entries.
    int64_t low = romPos, high = result.tilesEnd;
    const bool mapInDocument = &map.BitReader() == &buffer;
    if (mapInDocument)
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                if (const TBlock *b = map.GetBlock(column + j, row + i)) {
                    low = std::min(low, b->Address());
                    high = std::max(high, b->Address() + map.bytesPerEntry());
                }
    if (!mapInDocument)
        session.maps().snapshot(map, QRect(column, row, w, h));
    if (std::min(high, buffer.size()) > low)
        buffer.CreateUndoBuffer(low, std::min(high, buffer.size()) - low);
    if (result.grewDocument)
        buffer.setSize(result.tilesEnd);
    // Only the tiles the picture's cells name: the tiles shown that it reuses are written back unchanged,
    // its new tiles land in their slots, and slots chosen for new tiles but not needed keep their bytes.
    const int64_t tileBytes = int64_t(8) * bpp;
    std::vector<bool> used(size_t(tiles.size() / tileBytes), false);
    for (const TMapImageBlock &cell : converter.Map())
        if (cell.TileID < used.size())
            used[cell.TileID] = true;
    for (size_t i = 0; i < used.size(); ++i) {
        const int64_t at = romPos + int64_t(i) * tileBytes;
        if (used[i] && at + tileBytes <= buffer.size())
            std::memcpy(buffer.bytesForWrite(at, tileBytes), tiles.constData() + int64_t(i) * tileBytes,
                        size_t(tileBytes));
    }

    // 8. The entries, cell by cell, in the converter's layout.
    const TMapImageLayout &l = mapImageLayout(converter.MapFormat());
    if (converter.MapFormat() != mfNES) {
        const auto *p = reinterpret_cast<const uint8_t *>(entries.constData());
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j, p += l.entryBytes) {
                uint32_t v = l.entryBytes == 1 ? p[0] : l.bigEndian ? uint32_t(p[0]) << 8 | p[1] : p[0] | uint32_t(p[1]) << 8;
                if (TBlock *b = map.GetBlock(column + j, row + i))
                    b->setValue(uint16_t(v));
            }
    }
    // 9. Written back and redrawn; the free ranges are used up.
    map.setModified(true);
    shared.SetEmptyBlocksLen(0);
    session.document().markChanged();
    sheet.DrawTileMap();
    result.placed = true;
    return result;
}

} // namespace ktm
