// Tile sets: matching order with mirrors, the hash index against the plain list walk, numbering from
// free ranges, the index table, copying between sets and the raw stream format.
#include "core/tile_list.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace ktm;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes mirror(const TNodeClass &cls, const Bytes &data, bool x, bool y)
{
    std::unique_ptr<TNode> n = cls.create();
    auto *t = static_cast<TCustomTile *>(n.get());
    std::copy(data.begin(), data.end(), t->TileDataForWrite());
    Bytes out(data.size());
    t->Flip(x, y, out.data());
    return out;
}

Bytes dataOf(const TCustomTile *t)
{
    return Bytes(t->TileData(), t->TileData() + t->TileSize());
}

// A 2BPP NES tile whose only set pixel is at (x, y): mirrors of it are distinct from it.
Bytes dot(int x, int y)
{
    Bytes d(16, 0);
    d[size_t(y)] = uint8_t(0x80 >> x);
    return d;
}

TEST(TileList, AddOrGetMatchesPlainThenMirroredForms)
{
    const TNodeClass &nes = TTile2BPP_NES::ClassType();
    TTileList list(nes, true);
    bool x = true, y = true;
    const Bytes a = dot(1, 2);
    TCustomTile *t = list.AddOrGet(a.data(), x, y);
    EXPECT_FALSE(x || y);
    EXPECT_EQ(list.AddOrGet(a.data(), x, y), t);
    EXPECT_FALSE(x || y);

    for (const auto &[fx, fy] : {std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
        const Bytes m = mirror(nes, a, fx, fy);
        EXPECT_EQ(list.AddOrGet(m.data(), x, y), t);
        EXPECT_EQ(x, fx);
        EXPECT_EQ(y, fy);
    }
    EXPECT_EQ(list.Count(), 1);

    // Without mirror matching the mirrored data is a new tile.
    list.setOptimization(false);
    const Bytes h = mirror(nes, a, true, false);
    TCustomTile *added = list.AddOrGet(h.data(), x, y);
    EXPECT_NE(added, t);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(dataOf(added), h);
    EXPECT_EQ(list.Get(mirror(nes, a, true, true).data(), x, y), nullptr);

    // Now the earlier tile matched mirrored wins over the later tile equal as it is.
    list.setOptimization(true);
    EXPECT_EQ(list.Get(h.data(), x, y), t);
    EXPECT_TRUE(x);
    EXPECT_FALSE(y);
}

TEST(TileList, SymmetricTileIsFoundUnmirrored)
{
    TTileList list(TTile4BPP::ClassType(), true);
    Bytes sym(32, 0x11); // every pixel value 1: equal to all its mirrors
    bool x, y;
    TCustomTile *t = list.AddOrGet(sym.data(), x, y);
    EXPECT_EQ(list.AddOrGet(sym.data(), x, y), t);
    EXPECT_FALSE(x || y);
    // Left-right symmetric only: its top-bottom mirror is found with YFlip.
    Bytes lr(32, 0);
    lr[0] = 0x22, lr[3] = 0x22; // row 0: pixels 0,1 and 6,7 set to 2
    TCustomTile *u = list.AddOrGet(lr.data(), x, y);
    const Bytes v = mirror(TTile4BPP::ClassType(), lr, false, true);
    EXPECT_EQ(list.Get(v.data(), x, y), u);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
}

TEST(TileList, NumbersComeFromFreeRangesThenListPositions)
{
    struct Case {
        std::vector<TEmptyBlock> ranges;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {{}, {0, 1, 2, 3}},
        {{{5, 7}}, {5, 6, 7, 3, 4}},
        {{{5, 7}, {10, 12}}, {5, 6, 7, 10, 11, 12, 6, 7}},
        {{{2, 2}, {0, 0}}, {2, 0, 2, 3}},
    };
    for (const Case &c : cases) {
        TTileList list(TTile1BPP::ClassType(), false);
        for (const TEmptyBlock &r : c.ranges)
            list.AddEmptyBlock(r.ebStart, r.ebEnd);
        int maxNumber = -1;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            Bytes d(8, uint8_t(i + 1));
            bool x, y;
            EXPECT_EQ(list.AddOrGet(d.data(), x, y)->TileIndex(), c.numbers[i]) << "tile " << i;
            maxNumber = std::max(maxNumber, c.numbers[i]);
        }
        EXPECT_EQ(list.MaxIndex(), maxNumber);
    }
}

