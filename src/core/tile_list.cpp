// The tile set: matching through a hash index, numbering from free ranges, index table, stream format.
#include "tile_list.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace ktm {

namespace {

// Stack buffers of this size receive the FTileSize bytes that Flip and FlipData write in
// GetByListWalk and lookup, so a tile class's size must fit in it.
constexpr int kScratch = 512; // the largest TileSize

// A size of zero counts as equal without calling memcmp, so tiles with no data all match one
// another.
inline bool sameBytes(const uint8_t *a, const uint8_t *b, int size)
{
    return size == 0 || std::memcmp(a, b, size_t(size)) == 0;
}

// Only the first size bytes are hashed. The fixed seed keeps equal tiles on the same chain key
// across rebuilds. Different tiles that share a hash are told apart by sameBytes in firstEqual.
inline size_t hashBytes(const uint8_t *data, int size)
{
    return qHashBits(data, size_t(size), 0x4B544D);
}

// Mirror mode m as the flags of Flip: 1 top-bottom, 2 left-right, 3 both.
inline bool modeX(int mode) { return mode >= 2; }
inline bool modeY(int mode) { return mode == 1 || mode == 3; }

} // namespace

KTM_DEFINE_NODE_CLASS(TTileList, TStreamedList)

TTileList::TTileList()
{
    // The qualified call runs this class's setNodeClass. Besides setting the class, it takes the
    // tile sizes from a blank tile and keeps that blank as FEmptyTile.
    setAssignableClass(TTileList::ClassType());
    TTileList::setNodeClass(TCustomTile::ClassType());
}

TTileList::TTileList(const TNodeClass &tileClass, bool optimization) : TTileList()
{
    // The default TCustomTile class has already been set, so this replaces it. A class that does
    // not derive from TCustomTile throws here.
    TTileList::setNodeClass(tileClass);
    FOptimization = optimization;
}

TTileList::~TTileList() = default;

void TTileList::setNodeClass(const TNodeClass &cls)
{
    // Rejecting the class before anything changes leaves the class, the sizes and the blank tile
    // as they were when this throws.
    if (!cls.InheritsFrom(TCustomTile::ClassType()))
        throw ENodeListError(QStringLiteral("Cannot use %1 as the tile class of %2").arg(cls.ClassName(), ClassName()));
    // The blank instance supplies the per-class sizes. It becomes FEmptyTile, which stands in for
    // unused numbers in MakeArray and SaveToStream.
    std::unique_ptr<TNode> created = cls.create();
    std::unique_ptr<TCustomTile> blank(static_cast<TCustomTile *>(created.release()));
    TStreamedList::setNodeClass(cls);
    FTileSize = blank->TileSize();
    FTileWidth = blank->Width();
    FTileHeight = blank->Height();
    // The index table must not keep pointing at the blank tile being replaced.
    replaceInFastTiles(FEmptyTile.get(), blank.get());
    FEmptyTile = std::move(blank);
    // Existing tiles may no longer have the tile size, so the hash index is rebuilt at the next
    // lookup.
    m_indexValid = false;
}

void TTileList::setEmptyBlocks(const TEmptyBlocks &blocks)
{
    FEmptyBlocks = blocks;
    // Numbering restarts at the first free range.
    ResetEmptyBlock();
}

void TTileList::replaceInFastTiles(const TCustomTile *from, TCustomTile *to)
{
    if (!from)
        return;
    for (TCustomTile *&t : FFastTiles)
        if (t == from)
            t = to;
}

// ---------------------------------------------------------------------------------------------------
// Matching

bool TTileList::isMatchable(const TNode *node) const
{
    return node->InheritsFrom(TCustomTile::ClassType())
           && static_cast<const TCustomTile *>(node)->TileSize() == FTileSize;
}

// This search uses no index. Each tile is tried unmirrored and then in modes 1 to 3 by mirroring
// the tile itself, so it returns the earliest tile in list order.
TCustomTile *TTileList::GetByListWalk(const uint8_t *source, bool &xFlip, bool &yFlip) const
{
    xFlip = yFlip = false;
    uint8_t mirrored[kScratch];
    for (TNode *n = RootNode(); n; n = n->Next()) {
        if (!isMatchable(n))
            continue; // a node of another size can never equal the source
        auto *tile = static_cast<TCustomTile *>(n);
        if (sameBytes(tile->TileData(), source, FTileSize))
            return tile;
        if (!FOptimization)
            continue;
        for (int mode = 1; mode <= 3; ++mode) {
            tile->Flip(modeX(mode), modeY(mode), mirrored);
            if (sameBytes(mirrored, source, FTileSize)) {
                xFlip = modeX(mode);
                yFlip = modeY(mode);
                return tile;
            }
        }
    }
    return nullptr;
}

