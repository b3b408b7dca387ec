// One tile map entry: its stored value decoded into tile index, flips, palette and priority.
#pragma once

#include "map_format.h"
#include "page_allocator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace ktm {

// An entry decodes and encodes in the current format of its context (not in the format of the map
// that holds it), and reports its tile index clamped to the context's highest tile index.
class TBlock
{
public:
    explicit TBlock(const TMapContext &context) : m_context(context.number()) {}

    const TMapContext &context() const { return TMapContext::byNumber(m_context); }

    // The value as stored. Setting it marks the entry when the value differs (a mark is cleared only
    // by writing back or loading) and decodes the fields the current format has.
    uint16_t Value() const { return FValue; }
    void setValue(uint16_t value);

    // The tile index, never above the context's highest tile index.
    uint16_t Index() const;
    // The tile index as decoded, without the clamp.
    uint16_t rawIndex() const { return FIndex; }
    // Replaces the tile index bits of the value (nothing in mfNES).
    void setIndex(uint16_t index);

    // Each setter stores the field and, where the current format has the bit(s), replaces them in
    // the value. A palette number is not masked: callers pass one that fits the format's field.
    bool H() const { return FH; }
    void setH(bool value);
    bool V() const { return FV; }
    void setV(bool value);
    bool P() const { return FP; }
    void setP(bool value);
    uint8_t Pal() const { return FPal; }
    void setPal(uint8_t value);

    // Byte address of the entry in its map's stream (negative: before the stream, never read). Kept
    // in 32 bits: documents stay below 2 GiB; anything beyond is held as a place past every stream.
    int64_t Address() const { return FAddress; }
    void setAddress(int64_t address)
    {
        FAddress = int32_t(std::clamp<int64_t>(address, INT32_MIN, INT32_MAX));
    }
    // The entry holds a value not yet written to its stream.
    bool Modified() const { return FModified; }
    void setModified(bool value) { FModified = value; }

    // Takes src's value (through setValue), address and cell.
    void Copy(const TBlock &src);

private:
    // Replaces `width` bits from `bit` on with `field` when the current format has them (bit >= 0).
    void replaceBits(int bit, int width, uint32_t field);

public:
    // Column and row in row-major order, whatever the storage order of the map (maps are at most
    // 65535 entries wide and high).
    uint16_t X = 0;
    uint16_t Y = 0;

private:
    // Laid out in 16 bytes: the largest maps hold four million entries.
    int32_t FAddress = 0;
    uint16_t FValue = 0;
    uint16_t FIndex = 0;
    uint8_t FPal = 0;
    bool FH : 1 = false;
    bool FV : 1 = false;
    bool FP : 1 = false;
    bool FModified : 1 = false;
    uint8_t m_context; // the context's number
};
static_assert(sizeof(TBlock) == 16);

// A row of entries (the tile editor's grid is rows of these); entries are held by value.
using BlockArr = std::vector<TBlock, TPageAllocator<TBlock>>;
using Array2DBlock = std::vector<BlockArr>;

} // namespace ktm
