// Linked node lists: chain maintenance, the united index table, copying with class checks, file persistence.
#include "node_list.h"

#include "file_io.h"

#include <QFile>

namespace ktm {

namespace {

// Gives a readable name for error messages, where a null source is reported as "nil".
QString classNameOrNil(const TNode *node)
{
    return node ? node->ClassName() : QStringLiteral("nil");
}

// Opens `fileName` for reading and hands the open file to `load`; the file closes when `load` throws.
template<class Load>
void loadFile(const QString &fileName, Load load)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw KtmError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    // The open error names both the file and the reason from QFile.
    load(f);
}

// Writes through a temporary file that replaces `fileName` only when completely written.
template<class Save>
void saveFile(const QString &fileName, Save save)
{
    SafeSaveFile f(fileName);
    f.open(); // keeps the original's permissions
    save(f);
    f.commit(); // fails when any write did
}

} // namespace

bool TNodeClass::InheritsFrom(const TNodeClass &other) const
{
    // Walks from this class up through its parents, itself included, and compares addresses. For
    // example, TNodeList's chain is TNodeList, then TNode, then null, so it inherits from TNode
    // and from itself.
    for (const TNodeClass *c = this; c; c = c->m_parent)
        if (c == &other)
            return true;
    return false;
}

std::unique_ptr<TNode> TNodeClass::create() const
{
    // A class with no factory cannot be instantiated, so create refuses it instead of returning
    // null.
    if (!m_factory)
        throw ENodeListError(QStringLiteral("Cannot create an instance of abstract class %1").arg(ClassName()));
    return m_factory();
}

// ---------------------------------------------------------------------------------------------------
// TNode

const TNodeClass &TNode::ClassType()
{
    // A function-local static gives one descriptor per class, which the address comparison in
    // InheritsFrom depends on.
    static const TNodeClass c("TNode", nullptr, []() -> std::unique_ptr<TNode> { return std::make_unique<TNode>(); });
    return c;
}

void TNode::Assign(const TNode *source)
{
    // The base only checks the source's class and copies nothing; a null source or one outside
    // AssignableClass throws.
    if (!source || !source->InheritsFrom(AssignableClass()))
        throw EConvertError(QStringLiteral("Cannot assign %1 to %2").arg(classNameOrNil(source), ClassName()));
}

void TNode::notifyChanged()
{
    // Only a node inside a list reports changes, and it reports them to that owner.
    if (FOwner)
        FOwner->NodeChanged(this);
}

// ---------------------------------------------------------------------------------------------------
// TStreamedNode

KTM_DEFINE_ABSTRACT_NODE_CLASS(TStreamedNode, TNode)

void TStreamedNode::LoadFromFile(const QString &fileName)
{
    loadFile(fileName, [this](QIODevice &d) { LoadFromStream(d); });
}

void TStreamedNode::SaveToFile(const QString &fileName) const
{
    saveFile(fileName, [this](QIODevice &d) { SaveToStream(d); });
}

// ---------------------------------------------------------------------------------------------------
// TNodeList

KTM_DEFINE_NODE_CLASS(TNodeList, TNode)

TNodeList::TNodeList() : FNodeClass(&TNode::ClassType())
{
    // A list accepts assignment or appending only from a TNodeList or one of its descendants.
    setAssignableClass(TNodeList::ClassType());
}

TNodeList::~TNodeList()
{
    // Free the chain directly: virtual hooks of subclasses must not run during destruction.
    for (TNode *n = FRoot; n;) {
        TNode *next = n->FNext;
        delete n;
        n = next;
    }
}

void TNodeList::setUnited(bool value)
{
    if (value) {
        // Rebuilds the lookup table and renumbers FIndex in chain order, which repairs the indices
        // that adds, moves and removals left unrenumbered.
        FNodes.resize(size_t(FCount));
        int32_t i = 0;
        for (TNode *n = FRoot; n; n = n->FNext, ++i) {
            n->FIndex = i;
            FNodes[size_t(i)] = n;
        }
    } else {
        // While the list is not united, GetNode and the link accessors rebuild the table on their
        // next call.
        FNodes.clear();
    }
    FUnited = value;
}