TEST(TileList, FixedTilesIndexTableAndStreamFormat)
{
    TTileList list(TTile4BPP::ClassType(), false);
    TCustomTile *two = list.AddFixed(2);
    std::fill_n(two->TileDataForWrite(), 32, 0xAB);
    TCustomTile *zero = list.AddFixed(0);
    std::fill_n(zero->TileDataForWrite(), 32, 0xCD);
    EXPECT_EQ(list.AddFixed(2), two);
    EXPECT_EQ(list.MaxIndex(), 2);
    EXPECT_EQ(list.GetTileItem(0), zero);
    EXPECT_EQ(list.GetTileItem(1), nullptr);

    list.MakeArray();
    ASSERT_EQ(list.TilesCount(), 3);
    EXPECT_EQ(list.FastTiles()[0], zero);
    EXPECT_EQ(list.FastTiles()[1], list.EmptyTile());
    EXPECT_EQ(list.FastTiles()[2], two);

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    list.SaveToStream(out);
    ASSERT_EQ(bytes.size(), 96);
    EXPECT_EQ(bytes.mid(0, 32), QByteArray(32, char(0xCD)));
    EXPECT_EQ(bytes.mid(32, 32), QByteArray(32, 0));
    EXPECT_EQ(bytes.mid(64, 32), QByteArray(32, char(0xAB)));

    // Removing a tile leaves its number blank in the table rather than a dangling entry.
    list.Remove(two);
    EXPECT_EQ(list.FastTiles()[2], list.EmptyTile());

    // 100 bytes hold three whole 32-byte tiles; the tail is ignored.
    QByteArray in = bytes + QByteArray(4, 'x');
    QBuffer src(&in);
    src.open(QIODevice::ReadOnly);
    TTileList loaded(TTile4BPP::ClassType(), false);
    loaded.LoadFromStream(src);
    ASSERT_EQ(loaded.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<TCustomTile *>(loaded.GetNode(i))->TileIndex(), i);
        EXPECT_EQ(loaded.FastTiles()[size_t(i)], loaded.GetNode(i));
    }
    EXPECT_EQ(dataOf(loaded.FastTiles()[2]), Bytes(32, 0xAB));

    TTileList empty(TTile4BPP::ClassType(), false);
    QByteArray none;
    QBuffer noneOut(&none);
    noneOut.open(QIODevice::WriteOnly);
    empty.SaveToStream(noneOut);
    EXPECT_TRUE(none.isEmpty());
    // A list without a tile class has no tile size and reads nothing.
    TTileList untyped;
    src.seek(0);
    untyped.LoadFromStream(src);
    EXPECT_EQ(untyped.Count(), 0);
}

TEST(TileList, AssignCopiesRangesConvertsTilesAndSkipsFreeNumbers)
{
    TTileList src(TTile2BPP_NES::ClassType(), true);
    src.AddEmptyBlock(3, 4);
    src.AddEmptyBlock(8, 9);
    src.AddExistBlock(0, 1);
    Bytes pix(64);
    for (int i = 0; i < 64; ++i)
        pix[size_t(i)] = uint8_t(i % 4);
    src.AddFixed(0)->BufLoad(pix.data(), 8);
    src.AddFixed(1);
    bool x, y;
    for (int i = 0; i < 3; ++i) // numbers 3, 4, 8: the current range becomes [8..9]
        src.AddOrGet(dot(i, 0).data(), x, y);
    ASSERT_EQ(src.CurrentBlock()->ebStart, 8);

    TTileList dst(TTile4BPP::ClassType(), false);
    dst.setTileClassAssign(false);
    dst.AddFixed(5);
    dst.Assign(&src);
    EXPECT_EQ(dst.Count(), 2); // numbers 3, 4 and 8 lie in free ranges
    EXPECT_EQ(&dst.NodeClass(), &TTile4BPP::ClassType());
    EXPECT_EQ(dst.GetNode(0)->ClassName(), QStringLiteral("TTile4BPP"));
    Bytes drawn(64);
    dst.FastTiles()[0]->BufDraw(drawn.data(), 8);
    EXPECT_EQ(drawn, pix);
    EXPECT_EQ(dst.EmptyBlocks(), src.EmptyBlocks());
    EXPECT_EQ(dst.ExistBlocks(), src.ExistBlocks());
    EXPECT_TRUE(dst.Optimization());
    EXPECT_EQ(dst.LastIndex(), src.LastIndex());
    EXPECT_EQ(dst.MaxIndex(), 8);
    ASSERT_NE(dst.CurrentBlock(), nullptr);
    EXPECT_EQ(*dst.CurrentBlock(), (TEmptyBlock{8, 9}));
    EXPECT_EQ(dst.TilesCount(), 9);

    // With the tile class taken over, the copy keeps the source's format.
    TTileList same;
    same.Assign(&src);
    EXPECT_EQ(&same.NodeClass(), &TTile2BPP_NES::ClassType());
    EXPECT_EQ(same.TileSize(), 16);
}

