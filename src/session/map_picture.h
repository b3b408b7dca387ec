// The full-colour picture of a map: its entries drawn with the tiles at the tile viewer's position in
// the colours of the whole palette (each entry in its own sub-palette). One rendering serves the map
// windows' full-colour view and the workspace's saved picture, so both show the same colours.
#pragma once

#include <QImage>
#include <QRect>

namespace ktm
{

class TBitStream;
class TCustomMap;
class TMapState;
class TPaletteState;
class TSheetState;

// The cells `cells` of `map` at one pixel per tile pixel (8 x 8 per cell), an Indexed8 picture whose
// table is the whole palette; a null picture when the tile type's tiles are not 8 x 8 or the area is
// empty.
QImage renderMapFullColour(const TCustomMap &map, const QRect &cells, const TMapState &maps,
                           const TSheetState &sheet, const TBitStream &rom, const TPaletteState &palette);

} // namespace ktm
