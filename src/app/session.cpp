// The program-wide state and the open/reload/save/close cycle of the document.
#include "session.h"

#include "core/address_text.h"
#include "core/bitmap_utils.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/file_monitor.h"
#include "text/text_file.h"

#include <QDir>
#include <QLockFile>
#include <algorithm>
#include <cstring>
#include <QFileInfo>

namespace ktm {

namespace {

// A corrupt count in the settings file must not make start-up loop for ever.
constexpr int kMaxHistoryCount = 1024;

// Returns only the last path component. Extension checks, the window title, the jump list's name
// and the change monitor's comparison all use it, so directory names never take part in them.
QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Both maps share m_mapContext, so a map format set on the context reaches both. The ROM map reads
// its entries from m_romBuffer. The workspace map has a bit stream of its own.
TSession::TSession(const QString &settingsPath, QObject *parent) : QObject(parent), m_config(settingsPath)
{
    // Both maps start 32 x 30; the workspace map keeps its entries in a stream of its own.
    m_romMap = std::make_unique<TMap>(m_mapContext, m_romBuffer, 32, 30, mfSingleByte);
    m_workMap = std::make_unique<TMap>(m_mapContext, 32, 30, mfSingleByte);
    // 32 x 30 single-byte entries give 960 bytes for the workspace map's stream.
    m_workMap->BitReader().setSize(960);
    // tmr1Timer reloads and reports whichever map is active. Until something changes this, that is
    // the map over the document's bytes.
    m_activeMap = m_romMap.get();
    // A 50 ms tick is 20 ticks a second. The dash offset in tmr1Timer runs 0..7, so the dash
    // pattern repeats every 400 ms.
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &TSession::tmr1Timer);
    m_title = programTitle();
    // A new tile format moves the palette selectors and the tools' pixel values.
    connect(this, &TSession::tileTypeChanged, &m_palette, [this](int t) { m_palette.setTileType(TTileType(t)); });
    // The shared 8-bit images carry the set palette: a palette change recolours them without decoding.
    connect(&m_palette, &TPaletteState::paletteChanged, this, [this] {
        // Only an 8-bit indexed block image has a colour table to swap. Images in other formats
        // keep their pixels as they are.
        if (m_blockImage.format() == QImage::Format_Indexed8)
            m_blockImage.setColorTable(m_palette.BuildSetPalette());
        // The sheet image stays null until it is first drawn or a picture is shown.
        // sheetRecoloured lets views repaint from the new colour table without a DrawTileMap.
        if (!m_sheetImage.isNull()) {
            m_sheetImage.setColorTable(m_palette.BuildSetPalette());
            emit sheetRecoloured();
        }
    });
    // DrawTileMap decodes from the document's buffer, so the request is dropped while no file is
    // loaded.
    connect(&m_palette, &TPaletteState::tileViewsRedrawRequested, this, [this] {
        if (m_fileLoaded)
            DrawTileMap();
    });
}

TSession::~TSession()
{
    stopMonitor();
}

QString TSession::codePage() const
{
    // A stored value that fails isValidCodePage falls back to the default instead of reaching the
    // text decoders.
    const QString cp = m_config.readString(cfg::kMain, QStringLiteral("Code Page"), defaultCodePage());
    return isValidCodePage(cp) ? cp : defaultCodePage();
}

void TSession::setTileType(int value)
{
    // Out-of-range values become tt2bitNES. bitsPerPixel clamps again on its own.
    if (value < 0 || value >= kTileTypeCount)
        value = tt2bitNES;
    m_tileType = value;
    // tileSizeChanged goes out before tileTypeChanged. The palette state, connected in the
    // constructor, hears the new type second.
    emit tileSizeChanged(); // the drawn tile size follows the format
    emit tileTypeChanged(value);
}

void TSession::setMapFormat(int format)
{
    // `format` is an index into the format list, not a TMapFormat itself. It is converted once and
    // handed to the context and to both maps.
    const TMapFormat f = mapFormatFromListIndex(format);
    m_mapContext.setMapFormat(f);
    m_romMap->setMapFormat(f);
    m_workMap->setMapFormat(f);
    // The format's own tile limit goes through setMaxTilesCount, so it is rounded to whole sheet
    // rows and clamped like any other value.
    setMaxTilesCount(mapFormatLayout(f).maxTilesCount);
    emit mapFormatChanged(f);
}

// The picture's top-left pixel lands on the top-left tile of `cells`. Picture pixels beyond the
// cells are ignored, and pixels of the cells beyond the picture keep their old values. Nothing
// happens without a file, an image or any cells.
void TSession::writePictureToSheet(const QImage &picture, const QRect &cells, int snapshotTiles)
{
    if (!m_fileLoaded || picture.isNull() || cells.isEmpty())
        return;
    // One snapshot covering `snapshotTiles` tiles from m_romPos is taken before any write, so a
    // single undo restores the whole paste.
    m_romBuffer.CreateUndoBuffer(m_romPos, sheetSnapshotSize(snapshotTiles));
    // Nearest colour of the current sub-palette; on ties the lowest pixel value wins.
    const QVector<QRgb> set = m_palette.BuildSetPalette();
    // Only the first colorCount() colours of the set palette may be chosen. A palette set shorter
    // than that count limits the choice to its own size.
    const int n = std::min(m_palette.colorCount(), int(set.size()));
    const QImage values = picture.convertToFormat(QImage::Format_RGB32).convertToFormat(
        QImage::Format_Indexed8, QList<QRgb>(set.begin(), set.begin() + n), Qt::ThresholdDither);
    const TTileFormat tf = tileFormat();
    const int w = tf.tileWidth(), h = tf.tileHeight();
    for (int i = 0; i < cells.height(); ++i)
        for (int j = 0; j < cells.width(); ++j) {
            // Cells are numbered row by row across kSheetColumns columns. After the column check
            // below, index % kSheetColumns equals `column`, and rows wrap at kMaxSheetRows.
            const int index = (cells.y() + i) * kSheetColumns + cells.x() + j;
            const int column = cells.x() + j, row = cells.y() + i;
            if (column < 0 || column >= kSheetColumns || row < 0 || row >= m_layout.rows())
                continue; // cells off the sheet take nothing
            // The layout maps a sheet cell to a tile slot. With metatiles this slot need not be
            // the cell's row-major number.
            const int slot = m_layout.SheetCellSlot(index % kSheetColumns, (index / kSheetColumns) % kMaxSheetRows);
            if (slot < 0)
                continue; // a cell that shows no slot
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // px and py are measured in the picture, from the first cell of the rectangle,
                    // not from the sheet's origin.
                    const int px = j * w + x, py = i * h + y;
                    if (px < values.width() && py < values.height())
                        EncodePixel(m_romBuffer, tf, m_romPos, slot, x, y, values.pixelIndex(px, py));
                }
        }
    // markChanged puts the title's "*" at once instead of waiting for the next timer tick.
    // DrawTileMap then decodes the written tiles back onto the sheet.
    markChanged();
    DrawTileMap();
}

