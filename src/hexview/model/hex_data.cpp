// The hex editor's bytes, undo steps, change marks and search.
#include "hex_data.h"

#include "text/byte_search.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace ktm {

namespace {

// Size change of one edit: positive when it grows the data, negative when it shrinks it. Replacing
// 3 bytes by 1 gives -2.
int64_t delta(const THexEdit &e) { return int64_t(e.bytes.size()) - int64_t(e.old.size()); }

} // namespace

THexData::THexData() = default;
THexData::~THexData() = default;

// Estimated storage of a step, checked by trimUndo against m_undoLimit: 64 per step plus 48 per
// edit plus both byte arrays. One edit turning 2 bytes into 3 costs 64 + 2 + 3 + 48 = 117.
int64_t THexData::Step::cost() const
{
    int64_t c = 64;
    for (const THexEdit &e : edits) c += e.old.size() + e.bytes.size() + 48;
    return c;
}

// Both arguments are clamped, so the copy never reads past m_size. With size 50, pos 10 and count
// 100, it returns 40 bytes; a pos past the end returns an empty array.
QByteArray THexData::bytes(int64_t pos, int64_t count) const
{
    pos = std::clamp<int64_t>(pos, 0, m_size);
    count = std::clamp<int64_t>(count, 0, m_size - pos);
    return QByteArray(reinterpret_cast<const char *>(m_data.get()) + pos, count);
}

// Grows to the largest of the request, 1.5 times the present capacity, and 4096. Only the m_size
// live bytes are copied across. On a failed allocation it returns false and the old block stays in
// place.
bool THexData::reserve(int64_t capacity)
{
    if (capacity <= m_capacity) return true;
    const int64_t newCap = std::max({capacity, m_capacity + m_capacity / 2, int64_t(4096)});
    TBitStream::Block block = TBitStream::allocateBlock(newCap);
    if (!block) return false;
    if (m_size) std::memcpy(block.get(), m_data.get(), size_t(m_size));
    m_data = std::move(block);
    m_capacity = newCap;
    return true;
}

void THexData::copyBytes(uint8_t *dst, const uint8_t *src, int64_t count)
{
    // Below 16 MiB (four pieces), or with a single core, one plain memcpy. Above that, thread 0
    // takes pieces 0, 2, 4… and thread 1 takes 1, 3, 5…. For 20 MiB, thread 0 copies pieces 0, 2
    // and 4, and thread 1 copies 1 and 3.
    constexpr int64_t kPiece = int64_t(4) << 20; // two huge pages
    if (count < 4 * kPiece || std::thread::hardware_concurrency() < 2) {
        if (count > 0) std::memcpy(dst, src, size_t(count));
        return;
    }
    // Fresh pages are zero-filled by the kernel on first touch, which costs about as much as the copy
    // itself; with the pieces interleaved, both cores fault and fill at once.
    auto work = [=](int64_t first) {
        // The min() shortens the last piece when count is not a multiple of 4 MiB.
        for (int64_t at = first * kPiece; at < count; at += 2 * kPiece)
            std::memcpy(dst + at, src + at, size_t(std::min(kPiece, count - at)));
    };
    std::thread second;
    try {
        // When no thread can be started, std::system_error is thrown, and the whole copy then runs
        // on this thread.
        second = std::thread(work, 1);
    } catch (const std::system_error &) {
        std::memcpy(dst, src, size_t(count)); // no thread to be had: one pass
        return;
    }
    work(0);
    second.join();
}

// A negative count counts as empty. The block is kept only when count lies between half the
// capacity and the capacity. A null src with a nonzero count zero-fills the kept block. On a
// failed allocation it returns false before m_size or any state is touched.
bool THexData::load(const void *src, int64_t count)
{
    count = std::max<int64_t>(count, 0);
    // A reload of about the same size (the window takes the document again after every outside change)
    // reuses the block: its pages are already mapped, so the load is one copy.
    if (m_data && count <= m_capacity && count >= m_capacity / 2) {
        if (count && src) copyBytes(m_data.get(), static_cast<const uint8_t *>(src), count);
        else if (count) std::memset(m_data.get(), 0, size_t(count));
    } else {
        // A fresh block reads as zero: only the copy writes it.
        TBitStream::Block block = TBitStream::allocateBlock(std::max<int64_t>(count, 1));
        if (!block) return false;
        if (count && src) copyBytes(block.get(), static_cast<const uint8_t *>(src), count);
        m_data = std::move(block);
        // Capacity is at least 1, so the block is never allocated empty.
        m_capacity = std::max<int64_t>(count, 1);
    }
    m_size = count;
    resetState();
    return true;
}

