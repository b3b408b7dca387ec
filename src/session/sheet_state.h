// The tile sheet: the pixel format and tile size, the byte position the sheet starts at, the selected
// tile, the metatile layout of the slots, the decoded sheet picture and picture mode.
#pragma once

#include "core/sheet_layout.h"
#include "core/tile_codec.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

namespace ktm
{

class TDocument;
class TPaletteState;

class TSheetState : public QObject
{
    Q_OBJECT
public:
    TSheetState(TDocument &document, TPaletteState &palette, QObject *parent = nullptr);

    // --- format (the tile viewer's format box index) ---
    int TileType() const { return m_tileType; }
    void setTileType(int value);
    // The tile size drawn: the user's size for the variable formats, 8 x 8 for the others.
    int tileWidth() const { return tileFormat().tileWidth(); }
    int tileHeight() const { return tileFormat().tileHeight(); }
    TTileFormat tileFormat() const { return {TTileType(m_tileType), m_tileWidth, m_tileHeight}; }
    void setTileWidth(int value);
    void setTileHeight(int value);
    // Choosing a fixed-size format puts the user's tile size back to 8 x 8, without announcing it.
    void resetTileSizeFor(int tileType);
    // Bits per pixel of the current tile format.
    int bitsPerPixel() const;
    // The bytes of one tile of the current format and size.
    int64_t tileBytes() const { return tileFormat().bitsPerTile() / 8; }

    // --- position and selection ---
    // Byte position of the sheet's first tile.
    int64_t ROMpos() const { return m_romPos; }
    void setROMpos(int64_t value);
    // Slot of the selected tile.
    int Bank() const { return m_bank; }
    // Sets the selected tile through the bank filter (the tile table, when one is in force).
    void setBank(int value);
    void setBankFilter(std::function<int(int)> filter) { m_bankFilter = std::move(filter); }
    // Another window picked a tile: Bank := slot, and the tile viewer shows the slot's cell selected.
    void selectSlot(int slot);

    // --- slot layout ---
    int MaxTilesCount() const { return m_maxTilesCount; }
    void setMaxTilesCount(int value);
    // Index of the last tile drawn on the sheet (announced by maxTileIndexChanged before sheetDrawn).
    int MaxTileIndex() const { return m_maxTileIndex; }
    int MetatileWidth() const { return m_metatileWidth; }
    int MetatileHeight() const { return m_metatileHeight; }
    bool MetatileVertical() const { return m_metatileVertical; }
    void setMetatile(int width, int height, bool vertical);
    const TSheetLayout &sheetLayout() const { return m_layout; }

    // --- the decoded sheet ---
    // The sheet image: 16 x W by rows x H raw pixel values of the decoded tiles.
    const QImage &sheetImage() const { return m_sheetImage; }
    // How far the data reaches into the sheet at the current position.
    TSheetFill sheetFillNow() const;
    // Decodes the sheet at ROMpos into the sheet image (nothing while picture mode blocks it); sets
    // MaxTileIndex to the last tile drawn and emits sheetDrawn.
    void DrawTileMap();
    // Bytes an undo snapshot of `tiles` sheet tiles from ROMpos covers.
    int64_t sheetSnapshotSize(int tiles) const;
    // The set palette went to the sheet image: same pixel values, new colours.
    void recolour();

    // --- edits of the sheet's tiles ---
    // Copies (or swaps) the tiles of the sheet cells in `source` to the same-sized area at `target`,
    // after an undo snapshot of the sheet's bytes.
    void moveSheetTiles(const QRect &source, const QPoint &target, bool swap);
    // Writes a picture (any format) into the sheet tiles of the cells of `cells` (w x h starting at the
    // cell's column and row), each pixel as the nearest pixel value of the current sub-palette, after an
    // undo snapshot of `snapshotTiles` tiles from ROMpos.
    void writePictureToSheet(const QImage &picture, const QRect &cells, int snapshotTiles);
    // "Импорт из BMP...": the picture, read as rows of 16 tiles (an exported sheet's layout), goes into
    // the sheet's tiles in sheet order, as many as it holds whole tiles, at most MaxTilesCount and the
    // whole sheet rows that fit before the document's end; one undo step. An indexed picture whose
    // colours are the set palette's keeps its pixel values (so an exported sheet imports unchanged);
    // any other takes the nearest colours of the current sub-palette. Bank stays. Returns the number
    // of tiles written (0 for a picture smaller than one tile: nothing is written).
    int importSheetPicture(const QImage &picture);

    // --- picture mode: the sheet shows a picture instead of the file and is not decoded meanwhile ---
    bool pictureMode() const { return m_pictureMode; }
    void showPicture(const QImage &picture);
    void removePicture();
    // The whole sheet is framed for copying.
    bool CopyAll() const { return m_copyAll; }
    void setCopyAll(bool value) { m_copyAll = value; }

signals:
    void tileTypeChanged(int tileType);
    void romPosChanged(qint64 position);
    void bankChanged(int bank);
    void slotSelected(int slot);
    void tileSizeChanged();
    void sheetLayoutChanged();
    void pictureModeChanged(bool on);
    void maxTileIndexChanged(int index);
    void sheetDrawn();
    void sheetRecoloured(); // same pixel values, new colours

private:
    TDocument &m_document;
    TPaletteState &m_palette;
    int m_tileType = tt2bitNES;
    int64_t m_romPos = 0;
    std::function<int(int)> m_bankFilter;
    int m_bank = 0;
    int m_tileWidth = 8;
    int m_tileHeight = 8;
    int m_maxTilesCount = 256;
    int m_maxTileIndex = 0xFFFF;
    int m_metatileWidth = 1;
    int m_metatileHeight = 1;
    bool m_metatileVertical = false;
    TSheetLayout m_layout;
    QImage m_sheetImage;
    bool m_pictureMode = false;
    bool m_copyAll = false;
};

} // namespace ktm
