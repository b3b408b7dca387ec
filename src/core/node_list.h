// Linked node lists with an on-demand index table, class references for type checks and node creation,
// and stream/file persistence for the streamed variants.
#pragma once

#include "error.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace ktm {

class TNode;
class TNodeList;

// Raised when a node or list is given a source of the wrong class: "Cannot assign %s to %s".
class EConvertError : public KtmError
{
public:
    using KtmError::KtmError;
};

// Raised by list operations: "Cannot append %s to %s".
class ENodeListError : public KtmError
{
public:
    using KtmError::KtmError;
};

// A class reference: the name, the parent class and a factory (none for abstract classes). Used for
// the "is an instance of" checks of Assign/Append and by AddNode to create nodes of a given class.
class TNodeClass
{
public:
    using Factory = std::unique_ptr<TNode> (*)();
    TNodeClass(const char *name, const TNodeClass *parent, Factory factory)
        : m_name(name), m_parent(parent), m_factory(factory)
    {
    }
    TNodeClass(const TNodeClass &) = delete;
    TNodeClass &operator=(const TNodeClass &) = delete;

    QString ClassName() const { return QString::fromLatin1(m_name); }
    const TNodeClass *ClassParent() const { return m_parent; }
    bool InheritsFrom(const TNodeClass &other) const;
    bool isAbstract() const { return m_factory == nullptr; }
    // A new instance; throws ENodeListError for an abstract class.
    std::unique_ptr<TNode> create() const;

private:
    const char *m_name;
    const TNodeClass *m_parent;
    Factory m_factory;
};

// Declares the class reference of a node class: `ClassType()` for the class, `classType()` for an instance.
#define KTM_NODE_CLASS                                                                                  \
public:                                                                                                 \
    static const ::ktm::TNodeClass &ClassType();                                                        \
    const ::ktm::TNodeClass &classType() const override { return ClassType(); }                         \
                                                                                                        \
private:

// Defines the class reference of a concrete (KTM_DEFINE_NODE_CLASS) or abstract class.
#define KTM_DEFINE_NODE_CLASS(Cls, Parent)                                                              \
    const ::ktm::TNodeClass &Cls::ClassType()                                                           \
    {                                                                                                   \
        static const ::ktm::TNodeClass c(#Cls, &Parent::ClassType(),                                    \
                                         []() -> std::unique_ptr<::ktm::TNode> { return std::make_unique<Cls>(); }); \
        return c;                                                                                       \
    }