// Capacity is recorded as the byte count, even if the block is larger, so the next growth goes
// through reserve and reallocates.
void THexData::adopt(TBitStream::Block block, int64_t count)
{
    m_data = std::move(block);
    m_size = std::max<int64_t>(count, 0);
    m_capacity = std::max<int64_t>(m_size, 1);
    resetState();
}

// Lo above hi is the empty dirty span: takeDirty then gives nothing, and the min/max in apply
// start fresh. m_mergeable and m_undoLimit are left as they were.
void THexData::resetState()
{
    m_steps.clear();
    m_index = 0;
    m_modified = false;
    m_changed.clear();
    m_dirtyLo = INT64_MAX;
    m_dirtyHi = INT64_MIN;
}

// Edits must be ascending, non-overlapping and given in the coordinates before the step. There are
// three paths. Same-length edits are written in place. A single resizing edit reserves room, moves
// the tail and then writes. Several resizing edits are rebuilt into a new block gap by gap. A
// failed allocation throws std::bad_alloc before any byte is changed.
void THexData::apply(const std::vector<THexEdit> &edits)
{
    if (edits.empty()) return;
    const int64_t oldSize = m_size;
    int64_t total = 0;
    bool sameLength = true;
    for (const THexEdit &e : edits) {
        total += delta(e);
        sameLength = sameLength && e.old.size() == e.bytes.size();
    }
    const int64_t newSize = oldSize + total;
    if (sameLength) {
        for (const THexEdit &e : edits)
            if (!e.bytes.isEmpty()) std::memcpy(m_data.get() + e.pos, e.bytes.constData(), size_t(e.bytes.size()));
    } else if (edits.size() == 1) {
        const THexEdit &e = edits.front();
        if (!reserve(newSize)) throw std::bad_alloc();
        uint8_t *d = m_data.get();
        const int64_t tail = oldSize - e.pos - e.old.size();
        std::memmove(d + e.pos + e.bytes.size(), d + e.pos + e.old.size(), size_t(tail));
        if (!e.bytes.isEmpty()) std::memcpy(d + e.pos, e.bytes.constData(), size_t(e.bytes.size()));
    } else {
        TBitStream::Block block = TBitStream::allocateBlock(std::max<int64_t>(newSize, 1));
        if (!block) throw std::bad_alloc();
        const uint8_t *s = m_data.get();
        uint8_t *d = block.get();
        int64_t from = 0;
        for (const THexEdit &e : edits) {
            std::memcpy(d, s + from, size_t(e.pos - from));
            d += e.pos - from;
            if (!e.bytes.isEmpty()) std::memcpy(d, e.bytes.constData(), size_t(e.bytes.size()));
            d += e.bytes.size();
            from = e.pos + e.old.size();
        }
        std::memcpy(d, s + from, size_t(oldSize - from));
        m_data = std::move(block);
        m_capacity = std::max<int64_t>(newSize, 1);
    }
    m_size = newSize;
    markEdits(edits);
    m_modified = true;
    m_dirtyLo = std::min(m_dirtyLo, edits.front().pos);
    const THexEdit &last = edits.back();
    // last.pos is in the old coordinates. total minus delta(last) is the sum of the earlier edits'
    // deltas, which moves it into the new ones. With (10: 1→2 bytes) and (20: 2→1 bytes), total is
    // 0, the last edit starts at 21 and ends at 22.
    const int64_t lastEnd = last.pos + (total - delta(last)) + last.bytes.size();
    // A size change shifts everything behind the first edit, so the span runs to the larger of the
    // old and new sizes.
    m_dirtyHi = std::max(m_dirtyHi, total != 0 ? std::max(oldSize, newSize) : lastEnd);
    if (total != 0 && m_dirtyHi < m_dirtyLo) m_dirtyHi = m_dirtyLo;
}

