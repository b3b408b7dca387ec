// The block map: definition table, sheet picture, selection and definition edits.
#include "block_map.h"

#include "core/bitmap_utils.h"
#include "core/workspace_file.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/sheet_state.h"

#include <algorithm>
#include <cstring>

namespace ktm
{

// The picture starts as a 128×128 black indexed image, so there is something to show before the
// first draw. The timer is started and stopped by setShown. sheetDrawn only raises a flag, so
// after sheet changes the map is rebuilt at most once per 100 ms tick. A recolour copies the
// sheet's colour table without redrawing any pixels.
TBlockMapState::TBlockMapState(TDocument &document, TSheetState &sheet, TEditorBlock &editorBlock, TMapState &maps,
                               QObject *parent)
    : QObject(parent), m_document(document), m_sheet(sheet), m_editorBlock(editorBlock), m_maps(maps)
{
    m_picture = QImage(16 * 8, 16 * 8, QImage::Format_Indexed8);
    m_picture.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
    m_picture.fill(0);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TBlockMapState::Timer1Timer);
    connect(&m_sheet, &TSheetState::sheetDrawn, this, [this] { m_sheetDrawn = true; });
    connect(&m_sheet, &TSheetState::sheetRecoloured, this, [this] {
        if (!m_sheet.sheetImage().isNull()) m_picture.setColorTable(m_sheet.sheetImage().colorTable());
        emit pictureChanged();
    });
}

void TBlockMapState::Timer1Timer()
{
    // The tick works only after the sheet has reported a draw and while a file is loaded. With no
    // file loaded the flag stays set, so the rebuild happens on a later tick once a file is
    // loaded.
    if (!m_sheetDrawn || !m_document.FileLoaded()) return;
    m_sheetDrawn = false;
    ChangeMap();
    DrawMetaTiles();
}

void TBlockMapState::applyCellSize()
{
    // While the block map is shown, each map cell is one whole block with every tile doubled. For
    // example, 2×2-tile blocks of 8×8 tiles give 32×32 cells. While it is hidden, a cell is one
    // doubled tile.
    const int tw = m_sheet.tileWidth(), th = m_sheet.tileHeight();
    if (m_shown)
        m_maps.setCellSize(QSize(m_blockSize.width() * 2 * tw, m_blockSize.height() * 2 * th));
    else
        m_maps.setCellSize(QSize(2 * tw, 2 * th));
}

void TBlockMapState::setShown(bool on)
{
    if (m_shown == on) return;
    m_shown = on;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    applyCellSize();
    // The ROM map is reloaded at its current position so that it takes the new cell size. The
    // entries are re-read only when the map is switched on.
    if (m_document.FileLoaded()) {
        TMap &rom = m_maps.RomMap();
        rom.LoadMapFromPosition(rom.Position());
        if (on) {
            ChangeMap();
            DrawMetaTiles();
        }
    }
    emit shownChanged(on);
    m_maps.DataMapDraw();
}

void TBlockMapState::setDataPosition(int64_t value)
{
    // The start is kept between 0 and scrollMaximum, so the whole definition table fits in the
    // buffer whenever the buffer is large enough.
    m_dataPosition = std::clamp<int64_t>(value, 0, scrollMaximum());
    emit positionChanged(m_dataPosition);
    if (!m_document.FileLoaded()) return;
    ChangeMap();
    DrawMetaTiles();
}

void TBlockMapState::setMapFormat(TMapFormat format)
{
    m_format = format;
    m_dataPosition = std::clamp<int64_t>(m_dataPosition, 0, scrollMaximum());
    if (!m_document.FileLoaded()) return;
    ChangeMap();
    DrawMetaTiles();
}

QString TBlockMapState::pictureSizeProblem(QSize sheetBlocks, QSize blockTiles, QSize tile)
{
    // The sides are multiplied in 64 bits so that large counts cannot overflow int. Example: 100
    // blocks × 32 tiles × 8 pixels gives 25600 per side, which is then compared with
    // kMaxPictureSide.
    const int64_t w = int64_t(sheetBlocks.width()) * blockTiles.width() * tile.width();
    const int64_t h = int64_t(sheetBlocks.height()) * blockTiles.height() * tile.height();
    if (w <= kMaxPictureSide && h <= kMaxPictureSide) return QString();
    return tr("Картинка карты блоков вышла бы %1 × %2 точек, а она может быть не больше %3 × %3. "
              "Уменьшите число блоков или их размер.")
        .arg(w)
        .arg(h)
        .arg(kMaxPictureSide);
}