// Adds the tile at the end of the list order.
void TTileList::indexTile(TCustomTile *tile) const
{
    if (!isMatchable(tile))
        return;
    // Entries are appended with increasing seq, so each chain links its entries in list order. A
    // new chain takes the entry as its head; otherwise the old tail links forward to it.
    const auto at = int32_t(m_entries.size());
    m_entries.push_back(IndexEntry{tile, m_nextSeq++, -1});
    Chain &chain = m_chains[hashBytes(tile->TileData(), FTileSize)];
    if (chain.head < 0)
        chain.head = at;
    else
        m_entries[size_t(chain.tail)].next = at;
    chain.tail = at;
    // Each distinct layout is recorded once, so lookup mirrors the source once per layout rather
    // than once per tile.
    const TTileLayout *layout = &tile->layout();
    if (std::find(m_layouts.begin(), m_layouts.end(), layout) == m_layouts.end())
        m_layouts.push_back(layout);
}

void TTileList::ensureIndex() const
{
    // The index is rebuilt lazily. Clearing m_indexValid anywhere forces a full rebuild here on
    // the next lookup.
    if (m_indexValid)
        return;
    m_entries.clear();
    m_chains.clear();
    m_layouts.clear();
    m_nextSeq = 0;
    m_entries.reserve(size_t(Count()));
    m_chains.reserve(Count());
    for (TNode *n = RootNode(); n; n = n->Next())
        indexTile(static_cast<TCustomTile *>(n)); // indexTile skips nodes that are not tiles of the size
    m_indexValid = true;
}

// Seqs rise along a chain, so the walk can stop at the first entry at or past limit. A null layout
// accepts any layout.
const TTileList::IndexEntry *TTileList::firstEqual(const uint8_t *bytes, const TTileLayout *layout, uint32_t limit) const
{
    const auto it = m_chains.constFind(hashBytes(bytes, FTileSize));
    if (it == m_chains.cend())
        return nullptr;
    // Chains are in list order, so the first entry whose bytes really match is the earliest one.
    for (int32_t e = it->head; e >= 0; e = m_entries[size_t(e)].next) {
        const IndexEntry &entry = m_entries[size_t(e)];
        if (entry.seq >= limit)
            break;
        if ((!layout || &entry.tile->layout() == layout) && sameBytes(entry.tile->TileData(), bytes, FTileSize))
            return &entry;
    }
    return nullptr;
}

TCustomTile *TTileList::lookup(const uint8_t *source, bool &xFlip, bool &yFlip) const
{
    xFlip = yFlip = false;
    ensureIndex();
    // Example: tile seq 5 equals the source, and tile seq 2 equals the source mirrored by mode 1.
    // The first search gives seq 5, and the mode-1 search with limit 5 then finds seq 2, so lookup
    // returns tile 2 with yFlip set.
    const IndexEntry *best = firstEqual(source, nullptr, UINT32_MAX);
    int bestMode = 0;
    if (FOptimization) {
        // Tile T matches in mode m when T equals the source mirrored by m with T's own layout. Only an
        // earlier tile can beat the best so far: for the same tile the unmirrored form and then the
        // modes in order are tried first.
        uint8_t mirrored[kScratch];
        // Comparing the source mirrored by m with tiles of the same layout finds the tiles whose
        // own mirror by m equals the source, because each mode undoes itself.
        for (const TTileLayout *layout : m_layouts) {
            for (int mode = 1; mode <= 3; ++mode) {
                TCustomTile::FlipData(*layout, source, modeX(mode), modeY(mode), mirrored);
                if (const IndexEntry *e = firstEqual(mirrored, layout, best ? best->seq : UINT32_MAX)) {
                    best = e;
                    bestMode = mode;
                }
            }
        }
    }
    if (!best)
        return nullptr;
    xFlip = modeX(bestMode);
    yFlip = modeY(bestMode);
    return best->tile;
}

TCustomTile *TTileList::Get(const uint8_t *source, bool &xFlip, bool &yFlip) const
{
    return lookup(source, xFlip, yFlip);
}

