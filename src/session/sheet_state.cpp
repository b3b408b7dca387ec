// The tile sheet: format, position, slot layout, decoding, tile moves and picture mode.
#include "sheet_state.h"

#include "core/palette.h"
#include "document.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>

namespace ktm
{

// Keeps references to the document and the palette, so both must outlive the sheet; the session
// creates them before it.
TSheetState::TSheetState(TDocument &document, TPaletteState &palette, QObject *parent)
    : QObject(parent), m_document(document), m_palette(palette)
{
}

void TSheetState::setTileType(int value)
{
    // An index outside the format list falls back to 2-bit NES rather than being rejected.
    if (value < 0 || value >= kTileTypeCount) value = tt2bitNES;
    m_tileType = value;
    // Announced first so listeners of the size (the map cell size) are updated before those of the
    // type (the palette selectors).
    emit tileSizeChanged(); // the drawn tile size follows the format
    emit tileTypeChanged(value);
}

void TSheetState::resetTileSizeFor(int tileType)
{
    // Nothing is emitted here; OpenFile follows it with setTileType, whose tileSizeChanged carries
    // the new size.
    if (!usesVariableTileSize(TTileType(std::clamp(tileType, 0, kTileTypeCount - 1)))) {
        m_tileWidth = 8;
        m_tileHeight = 8;
    }
}

int TSheetState::bitsPerPixel() const
{
    return BitsPerPixel[std::clamp(m_tileType, 0, kTileTypeCount - 1)];
}

void TSheetState::setROMpos(int64_t value)
{
    // A negative position is taken as 0; the window title is refreshed before listeners hear the
    // new position.
    m_romPos = std::max<int64_t>(value, 0);
    m_document.refreshTitle();
    emit romPosChanged(m_romPos);
}

void TSheetState::setBank(int value)
{
    // The filter, installed by the session, passes the value through the tile table; without one
    // the value is kept as given.
    m_bank = m_bankFilter ? m_bankFilter(value) : value;
    emit bankChanged(m_bank);
}

void TSheetState::selectSlot(int slot)
{
    setBank(slot);
    // Announces the filtered bank, which may differ from the slot asked for.
    emit slotSelected(m_bank);
}

void TSheetState::setTileWidth(int value)
{
    m_tileWidth = std::clamp(value, 1, 16);
    emit tileSizeChanged();
}

void TSheetState::setTileHeight(int value)
{
    m_tileHeight = std::clamp(value, 1, 16);
    emit tileSizeChanged();
}

void TSheetState::setMaxTilesCount(int value)
{
    // Rounds down to whole rows of kSheetColumns, then clamps: 40 becomes 32, and 5 rounds to 0
    // and is raised to one row.
    m_maxTilesCount = std::clamp(value / kSheetColumns * kSheetColumns, kSheetColumns, kMaxSheetSlots);
    // Rebuilds the slot-to-cell mapping with the current metatile settings; setMetatile does the
    // same with the new ones.
    m_layout.ChangeMap(m_metatileWidth, m_metatileHeight, m_metatileVertical, m_maxTilesCount);
    emit sheetLayoutChanged();
}

void TSheetState::setMetatile(int width, int height, bool vertical)
{
    m_metatileWidth = std::clamp(width, 1, 16);
    m_metatileHeight = std::clamp(height, 1, 16);
    m_metatileVertical = vertical;
    m_layout.ChangeMap(m_metatileWidth, m_metatileHeight, m_metatileVertical, m_maxTilesCount);
    emit sheetLayoutChanged();
}

TSheetFill TSheetState::sheetFillNow() const
{
    return sheetFill(m_document.RomBuffer().size(), m_romPos, bitsPerPixel(), tileWidth(), tileHeight(),
                     m_maxTilesCount);
}

void TSheetState::DrawTileMap()
{
    // In picture mode the sheet image holds the picture and must not be overwritten.
    if (m_pictureMode) return;
    const QSize size(kSheetColumns * tileWidth(), m_layout.rows() * tileHeight());
    // The image is reallocated only when its size or format changed; otherwise it is reused and
    // cleared.
    if (m_sheetImage.size() != size || m_sheetImage.format() != QImage::Format_Indexed8)
        m_sheetImage = QImage(size, QImage::Format_Indexed8);
    m_sheetImage.setColorTable(m_palette.BuildSetPalette());
    m_sheetImage.fill(0);
    const TSheetFill fill = sheetFillNow();
    // With no tile in reach this becomes -1; the session passes it on to the maps, which clamp
    // entry indexes to it.
    m_maxTileIndex = fill.tiles - 1;
    emit maxTileIndexChanged(m_maxTileIndex);
    std::array<TSheetCell, kMaxSheetSlots> cells;
    // The loop checks whether every slot sits at its plain row-major cell; one metatile out of
    // place turns this off.
    bool slotOrder = true; // 16 slots to a row in order: the decoder's own layout, its fastest
    for (int i = 0; i < fill.tiles; ++i) {
        const QPoint c = m_layout.SheetSlotCell(i);
        cells[size_t(i)] = {c.x(), c.y()};
        slotOrder = slotOrder && c == QPoint(i % kSheetColumns, i / kSheetColumns);
    }
    // An empty span lets the decoder use its own row-major placement; otherwise each slot goes to
    // the cell listed for it.
    DecodeSheet(m_document.RomBuffer(), tileFormat(), m_romPos, fill.tiles, m_sheetImage,
                slotOrder ? std::span<const TSheetCell>() : std::span<const TSheetCell>(cells.data(), size_t(fill.tiles)));
    emit sheetDrawn();
}

int64_t TSheetState::sheetSnapshotSize(int tiles) const
{
    // 64 pixels per tile in 8 / bpp pixels per byte; larger tiles of the variable formats need their
    // whole size, or an undo would leave part of the change behind.
    const int bpp = bitsPerPixel();
    // Takes the larger of two estimates. For 4 bpp with 16 x 16 tiles, 64 / (8 / 4) = 32 bytes per
    // tile, but tileBytes is 128, so 128 wins.
    return std::max<int64_t>(int64_t(tiles) * 64 / (8 / bpp), int64_t(tiles) * tileBytes());
}

void TSheetState::recolour()
{
    // Before the first draw there is nothing to recolour.
    if (!m_sheetImage.isNull()) {
        m_sheetImage.setColorTable(m_palette.BuildSetPalette());
        emit sheetRecoloured();
    }
}

void TSheetState::moveSheetTiles(const QRect &source, const QPoint &target, bool swap)
{
    if (!m_document.FileLoaded() || source.isEmpty()) return;
    TBitStream &buffer = m_document.RomBuffer();
    // The snapshot covers all MaxTilesCount slots from ROMpos, whichever cells move.
    buffer.CreateUndoBuffer(m_romPos, sheetSnapshotSize(m_maxTilesCount));
    // Tiles move pixel by pixel through the codec, so every format's own tile addressing holds: the
    // interleaved groups of "2BPP MSX" and the bit-packed sizes that are not whole bytes included.
    const TTileFormat tf = tileFormat();
    const int w = tf.tileWidth(), h = tf.tileHeight();
    const uint8_t *data = buffer.constBytes();
    const int64_t size = buffer.size();
    auto readTile = [&](int slot) {
        QByteArray pixels(w * h, '\0');
        TRasterView view{reinterpret_cast<uint8_t *>(pixels.data()), w, w, h};
        DecodeTile(data, size, tf, m_romPos, slot, view, 0, 0);
        return pixels;
    };
    auto writeTile = [&](int slot, const QByteArray &pixels) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EncodePixel(buffer, tf, m_romPos, slot, x, y, uint8_t(pixels[y * w + x]));
    };
    QList<int> sources, targets;
    for (int i = 0; i < source.height(); ++i)
        for (int j = 0; j < source.width(); ++j) {
            const int from = m_layout.SheetCellSlot(source.x() + j, source.y() + i);
            const int to = m_layout.SheetCellSlot(target.x() + j, target.y() + i);
            // Source and target must both map to a slot for the pair to be kept.
            if (from >= 0 && to >= 0) { // cells that show no slot take no part
                sources << from;
                targets << to;
            }
        }
    QList<QByteArray> sourcePixels, targetPixels;
    // All pixels are read before any write, so overlapping areas work: moving slots 0 and 1 one
    // cell right still copies slot 1's old pixels into slot 2.
    for (int k = 0; k < sources.size(); ++k) {
        sourcePixels << readTile(sources[k]);
        targetPixels << readTile(targets[k]);
    }
    for (int k = 0; k < sources.size(); ++k) {
        if (swap) writeTile(sources[k], targetPixels[k]);
        writeTile(targets[k], sourcePixels[k]);
    }
    // The heartbeat sees this flag, reloads the active map and asks the views to redraw.
    buffer.setCanUpdatePixel(true);
}