void TNodeList::setNodeClass(const TNodeClass &cls)
{
    FNodeClass = &cls;
}

TNode *const *TNodeList::RootLink()
{
    if (FCount == 0)
        return nullptr;
    // The returned array is valid only until the next change that leaves the united state.
    if (!FUnited)
        setUnited(true);
    return FNodes.data();
}

TNode *const *TNodeList::LastLink()
{
    if (FCount == 0)
        return nullptr;
    if (!FUnited)
        setUnited(true);
    return FNodes.data() + (FCount - 1);
}

TNode *TNodeList::AddNode(const TNodeClass *cls)
{
    // A null class falls back to the list's default node class.
    return AddCreated((cls ? cls : FNodeClass)->create());
}

TNode *TNodeList::AddCreated(std::unique_ptr<TNode> node)
{
    // A null node is ignored and nothing changes.
    if (!node)
        return nullptr;
    TNode *n = node.release();
    n->FOwner = this;
    // FCur is the tail, so the new node takes the next index and links after it.
    n->FIndex = FCount;
    n->FPrev = FCur;
    n->FNext = nullptr;
    if (FCur)
        FCur->FNext = n;
    else
        FRoot = n;
    FCur = n;
    ++FCount;
    // Dropping the table after each add means the next lookup rebuilds it in full.
    if (FUnited)
        setUnited(false);
    ChainChanged();
    return n;
}

void TNodeList::AppendCopy(const TNode *node)
{
    // Each copy is created from the source node's own class, not the list default, so subclass
    // nodes keep their type.
    AddNode(&node->classType())->Assign(node);
}

void TNodeList::TakeSettings(const TNodeList *source)
{
    setNodeClass(source->NodeClass());
}

void TNodeList::Assign(const TNode *source)
{
    TNode::Assign(source);
    if (source == this)
        return; // clearing first would lose the very nodes to copy
    const auto *src = dynamic_cast<const TNodeList *>(source);
    if (!src)
        throw EConvertError(QStringLiteral("Cannot assign %1 to %2").arg(source->ClassName(), ClassName()));
    TakeSettings(src);
    // The settings are taken before clearing, so the copies are made with the source's node class.
    Clear();
    for (const TNode *n = src->FRoot; n; n = n->FNext)
        AppendCopy(n);
}

void TNodeList::Append(const TNodeList *source)
{
    if (!source || !source->InheritsFrom(AssignableClass()))
        throw ENodeListError(QStringLiteral("Cannot append %1 to %2").arg(classNameOrNil(source), ClassName()));
    // The list's own default class is put back on both the normal and the exception path, so
    // Append never changes it.
    const TNodeClass *own = FNodeClass;
    TakeSettings(source);
    try {
        // Copy exactly the nodes present now: appending a list to itself doubles it once.
        const TNode *n = source->FRoot;
        for (int32_t i = 0, count = source->FCount; i < count && n; ++i, n = n->FNext)
            AppendCopy(n);
    } catch (...) {
        setNodeClass(*own);
        throw;
    }
    setNodeClass(*own);
}

void TNodeList::Clear()
{
    // BeforeClear runs while every node is still linked. Dropping the table first leaves no
    // pointers to freed nodes.
    BeforeClear();
    setUnited(false);
    TNode *n = FRoot;
    FRoot = FCur = nullptr;
    FCount = 0;
    while (n) {
        TNode *next = n->FNext;
        delete n;
        n = next;
    }
    ChainChanged();
}

TNode *TNodeList::GetNode(int32_t index)
{
    if (index < 0 || index >= FCount)
        return nullptr;
    if (!FUnited)
        setUnited(true);
    return FNodes[size_t(index)];
}