TCustomTile *TTileList::AddOrGet(const uint8_t *source, bool &xFlip, bool &yFlip)
{
    if (TCustomTile *found = lookup(source, xFlip, yFlip))
        return found;
    // lookup() left the index valid; adding keeps it so by indexing the new tile at the end.
    auto *tile = static_cast<TCustomTile *>(AddNode());
    // With a size of zero there is nothing to copy and the new tile keeps its initial data.
    if (FTileSize > 0)
        std::memcpy(tile->TileDataForWrite(), source, size_t(FTileSize));
    xFlip = yFlip = false;

    int32_t number;
    // Without free ranges the tile takes its list position, Count() - 1. With ranges, FLastIndex
    // walks through the current range. Example with ranges {10,12} and {20,21} after a reset: adds
    // get 10, 11, 12, 20, 21. The next add finds 22 > 21 with no range left, so it gets Count() -
    // 1 and ranges are no longer used.
    if (FCurrentBlock < 0) {
        number = Count() - 1;
    } else {
        const TEmptyBlock &cur = FEmptyBlocks[size_t(FCurrentBlock)];
        if (FLastIndex < cur.ebStart) {
            FLastIndex = cur.ebStart;
        } else if (FLastIndex > cur.ebEnd) {
            if (size_t(FCurrentBlock) + 1 >= FEmptyBlocks.size()) {
                FLastIndex = Count() - 1;
                FCurrentBlock = -1;
            } else {
                ++FCurrentBlock;
                FLastIndex = FEmptyBlocks[size_t(FCurrentBlock)].ebStart;
            }
        }
        number = FLastIndex++;
    }
    tile->setTileIndex(number);
    if (number > FMaxIndex)
        FMaxIndex = number;

    m_indexValid = true;
    indexTile(tile);
    return tile;
}

// ---------------------------------------------------------------------------------------------------
// Numbers and ranges

TCustomTile *TTileList::GetTileItem(int32_t index) const
{
    // This is a linear scan that returns the first tile in list order carrying the number.
    // AddFixed uses it so that a number already taken yields the existing tile.
    for (TNode *n = RootNode(); n; n = n->Next())
        if (n->InheritsFrom(TCustomTile::ClassType()) && static_cast<TCustomTile *>(n)->TileIndex() == index)
            return static_cast<TCustomTile *>(n);
    return nullptr;
}

TCustomTile *TTileList::AddFixed(int32_t index)
{
    if (TCustomTile *t = GetTileItem(index))
        return t;
    // The number is taken as given, and FMaxIndex grows so that MakeArray and SaveToStream cover
    // it.
    auto *tile = static_cast<TCustomTile *>(AddNode());
    tile->setTileIndex(index);
    if (FMaxIndex < index)
        FMaxIndex = index;
    return tile;
}

void TTileList::MakeArray()
{
    // One walk instead of a search per number: entry i is the first tile in list order numbered i.
    FFastTiles.assign(size_t(FMaxIndex + 1), nullptr);
    for (TNode *n = RootNode(); n; n = n->Next()) {
        if (!n->InheritsFrom(TCustomTile::ClassType()))
            continue;
        auto *tile = static_cast<TCustomTile *>(n);
        const int32_t i = tile->TileIndex();
        if (i >= 0 && i <= FMaxIndex && !FFastTiles[size_t(i)])
            FFastTiles[size_t(i)] = tile;
    }
    for (TCustomTile *&t : FFastTiles)
        if (!t)
            t = FEmptyTile.get();
}

void TTileList::AddEmptyBlock(int32_t start, int32_t end)
{
    // Ranges are appended without merging or sorting, and AddOrGet visits them in stored order.
    FEmptyBlocks.push_back(TEmptyBlock{start, end});
    ResetEmptyBlock();
}

void TTileList::DeleteEmptyBlock(int32_t index)
{
    if (index < 0 || size_t(index) >= FEmptyBlocks.size())
        return;
    FEmptyBlocks.erase(FEmptyBlocks.begin() + index);
    ResetEmptyBlock();
}

int32_t TTileList::FindEmptyIndex(int32_t value) const
{
    // Both bounds are inclusive. The first range containing the value is returned.
    for (size_t i = 0; i < FEmptyBlocks.size(); ++i)
        if (FEmptyBlocks[i].ebStart <= value && value <= FEmptyBlocks[i].ebEnd)
            return int32_t(i);
    return -1;
}

void TTileList::ResetEmptyBlock()
{
    FLastIndex = -1;
    FCurrentBlock = FEmptyBlocks.empty() ? -1 : 0;
}

void TTileList::SetEmptyBlocksLen(int32_t n)
{
    // A negative count is treated as zero.
    FEmptyBlocks.resize(size_t(std::max(n, 0)));
    ResetEmptyBlock();
}