QString TBlockMapState::pictureProblem() const
{
    return pictureSizeProblem(m_sheetSize, m_blockSize, QSize(m_sheet.tileWidth(), m_sheet.tileHeight()));
}

bool TBlockMapState::setSizes(QSize sheetBlocks, QSize blockTiles)
{
    // A sheet is 1 to 100 blocks per side and a block is 1 to 32 tiles per side. Clamping comes
    // first, so the size check sees the values that would be stored.
    sheetBlocks = QSize(std::clamp(sheetBlocks.width(), 1, 100), std::clamp(sheetBlocks.height(), 1, 100));
    blockTiles = QSize(std::clamp(blockTiles.width(), 1, 32), std::clamp(blockTiles.height(), 1, 32));
    // A sheet whose picture cannot be made is refused: the old sizes stay.
    if (!pictureSizeProblem(sheetBlocks, blockTiles, QSize(m_sheet.tileWidth(), m_sheet.tileHeight())).isEmpty())
        return false;
    m_sheetSize = sheetBlocks;
    m_blockSize = blockTiles;
    // The selected block is kept while it is still in range; the selected entry goes back to the
    // first one.
    m_selectedBlock = std::min(m_selectedBlock, blockCount() - 1);
    m_selectedEntry = 0;
    if (m_shown) applyCellSize();
    m_dataPosition = std::clamp<int64_t>(m_dataPosition, 0, scrollMaximum());
    emit sizesChanged();
    if (!m_document.FileLoaded()) return true;
    ChangeMap();
    DrawMetaTiles();
    return true;
}

void TBlockMapState::setVertical(bool on)
{
    m_vertical = on;
    if (!m_document.FileLoaded()) return;
    placeEntries(); // the values stay; only their places on the sheet change
    DrawMetaTiles();
}

int64_t TBlockMapState::scrollMaximum() const
{
    // The table spans blockCount × entriesPerBlock × entrySize. Its highest start leaves it just
    // inside the buffer, or is 0 when the buffer is smaller than the table.
    const int64_t table = int64_t(blockCount()) * entriesPerBlock() * entrySize();
    return std::max<int64_t>(m_document.RomBuffer().size() - table, 0);
}

int TBlockMapState::largeStep() const
{
    // One large step covers one block's worth of entries and is never below 1.
    return std::max((entriesPerBlock() * entrySize()) & 0xFFFF, 1);
}

void TBlockMapState::placeEntries()
{
    // Entry i is entry e of block k. Blocks fill the sheet row by row. Inside a block, entries run
    // across rows, or down columns when the layout is vertical. Example: 2×2 blocks on a sheet 3
    // blocks wide, i = 5 gives k = 1 and e = 1. Horizontal placement gives X = 3 and Y = 0;
    // vertical placement gives X = 2 and Y = 1.
    const int bw = m_blockSize.width(), bh = m_blockSize.height(), per = bw * bh;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const int k = int(i) / per, e = int(i) % per;
        const int c = m_vertical ? e / bh : e % bw;
        const int r = m_vertical ? e % bh : e / bw;
        m_entries[i].X = (k % m_sheetSize.width()) * bw + c;
        m_entries[i].Y = (k / m_sheetSize.width()) * bh + r;
    }
}

void TBlockMapState::ChangeMap()
{
    // Every entry is rebuilt from the buffer, starting at m_dataPosition, bytesPerEntry bytes
    // apart, and decoded with the current format. Four bytes are always read, so each decoder gets
    // a full array. Each entry comes back unmodified and then gets its place on the sheet.
    if (!m_document.FileLoaded()) return;
    const size_t count = size_t(blockCount()) * size_t(entriesPerBlock());
    m_entries.assign(count, TBlock(m_maps.mapContext()));
    const TMapFormatScope scope(m_maps.mapContext(), m_format);
    const TBitStream &buffer = m_document.RomBuffer();
    const int n = bytesPerEntry();
    int64_t address = m_dataPosition;
    for (size_t i = 0; i < count; ++i, address += n) {
        // Bytes past the end of the buffer read as zero.
        uint8_t b[4] = {buffer.byteAt(address), buffer.byteAt(address + 1), buffer.byteAt(address + 2),
                        buffer.byteAt(address + 3)};
        TBlock &entry = m_entries[i];
        entry.setAddress(address);
        entry.setValue(decodeMapEntry(m_format, b));
        entry.setModified(false);
    }
    placeEntries();
    // Keeps the selected entry inside the rebuilt table.
    m_selectedEntry = std::min(m_selectedEntry, int(count) - 1);
}