void TNodeList::unlink(TNode *node)
{
    // Mends the neighbours, the root and the tail. FCount and FIndex are left to the caller.
    if (node->FPrev)
        node->FPrev->FNext = node->FNext;
    else
        FRoot = node->FNext;
    if (node->FNext)
        node->FNext->FPrev = node->FPrev;
    else
        FCur = node->FPrev;
    node->FPrev = node->FNext = nullptr;
}

void TNodeList::insertBefore(TNode *node, TNode *before)
{
    // With no successor, the node is appended after the tail.
    if (!before) {
        node->FPrev = FCur;
        node->FNext = nullptr;
        if (FCur)
            FCur->FNext = node;
        else
            FRoot = node;
        FCur = node;
        return;
    }
    node->FNext = before;
    node->FPrev = before->FPrev;
    if (before->FPrev)
        before->FPrev->FNext = node;
    else
        FRoot = node;
    before->FPrev = node;
}

void TNodeList::Exchange(int32_t a, int32_t b)
{
    if (a == b)
        return;
    TNode *na = GetNode(a);
    TNode *nb = GetNode(b);
    if (!na || !nb)
        return;
    // Re-insert both nodes at each other's place; holding the following node handles neighbours.
    TNode *afterA = na->FNext;
    TNode *afterB = nb->FNext;
    // For a=1 and b=2 with chain A B, B is moved before A, giving B A.
    if (afterA == nb) {        // a directly before b
        unlink(nb);
        insertBefore(nb, na);
    } else if (afterB == na) { // b directly before a
        unlink(na);
        insertBefore(na, nb);
    } else {
        unlink(na);
        unlink(nb);
        // A null afterB, when b was last, puts na at the tail.
        insertBefore(na, afterB);
        insertBefore(nb, afterA);
    }
    // Only these two positions changed, so swapping their indices and table slots keeps the table
    // valid without a rebuild.
    std::swap(na->FIndex, nb->FIndex);
    if (FUnited)
        std::swap(FNodes[size_t(a)], FNodes[size_t(b)]);
    ChainChanged();
}

void TNodeList::MoveTo(int32_t from, int32_t to)
{
    // A `to` equal to FCount means the end. `to` counts positions before the unlink: moving 0 to 2
    // in A B C puts A before C, giving B A C.
    if (from == to || FCount < 2 || to > FCount || to < 0)
        return;
    TNode *node = GetNode(from);
    if (!node)
        return;
    TNode *before = to < FCount ? GetNode(to) : nullptr;
    unlink(node);
    insertBefore(node, before);
    // Every index between the two positions shifted, so the table is dropped.
    setUnited(false);
    ChainChanged();
}

void TNodeList::Remove(TNode *node)
{
    // A null node, or a node owned by another list, is ignored.
    if (!node || node->FOwner != this)
        return;
    // NodeRemoving sees the node while it is still linked and counted.
    NodeRemoving(node);
    unlink(node);
    --FCount;
    setUnited(false);
    delete node;
    ChainChanged();
}

void TNodeList::Remove(int32_t index)
{
    if (index < 0 || index >= FCount)
        return;
    // The range check spares GetNode a table rebuild for an index that does not exist.
    Remove(GetNode(index));
}

// ---------------------------------------------------------------------------------------------------
// TStreamedList

KTM_DEFINE_ABSTRACT_NODE_CLASS(TStreamedList, TNodeList)

void TStreamedList::LoadFromFile(const QString &fileName)
{
    // This is the same open-and-hand-over path that TStreamedNode uses.
    loadFile(fileName, [this](QIODevice &d) { LoadFromStream(d); });
}

void TStreamedList::SaveToFile(const QString &fileName) const
{
    saveFile(fileName, [this](QIODevice &d) { SaveToStream(d); });
}

} // namespace ktm
