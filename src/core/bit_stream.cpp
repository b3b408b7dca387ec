// The document buffer: byte block, bit access, undo history and the incremental file-part checksum.
#include "bit_stream.h"

#include "crc32.h"

#include <algorithm>
#include <atomic>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace ktm {

namespace {

// Mapping granularity for large blocks (2 MiB); both the mapped length and the block start are
// rounded to it.
constexpr size_t kHugePage = size_t(2) << 20;
// Blocks from this size on get a mapping of their own; smaller ones come from malloc.
constexpr int64_t kMappedBlockMin = int64_t(4) << 20;
// Process-wide switch read by every allocateBlock call; relaxed ordering is enough because it
// guards no other data.
std::atomic<bool> g_hugePages{true};

} // namespace

void TBitStream::BlockDeleter::operator()(uint8_t *p) const
{
    // A nonzero length means the block came from its own mmap and is unmapped with exactly that
    // length; otherwise it came from calloc or realloc.
    if (mapped > 0)
        ::munmap(p, mapped);
    else
        std::free(p);
}

bool TBitStream::hugePages()
{
    return g_hugePages.load(std::memory_order_relaxed);
}

void TBitStream::setHugePages(bool on)
{
    g_hugePages.store(on, std::memory_order_relaxed);
}

TBitStream::TBitStream() = default;

TBitStream::~TBitStream()
{
    releaseData();
}

void TBitStream::releaseData()
{
    // Uses the current m_mapped, so the release matches how the block was obtained; this must run
    // before m_mapped is overwritten.
    BlockDeleter{m_mapped}(m_data);
    m_data = nullptr;
    m_mapped = 0;
}

TBitStream::Block TBitStream::allocateBlock(int64_t size)
{
    if (size < 0)
        return nullptr;
    if (size >= kMappedBlockMin && uint64_t(size) <= SIZE_MAX - 2 * kHugePage) {
        // Map a huge page more than needed and trim to a 2 MiB boundary on both sides; fresh
        // anonymous pages read as zero.
        const size_t length = (size_t(size) + kHugePage - 1) & ~(kHugePage - 1);
        // One extra huge page is mapped so that an aligned start can always be found inside the
        // range. For example, 5 MiB is rounded to 6 MiB and 8 MiB is mapped.
        void *raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            auto *base = static_cast<uint8_t *>(raw);
            // Bytes up to the next 2 MiB boundary. If base lies 1 MiB past a boundary, head is 1
            // MiB; an already aligned base gives 0.
            const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
            if (head > 0)
                ::munmap(base, head);
            // The tail left over is kHugePage - head, so head + length + tail equals the mapped
            // length + kHugePage.
            if (kHugePage - head > 0)
                ::munmap(base + head + length, kHugePage - head);
            uint8_t *block = base + head;
            if (hugePages())
                (void)::madvise(block, length, MADV_HUGEPAGE); // a kernel without them says no: fine
            // The deleter records the rounded length, so capacity and the later munmap both use
            // it.
            return Block(block, BlockDeleter{length});
        }
    }
    // calloc of a large block maps fresh zero pages without touching them.
    return Block(static_cast<uint8_t *>(std::calloc(size_t(std::max<int64_t>(size, 1)), 1)));
}

void TBitStream::adoptBlock(Block block, int64_t size)
{
    releaseData();
    // The deleter's length must be read before release(), which discards the deleter state.
    m_mapped = block.get_deleter().mapped;
    m_data = block.release();
    // A null block leaves an empty buffer instead of the requested size.
    m_size = m_data ? size : 0;
    m_capacity = m_mapped > 0 ? int64_t(m_mapped) : m_size;
    m_bytePos = 0;
    m_position = 0;
    // The cached block checksums describe the old content, so the next FileChecksum rebuilds them
    // all unless seedChecksums follows.
    markAllDirty();
}

void TBitStream::seedChecksums(int64_t romSize, std::vector<uint32_t> blockCrcs)
{
    setRomSize(romSize);
    const int64_t avail = std::min(m_romSize, m_size);
    // Example: a 150 KiB file part needs (150 + 63) / 64 = 3 checksums. Any other count leaves the
    // cache fully dirty.
    if (int64_t(blockCrcs.size()) != (avail + kChecksumBlock - 1) / kChecksumBlock)
        return; // does not describe this buffer: the next check computes everything
    m_blockCrc = std::move(blockCrcs);
    m_blockDirty.assign(m_blockCrc.size(), 0);
    m_allDirty = false;
}