void TTileList::AddExistBlock(int32_t start, int32_t end)
{
    FExistBlocks.push_back(TEmptyBlock{start, end});
}

void TTileList::SetExistBlocksLen(int32_t n)
{
    FExistBlocks.resize(size_t(std::max(n, 0)));
}

// ---------------------------------------------------------------------------------------------------
// List hooks and copying

void TTileList::BeforeClear()
{
    FLastIndex = -1;
    FMaxIndex = -1;
    FCurrentBlock = FEmptyBlocks.empty() ? -1 : 0;
    FFastTiles.clear();
}

void TTileList::NodeRemoving(TNode *node)
{
    // The index table must not keep a pointer to a freed tile: its number now has no tile.
    if (node->InheritsFrom(TCustomTile::ClassType()))
        replaceInFastTiles(static_cast<TCustomTile *>(node), FEmptyTile.get());
}

void TTileList::AppendCopy(const TNode *node)
{
    if (!node->InheritsFrom(TCustomTile::ClassType()))
        throw EConvertError(QStringLiteral("Cannot assign %1 to %2").arg(node->ClassName(), NodeClass().ClassName()));
    // A tile whose number lies inside a free range is not copied.
    if (FindEmptyIndex(static_cast<const TCustomTile *>(node)->TileIndex()) >= 0)
        return; // numbers in free ranges are handed out anew
    AddNode()->Assign(node);
}

void TTileList::TakeSettings(const TNodeList *source)
{
    if (FTileClassAssign)
        setNodeClass(source->NodeClass());
}

void TTileList::Assign(const TNode *source)
{
    TNode::Assign(source); // a tile set only: the target stays unchanged otherwise
    if (source == this)
        return;
    const auto *src = static_cast<const TTileList *>(source);
    FEmptyBlocks = src->FEmptyBlocks;
    FExistBlocks = src->FExistBlocks;
    TStreamedList::Assign(source);
    FOptimization = src->FOptimization;
    FLastIndex = src->FLastIndex;
    FMaxIndex = src->FMaxIndex;
    // The current range is found by value among the copied ranges, so FCurrentBlock indexes this
    // list's own vector. If none matches, numbering ignores the ranges.
    FCurrentBlock = -1;
    if (const TEmptyBlock *cur = src->CurrentBlock()) {
        for (size_t i = 0; i < FEmptyBlocks.size(); ++i)
            if (FEmptyBlocks[i] == *cur) {
                FCurrentBlock = int32_t(i);
                break;
            }
    }
    MakeArray();
}

// ---------------------------------------------------------------------------------------------------
// Streams

void TTileList::SaveToStream(QIODevice &stream) const
{
    // One tile is written per number from 0 to FMaxIndex, with FEmptyTile filling gaps. The
    // numbers are therefore implied by position in the stream.
    if (FMaxIndex < 0)
        return;
    QHash<int32_t, const TCustomTile *> byNumber; // first tile in list order for each number
    byNumber.reserve(Count());
    for (TNode *n = RootNode(); n; n = n->Next())
        if (n->InheritsFrom(TCustomTile::ClassType())) {
            auto *tile = static_cast<const TCustomTile *>(n);
            if (!byNumber.contains(tile->TileIndex()))
                byNumber.insert(tile->TileIndex(), tile);
        }
    for (int32_t i = 0; i <= FMaxIndex; ++i)
        byNumber.value(i, FEmptyTile.get())->SaveToStream(stream);
}

void TTileList::LoadFromStream(QIODevice &stream)
{
    Clear();
    if (FTileSize > 0) {
        // A sequential device reports only bytesAvailable. A trailing partial tile is left unread.
        // The cap keeps ++FMaxIndex in AppendFromStream below overflow. Example: 1000 bytes with a
        // size of 32 gives 31 tiles and leaves 8 bytes.
        const qint64 left = stream.isSequential() ? stream.bytesAvailable() : stream.size() - stream.pos();
        const qint64 n = std::max<qint64>(left, 0) / FTileSize;
        AppendFromStream(stream, int32_t(std::min<qint64>(n, INT32_MAX - 1)));
    }
    MakeArray();
}

void TTileList::AppendFromStream(QIODevice &stream, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        auto *tile = static_cast<TCustomTile *>(AddNode());
        // Numbers continue from FMaxIndex. After Clear they run 0 to n - 1, the order SaveToStream
        // writes.
        tile->setTileIndex(++FMaxIndex);
        tile->LoadFromStream(stream);
    }
}

} // namespace ktm