#define KTM_DEFINE_ABSTRACT_NODE_CLASS(Cls, Parent)                                                     \
    const ::ktm::TNodeClass &Cls::ClassType()                                                           \
    {                                                                                                   \
        static const ::ktm::TNodeClass c(#Cls, &Parent::ClassType(), nullptr);                          \
        return c;                                                                                       \
    }

// A node of a list. It knows its owning list, its neighbours and its position (valid after the list
// was last made united). Nodes inside a list are owned by that list.
class TNode
{
public:
    TNode() = default;
    virtual ~TNode() = default;
    TNode(const TNode &) = delete;
    TNode &operator=(const TNode &) = delete;

    static const TNodeClass &ClassType();
    virtual const TNodeClass &classType() const { return ClassType(); }
    QString ClassName() const { return classType().ClassName(); }
    bool InheritsFrom(const TNodeClass &cls) const { return classType().InheritsFrom(cls); }

    int32_t Index() const { return FIndex; }
    TNodeList *Owner() const { return FOwner; }
    TNode *Prev() const { return FPrev; }
    TNode *Next() const { return FNext; }
    // The class whose instances Assign accepts: the node's own class unless a subclass narrows or widens it.
    const TNodeClass &AssignableClass() const { return FAssignableClass ? *FAssignableClass : classType(); }

    // Checks the source: raises EConvertError "Cannot assign <source class or nil> to <this class>" when
    // it is missing or not an instance of the assignable class. Subclasses copy their data after it.
    virtual void Assign(const TNode *source);

protected:
    void setAssignableClass(const TNodeClass &cls) { FAssignableClass = &cls; }
    // Tells the owning list that this node's content changed (lists that index content rebuild it).
    void notifyChanged();

private:
    friend class TNodeList;
    int32_t FIndex = 0;
    TNodeList *FOwner = nullptr;
    TNode *FPrev = nullptr;
    TNode *FNext = nullptr;
    const TNodeClass *FAssignableClass = nullptr;
};

// A node that saves to and loads from a stream, and on top of that a file.
class TStreamedNode : public TNode
{
    KTM_NODE_CLASS
public:
    virtual void LoadFromStream(QIODevice &stream) = 0;
    virtual void SaveToStream(QIODevice &stream) const = 0;
    // Open the file (reading: read-only; saving: replaced only once completely written) and call the
    // stream operation. Throws KtmError when the file cannot be opened or written.
    virtual void LoadFromFile(const QString &fileName);
    virtual void SaveToFile(const QString &fileName) const;
};

// A doubly linked chain of owned nodes that can also be indexed like an array: the index table is
// built on the first indexed access after a change ("united") and renumbers every node's Index.
// A list is itself a node, so lists nest.
class TNodeList : public TNode
{
    KTM_NODE_CLASS
public:
    TNodeList();
    ~TNodeList() override;

    TNode *RootNode() const { return FRoot; }
    TNode *LastNode() const { return FCur; }
    int32_t Count() const { return FCount; }
    bool United() const { return FUnited; }
    void setUnited(bool value);
    const TNodeClass &NodeClass() const { return *FNodeClass; }
    virtual void setNodeClass(const TNodeClass &cls);
    // Address of the first / last entry of the index table (the list is made united first); nil when empty.
    TNode *const *RootLink();
    TNode *const *LastLink();

    // Creates a node of the given class (NodeClass when nil) and appends it.
    TNode *AddNode(const TNodeClass *cls = nullptr);
    // Appends a node and takes ownership of it.
    TNode *AddCreated(std::unique_ptr<TNode> node);
    void Assign(const TNode *source) override;
    // Appends copies of every node of `source`; raises ENodeListError "Cannot append %s to %s" when the
    // source is missing or not an instance of the assignable class. NodeClass is kept.
    virtual void Append(const TNodeList *source);
    void Clear();
    // The node at `index`, nil outside 0..Count-1; makes the list united.
    TNode *GetNode(int32_t index);
    TNode *operator[](int32_t index) { return GetNode(index); }
    // Swaps the places (and Index values) of the nodes at a and b; nothing when equal or either is missing.
    void Exchange(int32_t a, int32_t b);
    // Moves the node at `from` before the node that was at `to` (to = Count: to the end).
    void MoveTo(int32_t from, int32_t to);
    // Unlinks and frees the node; nothing for nil, a node of another list or a missing index.
    void Remove(TNode *node);
    void Remove(int32_t index);

protected:
    virtual void BeforeClear() {}
    virtual void AppendCopy(const TNode *node);
    virtual void TakeSettings(const TNodeList *source);
    // Called whenever the chain changes (a node added, removed or moved, the list cleared).
    virtual void ChainChanged() {}
    // Called just before a node of this list is freed by Remove.
    virtual void NodeRemoving(TNode *) {}
    // Called when a node reports that its content changed.
    virtual void NodeChanged(TNode *) {}

private:
    friend class TNode;
    void unlink(TNode *node);
    void insertBefore(TNode *node, TNode *before); // before = nil: at the end

    TNode *FRoot = nullptr;
    TNode *FCur = nullptr;
    int32_t FCount = 0;
    bool FUnited = false;
    std::vector<TNode *> FNodes;
    const TNodeClass *FNodeClass;
};

// A list that saves to and loads from a stream, and on top of that a file.
class TStreamedList : public TNodeList
{
    KTM_NODE_CLASS
public:
    virtual void LoadFromStream(QIODevice &stream) = 0;
    virtual void SaveToStream(QIODevice &stream) const = 0;
    virtual void LoadFromFile(const QString &fileName);
    virtual void SaveToFile(const QString &fileName) const;
};

} // namespace ktm