void TBitStream::growTo(int64_t newSize)
{
    if (newSize <= m_size)
        return;
    if (newSize > m_capacity && m_mapped > 0) {
        // A mapped block moves to a larger block of its own kind.
        const int64_t cap = std::max<int64_t>(newSize, m_capacity + m_capacity / 2);
        Block bigger = allocateBlock(cap);
        if (!bigger)
            throw std::bad_alloc();
        std::memcpy(bigger.get(), m_data, size_t(m_size));
        releaseData();
        m_mapped = bigger.get_deleter().mapped;
        m_data = bigger.release();
        // If mmap failed, allocateBlock fell back to calloc, and the capacity is then the
        // requested cap.
        m_capacity = m_mapped > 0 ? int64_t(m_mapped) : cap;
    } else if (newSize > m_capacity) {
        int64_t cap = std::max<int64_t>(newSize, m_capacity + m_capacity / 2);
        auto *p = static_cast<uint8_t *>(std::realloc(m_data, size_t(cap)));
        if (!p) {
            // A second attempt asks for only the exact size before giving up.
            cap = newSize;
            p = static_cast<uint8_t *>(std::realloc(m_data, size_t(cap)));
            if (!p)
                throw std::bad_alloc();
        }
        m_data = p;
        m_capacity = cap;
    }
    // Bytes between the old and new size may hold stale data from an earlier shrink, so they are
    // zeroed.
    std::memset(m_data + m_size, 0, size_t(newSize - m_size));
    // While the buffer is shorter than the file part, min(romSize, size) changes, and with it the
    // block count and the last block's length.
    if (m_size < m_romSize)
        markAllDirty();
    m_size = newSize;
}

void TBitStream::setSize(int64_t newSize)
{
    newSize = std::max<int64_t>(newSize, 0);
    if (newSize > m_size) {
        growTo(newSize);
    } else if (newSize < m_size) {
        // Shrinking into the file part changes the covered length, so the whole cache is rebuilt.
        if (newSize < m_romSize)
            markAllDirty();
        m_size = newSize;
    }
}

void TBitStream::clear()
{
    setSize(0);
    m_bytePos = 0;
}

int64_t TBitStream::readBlock(void *dst, int64_t count)
{
    // Reads stop at the end of the buffer; a position at or past it yields 0 bytes.
    if (count <= 0 || m_bytePos >= m_size)
        return 0;
    const int64_t n = std::min(count, m_size - m_bytePos);
    std::memcpy(dst, m_data + m_bytePos, size_t(n));
    m_bytePos += n;
    return n;
}

void TBitStream::writeBlock(const void *src, int64_t count)
{
    if (count <= 0)
        return;
    growTo(m_bytePos + count);
    std::memcpy(m_data + m_bytePos, src, size_t(count));
    // Only blocks inside the file part are marked, but Modified is not flagged here; only
    // ByteStream, bytesForWrite and ClearMemory set m_needToBeChecked.
    markDirty(m_bytePos, count);
    m_bytePos += count;
}

uint8_t *TBitStream::ByteStream()
{
    m_needToBeChecked = true;
    markAllDirty();
    return m_data;
}

uint8_t *TBitStream::bytesForWrite(int64_t address, int64_t count)
{
    Q_ASSERT(address >= 0 && address <= m_size);
    m_needToBeChecked = true;
    markDirty(address, count);
    return m_data + address;
}

void TBitStream::markDirty(int64_t address, int64_t count)
{
    if (m_allDirty || count <= 0)
        return;
    // The range is clipped to the file part. Example: address 65530 with count 10 marks blocks 0
    // and 1.
    const int64_t end = std::min(address + count, std::min(m_romSize, m_size));
    address = std::max<int64_t>(address, 0);
    if (address >= end)
        return;
    const int64_t last = std::min<int64_t>((end - 1) / kChecksumBlock, int64_t(m_blockDirty.size()) - 1);
    for (int64_t b = address / kChecksumBlock; b <= last; ++b)
        m_blockDirty[size_t(b)] = 1;
}

void TBitStream::setPosition(int64_t value)
{
    // The end position Length() is accepted, and the byte position follows the bit position.
    if (value < 0 || value > Length())
        return;
    m_position = value;
    m_bytePos = value / 8;
}

void TBitStream::setRomSize(int64_t value)
{
    value = std::max<int64_t>(value, 0);
    if (value != m_romSize)
        markAllDirty();
    m_romSize = value;
}

