// The tile editor's block and the floating tile block.
#include "editor_block.h"

#include "core/bitmap_utils.h"
#include "core/palette.h"
#include "sheet_state.h"

#include <algorithm>
#include <cstring>

namespace ktm
{

TEditorBlock::TEditorBlock(const TSheetState &sheet, const TPaletteState &palette, QObject *parent)
    : QObject(parent), m_sheet(sheet), m_palette(palette)
{
}

void TEditorBlock::setEditorBlock(int wide, int high)
{
    // Clamping keeps the block inside the 16 x 16 editor grid: setEditorBlock(0, 20) gives a block
    // 1 wide and 16 high.
    m_editorWide = std::clamp(wide, 1, 16);
    m_editorHigh = std::clamp(high, 1, 16);
    emit editorBlockChanged();
}

void TEditorBlock::fillEditorTilesFromSheet(const QPoint &cell, EditorFill fill)
{
    const TSheetLayout &layout = m_sheet.sheetLayout();
    // Each place of the block is filled row by row. Places outside the current block size keep
    // what they held before.
    for (int i = 0; i < m_editorHigh; ++i)
        for (int j = 0; j < m_editorWide; ++j) {
            int column, row;
            if (fill == EditorFill::WrapColumns) {
                // Wrapping works on the column and the row separately. With cell.x() + j equal to
                // kSheetColumns + 1, the tile comes from column 1 of the same row.
                column = (cell.x() + j) % kSheetColumns;
                row = (cell.y() + i) % kMaxSheetRows;
            } else {
                // This is a linear cell index, so a block that runs past the last column goes on
                // from the first column of the next row. The row is then taken modulo
                // kMaxSheetRows, so running past the bottom goes on at the top.
                const int index = (cell.y() + i) * kSheetColumns + cell.x() + j;
                column = index % kSheetColumns;
                row = (index / kSheetColumns) % kMaxSheetRows;
            }
            // A cell that shows no slot gives a place with no tile: it is drawn black and takes no writes.
            const int slot = layout.SheetCellSlot(column, row);
            // Mirror flags start cleared for every filled place.
            m_editorTiles[size_t(i)][size_t(j)] = {slot, false, false, slot};
        }
    emit editorTilesChanged();
}

QImage TEditorBlock::composeEditorImage() const
{
    const int tw = m_sheet.tileWidth(), th = m_sheet.tileHeight();
    QImage image(m_editorWide * tw, m_editorHigh * th, QImage::Format_Indexed8);
    image.setColorTable(m_palette.BuildSetPalette());
    // Raw value 0 is what places with no tile, or an unusable sheet, keep.
    image.fill(0);
    const QImage &sheet = m_sheet.sheetImage();
    // The tile copies below read whole tile rows from an 8-bit sheet. A sheet that is null, not
    // 8-bit, or smaller than one tile leaves the picture all zeros.
    if (sheet.isNull() || sheet.depth() != 8 || sheet.width() < tw || sheet.height() < th) return image;
    const TSheetLayout &layout = m_sheet.sheetLayout();
    // One scratch tile is reused for every place, so FlipBitmap mirrors a copy and the sheet stays
    // untouched.
    QImage scratch(tw, th, QImage::Format_Indexed8);
    for (int i = 0; i < m_editorHigh; ++i)
        for (int j = 0; j < m_editorWide; ++j) {
            const TEditorCell &entry = m_editorTiles[size_t(i)][size_t(j)];
            const QPoint cell = entry.tile >= 0 ? layout.SheetSlotCell(entry.tile) : QPoint(-1, -1);
            if (cell.x() < 0) continue; // no tile, or a slot without a place on the sheet: stays black
            // This clamp keeps the copy inside the sheet. With a sheet 128 wide and tw 8, cell x
            // 20 would start at 160 and is moved to 120.
            const int x = std::min(cell.x() * tw, sheet.width() - tw);
            const int y = std::min(cell.y() * th, sheet.height() - th);
            for (int r = 0; r < th; ++r)
                memcpy(scratch.scanLine(r), sheet.constScanLine(y + r) + x, size_t(tw));
            FlipBitmap(scratch, entry.hflip, entry.vflip);
            for (int r = 0; r < th; ++r)
                memcpy(image.scanLine(i * th + r) + j * tw, scratch.constScanLine(r), size_t(tw));
        }
    return image;
}

void TEditorBlock::recolour()
{
    // Only an 8-bit picture has a colour table to replace; other formats are left as they are.
    if (m_blockImage.format() == QImage::Format_Indexed8)
        m_blockImage.setColorTable(m_palette.BuildSetPalette());
}

QByteArray TEditorBlock::encodeBlockEntries(const QList<uint16_t> &entries)
{
    QByteArray out(entries.size() * 2, '\0');
    for (int i = 0; i < entries.size(); ++i) {
        // Little-endian: entry 0x1234 becomes bytes 0x34 then 0x12.
        out[2 * i] = char(entries[i] & 0xFF);
        out[2 * i + 1] = char(entries[i] >> 8);
    }
    return out;
}

QList<uint16_t> TEditorBlock::decodeBlockEntries(const QByteArray &bytes)
{
    QList<uint16_t> out;
    // An odd trailing byte is dropped, so 5 bytes give 2 entries.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        out << uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return out;
}

} // namespace ktm
