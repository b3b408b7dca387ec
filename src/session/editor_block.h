// The tile editor's block: the grid of tiles it shows (slots with mirror flags) and its size, and the
// floating tile block that the tile viewer and the map windows pick up, move and exchange through the
// clipboard.
#pragma once

#include "core/tile_codec.h"
#include "forced_tiles.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

namespace ktm
{

class TSheetState;
class TPaletteState;

class TEditorBlock : public QObject
{
    Q_OBJECT
public:
    TEditorBlock(const TSheetState &sheet, const TPaletteState &palette, QObject *parent = nullptr);

    int EditorTilesWide() const { return m_editorWide; }
    int EditorTilesHigh() const { return m_editorHigh; }
    void setEditorBlock(int wide, int high);
    // The tile editor's 16 x 16 grid of tiles ([row][column]: slot and mirror flags).
    const TEditorGrid &EditorTiles() const { return m_editorTiles; }
    TEditorGrid &EditorTilesRef() { return m_editorTiles; }
    // Fills the editor grid from the sheet cells starting at `cell`. A click continues a column past 15
    // on the next row (tile (j, i) of the block is the slot of cell index (row + i) x 16 + column + j);
    // choosing a block size wraps within the row (column (c + j) mod 16, row (r + i)). Cells that show
    // no slot give places with no tile (-1). Then asks the editor to redraw.
    enum class EditorFill { ContinueRows, WrapColumns };
    void fillEditorTilesFromSheet(const QPoint &cell, EditorFill fill = EditorFill::ContinueRows);
    // The tile editor's picture at tile resolution: each tile of the block taken from the sheet image
    // and mirrored as its grid place says, places with no tile black; raw values, set palette.
    QImage composeEditorImage() const;
    // The editor's picture must be composed again from EditorTiles.
    void requestEditorRedraw() { emit editorTilesChanged(); }
    // Shows a picture in the tile editor instead of its tiles (the clipboard's picture).
    void showEditorPicture(const QImage &picture, const QSize &displaySize)
    {
        emit editorPictureShown(picture, displaySize);
    }

    // --- the floating tile block shared by the tile viewer and the map windows ---
    // Its picture at tile resolution (8-bit raw values) and its entries, row by row.
    QImage &blockImage() { return m_blockImage; }
    QList<uint16_t> &blockEntries() { return m_blockEntries; }
    // The set palette changed: the block's 8-bit picture takes it too.
    void recolour();
    // The clipboard's private tile-block format: each entry as an unsigned 16-bit little-endian word.
    static QString clipboardFormat() { return QStringLiteral("application/x-korvel-cf-qor"); }
    static QByteArray encodeBlockEntries(const QList<uint16_t> &entries);
    static QList<uint16_t> decodeBlockEntries(const QByteArray &bytes);
    // The shared tile set and marks of the forced-tiles dialog, used when a picture is placed on a map.
    TForcedTilesState &forcedTiles() { return m_forcedTiles; }

signals:
    void editorBlockChanged();
    void editorTilesChanged();
    // Shows a picture in the tile editor instead of its tiles, drawn at `displaySize` over grey.
    void editorPictureShown(const QImage &picture, const QSize &displaySize);

private:
    const TSheetState &m_sheet;
    const TPaletteState &m_palette;
    int m_editorWide = 1;
    int m_editorHigh = 1;
    TEditorGrid m_editorTiles{};
    QImage m_blockImage;
    QList<uint16_t> m_blockEntries;
    TForcedTilesState m_forcedTiles;
};

} // namespace ktm