bool TBitStream::Modified()
{
    if (!m_needToBeChecked)
        return m_modified;
    m_needToBeChecked = false;
    // The comparison runs only while not yet modified, so the checksum is skipped once the flag is
    // set.
    if (!m_modified && FileChecksum() != m_crc32)
        m_modified = true; // sticky: only opening, reloading or saving clears it
    return m_modified;
}

uint32_t TBitStream::FileChecksum()
{
    // Block checksums start from 0 and are folded in order: the running value is shifted by the
    // next block's length, then XORed with that block's checksum.
    static const Crc32Shifter shiftBlock(kChecksumBlock);
    const int64_t avail = std::min(m_romSize, m_size);
    const size_t blocks = size_t((avail + kChecksumBlock - 1) / kChecksumBlock);
    if (m_allDirty || m_blockCrc.size() != blocks) {
        m_blockCrc.assign(blocks, 0);
        m_blockDirty.assign(blocks, 1);
        m_allDirty = false;
    }
    for (size_t b = 0; b < blocks; ++b) {
        if (!m_blockDirty[b])
            continue;
        const int64_t start = int64_t(b) * kChecksumBlock;
        // The last block may be short. For avail = 150 KiB, block 2 covers 22 KiB.
        const int64_t len = std::min(kChecksumBlock, avail - start);
        m_blockCrc[b] = Crc32Update(0, m_data + start, size_t(len));
        m_blockDirty[b] = 0;
    }
    uint32_t total = 0;
    if (blocks > 0) {
        for (size_t b = 0; b + 1 < blocks; ++b)
            total = shiftBlock(total) ^ m_blockCrc[b];
        const int64_t lastLen = avail - int64_t(blocks - 1) * kChecksumBlock;
        total = Crc32ShiftZeros(total, uint64_t(lastLen)) ^ m_blockCrc[blocks - 1];
    }
    // File-part bytes past the end of the buffer count as zeros without being stored.
    if (m_romSize > avail)
        total = Crc32ShiftZeros(total, uint64_t(m_romSize - avail));
    return total;
}

uint32_t TBitStream::GetBit(int64_t index) const
{
    if (index < 0 || index >= Length())
        return 0;
    // Example: index 10 is byte 1, shifted right by 7 - 2 = 5.
    return (m_data[index >> 3] >> (7 - (index & 7))) & 1u;
}

void TBitStream::SetBit(int64_t index, uint32_t value)
{
    if (index < 0 || index >= Length())
        return;
    const uint8_t mask = uint8_t(0x80u >> (index & 7));
    // Going through bytesForWrite marks the byte's block dirty and flags the Modified check.
    uint8_t *p = bytesForWrite(index >> 3, 1);
    *p = value == 1 ? uint8_t(*p | mask) : uint8_t(*p & ~mask);
}

uint32_t TBitStream::Read()
{
    const uint32_t bit = GetBit(m_position);
    ++m_position;
    return bit;
}

uint32_t TBitStream::Read(int bitCount)
{
    uint32_t v = 0;
    for (int i = 0; i < bitCount; ++i)
        v = (v << 1) | Read();
    return v;
}

uint8_t TBitStream::ReadByte()
{
    // The byte containing the current bit is read whole, ignoring the bit offset, and the position
    // then advances 8 bits.
    const uint8_t v = byteAt(m_position >> 3);
    m_position += 8;
    return v;
}

uint16_t TBitStream::Read_BE_Word()
{
    const int64_t b = m_position >> 3;
    m_position += 16;
    return uint16_t(byteAt(b) << 8 | byteAt(b + 1));
}

uint16_t TBitStream::Read_LE_Word()
{
    const int64_t b = m_position >> 3;
    m_position += 16;
    return uint16_t(byteAt(b) | byteAt(b + 1) << 8);
}

uint32_t TBitStream::Read_BE_DWORD()
{
    const int64_t b = m_position >> 3;
    m_position += 32;
    return uint32_t(byteAt(b)) << 24 | uint32_t(byteAt(b + 1)) << 16 | uint32_t(byteAt(b + 2)) << 8 |
           byteAt(b + 3);
}

uint32_t TBitStream::Read_LE_DWORD()
{
    const int64_t b = m_position >> 3;
    m_position += 32;
    return uint32_t(byteAt(b)) | uint32_t(byteAt(b + 1)) << 8 | uint32_t(byteAt(b + 2)) << 16 |
           uint32_t(byteAt(b + 3)) << 24;
}

void TBitStream::Write(uint8_t bit)
{
    const int64_t byte = m_position >> 3;
    // Grows by one byte when the position reaches past the end, so that SetBit's range check
    // accepts the bit.
    if (byte >= m_size)
        growTo(byte + 1);
    SetBit(m_position, bit);
    ++m_position;
}

