// Tile maps: a width x height grid of entries over a byte stream, with a cursor, rectangle operations,
// loading from a byte position and writing changed entries back.
#pragma once

#include "bit_stream.h"
#include "map_entry.h"

#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

namespace ktm {

// The grid. Entry (X, Y) is Blocks()[X + Y * Width] in row-major storage and Blocks()[Y + X * Height]
// in column-major storage; entry k of the storage order always lives at byte Position + k * (bytes per
// entry). Reads and writes never leave the stream: bytes past its end read as zero, and writes to them
// are dropped (the stream only grows through TMap's size setters).
class TCustomMap
{
public:
    // A map over a stream of its own, sized to width * height * PatternSize zero bytes.
    TCustomMap(const TMapContext &context, int width, int height, TMapFormat format);
    // A map over a stream owned by someone else (the document buffer), which must outlive the map.
    // The stream is not resized here.
    TCustomMap(const TMapContext &context, TBitStream &stream, int width, int height, TMapFormat format);
    virtual ~TCustomMap();
    TCustomMap(const TCustomMap &) = delete;
    TCustomMap &operator=(const TCustomMap &) = delete;

    const TMapContext &context() const { return *m_context; }
    TBitStream &BitReader() { return *m_stream; }
    const TBitStream &BitReader() const { return *m_stream; }
    bool ownsStream() const { return m_ownStream != nullptr; }

