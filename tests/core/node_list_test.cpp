// Node lists: chain integrity under Exchange/MoveTo/Remove, the united index table, class checks of
// Assign/Append with their messages, nested copies and file persistence.
#include "core/node_list.h"
#include "core/tile_list.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace ktm;

namespace {

// A list of `n` plain nodes; returns them in order for identity checks.
std::vector<TNode *> fill(TNodeList &list, int n)
{
    std::vector<TNode *> nodes;
    for (int i = 0; i < n; ++i)
        nodes.push_back(list.AddNode());
    return nodes;
}

// The chain read forwards as positions in `original`; also checks the backward links, the ends,
// the owner and Count.
std::vector<int> order(const TNodeList &list, const std::vector<TNode *> &original)
{
    std::vector<int> out;
    const TNode *prev = nullptr;
    for (const TNode *n = list.RootNode(); n; prev = n, n = n->Next()) {
        EXPECT_EQ(n->Prev(), prev);
        EXPECT_EQ(n->Owner(), &list);
        // A node that is not in `original` maps to original.size(), so a stray node shows up as an
        // out-of-range position.
        out.push_back(int(std::find(original.begin(), original.end(), n) - original.begin()));
    }
    // After the loop, `prev` is the last node reached, or null for an empty list.
    EXPECT_EQ(list.LastNode(), prev);
    EXPECT_EQ(int(out.size()), list.Count());
    return out;
}

TEST(NodeList, ExchangeSwapsPlacesAndIndexes)
{
    struct Case {
        int a, b;
        std::vector<int> expected;
    };
    // The pairs (2,2), (0,5) and (-1,2) leave the order unchanged: a swap with itself, and indexes
    // outside 0..4.
    const Case cases[] = {
        {0, 1, {1, 0, 2, 3, 4}}, {1, 0, {1, 0, 2, 3, 4}}, {0, 4, {4, 1, 2, 3, 0}}, {3, 1, {0, 3, 2, 1, 4}},
        {2, 2, {0, 1, 2, 3, 4}}, {0, 5, {0, 1, 2, 3, 4}}, {-1, 2, {0, 1, 2, 3, 4}}, {4, 3, {0, 1, 2, 4, 3}},
    };
    for (const Case &c : cases) {
        TNodeList list;
        const auto nodes = fill(list, 5);
        list.Exchange(c.a, c.b);
        EXPECT_EQ(order(list, nodes), c.expected) << c.a << "," << c.b;
        for (int i = 0; i < 5; ++i) {
            // After each swap, GetNode and each node's Index must agree with the new order.
            EXPECT_EQ(list.GetNode(i), nodes[size_t(c.expected[size_t(i)])]);
            EXPECT_EQ(list.GetNode(i)->Index(), i);
        }
    }
}

TEST(NodeList, MoveToInsertsBeforeTheNodeThatWasAtTarget)
{
    struct Case {
        int count, from, to;
        std::vector<int> expected;
    };
    // `to` equal to the count appends, so 0 -> 4 gives 1,2,3,0. Moving 1 before the node at 2
    // leaves it in place, and 0 -> 5 and 4 -> 0 are out of range and change nothing.
    const Case cases[] = {
        {4, 0, 4, {1, 2, 3, 0}}, {4, 3, 0, {3, 0, 1, 2}}, {4, 0, 2, {1, 0, 2, 3}}, {4, 3, 1, {0, 3, 1, 2}},
        {4, 1, 2, {0, 1, 2, 3}}, {4, 2, 2, {0, 1, 2, 3}}, {4, 0, 5, {0, 1, 2, 3}}, {4, 4, 0, {0, 1, 2, 3}},
        {1, 0, 1, {0}},
    };
    for (const Case &c : cases) {
        TNodeList list;
        const auto nodes = fill(list, c.count);
        list.MoveTo(c.from, c.to);
        EXPECT_EQ(order(list, nodes), c.expected) << c.from << "->" << c.to;
    }
}

TEST(NodeList, IndexesRenumberOnlyWhenUnitedAgain)
{
    TNodeList list;
    const auto nodes = fill(list, 4);
    EXPECT_EQ(list.GetNode(3), nodes[3]);
    EXPECT_TRUE(list.United());
    list.MoveTo(0, 4);
    // MoveTo drops the united state, and no index is renumbered until the next indexed access.
    EXPECT_FALSE(list.United());
    EXPECT_EQ(nodes[0]->Index(), 0); // stale until the next indexed access
    EXPECT_EQ(list.GetNode(0), nodes[1]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetNode(i)->Index(), i);
    EXPECT_EQ(nodes[0]->Index(), 3);
    EXPECT_EQ(list.GetNode(4), nullptr);
    EXPECT_EQ(list.GetNode(-1), nullptr);
    // RootLink and LastLink point at the first and last nodes, and both are null for an empty
    // list.
    EXPECT_EQ(*list.RootLink(), nodes[1]);
    EXPECT_EQ(*list.LastLink(), nodes[0]);
    TNodeList empty;
    EXPECT_EQ(empty.RootLink(), nullptr);
    EXPECT_EQ(empty.LastLink(), nullptr);
}

TEST(NodeList, RemoveFreesOnlyNodesOfThisList)
{
    TNodeList list, other;
    const auto nodes = fill(list, 4);
    TNode *foreign = other.AddNode();
    // A node owned by another list, a null pointer and an index past the end are all ignored; both
    // counts stay as they were.
    list.Remove(foreign);
    list.Remove(nullptr);
    list.Remove(7);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(other.Count(), 1);
    list.Remove(nodes[0]);
    list.Remove(2); // nodes[3] after the first removal
    EXPECT_EQ(order(list, nodes), (std::vector<int>{1, 2}));
    list.Remove(0);
    list.Remove(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.RootNode(), nullptr);
    EXPECT_EQ(list.LastNode(), nullptr);
}

TEST(NodeList, AssignAndAppendCheckTheSourceClass)
{
    TTileList tiles;
    tiles.AddNode();
    TNodeList plain;
    fill(plain, 2);
    TNode node;

    struct Case {
        std::function<void()> action;
        QString message;
        bool listError;
    };
    // Append failures are ENodeListError and Assign failures EConvertError, and a null source is
    // named "nil" in the message.
    const Case cases[] = {
        {[&] { tiles.Append(&plain); }, QStringLiteral("Cannot append TNodeList to TTileList"), true},
        {[&] { plain.Append(nullptr); }, QStringLiteral("Cannot append nil to TNodeList"), true},
        {[&] { tiles.Assign(&plain); }, QStringLiteral("Cannot assign TNodeList to TTileList"), false},
        {[&] { plain.Assign(&node); }, QStringLiteral("Cannot assign TNode to TNodeList"), false},
        {[&] { plain.Assign(nullptr); }, QStringLiteral("Cannot assign nil to TNodeList"), false},
    };
    for (const Case &c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const ENodeListError &e) {
            EXPECT_TRUE(c.listError);
            EXPECT_EQ(e.message(), c.message);
        } catch (const EConvertError &e) {
            EXPECT_FALSE(c.listError);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Targets unchanged.
    EXPECT_EQ(tiles.Count(), 1);
    EXPECT_EQ(plain.Count(), 2);
    // A plain list accepts any list, tile sets included.
    plain.Append(&tiles);
    EXPECT_EQ(plain.Count(), 3);
    EXPECT_EQ(plain.GetNode(2)->ClassName(), QStringLiteral("TCustomTile"));
    EXPECT_EQ(&plain.NodeClass(), &TNode::ClassType()); // own node class restored after Append
}

TEST(NodeList, CopiesNestedListsDeeplyAndAppendsToItselfOnce)
{
    TNodeList outer;
    outer.AddNode();
    // AddNode with a class type creates a nested list as a node of the outer list.
    auto *inner = static_cast<TNodeList *>(outer.AddNode(&TNodeList::ClassType()));
    fill(*inner, 3);

    TNodeList copy;
    fill(copy, 5);
    // Assign replaces the 5 existing nodes with copies of the 2 in `outer`, and the nested list is
    // copied as a new list that owns its own 3 nodes.
    copy.Assign(&outer);
    ASSERT_EQ(copy.Count(), 2);
    auto *innerCopy = dynamic_cast<TNodeList *>(copy.GetNode(1));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner);
    EXPECT_EQ(innerCopy->Count(), 3);
    EXPECT_EQ(innerCopy->RootNode()->Owner(), innerCopy);

    copy.Assign(&copy); // keeps its nodes
    EXPECT_EQ(copy.Count(), 2);
    // Appending to itself copies the 2 nodes present at the start exactly once, giving 4; node 3
    // is a copy of the nested list with 3 nodes.
    copy.Append(&copy);
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_EQ(static_cast<TNodeList *>(copy.GetNode(3))->Count(), 3);
}

TEST(NodeList, StreamedListsSaveAndLoadFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.bin"));
    TTileList tiles(TTile2BPP_NES::ClassType(), false);
    bool x, y;
    // 16 bytes make one 2bpp 8 x 8 tile, 64 * 2 / 8.
    uint8_t data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = uint8_t(i * 7);
    // The mirror outputs `x` and `y` are required by the call but not checked here.
    tiles.AddOrGet(data, x, y);
    tiles.SaveToFile(path);

    TTileList loaded(TTile2BPP_NES::ClassType(), false);
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_TRUE(std::equal(data, data + 16, loaded.FastTiles()[0]->TileData()));
    EXPECT_THROW(loaded.LoadFromFile(dir.filePath(QStringLiteral("missing.bin"))), KtmError);
    // Loading a missing file and saving into a missing directory both throw.
    EXPECT_THROW(tiles.SaveToFile(dir.filePath(QStringLiteral("no/such/dir/x.bin"))), KtmError);

    auto *tile = static_cast<TCustomTile *>(loaded.GetNode(0));
    const QString tilePath = dir.filePath(QStringLiteral("tile.bin"));
    // A single tile also saves on its own and loads into a standalone tile of the same class.
    tile->SaveToFile(tilePath);
    TTile2BPP_NES single;
    single.LoadFromFile(tilePath);
    EXPECT_TRUE(std::equal(data, data + 16, single.TileData()));
}

} // namespace
