// The state the forced-tiles dialog shares with the code that places pictures on maps: the shared tile
// set (whose free ranges say where new tiles may go), the marks of reused and chosen tile numbers, and
// the count of tiles still needed.
#pragma once

#include "core/fixed_tile.h"
#include "core/outline.h"
#include "core/tile_list.h"

namespace ktm {

struct TForcedTilesState {
    TTileList SharedTileList{TTile4BPP::ClassType(), true};
    TTileMarks UsedTileMarks{};   // existing tiles the picture reuses (green)
    TTileMarks ChosenTileMarks{}; // places the user chose for new tiles (dark)
    int TilesNeeded = 0;

    int chosenCount() const
    {
        int n = 0;
        for (const auto &row : ChosenTileMarks)
            for (bool b : row)
                n += b ? 1 : 0;
        return n;
    }
};

} // namespace ktm