// Existing marks are first moved through the edits' shifts; then each edit's new bytes are marked.
// map() finds the last edit whose old end is at or before p and adds its cumulative delta. With
// edit (10: 2→5 bytes), mark [20,25) becomes [23,28) and mark [5,11) stays. Marks shrunk to
// nothing by a deletion are dropped.
void THexData::markEdits(const std::vector<THexEdit> &edits)
{
    int64_t total = 0;
    for (const THexEdit &e : edits) total += delta(e);
    if (total != 0 && !m_changed.empty()) {
        // Positions behind each edit move by the sizes changed before them.
        std::vector<std::pair<int64_t, int64_t>> shift; // old end of edit -> cumulative delta after it
        int64_t cum = 0;
        for (const THexEdit &e : edits) {
            cum += delta(e);
            shift.emplace_back(e.pos + e.old.size(), cum);
        }
        auto map = [&](int64_t p) {
            // The pair (p, INT64_MAX) makes upper_bound also pass entries whose end equals p, so a
            // position exactly at an edit's old end moves too.
            auto it = std::upper_bound(shift.begin(), shift.end(), std::pair<int64_t, int64_t>(p, INT64_MAX));
            return it == shift.begin() ? p : p + std::prev(it)->second;
        };
        std::map<int64_t, int64_t> moved;
        for (const auto &[s, e] : m_changed) {
            const int64_t ns = map(s), ne = std::max(map(e), ns);
            if (ne > ns) moved[ns] = std::max(moved[ns], ne);
        }
        m_changed.swap(moved);
    }
    int64_t cum = 0;
    for (const THexEdit &e : edits) {
        // e.pos plus the earlier deltas gives the edit's start after the step. Pure deletions mark
        // nothing, because setChanged ignores a count of 0.
        setChanged(e.pos + cum, e.bytes.size());
        cum += delta(e);
    }
}

// Joins the new range with a preceding interval that reaches s (touching counts) and with every
// following interval that starts at or before e. With {[0,4),[6,8)}, setChanged(4,2) leaves
// {[0,8)}.
void THexData::setChanged(int64_t pos, int64_t count)
{
    if (count <= 0) return;
    int64_t s = pos, e = pos + count;
    auto it = m_changed.upper_bound(s);
    if (it != m_changed.begin() && std::prev(it)->second >= s) {
        --it;
        s = it->first;
        e = std::max(e, it->second);
        it = m_changed.erase(it);
    }
    while (it != m_changed.end() && it->first <= e) {
        e = std::max(e, it->second);
        it = m_changed.erase(it);
    }
    m_changed.emplace(s, e);
}

// Takes the interval with the largest start not above pos; pos is inside it when that interval
// ends after pos.
bool THexData::isChanged(int64_t pos) const
{
    auto it = m_changed.upper_bound(pos);
    return it != m_changed.begin() && std::prev(it)->second > pos;
}

// Clearing the flag also drops every mark, so a saved state draws unmarked. The undo history is
// kept.
void THexData::setModified(bool value)
{
    m_modified = value;
    if (!value) m_changed.clear();
}

// Undo runs on the state after the step, so old and new bytes swap and each position moves by the
// earlier deltas. (10: 2→5 bytes) and (20: 1→1 byte) invert to (10: 5→2 bytes) and (23: 1→1 byte).
std::vector<THexEdit> THexData::inverse(const std::vector<THexEdit> &edits)
{
    std::vector<THexEdit> inv;
    inv.reserve(edits.size());
    int64_t cum = 0;
    for (const THexEdit &e : edits) {
        inv.push_back({e.pos + cum, e.bytes, e.old});
        cum += delta(e);
    }
    return inv;
}