void TBitStream::Write(uint32_t value, int bitCount)
{
    // Bits are written from the most significant of the low bitCount bits down.
    for (int i = bitCount - 1; i >= 0; --i)
        Write(uint8_t((value >> i) & 1u));
}

void TBitStream::WriteByte(uint8_t value)
{
    // Writes the byte containing the bit position. Example: position 13 overwrites byte 1 and
    // leaves the position at 21.
    m_bytePos = m_position >> 3;
    writeBlock(&value, 1);
    m_position += 8;
}

void TBitStream::Write_BE_Word(uint16_t value)
{
    WriteByte(uint8_t(value >> 8));
    WriteByte(uint8_t(value));
}

void TBitStream::Write_LE_Word(uint16_t value)
{
    WriteByte(uint8_t(value));
    WriteByte(uint8_t(value >> 8));
}

void TBitStream::Write_BE_DWORD(uint32_t value)
{
    for (int s = 24; s >= 0; s -= 8)
        WriteByte(uint8_t(value >> s));
}

void TBitStream::Write_LE_DWORD(uint32_t value)
{
    for (int s = 0; s <= 24; s += 8)
        WriteByte(uint8_t(value >> s));
}

bool TBitStream::Seek(int64_t shift, int origin)
{
    int64_t pos = m_position;
    switch (origin) {
    case 0:
        pos = shift;
        break;
    case 1:
        pos = m_position + shift;
        break;
    case 2:
        // Origin 2 counts back from the last bit: shift 0 gives Length() - 1.
        pos = Length() - shift - 1;
        break;
    default:
        return false;
    }
    bool ok = true;
    if (pos < 0) {
        pos = 0;
        ok = false;
    } else if (pos >= Length()) {
        // Out-of-range targets are clamped, and false is returned. An empty buffer clamps to 0.
        pos = std::max<int64_t>(Length() - 1, 0);
        ok = false;
    }
    m_position = pos;
    return ok;
}

void TBitStream::ClearMemory()
{
    if (m_size > 0)
        std::memset(m_data, 0, size_t(m_size));
    m_needToBeChecked = true;
    markAllDirty();
    // Cleared memory has no valid history, since snapshots would restore bytes over the zeros.
    ClearUndoBuffer();
}

void TBitStream::ClearUndoBuffer()
{
    m_undo.clear();
    m_index = 0;
}

void TBitStream::CreateUndoBuffer(int64_t address, int64_t size)
{
    // Records at or beyond m_index, left over from undone steps, are discarded, so a new change
    // ends the redo chain.
    m_undo.erase(m_undo.begin() + std::min<int64_t>(std::max<int64_t>(m_index, 0), int64_t(m_undo.size())),
                 m_undo.end());
    const int64_t start = std::clamp<int64_t>(address, 0, m_size);
    // Clamped to the buffer. With size 10, address 8 and size 5, only bytes 8 and 9 are saved.
    const int64_t end = std::clamp<int64_t>(address + std::max<int64_t>(size, 0), start, m_size);
    m_undo.emplace_back(start, QByteArray(reinterpret_cast<const char *>(m_data) + start, end - start));
    m_index = int64_t(m_undo.size());
}

void TBitStream::restore(const TUndoInfo &record)
{
    const int64_t start = record.Address();
    // If the buffer has shrunk since the snapshot, the restore is truncated.
    const int64_t len = std::min<int64_t>(record.Buffer().size(), m_size - start);
    if (start < 0 || len <= 0)
        return;
    std::memcpy(bytesForWrite(start, len), record.Buffer().constData(), size_t(len));
}

void TBitStream::Undo()
{
    if (m_index <= 0)
        return;
    const int64_t before = m_index;
    // On the first Undo after changes, the current bytes of the same range are saved, so that Redo
    // can return to them. With one record, this makes two records and index 0, and CanRedo becomes
    // true.
    if (m_index == int64_t(m_undo.size())) {
        const TUndoInfo last = m_undo.back();
        CreateUndoBuffer(last.Address(), last.Buffer().size());
    }
    m_index = before - 1;
    restore(m_undo[size_t(m_index)]);
}

void TBitStream::Redo()
{
    if (!CanRedo())
        return;
    ++m_index;
    // The record after the index is the state the previous Undo left, so stepping forward
    // re-applies it.
    restore(m_undo[size_t(m_index)]);
}

} // namespace ktm