// Two bytes per entry, low byte first. For example, 0x1234 becomes the bytes 0x34, 0x12.
QByteArray TSession::encodeBlockEntries(const QList<uint16_t> &entries)
{
    QByteArray out(entries.size() * 2, '\0');
    for (int i = 0; i < entries.size(); ++i) {
        out[2 * i] = char(entries[i] & 0xFF);
        out[2 * i + 1] = char(entries[i] >> 8);
    }
    return out;
}

QList<uint16_t> TSession::decodeBlockEntries(const QByteArray &bytes)
{
    QList<uint16_t> out;
    // A trailing odd byte is dropped. Three bytes give one entry.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        out << uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return out;
}

// The picture takes the sheet image's place without touching the document's bytes. DrawTileMap
// does nothing while picture mode lasts, so the picture stays shown.
void TSession::showPicture(const QImage &picture)
{
    if (picture.isNull())
        return;
    // Rows are copied byte for byte: an 8-bit picture keeps its palette indexes.
    QImage source = picture;
    // Mono pictures become one byte per pixel so their rows line up with the sheet's bytes. 24-bit
    // pictures and opaque 32-bit ones become BGR888, and other formats are copied as they come.
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
        source = source.convertToFormat(QImage::Format_Indexed8);
    else if (source.depth() == 24 || (source.depth() == 32 && !source.hasAlphaChannel()))
        source = source.convertToFormat(QImage::Format_BGR888);
    // Same size as DrawTileMap's sheet: kSheetColumns tiles across and the layout's row count
    // down, in tiles of the current size.
    const QSize size(kSheetColumns * tileWidth(), m_layout.rows() * tileHeight());
    if (m_sheetImage.size() != size || m_sheetImage.format() != QImage::Format_Indexed8)
        m_sheetImage = QImage(size, QImage::Format_Indexed8);
    m_sheetImage.setColorTable(m_palette.BuildSetPalette());
    m_sheetImage.fill(0);
    // Only the overlap is copied. Rows and bytes past a smaller picture stay 0 from the fill
    // above.
    const int rows = std::min(size.height(), source.height());
    const int bytes = std::min<int>(size.width(), int(source.bytesPerLine()));
    for (int y = 0; y < rows; ++y)
        memcpy(m_sheetImage.scanLine(y), source.constScanLine(y), size_t(bytes));
    m_pictureMode = true;
    emit pictureModeChanged(true);
    emit sheetDrawn();
    // Flagging the active map makes the next timer tick emit activeMapChanged.
    m_activeMap->setModified(true);
}

void TSession::removePicture()
{
    // Only acts in picture mode, so a second call emits nothing.
    if (!m_pictureMode)
        return;
    m_pictureMode = false;
    emit pictureModeChanged(false);
    // With a file the sheet is decoded again from the buffer. Without one it is blanked.
    if (m_fileLoaded) {
        DrawTileMap();
    } else {
        m_sheetImage.fill(0);
        emit sheetDrawn();
    }
    m_activeMap->setModified(true);
}

// Fills the editor's m_editorWide x m_editorHigh places from the sheet, starting at `cell`. Every
// place starts unflipped.
void TSession::fillEditorTilesFromSheet(const QPoint &cell, EditorFill fill)
{
    for (int i = 0; i < m_editorHigh; ++i)
        for (int j = 0; j < m_editorWide; ++j) {
            int column, row;
            // WrapColumns wraps each coordinate on its own. With cell.x at the last column and j =
            // 1, it gives column 0 of the same row. The other mode flows row by row and gives
            // column 0 of the next row.
            if (fill == EditorFill::WrapColumns) {
                column = (cell.x() + j) % kSheetColumns;
                row = (cell.y() + i) % kMaxSheetRows;
            } else {
                const int index = (cell.y() + i) * kSheetColumns + cell.x() + j;
                column = index % kSheetColumns;
                row = (index / kSheetColumns) % kMaxSheetRows;
            }
            // A cell that shows no slot gives a place with no tile: it is drawn black and takes no writes.
            m_editorTiles[size_t(i)][size_t(j)] = {m_layout.SheetCellSlot(column, row), false, false};
        }
    emit editorTilesChanged();
}