int TBlockMapState::GetTilePos(int x, int y) const
{
    // Does the reverse of placeEntries: it maps a tile cell to its entry index. Cells outside the
    // sheet, or past the end of the table, give 0. Example: with 2×2 blocks on a sheet 3 blocks
    // wide, cell (3,0) in horizontal layout gives k = 1, c = 1, r = 0, so the index is 4 + 1 = 5.
    const int bw = m_blockSize.width(), bh = m_blockSize.height();
    if (x < 0 || y < 0 || x >= m_sheetSize.width() * bw || y >= m_sheetSize.height() * bh) return 0;
    const int k = (y / bh) * m_sheetSize.width() + x / bw;
    const int c = x % bw, r = y % bh;
    const int index = k * bw * bh + (m_vertical ? c * bh + r : r * bw + c);
    return index < int(m_entries.size()) ? index : 0;
}

QPoint TBlockMapState::blockCell(int block) const
{
    // Block numbers run row by row across the sheet. A block out of range gives (-1, -1), and
    // blockAt gives -1 for a cell off the sheet.
    if (block < 0 || block >= blockCount()) return {-1, -1};
    return {block % m_sheetSize.width(), block / m_sheetSize.width()};
}

int TBlockMapState::blockAt(QPoint cell) const
{
    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_sheetSize.width() || cell.y() >= m_sheetSize.height())
        return -1;
    return cell.y() * m_sheetSize.width() + cell.x();
}

void TBlockMapState::DrawMetaTiles()
{
    // The whole picture is redrawn from the tile sheet. Each entry's tile index maps to a slot
    // cell in the sheet layout, and that tile's pixels are copied to the entry's place, flipped as
    // its H and V flags say. The colour table follows the sheet's, or is all black when there is
    // no sheet.
    const int tw = m_sheet.tileWidth(), th = m_sheet.tileHeight();
    // A tile size grown since the sizes were set can ask for a picture too large to make: it is
    // then left small and black (pictureProblem says why).
    const bool fits = pictureProblem().isEmpty();
    const int w = fits ? m_sheetSize.width() * m_blockSize.width() * tw : 1;
    const int h = fits ? m_sheetSize.height() * m_blockSize.height() * th : 1;
    const QImage &sheet = m_sheet.sheetImage();
    // The image is reallocated only when its size changes; fill clears whatever the last draw
    // left.
    if (m_picture.width() != w || m_picture.height() != h) m_picture = QImage(w, h, QImage::Format_Indexed8);
    m_picture.setColorTable(sheet.isNull() ? QList<QRgb>(256, qRgb(0, 0, 0)) : sheet.colorTable());
    m_picture.fill(0);
    // Pixels are copied byte for byte, so the sheet must be 8-bit like the picture. It must also
    // hold at least one tile, so that the clamped source positions below stay inside it.
    const bool haveSheet = fits && m_document.FileLoaded() && !sheet.isNull() && sheet.depth() == 8 &&
                           sheet.width() >= tw && sheet.height() >= th;
    if (haveSheet) {
        const TSheetLayout &layout = m_sheet.sheetLayout();
        const int sheetStride = int(sheet.bytesPerLine()), stride = int(m_picture.bytesPerLine());
        const uchar *src0 = sheet.constBits();
        uchar *dst0 = m_picture.bits();
        for (const TBlock &entry : m_entries) {
            const QPoint cell = layout.SheetSlotCell(entry.Index());
            if (cell.x() < 0) continue;
            // A source position past the sheet's edge is pulled back to the last whole tile.
            const int sx = std::min(cell.x() * tw, sheet.width() - tw);
            const int sy = std::min(cell.y() * th, sheet.height() - th);
            const int dx = entry.X * tw, dy = entry.Y * th;
            // A tile that would stick out of the picture is skipped rather than clipped.
            if (dx + tw > w || dy + th > h) continue;
            const bool hf = entry.H(), vf = entry.V();
            for (int y = 0; y < th; ++y) {
                // A vertical flip reads source rows from the bottom up. A horizontal flip copies
                // each row in reverse; otherwise the row is copied with memcpy.
                const uchar *src = src0 + size_t(sy + (vf ? th - 1 - y : y)) * size_t(sheetStride) + sx;
                uchar *dst = dst0 + size_t(dy + y) * size_t(stride) + dx;
                if (!hf)
                    std::memcpy(dst, src, size_t(tw));
                else
                    for (int x = 0; x < tw; ++x)
                        dst[x] = src[tw - 1 - x];
            }
        }
    }
    emit pictureChanged();
    m_maps.DataMapDraw();
}

