// The full-colour picture of a map area.
#include "map_picture.h"

#include "core/bit_stream.h"
#include "core/map_image.h"
#include "core/palette.h"
#include "core/tile_map.h"
#include "map_state.h"
#include "sheet_state.h"

#include <algorithm>

namespace ktm
{

QImage renderMapFullColour(const TCustomMap &map, const QRect &cells, const TMapState &maps,
                           const TSheetState &sheet, const TBitStream &rom, const TPaletteState &palette)
{
    // The tiles the tile viewer shows, as far as the buffer holds them.
    const int64_t want = int64_t(sheet.MaxTilesCount()) * 8 * sheet.bitsPerPixel();
    const int64_t have = std::clamp<int64_t>(rom.size() - sheet.ROMpos(), 0, want);
    return RenderMapFullColour(map, cells.x(), cells.y(), cells.width(), cells.height(), TMapFormat(maps.MapFormat()),
                               TTileType(sheet.TileType()), rom.constBytes() + std::min(sheet.ROMpos(), rom.size()),
                               have, palette.BuildFullPalette());
}

} // namespace ktm
