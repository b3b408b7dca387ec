// Sheet decoding of 8 x 8 tiles with AVX-512 (VBMI) and GFNI instructions, on processors that have them.
#pragma once

#include "core/tile_codec.h"

#include <cstdint>
#include <span>

namespace ktm::avx512 {

// Whether this processor runs the accelerated kernels.
bool available();
// Whether the accelerated kernels cover this format and size (every format but tt4bit4x4 at 8 x 8).
bool covers(const TTileFormat &format);

// Decodes one tile at bit address `address` into cell (X, Y); used for the tiles the kernels leave out.
using TileFallback = void (*)(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t address,
                              const TRasterView &dst, int X, int Y);

// Decodes slots slotBase .. slotBase + count - 1 at cells[k] (or, when `cells` is empty, at column
// k mod 16, row k div 16). Tiles wholly inside the data and the raster are decoded here, every other
// tile through `fallback`. Requires available() and covers(format).
void decodeSheet(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t romPos, int slotBase,
                 int count, const TRasterView &dst, std::span<const TSheetCell> cells, TileFallback fallback);

} // namespace ktm::avx512