void TSheetState::writePictureToSheet(const QImage &picture, const QRect &cells, int snapshotTiles)
{
    if (!m_document.FileLoaded() || picture.isNull() || cells.isEmpty()) return;
    TBitStream &buffer = m_document.RomBuffer();
    buffer.CreateUndoBuffer(m_romPos, sheetSnapshotSize(snapshotTiles));
    // Nearest colour of the current sub-palette; on ties the lowest pixel value wins.
    const QVector<QRgb> set = m_palette.BuildSetPalette();
    // Only the colours of the current sub-palette are candidates, and never more than the set
    // palette holds.
    const int n = std::min(m_palette.colorCount(), int(set.size()));
    const QImage values =
        picture.convertToFormat(QImage::Format_RGB32)
            .convertToFormat(QImage::Format_Indexed8, QList<QRgb>(set.begin(), set.begin() + n),
                             Qt::ThresholdDither);
    const TTileFormat tf = tileFormat();
    const int w = tf.tileWidth(), h = tf.tileHeight();
    for (int i = 0; i < cells.height(); ++i)
        for (int j = 0; j < cells.width(); ++j) {
            // index % kSheetColumns is the column; index / kSheetColumns gives the row, wrapped to
            // kMaxSheetRows below.
            const int index = (cells.y() + i) * kSheetColumns + cells.x() + j;
            const int column = cells.x() + j, row = cells.y() + i;
            if (column < 0 || column >= kSheetColumns || row < 0 || row >= m_layout.rows())
                continue; // cells off the sheet take nothing
            const int slot =
                m_layout.SheetCellSlot(index % kSheetColumns, (index / kSheetColumns) % kMaxSheetRows);
            if (slot < 0) continue; // a cell that shows no slot
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Picture pixels are taken relative to the picture's corner, one tile per
                    // cell; pixels beyond the picture leave the tile's pixels as they were.
                    const int px = j * w + x, py = i * h + y;
                    if (px < values.width() && py < values.height())
                        EncodePixel(buffer, tf, m_romPos, slot, x, y, values.pixelIndex(px, py));
                }
        }
    // Marks the document changed and redraws the sheet at once.
    m_document.markChanged();
    DrawTileMap();
}