// Builds the editor's picture from the already decoded 8-bit sheet image, not from the buffer.
// Each place's tile is copied, flipped as recorded, and pasted. A sheet that is missing, not 8-bit
// or smaller than one tile leaves the whole picture black.
QImage TSession::composeEditorImage() const
{
    const int tw = tileWidth(), th = tileHeight();
    QImage image(m_editorWide * tw, m_editorHigh * th, QImage::Format_Indexed8);
    image.setColorTable(m_palette.BuildSetPalette());
    image.fill(0);
    const QImage &sheet = m_sheetImage;
    if (sheet.isNull() || sheet.depth() != 8 || sheet.width() < tw || sheet.height() < th)
        return image;
    QImage scratch(tw, th, QImage::Format_Indexed8);
    for (int i = 0; i < m_editorHigh; ++i)
        for (int j = 0; j < m_editorWide; ++j) {
            const TEditorCell &entry = m_editorTiles[size_t(i)][size_t(j)];
            const QPoint cell = entry.tile >= 0 ? m_layout.SheetSlotCell(entry.tile) : QPoint(-1, -1);
            if (cell.x() < 0)
                continue; // no tile, or a slot without a place on the sheet: stays black
            // The copy origin is clamped so that tw bytes and th rows always stay inside the
            // sheet. A cell past the right edge reads the last tile-wide strip instead.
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

void TSession::setROMpos(int64_t value)
{
    // Negative positions are stored as 0. romPosChanged carries the stored value, not the
    // requested one.
    m_romPos = std::max<int64_t>(value, 0);
    refreshTitle();
    emit romPosChanged(m_romPos);
}

void TSession::setBank(int value)
{
    m_bank = value;
    emit bankChanged(value);
}

void TSession::setTileWidth(int value)
{
    // Tile sizes are kept within 1..16 pixels. setTileHeight does the same for the height.
    m_tileWidth = std::clamp(value, 1, 16);
    emit tileSizeChanged();
}

void TSession::setTileHeight(int value)
{
    m_tileHeight = std::clamp(value, 1, 16);
    emit tileSizeChanged();
}

void TSession::setMaxTilesCount(int value)
{
    // The count is rounded down to whole rows of kSheetColumns, then kept between one row and
    // kMaxSheetSlots. The layout is rebuilt with the current metatile shape.
    m_maxTilesCount = std::clamp(value / kSheetColumns * kSheetColumns, kSheetColumns, kMaxSheetSlots);
    m_layout.ChangeMap(m_metatileWidth, m_metatileHeight, m_metatileVertical, m_maxTilesCount);
    emit sheetLayoutChanged();
}

void TSession::setMetatile(int width, int height, bool vertical)
{
    // The metatile's sides are each kept within 1..16. The layout is rebuilt with the current tile
    // limit.
    m_metatileWidth = std::clamp(width, 1, 16);
    m_metatileHeight = std::clamp(height, 1, 16);
    m_metatileVertical = vertical;
    m_layout.ChangeMap(m_metatileWidth, m_metatileHeight, m_metatileVertical, m_maxTilesCount);
    emit sheetLayoutChanged();
}

void TSession::setEditorBlock(int wide, int high)
{
    // The editor block's sides are each kept within 1..16 tiles.
    m_editorWide = std::clamp(wide, 1, 16);
    m_editorHigh = std::clamp(high, 1, 16);
    emit editorBlockChanged();
}

int TSession::bitsPerPixel() const
{
    // The clamp keeps the table read in bounds even if m_tileType was set outside the setter.
    return BitsPerPixel[std::clamp(m_tileType, 0, kTileTypeCount - 1)];
}

// Moves or swaps a rectangle of sheet cells to a rectangle of the same size at `target`. The whole
// sheet's tiles are snapshotted first for undo. The redraw is left to the next timer tick through
// setCanUpdatePixel.
void TSession::moveSheetTiles(const QRect &source, const QPoint &target, bool swap)
{
    if (!m_fileLoaded || source.isEmpty())
        return;
    m_romBuffer.CreateUndoBuffer(m_romPos, sheetSnapshotSize(m_maxTilesCount));
    // Tiles move pixel by pixel through the codec, so every format's own tile addressing holds: the
    // interleaved groups of "2BPP MSX" and the bit-packed sizes that are not whole bytes included.
    const TTileFormat tf = tileFormat();
    const int w = tf.tileWidth(), h = tf.tileHeight();
    const uint8_t *data = m_romBuffer.constBytes();
    const int64_t size = m_romBuffer.size();
    // Decodes one tile into a w x h raster of one byte per pixel value.
    auto readTile = [&](int slot) {
        QByteArray pixels(w * h, '\0');
        TRasterView view{reinterpret_cast<uint8_t *>(pixels.data()), w, w, h};
        DecodeTile(data, size, tf, m_romPos, slot, view, 0, 0);
        return pixels;
    };
    auto writeTile = [&](int slot, const QByteArray &pixels) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EncodePixel(m_romBuffer, tf, m_romPos, slot, x, y, uint8_t(pixels[y * w + x]));
    };
    // Source and target slots are paired in the same order. A pair is dropped when either of its
    // cells shows no slot.
    QList<int> sources, targets;
    for (int i = 0; i < source.height(); ++i)
        for (int j = 0; j < source.width(); ++j) {
            const int from = m_layout.SheetCellSlot(source.x() + j, source.y() + i);
            const int to = m_layout.SheetCellSlot(target.x() + j, target.y() + i);
            if (from >= 0 && to >= 0) { // cells that show no slot take no part
                sources << from;
                targets << to;
            }
        }
    // Every tile is read before any is written, so overlapping rectangles copy the original
    // pixels. Moving cells 0..1 one cell right gives cell 2 the old cell 1, not the old cell 0.
    QList<QByteArray> sourcePixels, targetPixels;
    for (int k = 0; k < sources.size(); ++k) {
        sourcePixels << readTile(sources[k]);
        targetPixels << readTile(targets[k]);
    }
    for (int k = 0; k < sources.size(); ++k) {
        // With `swap` each source gets its target's old pixels before the target gets the
        // source's.
        if (swap)
            writeTile(sources[k], targetPixels[k]);
        writeTile(targets[k], sourcePixels[k]);
    }
    m_romBuffer.setCanUpdatePixel(true);
}

TSheetFill TSession::sheetFillNow() const
{
    // Works out how many tiles of the current size and depth fit from m_romPos in the buffer, up
    // to m_maxTilesCount.
    return sheetFill(m_romBuffer.size(), m_romPos, bitsPerPixel(), tileWidth(), tileHeight(), m_maxTilesCount);
}

void TSession::DrawTileMap()
{
    // In picture mode the shown picture must not be overwritten by decoded tiles.
    if (m_pictureMode)
        return;
    const QSize size(kSheetColumns * tileWidth(), m_layout.rows() * tileHeight());
    if (m_sheetImage.size() != size || m_sheetImage.format() != QImage::Format_Indexed8)
        m_sheetImage = QImage(size, QImage::Format_Indexed8);
    m_sheetImage.setColorTable(m_palette.BuildSetPalette());
    m_sheetImage.fill(0);
    const TSheetFill fill = sheetFillNow();
    // The highest tile index is one below the number that fit. When none fit this is -1.
    setMaxTileIndex(fill.tiles - 1);
    std::array<TSheetCell, kMaxSheetSlots> cells;
    // Only the first fill.tiles cells are filled and passed to DecodeSheet; the rest of the array
    // is never read.
    for (int i = 0; i < fill.tiles; ++i) {
        const QPoint c = m_layout.SheetSlotCell(i);
        cells[size_t(i)] = {c.x(), c.y()};
    }
    DecodeSheet(m_romBuffer, tileFormat(), m_romPos, fill.tiles, m_sheetImage,
                std::span<const TSheetCell>(cells.data(), size_t(fill.tiles)));
    emit sheetDrawn();
}

// Example at 2 bpp: 256 tiles x 64 / 4 = 4096 bytes. A tile whose tileBytes() is larger than 64 /
// (8 / bpp), as a larger variable-size tile has, makes the second term win.
int64_t TSession::sheetSnapshotSize(int tiles) const
{
    // 64 pixels per tile in 8 / bpp pixels per byte; larger tiles of the variable formats need their
    // whole size, or an undo would leave part of the change behind.
    const int bpp = bitsPerPixel();
    return std::max<int64_t>(int64_t(tiles) * 64 / (8 / bpp), int64_t(tiles) * tileBytes());
}

void TSession::UndoEdit()
{
    // The pixel-update flag makes the next timer tick reload the active map and redraw after the
    // bytes change back. RedoEdit does the same.
    m_romBuffer.Undo();
    m_romBuffer.setCanUpdatePixel(true);
}

void TSession::RedoEdit()
{
    m_romBuffer.Redo();
    m_romBuffer.setCanUpdatePixel(true);
}

void TSession::setGridColor(int index, uint32_t color)
{
    // `index & 1` picks one of the two colours for any index, and the mask drops any alpha byte.
    m_gridColors[index & 1] = color & 0xFFFFFF;
    emit gridColorsChanged();
}

void TSession::loadGridColors()
{
    // Grid colours default to grey and a near-white when the keys are missing, with any alpha bits
    // dropped.
    m_gridColors[0] = uint32_t(m_config.readInteger(cfg::kMain, QStringLiteral("Grid Color 1"), 0x808080)) & 0xFFFFFF;
    m_gridColors[1] = uint32_t(m_config.readInteger(cfg::kMain, QStringLiteral("Grid Color 2"), 0xFAFAFF)) & 0xFFFFFF;
    emit gridColorsChanged();
}

void TSession::setPenMode(int mode)
{
    // Modes outside 0..15 are ignored without a signal.
    if (mode < 0 || mode > 15)
        return;
    m_penMode = mode;
    emit penModeChanged(mode);
}

void TSession::setAnimation(bool value)
{
    m_animation = value;
    // Every change is written to the settings under "Enbable Animation", the same key
    // loadDisplaySettings reads.
    m_config.writeBool(cfg::kMain, QStringLiteral("Enbable Animation"), value);
    emit displaySettingsChanged();
}

void TSession::setDrawTileImage(bool value)
{
    m_drawTileImage = value;
    m_config.writeBool(cfg::kMain, QStringLiteral("Draw Tile Image"), value);
    emit displaySettingsChanged();
}

void TSession::loadDisplaySettings()
{
    // Applying a value stores it again, as ticking the check box would.
    setDrawTileImage(m_config.readBool(cfg::kMain, QStringLiteral("Draw Tile Image"), false));
    setAnimation(m_config.readBool(cfg::kMain, QStringLiteral("Enbable Animation"), false));
}

int TSession::FormatForExtension(const QString &fileName, OpenVariant variant)
{
    // Only the file name's last dot counts, and the extension is upper-cased, so matching ignores
    // case. A name without a dot gets tt2bitNES.
    const QString name = fileNamePart(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot).toUpper() : QString();
    // Extensions listed only for the dialog, such as ".TS4" and ".TS8", open as tt2bitNES when the
    // file is dropped or given on the command line.
    const bool listed = variant == OpenVariant::Dialog;
    if (ext == QLatin1String(".NES"))
        return tt2bitNES;
    if (ext == QLatin1String(".GB") || ext == QLatin1String(".GBC"))
        return tt2bitGBC;
    if (ext == QLatin1String(".GBA"))
        return tt4bit;
    if (listed && (ext == QLatin1String(".TS4") || ext == QLatin1String(".AN4") || ext == QLatin1String(".ANM")))
        return tt4bit;
    if (ext == QLatin1String(".SMC") || ext == QLatin1String(".FIG") || ext == QLatin1String(".PCE"))
        return tt4bitSNES;
    if (ext == QLatin1String(".BIN") || ext == QLatin1String(".GEN") || ext == QLatin1String(".MD"))
        return tt4bitMSX;
    if (ext == QLatin1String(".SMS") || ext == QLatin1String(".GG") || ext == QLatin1String(".WSC"))
        return tt4bitSMS;
    if (ext == QLatin1String(".VB"))
        return tt2bitVB;
    if (ext == QLatin1String(".NGC"))
        return tt2bitNGP;
    if (listed && ext == QLatin1String(".TS8"))
        return tt8bit;
    return tt2bitNES;
}

void TSession::loadHistories()
{
    auto readList = [this](const QString &section, const QString &countKey, const QString &prefix) {
        QStringList out;
        // The count defaults to 10 and is capped at kMaxHistoryCount. A negative count reads
        // nothing, and empty entries are skipped, so a list can be shorter than its count.
        const int count = std::min(m_config.readInteger(section, countKey, 10), kMaxHistoryCount);
        for (int i = 0; i < count; ++i) {
            const QString v = m_config.readString(section, prefix + QString::number(i));
            if (!v.isEmpty())
                out << v;
        }
        return out;
    };
    m_offsetHistory = readList(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"),
                               QStringLiteral("MRO_String"));
    m_fileHistory = readList(cfg::kFileHistory, QStringLiteral("Most Recent File Count"), QStringLiteral("MRU_file"));
    emit fileHistoryChanged();
}

void TSession::addOffsetHistory(const QString &typed)
{
    // The limit is read from the settings on each call and kept within 1..kMaxHistoryCount.
    const int limit = std::clamp(m_config.readInteger(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"), 10),
                                 1, kMaxHistoryCount);
    // An offset already listed moves to the front without trimming. A new one is prepended and the
    // list is then trimmed to the limit.
    if (m_offsetHistory.contains(typed)) {
        m_offsetHistory.removeAll(typed);
        m_offsetHistory.prepend(typed);
    } else {
        m_offsetHistory.prepend(typed);
        while (m_offsetHistory.size() > limit)
            m_offsetHistory.removeLast();
    }
    // Entries are stored as MRO_String0, MRO_String1 and so on, in list order, and the settings
    // are saved at once.
    for (int i = 0; i < m_offsetHistory.size(); ++i)
        m_config.setValue(cfg::kOffsetHistory, QStringLiteral("MRO_String") + QString::number(i), m_offsetHistory[i]);
    m_config.save();
}

namespace {

// A bookmark file is a short list of lines; anything larger is not one.
constexpr int64_t kMaxBookmarkFileSize = 16 * 1024 * 1024;
// How long adding a bookmark waits for another copy of the program that is writing the same file.
constexpr int kBookmarkLockWaitMs = 2000;

// The non-empty lines of the bookmark file as it is now; none when there is no file. `problem` says
// why something that is there cannot be read as a bookmark file (a pipe, a device, too large).
QStringList readBookmarkFile(const QString &path, const QString &codePage, QString &problem)
{
    // A missing file gives no lines and no problem. Only a file that is there but cannot serve as
    // a bookmark file sets `problem`.
    const SmallFile file = readSmallFile(path, kMaxBookmarkFileSize);
    QStringList lines;
    switch (file.status) {
    case SmallFileStatus::Read:
        for (const QString &l : decodeTextLines(file.bytes, codePage))
            if (!l.isEmpty()) // every line is kept; one that names no valid address is reported when used
                lines << l;
        break;
    case SmallFileStatus::Missing:
        break;
    case SmallFileStatus::NotRegular:
        problem = QStringLiteral("It is not a regular file.");
        break;
    case SmallFileStatus::TooLarge:
        problem = QStringLiteral("It is larger than %1 MiB.").arg(kMaxBookmarkFileSize / (1024 * 1024));
        break;
    case SmallFileStatus::Failed:
        problem = file.error;
        break;
    }
    return lines;
}

// "EXTRA TILES [hex] :hex", the bookmark that loading extra tiles adds for this run only.
bool isExtraTilesLine(const QString &line)
{
    // For example, "EXTRA TILES [1A000] :1A000" matches. Both hex parts must be equal and
    // non-empty, so "EXTRA TILES [] :" does not.
    static const QLatin1String kPrefix("EXTRA TILES [");
    if (!line.startsWith(kPrefix))
        return false;
    const int close = int(line.indexOf(QLatin1String("] :"), kPrefix.size()));
    return close > kPrefix.size() && line.mid(kPrefix.size(), close - kPrefix.size()) == line.mid(close + 3);
}

} // namespace

QString TSession::jumpListFileName() const
{
    // The path is set by loadJumpList when a file opens.
    return m_jumpListFile;
}

// Adds one bookmark line to the bookmark file and to the shown list. Any failure is reported by
// throwing KtmError after the shown list is updated.
void TSession::addBookmark(const QString &name, int64_t address)
{
    const QString path = jumpListFileName();
    const QString line = bookmarkLine(name, address);
    // Another running copy may have added bookmarks to the same file since this one read it: start
    // from the file as it is now and add only this bookmark, so that no copy's bookmarks are lost.
    QLockFile lock(path + QStringLiteral(".lock"));
    // tryLock waits up to kBookmarkLockWaitMs; its result is not checked. QLockFile releases the
    // lock when `lock` is destroyed, including when an exception leaves the function.
    lock.tryLock(kBookmarkLockWaitMs); // without the lock the write still goes ahead
    QString problem;
    QStringList lines = readBookmarkFile(path, codePage(), problem);
    if (!problem.isEmpty()) {
        // Never written over: whatever is there stays. The bookmark is kept for this run.
        m_jumpList << line;
        emit jumpListChanged();
        throw KtmError(QStringLiteral("Cannot add the bookmark to \"%1\". %2").arg(path, problem));
    }
    // The extra tiles' bookmarks of this run are not in the file; they stay in the list after it.
    QStringList inFile = lines;
    QStringList runOnly;
    // removeOne takes one file line per shown line. If the file holds one copy of an extra tiles
    // line and the list holds two, one copy is kept as run-only.
    for (const QString &l : std::as_const(m_jumpList))
        if (isExtraTilesLine(l) && !inFile.removeOne(l))
            runOnly << l;
    lines << line;
    QString error;
    const bool written = writeTextLines(path, codePage(), lines, &error);
    // The list is replaced even when writing failed, so this bookmark still shows for the run
    // before the error is thrown.
    m_jumpList = lines + runOnly; // also shows what the other copies added
    emit jumpListChanged();
    if (!written)
        throw KtmError(error);
}

int64_t TSession::bookmarkAddressAt(int index) const
{
    // Indexes outside the list throw, as do lines whose address cannot be read.
    if (index < 0 || index >= m_jumpList.size())
        throw KtmError(QStringLiteral("No bookmark number %1.").arg(index));
    const auto a = bookmarkAddress(m_jumpList[index]);
    if (!a)
        throw KtmError(QStringLiteral("\"%1\" is not a valid bookmark address.").arg(m_jumpList[index]));
    return *a;
}

void TSession::addToFileHistory(const QString &fileName)
{
    // The name moves to the front. The list is not trimmed here, and every entry is written out
    // again before saving.
    m_fileHistory.removeAll(fileName); // exact, case-sensitive
    m_fileHistory.prepend(fileName);
    for (int j = 0; j < m_fileHistory.size(); ++j)
        m_config.setValue(cfg::kFileHistory, QStringLiteral("MRU_File") + QString::number(j), m_fileHistory[j]);
    m_config.save();
    emit fileHistoryChanged();
}

void TSession::OpenFile(const QString &fileName)
{
    // The file is read before anything else changes. If reading throws, the history, tile type and
    // document all stay as they were.
    LoadedFile loaded = readWholeFile(fileName, kWorkspaceAreaSize);
    addToFileHistory(fileName);
    const int format = FormatForExtension(fileName, OpenVariant::Dialog);
    // The chosen format is stored under "Tile Type" in kMainAlt. Dropped and command-line files do
    // not store it.
    m_config.writeInteger(cfg::kMainAlt, QStringLiteral("Tile Type"), format);
    if (!usesVariableTileSize(TTileType(format))) {
        // As choosing a fixed-size format in the format box: the tile size goes back to 8 x 8.
        m_tileWidth = 8;
        m_tileHeight = 8;
    }
    setTileType(format);
    ROMopen(std::move(loaded), fileName);

    // Companion palette beside the file with the same base name: ".act" first, else ".pal". The file
    // stays open when that palette cannot be read; the error still reaches the user.
    const QString name = fileNamePart(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension is cut from the full path. "/roms/game.nes" gives "/roms/game", which is
    // checked as "/roms/game.act" and then "/roms/game.pal". A dot in a directory name is never
    // taken as the extension.
    const QString base = dot >= 0 ? fileName.left(fileName.size() - (name.size() - dot)) : fileName;
    for (const QString &ext : {QStringLiteral(".act"), QStringLiteral(".pal")}) {
        if (QFileInfo(base + ext).isFile()) {
            // Runs after ROMopen, so an exception from the palette load leaves the file open.
            m_palette.LoadPaletteFile(base + ext);
            return;
        }
    }
}

void TSession::DragOpenFile(const QString &fileName)
{
    // Unlike OpenFile, this adds no history, stores no tile type, keeps the tile size and loads no
    // companion palette.
    LoadedFile loaded = readWholeFile(fileName, kWorkspaceAreaSize);
    setTileType(FormatForExtension(fileName, OpenVariant::Drop));
    ROMopen(std::move(loaded), fileName);
}

// Extra tiles go after the workspace area that follows the file's bytes. Loading again at the same
// offset replaces the previous extra tiles. Without an open file nothing happens.
void TSession::OpenExtraTiles(const QString &fileName)
{
    if (!m_fileLoaded)
        return;
    LoadedFile loaded = readWholeFile(fileName, 0);
    const int64_t size = loaded.fileSize;
    // Positions stay within signed 32-bit byte indexes.
    if (m_extraTilesOffset + size > 0x7FFFFFFF)
        throw KtmError(QStringLiteral("Cannot load extra tiles \"%1\": the document would be too large.").arg(fileName));
    // Grow and fill the buffer first: if memory runs out nothing else has changed.
    m_romBuffer.setSize(m_extraTilesOffset + size);
    if (size > 0)
        memcpy(m_romBuffer.bytesForWrite(m_extraTilesOffset, size) + m_extraTilesOffset, loaded.block.get(),
               size_t(size));
    m_extraTilesSize = size;
    m_extraTilesFile = fileName;
    const QString at = hexPos(m_extraTilesOffset);
    // The bookmark line has the form isExtraTilesLine accepts, so addBookmark keeps it out of the
    // file.
    m_jumpList << QStringLiteral("EXTRA TILES [") + at + QStringLiteral("] :") + at;
    emit jumpListChanged();
    emit extraTilesLoaded();
}

void TSession::SaveExtraTiles(const QString &fileName) const
{
    if (!m_fileLoaded || m_extraTilesSize <= 0)
        return;
    // The size is clipped to what the buffer still holds past the offset, and is never negative.
    const int64_t size = std::min(m_extraTilesSize, m_romBuffer.size() - m_extraTilesOffset);
    writeWholeFile(fileName, m_romBuffer.constBytes() + m_extraTilesOffset, std::max<int64_t>(size, 0));
}

void TSession::dropFile(const QString &fileName)
{
    // The alert is raised before the question, so the window asks for attention even when no
    // question follows.
    emit alertRequested();
    if (confirmUnsavedChanges())
        DragOpenFile(fileName);
}

bool TSession::confirmUnsavedChanges()
{
    // True without a file, without unsaved changes, or when no question is set, so drops then open
    // at once.
    if (!m_fileLoaded || !m_romBuffer.Modified() || !m_unsavedQuery)
        return true;
    return m_unsavedQuery();
}

void TSession::CommandLineOpen(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, kWorkspaceAreaSize);
    // Opens like a drop but uses the command-line set of extensions.
    setTileType(FormatForExtension(fileName, OpenVariant::CommandLine));
    ROMopen(std::move(loaded), fileName);
}

void TSession::layOut(LoadedFile &loaded)
{
    const int64_t r = loaded.fileSize;
    // The undo history is cleared before the block is taken over, so no undo reaches into the
    // previous file.
    m_romBuffer.ClearUndoBuffer();
    // The buffer takes the loaded block with room for the workspace area after the file's bytes.
    // Extra tiles start past that area.
    m_romBuffer.adoptBlock(std::move(loaded.block), r + kWorkspaceAreaSize);
    m_romBuffer.seedChecksums(r, std::move(loaded.blockCrcs));
    m_romBuffer.markSaved();
    m_romFileSize = r;
    m_extraTilesOffset = r + kWorkspaceAreaSize;
    m_extraTilesSize = 0;
    m_lastWriteTime = loaded.writeTimeNs;
    m_changeMark = false;
}

void TSession::ROMopen(LoadedFile loaded, const QString &fileName)
{
    // Only a file already open has a monitor and bookmarks to drop.
    if (m_fileLoaded) {
        stopMonitor();
        m_jumpList.clear();
        emit jumpListChanged();
    }
    m_currentFileName = fileName;
    startMonitor();
    layOut(loaded);
    m_jumpList.clear();
    m_extraTilesFile.clear();
    m_romMap->LoadMapFromPosition(0);
    // The jump list is read after the clear above, since loadJumpList appends.
    loadJumpList();
    // Set before refreshTitle so that mainTitle includes the file name. fileOpened comes last,
    // when all state is in place.
    m_fileLoaded = true;
    refreshTitle();
    emit fileOpened();
}

void TSession::loadJumpList()
{
    // Named after the file as opened; saving under another name keeps using it.
    m_jumpListFile = QDir::current().filePath(fileNamePart(m_currentFileName) + QStringLiteral(".jumplist"));
    QString problem; // something unreadable there shows no bookmarks; adding one then reports it
    m_jumpList << readBookmarkFile(m_jumpListFile, codePage(), problem);
    emit jumpListChanged();
}

void TSession::ReloadFile()
{
    // A file that is gone from disk is left as it is in memory, with no message.
    if (!m_fileLoaded || !QFileInfo::exists(m_currentFileName))
        return;
    LoadedFile loaded = readWholeFile(m_currentFileName, kWorkspaceAreaSize);
    layOut(loaded);
    // The map stays at its position, and the jump list is kept.
    m_romMap->LoadMapFromPosition(m_romMap->Position());
    refreshTitle();
    emit fileReloaded();
    // Extra tiles that were loaded come back; a file that has gone since is reported.
    if (!m_extraTilesFile.isEmpty())
        OpenExtraTiles(m_extraTilesFile);
}

void TSession::commitSaved(int64_t writeTime)
{
    m_lastWriteTime = writeTime;
    // Only m_romFileSize bytes count as the file. The workspace area and any extra tiles are never
    // part of a save.
    m_romBuffer.setRomSize(m_romFileSize);
    m_romBuffer.markSaved();
    m_changeMark = false;
    refreshTitle();
    emit fileSaved();
}

void TSession::SaveFile()
{
    if (!m_fileLoaded)
        return;
    const int64_t size = std::min(m_romFileSize, m_romBuffer.size());
    // The monitor is paused while the program writes its own file. The write time read below
    // becomes m_lastWriteTime, so a later notice of this same write is ignored in OnChange.
    if (m_changeMonitor)
        m_changeMonitor->setPause(true);
    try {
        writeWholeFile(m_currentFileName, m_romBuffer.constBytes(), size);
    } catch (...) {
        // On failure the monitor resumes and nothing is committed, so the document still counts as
        // modified.
        if (m_changeMonitor)
            m_changeMonitor->setPause(false);
        throw;
    }
    const int64_t t = fileWriteTimeNs(m_currentFileName);
    if (m_changeMonitor)
        m_changeMonitor->setPause(false);
    commitSaved(t);
}

void TSession::SaveFileAs(const QString &fileName)
{
    if (!m_fileLoaded)
        return;
    const int64_t size = std::min(m_romFileSize, m_romBuffer.size());
    // The old file's monitor is not paused, because this write goes to another file. The monitor
    // is switched only after the write succeeds.
    writeWholeFile(fileName, m_romBuffer.constBytes(), size);
    stopMonitor();
    m_currentFileName = fileName;
    startMonitor();
    commitSaved(fileWriteTimeNs(fileName));
}

void TSession::CloseFile()
{
    // The buffer keeps its bytes. Clearing m_fileLoaded is what makes the timer, drawing and
    // saving do nothing.
    stopMonitor();
    m_extraTilesFile.clear();
    m_fileLoaded = false;
    m_jumpList.clear();
    emit jumpListChanged();
    m_changeMark = false;
    refreshTitle();
    emit fileClosed();
}

void TSession::startMonitor()
{
    // Stopping first keeps at most one monitor alive.
    stopMonitor();
    const QFileInfo info(m_currentFileName);
    // The monitor watches the file's directory for the file's name. OnChange then filters its
    // notices.
    m_changeMonitor = std::make_unique<TScanLocalThread>(info.absolutePath(), info.fileName());
    connect(m_changeMonitor.get(), &TScanLocalThread::OnChange, this, &TSession::OnChange);
}

void TSession::stopMonitor()
{
    if (m_changeMonitor) {
        m_changeMonitor->Stop();
        m_changeMonitor.reset();
    }
}

void TSession::OnChange(TScanLocalThread *sender)
{
    // Notices for other files in the same directory are ignored.
    if (!m_fileLoaded || sender->LastChangedFile() != fileNamePart(m_currentFileName))
        return;
    const int64_t t = fileWriteTimeNs(m_currentFileName);
    // A time that cannot be read (negative) or that equals the last one recorded, such as the
    // program's own save, raises no question.
    if (t < 0 || t == m_lastWriteTime)
        return;
    // Recording the new time makes repeated notices of one change emit only once.
    m_lastWriteTime = t;
    emit fileChangedOnDisk();
}

QString TSession::mainTitle() const
{
    if (!m_fileLoaded)
        return programTitle();
    // For example, "<program title> - [game.nes]*" while there are unsaved changes.
    return programTitle() + QStringLiteral(" - [") + fileNamePart(m_currentFileName) + QStringLiteral("]") +
           (m_changeMark ? QStringLiteral("*") : QString());
}

void TSession::refreshTitle()
{
    const QString t = mainTitle();
    // Emitting only on a real change keeps the timer's calls every tick from flooding listeners.
    if (t != m_title) {
        m_title = t;
        emit titleChanged(t);
    }
}

void TSession::markChanged()
{
    m_changeMark = true;
    refreshTitle();
}

QString TSession::addressLine() const
{
    // The start is always written as "000000", followed by the file's size in hex.
    return QStringLiteral("Адрес : 000000 / ") + hexPos(m_romFileSize);
}

// Each 50 ms tick syncs the change mark and undo state with the buffer, reloads the active map
// after pixel edits, moves the dash pattern and reports map changes.
void TSession::tmr1Timer()
{
    if (!m_fileLoaded)
        return;
    m_changeMark = m_romBuffer.Modified();
    refreshTitle();
    const bool u = m_romBuffer.CanUndo(), r = m_romBuffer.CanRedo();
    // undoStateChanged is sent only when either flag changes, not every tick.
    if (u != m_canUndo || r != m_canRedo) {
        m_canUndo = u;
        m_canRedo = r;
        emit undoStateChanged(u, r);
    }
    // Pixel edits only set this flag. The map reload and redraw happen here, once per tick, and
    // the flag is cleared afterwards.
    if (m_romBuffer.CanUpdatePixel()) {
        m_activeMap->LoadMapFromPosition(m_activeMap->Position());
        emit redrawRequested();
        m_romBuffer.setCanUpdatePixel(false);
    }
    m_dashOffset = (m_dashOffset + 1) % 8;
    emit dashOffsetChanged(m_dashOffset);
    // Cleared after the signal, so one change is reported once.
    if (m_activeMap->Modified()) {
        emit activeMapChanged();
        m_activeMap->setModified(false);
    }
}

} // namespace ktm
