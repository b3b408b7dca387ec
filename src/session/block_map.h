// The block (metatile) map: a table of block definitions read from a byte position of the document in
// a map format of its own, the sheet picture of its first blocks, the selected block and definition
// entry, and the edits of definition entries, which go into the document buffer like any other edit.
#pragma once

#include "core/map_entry.h"
#include "session/map_state.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>

namespace ktm
{

class TDocument;
class TSheetState;
class TEditorBlock;

class TBlockMapState : public QObject
{
    Q_OBJECT
public:
    TBlockMapState(TDocument &document, TSheetState &sheet, TEditorBlock &editorBlock, TMapState &maps,
                   QObject *parent = nullptr);

    // --- whether the block map window is shown: the map windows then draw their entries as blocks ---
    bool shown() const { return m_shown; }
    void setShown(bool on);

    // --- the table ---
    // Byte position of the first definition in the document buffer.
    int64_t DataPosition() const { return m_dataPosition; }
    // Goes to a table position (kept within the scroll range) and reads the table there.
    void setDataPosition(int64_t value);
    // The definitions' own map format (mfSingleByte at start).
    TMapFormat MapFormat() const { return m_format; }
    void setMapFormat(TMapFormat format);
    // Bytes per definition entry for sizes and steps (1 or 2); the stored entry may be longer (mfNDS_TS).
    int entrySize() const { return mapFormatLayout(m_format).patternSize; }
    int bytesPerEntry() const { return mapFormatLayout(m_format).bytesPerEntry; }
    // Sheet size in blocks and block size in tiles.
    int sheetWidth() const { return m_sheetSize.width(); }
    int sheetHeight() const { return m_sheetSize.height(); }
    int blockWidth() const { return m_blockSize.width(); }
    int blockHeight() const { return m_blockSize.height(); }
    QSize blockSize() const { return m_blockSize; }
    // Takes the sizes (clamped to 1..100 blocks and 1..32 tiles) unless the sheet picture they need
    // at the current tile size is larger than kMaxPictureSide a side: then nothing changes and the
    // result is false (pictureSizeProblem says why).
    bool setSizes(QSize sheetBlocks, QSize blockTiles);
    // The largest side of the sheet picture at tile resolution; the window shows it at twice that.
    static constexpr int kMaxPictureSide = 8192;
    // Why a sheet of `sheetBlocks` blocks of `blockTiles` tiles of `tile` pixels cannot be drawn (its
    // picture would be larger than kMaxPictureSide a side); empty when it can.
    static QString pictureSizeProblem(QSize sheetBlocks, QSize blockTiles, QSize tile);
    // The same for the current sizes and tile size (the tile size may have grown since they were set):
    // while not empty, the picture is left black and small.
    QString pictureProblem() const;
    // Entries inside a definition run column by column ("Vertical") instead of row by row.
    bool vertical() const { return m_vertical; }
    void setVertical(bool on);
    int blockCount() const { return m_sheetSize.width() * m_sheetSize.height(); }
    int entriesPerBlock() const { return m_blockSize.width() * m_blockSize.height(); }
    // Scroll range of the table position: the buffer size less the table's bytes, and a block's bytes
    // as the large step (kept to 16 bits).
    int64_t scrollMaximum() const;
    int largeStep() const;

    // Reads the definitions at DataPosition (bytes past the buffer's end read as zero). Needs an open file.
    void ChangeMap();
    // The definition entries in table order: block k's entries are k x entriesPerBlock() onwards, in
    // the direction's order; each knows its address and its tile position X, Y on the sheet.
    const BlockArr &entries() const { return m_entries; }
    // Index of the entry at sheet tile position (x, y); 0 when none.
    int GetTilePos(int x, int y) const;
    // Sheet cell (in blocks) of block k: (k mod width, k div width); (-1, -1) when the sheet has none.
    QPoint blockCell(int block) const;
    // The block number at a sheet cell (in blocks), -1 outside the sheet.
    int blockAt(QPoint cell) const;

    // --- the sheet picture, at tile resolution: each entry's tile from the tile sheet, mirrored ---
    const QImage &picture() const { return m_picture; }
    // Composes the picture again and asks the map windows to draw.
    void DrawMetaTiles();

    // --- selection ---
    int selectedBlock() const { return m_selectedBlock; }
    int selectedEntry() const { return m_selectedEntry; }
    void setSelectedEntry(int index);
    // Selects block k and loads its entries into the tile editor's grid (EditorTiles[r][c] := entry
    // (c, r) of the block); the tile editor redraws.
    void pickBlock(int block);

    // --- block editing ---
    bool editing() const { return m_editing; }
    void setEditing(bool on);
    // This window's own tool mode for definition entries.
    TMapTool toolMode() const { return m_tool; }
    void setToolMode(TMapTool mode) { m_tool = mode; }
    // Runs `edit` on definition entry `index` in the table's format and writes the entry into the
    // document buffer at its address, after an undo snapshot; the title gets its change mark and the
    // picture is drawn again. An entry that does not lie wholly inside the buffer is not written.
    // Returns whether it was written.
    template <class Edit> bool editEntry(int index, Edit edit)
    {
        if (!beginEdit(index)) return false;
        {
            const TMapFormatScope scope(m_maps.mapContext(), m_format);
            edit(m_entries[size_t(index)]);
        }
        return finishEdit(index);
    }
    // The entry's value decoded in the table's format (its index, flags and palette).
    struct EntryInfo {
        uint16_t value = 0, index = 0;
        bool h = false, v = false, p = false;
        uint8_t pal = 0;
        int64_t address = 0;
    };
    EntryInfo entryInfo(int index) const;
    // A tile viewer click while block editing is on: in Replace mode the selected entry takes the
    // tile; in Type mode too, and the next entry in table order becomes the selected one.
    bool placeTile(int tile);

    // The 100 ms refresh while shown: when the tile sheet was drawn since the last tick, the table is
    // read again and the picture composed again.
    QTimer &refreshTimer() { return m_timer; }
    void Timer1Timer();

signals:
    void shownChanged(bool on);
    void editingChanged(bool on);
    void sizesChanged();
    void positionChanged(qint64 position);
    // The picture was composed again: the block map window and the map windows repaint.
    void pictureChanged();
    void blockSelected(int block);
    void entrySelected(int index);

private:
    bool beginEdit(int index);
    bool finishEdit(int index);
    void placeEntries();
    void applyCellSize();

    TDocument &m_document;
    TSheetState &m_sheet;
    TEditorBlock &m_editorBlock;
    TMapState &m_maps;
    bool m_shown = false;
    int64_t m_dataPosition = 0;
    TMapFormat m_format = mfSingleByte;
    QSize m_sheetSize{16, 16};
    QSize m_blockSize{1, 1};
    bool m_vertical = false;
    BlockArr m_entries;
    QImage m_picture;
    int m_selectedBlock = 0;
    int m_selectedEntry = 0;
    bool m_editing = false;
    TMapTool m_tool = TMapTool::Edit;
    QTimer m_timer;
    bool m_sheetDrawn = false;
};

} // namespace ktm
