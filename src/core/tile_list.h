// The tile set: de-duplicating collection of fixed-size tiles with mirror matching, tile numbering from
// free ranges, an index table by tile number and a raw tile-data stream format.
#pragma once

#include "fixed_tile.h"
#include "node_list.h"

#include <QHash>
#include <cstdint>
#include <memory>
#include <vector>

namespace ktm {

// An inclusive range of tile numbers.
struct TEmptyBlock {
    int32_t ebStart = 0;
    int32_t ebEnd = 0;
    bool operator==(const TEmptyBlock &) const = default;
};
using TEmptyBlocks = std::vector<TEmptyBlock>;
using TTileItems = std::vector<TCustomTile *>;

// A set of tiles of one tile class. AddOrGet finds a tile equal to given data (optionally in mirrored
// form) or adds it; new tiles take their numbers from the free ranges, then from their list position.
//
// Lookups use a hash index of the tiles' bytes and of their mirrored forms that gives exactly the
// answer of a walk over the list in order (see GetByListWalk) in constant expected time. The index
// is extended as AddOrGet adds tiles and rebuilt on the next lookup after any other change of the
// chain or of a tile's bytes made through the tile's own operations or TileDataForWrite.
class TTileList : public TStreamedList
{
    KTM_NODE_CLASS
public:
    TTileList();
    TTileList(const TNodeClass &tileClass, bool optimization);
    ~TTileList() override;

    bool Optimization() const { return FOptimization; }
    void setOptimization(bool value) { FOptimization = value; }
    bool TileClassAssign() const { return FTileClassAssign; }
    void setTileClassAssign(bool value) { FTileClassAssign = value; }
    int32_t TileSize() const { return FTileSize; }
    int32_t TileWidth() const { return FTileWidth; }
    int32_t TileHeight() const { return FTileHeight; }
    int32_t LastIndex() const { return FLastIndex; }
    int32_t MaxIndex() const { return FMaxIndex; }
    // The free range in use, nil when exhausted or when there are none.
    const TEmptyBlock *CurrentBlock() const
    {
        return FCurrentBlock >= 0 ? &FEmptyBlocks[size_t(FCurrentBlock)] : nullptr;
    }
    const TEmptyBlocks &EmptyBlocks() const { return FEmptyBlocks; }
    void setEmptyBlocks(const TEmptyBlocks &blocks);
    const TEmptyBlocks &ExistBlocks() const { return FExistBlocks; }
    void setExistBlocks(const TEmptyBlocks &blocks) { FExistBlocks = blocks; }
    // Index table by tile number 0..MaxIndex, built by MakeArray; missing numbers hold the blank tile.
    const TTileItems &FastTiles() const { return FFastTiles; }
    int32_t TilesCount() const { return int32_t(FFastTiles.size()); }
    const TCustomTile *EmptyTile() const { return FEmptyTile.get(); }

    // Also recreates the blank tile and takes the tile size from the class; raises ENodeListError for
    // a class that is not a tile class.
    void setNodeClass(const TNodeClass &cls) override;

    // `source` holds TileSize bytes. Returns the first tile in list order that equals the source, or,
    // with Optimization on, whose top-bottom, left-right or half-turn mirror equals it (checked in
    // that order per tile); xFlip/yFlip tell how the tile must be mirrored to give the source.
    // AddOrGet adds a new tile when nothing matches; Get returns nil.
    TCustomTile *AddOrGet(const uint8_t *source, bool &xFlip, bool &yFlip);
    TCustomTile *Get(const uint8_t *source, bool &xFlip, bool &yFlip) const;
    // The same search as a plain walk over the list, without the index: the reference for Get.
    TCustomTile *GetByListWalk(const uint8_t *source, bool &xFlip, bool &yFlip) const;

    // The tile numbered `index`, or a new blank tile with that number.
    TCustomTile *AddFixed(int32_t index);
    // The first tile in list order numbered `index`, else nil.
    TCustomTile *GetTileItem(int32_t index) const;
    void MakeArray();

    void AddEmptyBlock(int32_t start, int32_t end);
    void DeleteEmptyBlock(int32_t index);
    int32_t FindEmptyIndex(int32_t value) const;
    void ResetEmptyBlock();
    void SetEmptyBlocksLen(int32_t n);
    void AddExistBlock(int32_t start, int32_t end);
    void SetExistBlocksLen(int32_t n);

    void Assign(const TNode *source) override;
    // The data of the tiles numbered 0..MaxIndex in order, blank tiles for missing numbers; no header.
    void SaveToStream(QIODevice &stream) const override;
    // Clear, then one tile per whole TileSize bytes left in the stream, numbered 0, 1, ...
    void LoadFromStream(QIODevice &stream) override;
    void AppendFromStream(QIODevice &stream, int32_t n);

protected:
    void BeforeClear() override;
    void AppendCopy(const TNode *node) override;
    void TakeSettings(const TNodeList *source) override;
    void ChainChanged() override { m_indexValid = false; }
    void NodeRemoving(TNode *node) override;
    void NodeChanged(TNode *) override { m_indexValid = false; }

private:
    // Mirror modes in the order they are tried: 0 as is, 1 top-bottom, 2 left-right, 3 half turn.
    // A tile matches the source in mode m exactly when its bytes equal the source mirrored by m (each
    // mirror undoes itself), so the index holds only the tiles' own bytes.
    struct IndexEntry {
        TCustomTile *tile;
        uint32_t seq; // list order
        int32_t next; // next entry with the same hash, -1 at the end
    };
    struct Chain {
        int32_t head = -1;
        int32_t tail = -1;
    };

    bool isMatchable(const TNode *node) const;
    void ensureIndex() const;
    void indexTile(TCustomTile *tile) const;
    // The earliest indexed tile before `limit` in list order whose bytes equal `bytes` (and, when
    // `layout` is given, of that layout), else nil.
    const IndexEntry *firstEqual(const uint8_t *bytes, const TTileLayout *layout, uint32_t limit) const;
    TCustomTile *lookup(const uint8_t *source, bool &xFlip, bool &yFlip) const;
    void replaceInFastTiles(const TCustomTile *from, TCustomTile *to);

    bool FOptimization = false;
    int32_t FLastIndex = -1;
    int32_t FMaxIndex = -1;
    TEmptyBlocks FEmptyBlocks;
    int32_t FCurrentBlock = -1; // position in FEmptyBlocks, -1 for none
    TEmptyBlocks FExistBlocks;
    std::unique_ptr<TCustomTile> FEmptyTile;
    TTileItems FFastTiles;
    int32_t FTileSize = 0;
    int32_t FTileWidth = 0;
    int32_t FTileHeight = 0;
    bool FTileClassAssign = true;

    // The lookup index (a cache: rebuilt on demand from the chain, hence mutable).
    mutable std::vector<IndexEntry> m_entries;
    mutable QHash<size_t, Chain> m_chains;               // by hash of the tile bytes, in list order
    mutable std::vector<const TTileLayout *> m_layouts; // the layouts of the indexed tiles
    mutable bool m_indexValid = false;
    mutable uint32_t m_nextSeq = 0;
};

} // namespace ktm