int TSheetState::importSheetPicture(const QImage &picture)
{
    if (!m_document.FileLoaded() || picture.isNull()) return 0;
    const TTileFormat tf = tileFormat();
    const int w = tf.tileWidth(), h = tf.tileHeight();
    TBitStream &buffer = m_document.RomBuffer();
    // Whole rows of kSheetColumns tiles that fit in the bytes after ROMpos. At 2 bpp, 8 x 8 (128
    // bits a tile), a row is 256 bytes, so 1000 bytes left give 3 rows.
    const int64_t rowsFit = std::max<int64_t>(buffer.size() - m_romPos, 0) * 8 / (kSheetColumns * tf.bitsPerTile());
    // With 48 tiles' room from the 3 rows above, a 128 x 64 picture holding 128 whole tiles yields
    // n = 48 (if MaxTilesCount allows).
    const int64_t n = std::min({int64_t(picture.width() / w) * (picture.height() / h), int64_t(m_maxTilesCount),
                                rowsFit * kSheetColumns});
    if (n <= 0) return 0;

    const QVector<QRgb> set = m_palette.BuildSetPalette();
    const int colours = std::min(m_palette.colorCount(), int(set.size()));
    QImage values;
    bool sameColours = false;
    if (picture.format() == QImage::Format_Indexed8) {
        const QVector<QRgb> table = picture.colorTable();
        // The picture's table must hold at least the sub-palette's colour count, and those first
        // entries must match the set palette in RGB, alpha ignored.
        sameColours = table.size() >= colours;
        for (int i = 0; i < colours && sameColours; ++i)
            sameColours = (table[i] & 0xFFFFFF) == (set[i] & 0xFFFFFF);
    }
    // Matching tables keep the picture's indexes as pixel values, so an exported sheet imports
    // back unchanged.
    if (sameColours)
        values = picture;
    else
        values = picture.convertToFormat(QImage::Format_RGB32)
                     .convertToFormat(QImage::Format_Indexed8, QList<QRgb>(set.begin(), set.begin() + colours),
                                      Qt::ThresholdDither | Qt::AvoidDither);

    // Bank is saved here and put back at 612, after the writes.
    const int bank = m_bank;
    buffer.CreateUndoBuffer(m_romPos, sheetSnapshotSize(m_maxTilesCount));
    for (int64_t k = 0; k < n; ++k) {
        const int column = int(k % kSheetColumns), row = int(k / kSheetColumns);
        // Tiles are placed in plain row-major cells; a cell that shows no slot in the current
        // layout is skipped.
        const int slot = m_layout.SheetCellSlot(column, row % kMaxSheetRows);
        if (slot < 0) continue;
        for (int y = 0; y < h; ++y) {
            const int py = row * h + y;
            // A row beyond the picture ends this tile, since later rows are beyond it too.
            if (py >= values.height()) break;
            const uchar *line = values.constScanLine(py);
            for (int x = 0; x < w; ++x) {
                const int px = column * w + x;
                if (px < values.width())
                    EncodePixel(buffer, tf, m_romPos, slot, x, y, line[px]);
            }
        }
    }
    m_bank = bank;
    m_document.markChanged();
    DrawTileMap();
    return int(n);
}

