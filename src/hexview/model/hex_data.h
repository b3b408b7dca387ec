// The hex editor's bytes: its own copy of the data, edits as undoable records with descriptions, the
// marks of changed bytes, the span changed since the owner last took it (for copying edits back into
// the document), and searching. No widgets.
#pragma once

#include "core/bit_stream.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ktm {

// One replacement of the bytes [pos, pos + old.size()) by `bytes`.
struct THexEdit {
    int64_t pos = 0;
    QByteArray old;
    QByteArray bytes;
};

class THexData
{
public:
    THexData();
    ~THexData();
    THexData(const THexData &) = delete;
    THexData &operator=(const THexData &) = delete;

    int64_t size() const { return m_size; }
    const uint8_t *data() const { return m_data.get(); }
    uint8_t at(int64_t i) const { return i >= 0 && i < m_size ? m_data.get()[i] : 0; }
    QByteArray bytes(int64_t pos, int64_t count) const;

    // Replaces the whole content (undo history, marks and the changed span cleared); false when memory is
    // short (the content is then left as it was).
    bool load(const void *src, int64_t count);
    // Replaces the whole content by `count` bytes already laid out in `block` (from allocateBlock, at
    // least `count` bytes), as load() does but without copying them.
    void adopt(TBitStream::Block block, int64_t count);
    // Copies `count` bytes; large copies run on two threads, each taking every other 4 MiB piece, so
    // that the kernel fills fresh pages of the target on both cores.
    static void copyBytes(uint8_t *dst, const uint8_t *src, int64_t count);
    void clear() { load(nullptr, 0); }

    // --- edits; each is one undo step with a description, and returns false when it changed nothing ---
    // Replaces [pos, pos + count) by `bytes` (count 0: insert; empty bytes: delete). `merge`: a typed
    // byte that continues the previous step at its end joins it.
    bool replace(int64_t pos, int64_t count, const QByteArray &bytes, const QString &description, bool merge = false);
    bool overwrite(int64_t pos, const QByteArray &bytes, const QString &description, bool merge = false)
    {
        return replace(pos, std::min<int64_t>(bytes.size(), std::max<int64_t>(m_size - pos, 0)), bytes, description,
                       merge);
    }
    // Several non-overlapping replacements (ascending positions, in the data's present coordinates) as one
    // step, applied in one pass over the data.
    bool applyEdits(std::vector<THexEdit> edits, const QString &description);
    // Every byte of [pos, pos + count) through `map` as one step.
    bool mapBytes(int64_t pos, int64_t count, const std::array<uint8_t, 256> &map, const QString &description);

    // --- undo ---
    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < m_steps.size(); }
    QString undoDescription() const { return canUndo() ? m_steps[m_index - 1].description : QString(); }
    // Returns the position the cursor goes to (the start of the step), or nothing.
    std::optional<int64_t> undo();
    std::optional<int64_t> redo();
    // Undo storage limit in bytes; the oldest steps go first. 0: no limit.
    int64_t undoLimit() const { return m_undoLimit; }
    void setUndoLimit(int64_t bytes);
    void clearUndo();

    // --- state ---
    bool modified() const { return m_modified; }
    void setModified(bool value);
    // Bytes changed since load or the last save are drawn marked.
    bool isChanged(int64_t pos) const;
    void setChanged(int64_t pos, int64_t count);
    void clearChanged() { m_changed.clear(); }
    bool hasChanges() const { return !m_changed.empty(); }
    // The span [first, second) edited since the last take (positions in the data's present coordinates);
    // an edit that changes the size extends it to the larger of the two sizes.
    std::optional<std::pair<int64_t, int64_t>> takeDirty();
    bool hasDirty() const { return m_dirtyLo < m_dirtyHi; }

    // --- search ---
    // First start of `pattern` in [from, to) (the whole pattern inside the data); -1 when none. With
    // `fold`, bytes compare through it. `progress` (percent) returning false cancels (gives -1).
    int64_t find(const QByteArray &pattern, int64_t from, int64_t to = -1, const std::array<uint8_t, 256> *fold = nullptr,
                 const std::function<bool(int)> &progress = {}) const;
    // Every non-overlapping hit from `from` on, for replace-all; stops at `limit` hits when given.
    std::vector<int64_t> findAll(const QByteArray &pattern, int64_t from, const std::array<uint8_t, 256> *fold = nullptr,
                                 int64_t limit = -1) const;

private:
    struct Step {
        std::vector<THexEdit> edits; // ascending, in the coordinates before the step
        QString description;
        int64_t cost() const;
    };
    bool reserve(int64_t capacity);
    void apply(const std::vector<THexEdit> &edits);
    static std::vector<THexEdit> inverse(const std::vector<THexEdit> &edits);
    void markEdits(const std::vector<THexEdit> &edits);
    void push(Step step, bool merge);
    void trimUndo();
    void resetState();

    TBitStream::Block m_data;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    std::vector<Step> m_steps;
    size_t m_index = 0;
    bool m_mergeable = false; // the last step may take the next typed byte
    int64_t m_undoLimit = 0;
    bool m_modified = false;
    std::map<int64_t, int64_t> m_changed; // start -> end, disjoint
    int64_t m_dirtyLo = INT64_MAX;
    int64_t m_dirtyHi = INT64_MIN;
};

} // namespace ktm
