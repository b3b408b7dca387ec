// The tile sheet's geometry: which slot each cell shows (metatile layout), how much of the sheet the
// data fills, the scroll range and step rules, and tile-number labels.
#pragma once

#include "common.h"

#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>

namespace ktm {

constexpr int kSheetColumns = 16;
constexpr int kMaxSheetRows = 128;
constexpr int kMaxSheetSlots = kSheetColumns * kMaxSheetRows;

// Slot-to-cell and cell-to-slot tables for metatiles of MW x MH tiles laid out across 16 columns.
class TSheetLayout
{
public:
    TSheetLayout() { ChangeMap(1, 1, false, 256); }
    // Rebuilds both tables. Slots beyond the last whole metatile get no cell (column -1).
    void ChangeMap(int metatileWidth, int metatileHeight, bool vertical, int maxTilesCount);

    int rows() const { return m_rows; }
    bool hasCell(int slot) const { return slot >= 0 && slot < kMaxSheetSlots && m_slotCell[slot].x() >= 0; }
    QPoint SheetSlotCell(int slot) const { return hasCell(slot) ? m_slotCell[slot] : QPoint(-1, -1); }
    // The slot a cell shows, or -1 for a cell outside the sheet or one that shows no slot (the columns
    // or rows left over when the metatile size does not divide the sheet).
    int SheetCellSlot(int column, int row) const;

private:
    std::array<QPoint, kMaxSheetSlots> m_slotCell;
    static constexpr uint16_t kNoSlot = 0xFFFF;
    std::array<uint16_t, kMaxSheetSlots> m_cellSlot{};
    int m_rows = 16;
};

// How far the data reaches into a sheet drawn from `romPos`.
struct TSheetFill {
    int tiles = 0;          // whole tiles between romPos and the end of the buffer, at most the slot count
    bool incomplete = false;
    int rowsWithData = 0;   // rows holding some data when incomplete; all rows otherwise
};
TSheetFill sheetFill(int64_t bufferSize, int64_t romPos, int bpp, int tileWidth, int tileHeight, int maxTilesCount);

struct TScrollRange {
    int64_t maximum = 0;
    int64_t smallStep = 1;
    int64_t largeStep = 1;
};
// After opening, loading extra tiles or choosing a format.
TScrollRange formatScrollRange(int64_t bufferSize, int bpp, int tileHeight, int metatileWidth, int metatileHeight);
// After a tile-size change.
TScrollRange sizeScrollRange(int64_t bufferSize, int bpp, int tileWidth, int tileHeight);

enum class TSheetStep { Start, Back256, Back16, Back1, ByteBack, ByteForward, Forward1, Forward16, Forward256, End };
// The position a step button leads to, before clamping to the scroll range. The steps count 8 x 8 tiles;
// in tt2bitMSX the tile steps follow its groups of four tiles.
int64_t sheetStepTarget(TSheetStep step, int64_t romPos, int bpp, bool msxGroups, int64_t bufferSize);

// The label of slot k in the tile-number layer: k wrapped to the map format's tile range, in two or
// three hexadecimal digits; empty for mfNES, which shows no numbers.
QString tileNumberText(int slot, TMapFormat format);

} // namespace ktm