// An edit that changes nothing returns false and pushes no step. m_mergeable is set after push, so
// only the next merging call sees whether this one took part.
bool THexData::replace(int64_t pos, int64_t count, const QByteArray &bytes, const QString &description, bool merge)
{
    pos = std::clamp<int64_t>(pos, 0, m_size);
    count = std::clamp<int64_t>(count, 0, m_size - pos);
    THexEdit edit{pos, this->bytes(pos, count), bytes};
    if (edit.old == edit.bytes) return false;
    std::vector<THexEdit> edits{std::move(edit)};
    apply(edits);
    push(Step{std::move(edits), description}, merge);
    m_mergeable = merge;
    return true;
}

// The set is checked whole before anything is applied; one edit out of order or out of range
// rejects all of them. The old bytes given are what undo writes back; they are not read from the
// data here. Unchanged edits are dropped but still count for the ordering check.
bool THexData::applyEdits(std::vector<THexEdit> edits, const QString &description)
{
    int64_t from = 0;
    std::vector<THexEdit> kept;
    for (THexEdit &e : edits) {
        if (e.pos < from || e.pos + e.old.size() > m_size) return false; // overlapping or outside
        from = e.pos + e.old.size();
        if (e.old != e.bytes) kept.push_back(std::move(e));
    }
    if (kept.empty()) return false;
    apply(kept);
    push(Step{std::move(kept), description}, false);
    m_mergeable = false;
    return true;
}

bool THexData::mapBytes(int64_t pos, int64_t count, const std::array<uint8_t, 256> &map, const QString &description)
{
    // bytes() clamps the range, and old.size() passes the clamped count on to replace. The mapping
    // keeps the length, so apply takes the in-place path.
    QByteArray old = bytes(pos, count);
    QByteArray mapped = old;
    for (char &c : mapped) c = char(map[uint8_t(c)]);
    if (mapped == old) return false;
    return replace(pos, old.size(), mapped, description);
}

void THexData::push(Step step, bool merge)
{
    // A new step discards every step that could still be redone.
    m_steps.erase(m_steps.begin() + ptrdiff_t(m_index), m_steps.end());
    if (merge && m_mergeable && !m_steps.empty() && m_steps.back().description == step.description &&
        m_steps.back().edits.size() == 1 && step.edits.size() == 1) {
        THexEdit &last = m_steps.back().edits.front();
        const THexEdit &next = step.edits.front();
        // The second half of a typed byte, inside what the step wrote: the step writes the new value.
        if (next.old.size() == next.bytes.size() && next.pos >= last.pos &&
            next.pos + next.bytes.size() <= last.pos + last.bytes.size()) {
            last.bytes.replace(next.pos - last.pos, next.bytes.size(), next.bytes);
            m_index = m_steps.size();
            return;
        }
        // Joining at the end works because a single edit ending at last.pos + last.bytes.size()
        // after the step began at last.pos + last.old.size() before it. Typing "A" and then "B" at
        // 5 in insert mode gives (5: "" → "AB").
        if (next.pos == last.pos + last.bytes.size()) {
            last.old += next.old;
            last.bytes += next.bytes;
            m_index = m_steps.size();
            trimUndo();
            return;
        }
    }
    m_steps.push_back(std::move(step));
    m_index = m_steps.size();
    trimUndo();
}

// Drops the oldest steps until the total cost fits, but only steps before m_index, so redo steps
// stay. A single undoable step costing more than the limit is dropped too, leaving nothing to
// undo.
void THexData::trimUndo()
{
    if (m_undoLimit <= 0) return;
    int64_t total = 0;
    for (const Step &s : m_steps) total += s.cost();
    size_t drop = 0;
    while (total > m_undoLimit && drop < m_index && drop + 1 < m_steps.size() + 1) {
        total -= m_steps[drop].cost();
        ++drop;
    }
    if (drop) {
        m_steps.erase(m_steps.begin(), m_steps.begin() + ptrdiff_t(drop));
        m_index -= drop;
    }
}

void THexData::setUndoLimit(int64_t bytes)
{
    // A negative limit counts as 0, which means no limit.
    m_undoLimit = std::max<int64_t>(bytes, 0);
    trimUndo();
}

