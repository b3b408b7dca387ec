// Placing a picture on a map as new tiles and map entries: the picture converter turns the floating
// block's picture into tiles (reusing the tiles the tile viewer shows) and entries; where it needs new
// tiles, the caller lets the user choose their places; then the tiles go into the document at the
// viewer's position and the entries into the map, as one undo step when both live in the document.
#pragma once

#include <QImage>
#include <QRgb>
#include <QVector>
#include <functional>

namespace ktm {

class TMap;
class TMapImage;
class TSession;
struct TForcedTilesState;

// Asks where the new tiles go: gets the converter (its palette, tile set and palette number), the first
// colour to draw its tiles with, and the number of tiles needed; fills state.SharedTileList's free
// ranges and returns true to go on, false to cancel (the forced-tiles dialog in the program).
using TForcedTilesChooser = std::function<bool(TMapImage &converter, uint8_t firstColor, int needed)>;

struct TPlacementResult {
    bool placed = false;   // false: cancelled, or nothing to place; nothing was written
    int newTiles = 0;      // tiles the picture added to those shown
    int64_t tilesEnd = 0;  // byte after the last tile written
    bool grewDocument = false; // the tiles reached past the document's end, which grew
};

// `picture` is the block at tile resolution (whole 8 x 8 cells) in pixel values of the full colour table
// `colors`; it is placed with its top-left cell at (column, row) of `map`. Needs a file open and 8 x 8
// tiles; otherwise nothing happens. The free ranges of state.SharedTileList are empty afterwards.
TPlacementResult placePictureBlock(TSession &session, TForcedTilesState &state, TMap &map, int column, int row,
                                   const QImage &picture, const QVector<QRgb> &colors,
                                   const TForcedTilesChooser &chooser);

} // namespace ktm
