// Map entry formats: their byte layouts and tile ranges, and the shared current format and tile clamp.
#pragma once

#include "common.h"

#include <QString>
#include <cstdint>

namespace ktm {

// How one map format stores an entry. Bit numbers count from bit 0 = least significant bit of the
// 16-bit entry value; -1 means the format has no such field.
struct TMapFormatLayout {
    int bytesPerEntry;   // bytes read and written per entry (0: entries are never read or written)
    bool bigEndian;      // byte order of 2-byte entries
    uint16_t indexMask;  // the tile index bits (low bits of the value)
    int palShift;        // lowest palette bit
    int palBits;         // number of palette bits
    int priorityBit;
    int hFlipBit;
    int vFlipBit;
    int patternSize;     // bytes per entry step for sizes and navigation
    int maxTilesCount;   // tiles addressable: the tile sheet's slot count in this format
};

const TMapFormatLayout &mapFormatLayout(TMapFormat format);

// The text of a format in the windows' format lists ("Single Byte Map" ...); empty for mfNES.
QString mapFormatName(TMapFormat format);
// Palettes a window offers in this format: 2 to the number of palette bits, 0 without palette bits.
int mapFormatPaletteCount(TMapFormat format);
// Number of formats the windows' format lists offer (mfNES has no item).
constexpr int kListedMapFormatCount = 8;
// A format from a list index or a stored setting: anything outside the lists (mfNES included, which
// has no entry layout and no list item to show it) gives mfSingleByte.
TMapFormat mapFormatFromListIndex(int index);

// The program-wide state that map entries decode with: the current map format and the highest tile
// index an entry reports (the last tile drawn on the tile sheet). Every entry refers to one context,
// so switching the format here changes how all of them decode and encode from then on.
//
// Entries refer to their context by a one-byte number (the largest maps hold four million entries,
// each 16 bytes): every living context has its own number, at most kMaxContexts at once.
class TMapContext
{
public:
    static constexpr int kMaxContexts = 255;

    explicit TMapContext(TMapFormat format = mfSingleByte, int maxTileIndex = 0xFFFF);
    ~TMapContext();
    TMapContext(const TMapContext &) = delete;
    TMapContext &operator=(const TMapContext &) = delete;

    uint8_t number() const { return m_number; }
    static const TMapContext &byNumber(uint8_t number) { return *s_contexts[number]; }

    TMapFormat MapFormat() const { return m_format; }
    void setMapFormat(TMapFormat format) { m_format = format; }
    // Tile indexes above this read as this value; a negative value (an empty sheet) clamps to 0.
    int MaxTileIndex() const { return m_maxTileIndex; }
    void setMaxTileIndex(int value) { m_maxTileIndex = value; }

private:
    static const TMapContext *s_contexts[kMaxContexts];
    TMapFormat m_format;
    int m_maxTileIndex;
    uint8_t m_number;
};

// Decodes entries of another format for the lifetime of the scope and restores the previous current
// format afterwards (the block map reads its definition table this way).
class TMapFormatScope
{
public:
    TMapFormatScope(TMapContext &context, TMapFormat format) : m_context(context), m_previous(context.MapFormat())
    {
        context.setMapFormat(format);
    }
    ~TMapFormatScope() { m_context.setMapFormat(m_previous); }
    TMapFormatScope(const TMapFormatScope &) = delete;
    TMapFormatScope &operator=(const TMapFormatScope &) = delete;

private:
    TMapContext &m_context;
    TMapFormat m_previous;
};

} // namespace ktm
