// Sheet decoding internals shared by the decoding paths (portable, AVX2, AVX-512): the byte layout of
// 8 x 8 tiles in every format, and one sheet decode's inputs. Not for use outside the tile codec.
#pragma once

#include "core/tile_codec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ktm::tiledecode {

// --- the layout of an 8 x 8 tile: the fixed formats, and the variable formats at 8 x 8 ---

// Whether a format at this size decodes as 8 x 8 tiles whose rows start on whole bytes (every format
// but tt4bit4x4 at 8 x 8).
bool coversFixed(const TTileFormat &format);
// Bit planes of a planar format; 0 for the packed formats (tt2bit, tt2bitNGP, tt2bitVB, tt4bit,
// tt4bitMSX, tt8bit).
int planeCount(TTileType t);
// The byte (from the tile's first byte) holding plane k of row y; -1 for k >= planeCount(t).
int planeByte(TTileType t, int k, int y);
// Planar formats whose leftmost pixel is bit 0 of a plane byte (tt4bitSNESM); the others use bit 7.
bool lsbFirst(TTileType t);
// Packed formats: the bytes of one row (rows follow each other), and the bit offset of pixel x's
// field when those bytes are read as a little-endian number.
int packedRowBytes(TTileType t);
int packedFieldOffset(TTileType t, int x);
// Bytes a tile reads from its first byte (tt2bitMSX: 40, its second plane lies 32 bytes on).
int tileReach(TTileType t);

// The first byte of a slot's tile: romPos + (slot div g) x groupBytes + (slot mod g) x step, with
// g = 2^groupShift (tt2bitMSX keeps four tiles in a 64-byte group; the others are back to back).
struct TAddressing {
    int groupShift = 0;
    int groupBytes = 0;
    int step = 0;
    int64_t first(int64_t romPos, int slot) const
    {
        return romPos + int64_t(slot >> groupShift) * groupBytes + int64_t(slot & ((1 << groupShift) - 1)) * step;
    }
};
TAddressing addressing(TTileType t);

// Decodes one tile at bit address `address` into cell (X, Y), clipping it to the raster and reading
// bytes outside the data as 0: for the tiles a path's kernels cannot take in place.
using TileFallback = void (*)(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t address,
                              const TRasterView &dst, int X, int Y);

// One sheet decode: slots slotBase .. slotBase + count - 1 at cells[k], or, when `cells` is empty,
// at column k mod 16, row k div 16.
struct TSheetJob {
    const uint8_t *data = nullptr;
    int64_t size = 0;
    TTileFormat format;
    int64_t romPos = 0;
    int slotBase = 0;
    int count = 0;
    TRasterView dst;
    std::span<const TSheetCell> cells;
    TileFallback fallback = nullptr;
};

// A path's sheet decoder for one format (chosen once per sheet).
using TSheetDecoder = void (*)(const TSheetJob &job);
// A single 8 x 8 tile decoder of the portable path: the tile's bytes (tileReach of them readable) to
// eight rows of eight pixel values.
using TTileDecoder = void (*)(const uint8_t *tile, uint8_t *out, int64_t stride);
TTileDecoder portableTileDecoder(TTileType t);

// A path's per-format plan (its gathering tables and the like), made by `make` for every fixed format
// on first use and kept for the program's life.
template <class Plan, class Make> const Plan &formatPlan(TTileType type, Make make)
{
    static const std::vector<Plan> plans = [&make] {
        std::vector<Plan> v(static_cast<size_t>(tt4bit4x4));
        for (int i = 0; i < tt4bit4x4; ++i)
            v[size_t(i)] = make(TTileType(i));
        return v;
    }();
    return plans[size_t(type)];
}

} // namespace ktm::tiledecode