    const BlockArr &Blocks() const { return m_blocks; }
    int count() const { return int(m_blocks.size()); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Sizing grows or shrinks the entry array, resets every entry (value 0, address = entry index,
    // X/Y = row-major cell, not pending) and sets Modified. Callers load the map again afterwards.
    // Negative sizes count as 0.
    void setWidth(int width);
    void setHeight(int height);

    // The storage format: how many bytes and in which byte order entries are read and written.
    // Setting it also sets PatternSize and Modified; it does not reload.
    TMapFormat MapFormat() const { return m_mapFormat; }
    void setMapFormat(TMapFormat format);
    int PatternSize() const { return m_patternSize; }
    int bytesPerEntry() const { return mapFormatLayout(m_mapFormat).bytesPerEntry; }

    bool IsVertical() const { return m_isVertical; }
    void setIsVertical(bool value) { m_isVertical = value; }
    // Direction of cursor advance: false steps forward in reading order, true steps back.
    bool DirectionFlag() const { return m_directionFlag; }
    void setDirectionFlag(bool value) { m_directionFlag = value; }

    // The redraw request. Setting it true also writes every pending entry back to the stream, in
    // storage order; setting it false only clears the flag. Only entries handed out for writing
    // (GetBlock, GetBlockByIndex) since the last write-back can be pending, so a write-back looks at
    // those alone: one edited cell of a four-million-entry map costs one entry, not a pass over the map.
    // (An entry changed through a pointer kept from before a write-back is not looked at again.)
    bool Modified() const { return m_modified; }
    void setModified(bool value);

    // --- cells ---
    int BlockPosX(int index) const;
    int BlockPosY(int index) const;
    // Index in Blocks() of cell (x, y), -1 outside the map.
    int cellIndex(int x, int y) const;
    // The entry at a cell or at an index of Blocks(); nullptr outside the map. The writable ones note
    // the entry for the next write-back.
    TBlock *GetBlock(int x, int y);
    const TBlock *GetBlock(int x, int y) const;
    TBlock *GetBlockByIndex(int index);
    const TBlock *GetBlockByIndex(int index) const;

    // --- the cursor ---
    int CDPos() const { return m_cursor; }
    void setCDPos(int value); // ignored outside 0 .. count - 1
    int CDPosX() const { return BlockPosX(m_cursor); }
    int CDPosY() const { return BlockPosY(m_cursor); }
    void setCDPosX(int column); // keeps the row; ignored outside 0 .. Width - 1
    void setCDPosY(int row);    // keeps the column; ignored outside 0 .. Height - 1
    // Moves the cursor one entry on in reading order (left to right, then the next row).
    void ChangeCDPos();
    // Index of the cursor entry, then ChangeCDPos.
    uint16_t ReadIndex();
    // Counts every placing of the cursor (a setter called, a step, a resize), even onto the entry
    // it was on: a caller that noted the count knows whether the cursor was placed since.
    uint64_t cursorMoves() const { return m_cursorMoves; }

    // The cursor entry (0 / false on an empty map).
    int64_t Address() const;
    uint16_t Index() const;
    void setIndex(uint16_t index); // then Modified := true
    uint16_t Value() const;
    bool HFLip() const;
    bool VFlip() const;
    bool P() const;
    uint8_t Pal() const;

    // --- rectangles (cells outside the map are skipped) ---
    // Values of the destRect.width() x destRect.height() cells from (x, y) into dest[j + w * i]; dest
    // grows when shorter. Nothing is written to the stream.
    void CopyRect(const QRect &destRect, BlockArr &dest, int x, int y) const;
    // Cell (x + j, y + i) takes the value of src[j + w * i] (w x h = srcRect's size); then Modified.
    void Draw(int x, int y, const BlockArr &src, const QRect &srcRect);
    // Palette or priority of every cell of the width x height rectangle at the cursor; then Modified.
    void ChangePal(int width, int height, uint8_t palIndex);
    void ChangePrt(int width, int height, bool prt);
    // Mirrors the width x height rectangle at the cursor: cells swap values and every cell of the
    // rectangle has its flip flag toggled (the middle row or column of an odd size too); then Modified.
    void FlipRect(int width, int height, bool hFlip, bool vFlip);

    // --- the stream ---
    // One entry's value at a byte address in the map's format (missing bytes read as zero).
    uint16_t readEntry(int64_t address) const;
    // Writes one entry's value at a byte address; bytes outside the stream are not written.
    void writeEntry(int64_t address, uint16_t value);

protected:
    // Runs after every size change; TMap lengthens a too short stream here.
    virtual void sized() {}
    void writeBlock(TBlock &block);
    // Sets the redraw request without looking for pending entries (when none can be pending).
    void setRedrawRequest() { m_modified = true; }
    // Entry k of the storage order (0 <= k < count()), not noted for a write-back: for loading.
    TBlock &entryForLoading(int k) { return m_blocks[size_t(k)]; }
    // Every entry was just reset or loaded: none is pending.
    void forgetHandedOut()
    {
        m_handedOut.clear();
        m_handedOutAll = false;
    }

private:
    void resize(int width, int height);
    // The rectangle at the cursor clipped to the map: its width and height, or false when empty.
    bool clipAtCursor(int &width, int &height) const;
    void swapValues(TBlock &a, TBlock &b);

    const TMapContext *m_context;
    std::unique_ptr<TBitStream> m_ownStream;
    TBitStream *m_stream;
    BlockArr m_blocks;
    int m_width = 0;
    int m_height = 0;
    bool m_isVertical = false;
    TMapFormat m_mapFormat = mfSingleByte;
    int m_cursor = 0;
    uint64_t m_cursorMoves = 0;
    bool m_directionFlag = false;
    bool m_modified = false;
    int m_patternSize = 1;
    // Indexes of the entries handed out for writing since the last write-back; past a limit, all
    // entries are looked at instead.
    std::vector<int> m_handedOut;
    bool m_handedOutAll = false;
    void noteHandedOut(int index);
};

// A map that loads from a byte position and remembers the positions of the tile map window's pages.
class TMap : public TCustomMap
{
public:
    using TCustomMap::TCustomMap;

    // Reads every entry, in storage order, from `position` on: entry k from position + k * bytes per
    // entry, its address set and its pending mark cleared; then Modified. Does not set Position.
    void LoadMapFromPosition(int64_t position);
    // Sets the cursor entry's index (or value), writes that entry at once, sets Modified, then moves
    // the cursor on when asked.
    void WriteIndex(uint16_t index, bool changeCDPos);
    void WriteValue(uint16_t value, bool changeCDPos);

    // Byte address of the first entry as last loaded; the windows set it before loading.
    int64_t Position() const { return m_position; }
    void setPosition(int64_t value) { m_position = value; }
    // The remembered position of the file page: accepted only below extraTilesOffset minus the map's
    // byte size (Width * Height * PatternSize). Returns whether it was accepted.
    int64_t DataPosition() const { return m_dataPosition; }
    bool setDataPosition(int64_t value, int64_t extraTilesOffset);
    // The remembered position of the scratch-area page: accepted only at or after the file's end.
    int64_t WorksSpacePosition() const { return m_workSpacePosition; }
    bool setWorksSpacePosition(int64_t value, int64_t romFileSize);

protected:
    // A stream shorter than Width * Height * PatternSize bytes is lengthened to that; never shortened.
    void sized() override;

private:
    int64_t m_position = 0;
    int64_t m_dataPosition = 0;
    int64_t m_workSpacePosition = 0;
};

} // namespace ktm