void TSheetState::showPicture(const QImage &picture)
{
    if (picture.isNull()) return;
    // Rows are copied byte for byte: an 8-bit picture keeps its palette indexes.
    QImage source = picture;
    // One-bit pictures are widened to one byte per pixel; 24-bit and opaque 32-bit ones become
    // three bytes per pixel, and those bytes are copied as raw pixel values.
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
        source = source.convertToFormat(QImage::Format_Indexed8);
    else if (source.depth() == 24 || (source.depth() == 32 && !source.hasAlphaChannel()))
        source = source.convertToFormat(QImage::Format_BGR888);
    const QSize size(kSheetColumns * tileWidth(), m_layout.rows() * tileHeight());
    if (m_sheetImage.size() != size || m_sheetImage.format() != QImage::Format_Indexed8)
        m_sheetImage = QImage(size, QImage::Format_Indexed8);
    m_sheetImage.setColorTable(m_palette.BuildSetPalette());
    m_sheetImage.fill(0);
    // Only as many rows and bytes as both images hold are copied; the rest of the sheet stays at
    // value 0.
    const int rows = std::min(size.height(), source.height());
    const int bytes = std::min<int>(size.width(), int(source.bytesPerLine()));
    for (int y = 0; y < rows; ++y)
        memcpy(m_sheetImage.scanLine(y), source.constScanLine(y), size_t(bytes));
    // From here DrawTileMap does nothing; the session marks the active map modified on
    // pictureModeChanged.
    m_pictureMode = true;
    emit pictureModeChanged(true);
    emit sheetDrawn();
}

void TSheetState::removePicture()
{
    if (!m_pictureMode) return;
    m_pictureMode = false;
    emit pictureModeChanged(false);
    // With a file, the sheet is decoded again; without one, the picture is cleared to value 0.
    if (m_document.FileLoaded()) {
        DrawTileMap();
    } else {
        m_sheetImage.fill(0);
        emit sheetDrawn();
    }
}

} // namespace ktm