void TBlockMapState::setSelectedEntry(int index)
{
    if (index < 0 || index >= int(m_entries.size())) return;
    m_selectedEntry = index;
    emit entrySelected(index);
}

void TBlockMapState::pickBlock(int block)
{
    // Copies at most kEditorGridSize × kEditorGridSize of the block's entries, starting at its top
    // left, into the tile editor's grid. A cell with no entry gets index -1.
    if (block < 0 || block >= blockCount()) return;
    m_selectedBlock = block;
    const int bw = std::min(m_blockSize.width(), kEditorGridSize);
    const int bh = std::min(m_blockSize.height(), kEditorGridSize);
    m_editorBlock.setEditorBlock(bw, bh);
    TEditorGrid &grid = m_editorBlock.EditorTilesRef();
    const QPoint cell = blockCell(block);
    {
        const TMapFormatScope scope(m_maps.mapContext(), m_format);
        for (int r = 0; r < bh; ++r)
            for (int c = 0; c < bw; ++c) {
                const int i = GetTilePos(cell.x() * m_blockSize.width() + c, cell.y() * m_blockSize.height() + r);
                if (i < int(m_entries.size())) {
                    const TBlock &e = m_entries[size_t(i)];
                    grid[size_t(r)][size_t(c)] = TEditorCell{e.Index(), e.H(), e.V(), e.Value()};
                } else {
                    grid[size_t(r)][size_t(c)] = TEditorCell{-1};
                }
            }
    }
    m_editorBlock.requestEditorRedraw();
    emit blockSelected(block);
}

void TBlockMapState::setEditing(bool on)
{
    m_editing = on;
    emit editingChanged(on);
}

TBlockMapState::EntryInfo TBlockMapState::entryInfo(int index) const
{
    EntryInfo info;
    // An out-of-range index returns a default-constructed EntryInfo. The fields are read under
    // this map's format scope.
    if (index < 0 || index >= int(m_entries.size())) return info;
    const TMapFormatScope scope(m_maps.mapContext(), m_format);
    const TBlock &e = m_entries[size_t(index)];
    info.value = e.Value();
    info.index = e.Index();
    info.h = e.H();
    info.v = e.V();
    info.p = e.P();
    info.pal = e.Pal();
    info.address = e.Address();
    return info;
}

bool TBlockMapState::beginEdit(int index)
{
    // Only an entry whose bytes lie wholly inside the buffer can be edited. The undo copy of those
    // bytes is made before anything changes, so the write in finishEdit can be undone.
    if (!m_document.FileLoaded() || index < 0 || index >= int(m_entries.size())) return false;
    const int64_t address = m_entries[size_t(index)].Address();
    TBitStream &buffer = m_document.RomBuffer();
    if (address < 0 || address + bytesPerEntry() > buffer.size()) return false; // never outside the buffer
    buffer.CreateUndoBuffer(address, bytesPerEntry());
    return true;
}

bool TBlockMapState::finishEdit(int index)
{
    // Expects an index that beginEdit has accepted; no range check is made here.
    TBlock &entry = m_entries[size_t(index)];
    uint8_t bytes[4];
    // The value is encoded back with the current format; n is the number of bytes written.
    const int n = encodeMapEntry(m_format, entry.Value(), bytes);
    std::memcpy(m_document.RomBuffer().bytesForWrite(entry.Address(), n), bytes, size_t(n));
    entry.setModified(false);
    m_document.markChanged();
    // The tile sheet, the map windows and the tile editor may show these bytes too.
    m_document.RomBuffer().setCanUpdatePixel(true);
    DrawMetaTiles();
    return true;
}

bool TBlockMapState::placeTile(int tile)
{
    // Only the Replace and Type tools place a tile, and only while the map is shown and editing is
    // on. Type then moves the selection to the next entry, so repeated picks fill entries in table
    // order. At the last entry, or with Replace, the selection stays and entrySelected is emitted
    // again so that the views refresh.
    if (!m_shown || !m_editing || (m_tool != TMapTool::Replace && m_tool != TMapTool::Type)) return false;
    const bool written = editEntry(m_selectedEntry, [tile](TBlock &e) { e.setIndex(uint16_t(tile)); });
    if (m_tool == TMapTool::Type && m_selectedEntry + 1 < int(m_entries.size()))
        setSelectedEntry(m_selectedEntry + 1);
    else
        emit entrySelected(m_selectedEntry);
    return written;
}

} // namespace ktm