// Randomised: the hash index gives exactly the plain walk's answer through adds, lookups in every
// mirror mode, mirror matching switched on and off, removals, exchanges, moves, edits of tile bytes and
// tiles of another layout with the same size.
class TileListIndex : public ::testing::TestWithParam<TTileType>
{
};

TEST_P(TileListIndex, AgreesWithTheListWalk)
{
    const TNodeClass &cls = tileClassOf(GetParam());
    TTileList list(cls, true);
    const int size = list.TileSize();
    std::mt19937 rng(7 + int(GetParam()));
    // A small pool of base tiles with few set bits, so that mirrors and repeats are frequent.
    std::vector<Bytes> pool;
    for (int i = 0; i < 24; ++i) {
        Bytes d(size_t(size), 0);
        for (int k = 0, n = int(rng() % 3); k < n; ++k)
            d[rng() % size_t(size)] = uint8_t(1u << (rng() % 8));
        pool.push_back(d);
    }
    pool.push_back(Bytes(size_t(size), 0xFF));
    auto pick = [&] {
        const Bytes &base = pool[rng() % pool.size()];
        const int mode = int(rng() % 4);
        return mode == 0 ? base : mirror(cls, base, mode >= 2, mode != 2);
    };

    // A class of the same tile size but another layout, where there is one.
    const TNodeClass *sibling = nullptr;
    for (int t = 0; t < kTileTypeCount && !sibling; ++t) {
        std::unique_ptr<TNode> probe = tileClassOf(TTileType(t)).create();
        if (static_cast<TCustomTile *>(probe.get())->TileSize() == size && &tileClassOf(TTileType(t)) != &cls)
            sibling = &tileClassOf(TTileType(t));
    }

    const int steps = GetParam() == tt4bit4x4 ? 1500 : 5000;
    for (int step = 0; step < steps; ++step) {
        const unsigned op = rng() % 100;
        bool wx, wy, ix, iy;
        if (op < 50) {
            const Bytes d = pick();
            TCustomTile *expected = list.GetByListWalk(d.data(), wx, wy);
            const int before = list.Count();
            TCustomTile *got = list.AddOrGet(d.data(), ix, iy);
            if (expected) {
                ASSERT_EQ(got, expected) << "step " << step;
                ASSERT_EQ(std::pair(ix, iy), std::pair(wx, wy)) << "step " << step;
                ASSERT_EQ(list.Count(), before);
            } else {
                ASSERT_EQ(list.Count(), before + 1);
                ASSERT_EQ(got, list.LastNode());
                ASSERT_EQ(dataOf(got), d);
            }
        } else if (op < 75) {
            const Bytes d = pick();
            TCustomTile *expected = list.GetByListWalk(d.data(), wx, wy);
            ASSERT_EQ(list.Get(d.data(), ix, iy), expected) << "step " << step;
            ASSERT_EQ(std::pair(ix, iy), std::pair(wx, wy)) << "step " << step;
        } else if (op < 80) {
            list.setOptimization(!list.Optimization());
        } else if (op < 85 && list.Count() > 0) {
            list.Remove(int32_t(rng() % unsigned(list.Count())));
        } else if (op < 90 && list.Count() > 1) {
            list.Exchange(int32_t(rng() % unsigned(list.Count())), int32_t(rng() % unsigned(list.Count())));
        } else if (op < 94 && list.Count() > 1) {
            list.MoveTo(int32_t(rng() % unsigned(list.Count())), int32_t(rng() % unsigned(list.Count() + 1)));
        } else if (op < 98 && list.Count() > 0) {
            auto *t = static_cast<TCustomTile *>(list.GetNode(int32_t(rng() % unsigned(list.Count()))));
            const Bytes d = pick();
            std::copy(d.begin(), d.end(), t->TileDataForWrite());
        } else if (op < 99 && sibling) {
            // Tiles of another class with the same size join the list: they mirror by their own layout.
            TTileList other(*sibling, false);
            bool x, y;
            for (int k = 0; k < 3; ++k)
                other.AddOrGet(pick().data(), x, y);
            list.Append(&other);
        } else {
            list.AddFixed(int32_t(rng() % 64)); // blank tiles
        }
    }
    EXPECT_GT(list.Count(), 10);
    if (sibling) {
        bool mixed = false;
        for (TNode *n = list.RootNode(); n; n = n->Next())
            mixed = mixed || &n->classType() == sibling;
        EXPECT_TRUE(mixed);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TileListIndex, ::testing::Values(tt2bitNES, tt4bit, tt2bitMSX, tt4bitSNES, tt4bit4x4));

} // namespace
