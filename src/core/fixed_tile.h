// Fixed-size tiles held in memory in each console pixel format: raw bytes, pixel buffers, mirrors, streams.
#pragma once

#include "common.h"
#include "node_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ktm {

// Where the pixels of one tile format live in its bytes. Planar formats keep one byte per row and bit
// plane; packed formats keep several pixels per byte; the 4x4 composite is sixteen packed sub-tiles.
struct TTileLayout {
    enum Kind { None, Planar, Packed, Composite4x4 };
    Kind kind = None;
    int size = 0;   // bytes of data (TileSize)
    int width = 8;  // pixels
    int height = 8;
    int depth = 0;  // bits per pixel
    // Planar: the byte of plane p, row y is planeBase[p] + y * planeStride[p]; pixel x is bit 7 - x
    // (bit x when lsbFirst).
    int planeBase[8] = {};
    int planeStride[8] = {};
    bool lsbFirst = false;
    // Packed: row y starts at y * rowBytes; pixel x is in byte byteOf[x] of the row at bit shiftOf[x].
    int rowBytes = 0;
    int byteOf[8] = {};
    int shiftOf[8] = {};
};

// One tile: its bytes exactly as the console stores them, its number in a tile set and the first
// palette entry its pixel values are drawn with. The base class carries no data (TileSize 0).
class TCustomTile : public TStreamedNode
{
    KTM_NODE_CLASS
public:
    TCustomTile() : TCustomTile(noLayout()) {}
    ~TCustomTile() override;

    int32_t TileIndex() const { return FTileIndex; }
    void setTileIndex(int32_t value) { FTileIndex = value; }
    uint8_t FirstColor() const { return FFirstColor; }
    void setFirstColor(uint8_t value) { FFirstColor = value; }

    int TileSize() const { return m_layout->size; }
    int Width() const { return m_layout->width; }
    int Height() const { return m_layout->height; }
    int BitDepth() const { return m_layout->depth; }
    const TTileLayout &layout() const { return *m_layout; }
    // The data bytes (TileSize of them; nil for TileSize 0).
    const uint8_t *TileData() const { return m_data; }
    // The data bytes for writing; tells the owning list that the content changes.
    uint8_t *TileDataForWrite();

    // Writes into `dest` (TileSize bytes) the data of the tile mirrored left-right (x), top-bottom (y)
    // or both. Bytes that carry no pixels are copied unchanged.
    void Flip(bool x, bool y, uint8_t *dest) const { FlipData(*m_layout, TileData(), x, y, dest); }
    // The same for data of the given layout held elsewhere (`src` and `dest` must not overlap).
    static void FlipData(const TTileLayout &layout, const uint8_t *src, bool x, bool y, uint8_t *dest);
    // Draws Width x Height pixel values into a buffer whose rows are `rowStride` bytes apart (negative for
    // bottom-up buffers), mirrored as asked; each value is (v + FirstColor) mod 256 (8-bit formats: v).
    void BufDraw(uint8_t *dest, ptrdiff_t rowStride, bool xFlip = false, bool yFlip = false) const;
    // Encodes Width x Height pixel values: (value - FirstColor) masked to the bit depth (8-bit: value).
    void BufLoad(const uint8_t *source, ptrdiff_t rowStride);

    // Accepts any tile: converts through pixel values; copies FirstColor and TileIndex.
    void Assign(const TNode *source) override;
    // Exactly TileSize raw bytes; a short read leaves the rest of the data as it was.
    void LoadFromStream(QIODevice &stream) override;
    void SaveToStream(QIODevice &stream) const override;

protected:
    explicit TCustomTile(const TTileLayout &layout);

private:
    static const TTileLayout &noLayout();
    const TTileLayout *m_layout;
    uint8_t *m_data = nullptr;              // m_inline, m_heap or nil for TileSize 0
    uint8_t m_inline[64] = {};              // the data of every 8 x 8 tile
    std::unique_ptr<uint8_t[]> m_heap;      // larger tiles (32 x 32)
    int32_t FTileIndex = 0;
    uint8_t FFirstColor = 0;
};

// Declares a tile class whose constructor passes its layout on (`Base` is the class it derives from).
#define KTM_TILE_CLASS(Cls, Base)                                                                       \
    class Cls : public Base                                                                             \
    {                                                                                                   \
        KTM_NODE_CLASS                                                                                  \
    public:                                                                                             \
        Cls() : Base(Layout()) {}                                                                       \
        static const TTileLayout &Layout();                                                             \
                                                                                                        \
    protected:                                                                                          \
        explicit Cls(const TTileLayout &layout) : Base(layout) {}                                       \
    };

KTM_TILE_CLASS(TTile1BPP, TCustomTile)
KTM_TILE_CLASS(TTile2BPP_NES, TCustomTile)
KTM_TILE_CLASS(TTile2BPP_GBC, TCustomTile)
KTM_TILE_CLASS(TTile2BPP_NGP, TTile2BPP_GBC)
KTM_TILE_CLASS(TTile2BPP, TTile2BPP_NGP)
KTM_TILE_CLASS(TTile2BPP_VB, TTile2BPP_GBC)
KTM_TILE_CLASS(TTile2BPP_MSX, TCustomTile)
KTM_TILE_CLASS(TTile3BPP, TCustomTile)
KTM_TILE_CLASS(TTile3BPP_SNES, TTile3BPP)
KTM_TILE_CLASS(TTile4BPP, TCustomTile)
KTM_TILE_CLASS(TTile4BPP_MSX, TTile4BPP)
KTM_TILE_CLASS(TTile4BPP_SNES, TTile4BPP)
KTM_TILE_CLASS(TTile4BPP_SNESM, TTile4BPP)
KTM_TILE_CLASS(TTile4BPP_SMS, TTile4BPP)
KTM_TILE_CLASS(TTile4BPP_4x4, TCustomTile)
KTM_TILE_CLASS(TTile8BPP, TCustomTile)
KTM_TILE_CLASS(TTile8BPP_SNES, TTile8BPP)

#undef KTM_TILE_CLASS

// The tile class of each pixel format.
const TNodeClass &tileClassOf(TTileType type);

} // namespace ktm