void THexData::clearUndo()
{
    m_steps.clear();
    m_index = 0;
}

std::optional<int64_t> THexData::undo()
{
    // Undo runs through apply, so the restored bytes are also marked changed and the data counts
    // as modified. The first edit's position is the same before and after the step, since no edit
    // precedes it.
    if (!canUndo()) return std::nullopt;
    const Step &step = m_steps[--m_index];
    apply(inverse(step.edits));
    m_mergeable = false;
    return step.edits.front().pos;
}

std::optional<int64_t> THexData::redo()
{
    if (!canRedo()) return std::nullopt;
    const Step &step = m_steps[m_index++];
    apply(step.edits);
    m_mergeable = false;
    return step.edits.front().pos;
}

std::optional<std::pair<int64_t, int64_t>> THexData::takeDirty()
{
    // This covers the empty sentinel as well. Taking the span resets it, so later edits start a
    // new span.
    if (m_dirtyLo >= m_dirtyHi) return std::nullopt;
    std::pair<int64_t, int64_t> span{m_dirtyLo, m_dirtyHi};
    m_dirtyLo = INT64_MAX;
    m_dirtyHi = INT64_MIN;
    return span;
}

int64_t THexData::find(const QByteArray &pattern, int64_t from, int64_t to, const std::array<uint8_t, 256> *fold,
                       const std::function<bool(int)> &progress) const
{
    const int64_t n = pattern.size();
    if (n == 0 || n > m_size) return -1;
    from = std::max<int64_t>(from, 0);
    // A negative to means the end of the data. lastStart is the last start at which the whole
    // pattern still fits: size 100 with a 4-byte pattern gives 96.
    const int64_t lastStart = (to < 0 ? m_size : std::min(to, m_size)) - n; // inclusive
    if (from > lastStart) return -1;
    const uint8_t *d = m_data.get();
    const auto *p = reinterpret_cast<const uint8_t *>(pattern.constData());
    constexpr int64_t kChunk = int64_t(64) << 20;
    for (int64_t start = from; start <= lastStart; start += kChunk) {
        // The search runs in 64 MiB chunks of start positions. Before every chunk but the first,
        // progress gets the percent of data passed; false ends the search with -1.
        if (progress && start != from && !progress(int((start * 100) / std::max<int64_t>(m_size, 1)))) return -1;
        const int64_t stop = std::min(lastStart, start + kChunk - 1); // last start position of this chunk
        if (!fold) {
            // The program's vector search (first and last byte compared over 32 or 64 starts at once).
            const int64_t hit = findBytes(d, m_size, p, n, start, stop + 1);
            if (hit >= 0) return hit;
            continue;
        }
        // With a fold table, the pattern is folded through the same table. Because i never passes
        // lastStart, d[i + k] stays inside the data.
        std::array<uint8_t, 256> f = *fold;
        QByteArray fp(pattern);
        for (char &c : fp) c = char(f[uint8_t(c)]);
        const auto *q = reinterpret_cast<const uint8_t *>(fp.constData());
        for (int64_t i = start; i <= stop; ++i) {
            if (f[d[i]] != q[0]) continue;
            int64_t k = 1;
            while (k < n && f[d[i + k]] == q[k]) ++k;
            if (k == n) return i;
        }
    }
    return -1;
}

std::vector<int64_t> THexData::findAll(const QByteArray &pattern, int64_t from, const std::array<uint8_t, 256> *fold,
                                       int64_t limit) const
{
    std::vector<int64_t> hits;
    if (pattern.isEmpty()) return hits;
    // The next search begins behind the whole previous hit, so hits never overlap: "aa" in "aaaa"
    // gives 0 and 2. A negative limit means no limit.
    for (int64_t at = find(pattern, from, -1, fold); at >= 0; at = find(pattern, at + pattern.size(), -1, fold)) {
        hits.push_back(at);
        if (limit >= 0 && int64_t(hits.size()) >= limit) break;
    }
    return hits;
}

} // namespace ktm
