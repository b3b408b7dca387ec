// The tile sheet's geometry, fill, scroll rules and tile-number labels.
#include "sheet_layout.h"

#include <algorithm>

namespace ktm {

// Slots are numbered metatile by metatile: metatile rows top to bottom, metatiles left to right,
// and within each one row by row (column by column when vertical). For mw = mh = 2, not vertical,
// slots 0..3 are cells (0,0), (1,0), (0,1), (1,1), and slot 4 is (2,0).
void TSheetLayout::ChangeMap(int mw, int mh, bool vertical, int maxTilesCount)
{
    mw = std::clamp(mw, 1, 16);
    mh = std::clamp(mh, 1, 16);
    // A maxTilesCount of 256 gives 16 rows; anything below 16 still gives one row.
    m_rows = std::clamp(maxTilesCount / kSheetColumns, 1, kMaxSheetRows);
    // Both tables are reset first, so no slot or cell left out by the new layout keeps an entry
    // from the previous one.
    m_slotCell.fill(QPoint(-1, -1));
    m_cellSlot.fill(kNoSlot);
    int k = 0;
    for (int j = 0; j < m_rows / mh; ++j)
        for (int d = 0; d < kSheetColumns / mw; ++d)
            for (int a = 0; a < (vertical ? mw : mh); ++a)
                for (int b = 0; b < (vertical ? mh : mw); ++b) {
                    const int x = vertical ? a : b, y = vertical ? b : a;
                    const QPoint cell(d * mw + x, j * mh + y);
                    m_slotCell[size_t(k)] = cell;
                    m_cellSlot[size_t(cell.y() * kSheetColumns + cell.x())] = uint16_t(k);
                    ++k;
                }
}

// The bounds come from the current row count, not from the 128-row size of the table.
int TSheetLayout::SheetCellSlot(int column, int row) const
{
    if (column < 0 || column >= kSheetColumns || row < 0 || row >= m_rows)
        return -1;
    const uint16_t slot = m_cellSlot[size_t(row * kSheetColumns + column)];
    return slot == kNoSlot ? -1 : slot;
}

// Example: at 2 bpp with 8 x 8 tiles (128 bits), 256 slots and 1000 bytes left, the 8000 bits hold
// 62 whole tiles. A full sheet needs 32768 bits, so the sheet is incomplete and rowsWithData =
// 8000 / 2048 + 1 = 4. An exact row boundary still adds one row.
TSheetFill sheetFill(int64_t bufferSize, int64_t romPos, int bpp, int w, int h, int maxTilesCount)
{
    TSheetFill f;
    const int rows = maxTilesCount / kSheetColumns;
    const int64_t tileBits = int64_t(bpp) * w * h;
    const int64_t availBits = std::max<int64_t>(bufferSize - romPos, 0) * 8;
    f.tiles = int(std::min<int64_t>(availBits / std::max<int64_t>(tileBits, 1), maxTilesCount));
    f.rowsWithData = rows;
    if (availBits < tileBits * kSheetColumns * rows) {
        f.incomplete = true;
        f.rowsWithData = int(availBits / (tileBits * kSheetColumns)) + 1;
    }
    return f;
}

// rowBytes is one sheet row of 8 x 8 tiles, 16 x 8 x bpp bytes (256 at 2 bpp). The maximum never
// drops below one row, even for a smaller buffer, and the large step is capped at 32767.
TScrollRange formatScrollRange(int64_t bufferSize, int bpp, int h, int mw, int mh)
{
    const int64_t rowBytes = 16 * 8 * bpp;
    TScrollRange r;
    r.maximum = std::max(bufferSize - rowBytes, rowBytes);
    r.largeStep = std::min<int64_t>(int64_t(h) * 16 * 16 * bpp, 32767);
    r.smallStep = int64_t(mw) * mh * h * 16 * bpp;
    return r;
}

// The steps count bytes of one sheet row of w x h tiles, and the maximum is floored at 0. At 8 bpp
// with 16 x 16 tiles a row is 4096 bytes and the large step 65536, a multiple of 65536, so the
// large step becomes 7 x 4096 = 28672.
TScrollRange sizeScrollRange(int64_t bufferSize, int bpp, int w, int h)
{
    TScrollRange r;
    const int64_t rowBits = int64_t(bpp) * 16 * w * h;
    r.maximum = std::max<int64_t>((bufferSize * 8 - rowBits) / 8, 0);
    r.smallStep = std::max<int64_t>(rowBits / 8, 1);
    r.largeStep = (rowBits * 16) / 8;
    if (r.largeStep % 65536 == 0)
        r.largeStep = (32767 / r.smallStep) * r.smallStep;
    return r;
}

// g is the tile's place in an MSX group of four 8-byte tiles. A backward step from g = 0 or a
// forward step from g = 3 crosses into the next group, which adds its 32 bytes of plane 1: one
// tile is 8 bytes inside a group and 40 across groups. For example, pos 24 (g = 3) with Forward1
// gives 64.
int64_t sheetStepTarget(TSheetStep step, int64_t pos, int bpp, bool msx, int64_t bufferSize)
{
    const int g = int((pos / 8) % 4);
    switch (step) {
    case TSheetStep::Start:
        return 0;
    case TSheetStep::Back256:
        return pos - (msx ? (g == 0 ? 10240 : 2048) : 2048 * bpp);
    case TSheetStep::Back16:
        return pos - (msx ? (g == 0 ? 640 : 128) : 128 * bpp);
    case TSheetStep::Back1:
        return pos - (msx ? (g == 0 ? 40 : 8) : 8 * bpp);
    case TSheetStep::ByteBack:
        return pos - 1;
    case TSheetStep::ByteForward:
        return pos + 1;
    case TSheetStep::Forward1:
        return pos + (msx ? (g == 3 ? 40 : 8) : 8 * bpp);
    case TSheetStep::Forward16:
        return pos + (msx ? (g == 3 ? 640 : 128) : 128 * bpp);
    case TSheetStep::Forward256:
        return pos + (msx ? (g == 3 ? 10240 : 2048) : 2048 * bpp);
    case TSheetStep::End:
        return bufferSize - (msx ? (g == 3 ? 640 : 128) : 128 * bpp);
    }
    return pos;
}

// Labels wrap to each format's tile range of 256, 512, 1024 or 2048, so in mfSingleByte slot 300
// shows "2C".
QString tileNumberText(int k, TMapFormat format)
{
    auto hex = [](int v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); };
    switch (format) {
    case mfSingleByte:
    case mfGBC:
        return hex(k % 256, 2);
    case mfMSX:
    case mfPCE:
        return hex(k % 2048, 3);
    case mfSMS:
        return hex(k % 512, 3);
    case mfGBA:
    case mfSNES:
    case mfNDS_TS:
        return hex(k % 1024, 3);
    case mfNES:
        return {};
    }
    return {};
}

} // namespace ktm
