// The document buffer: a growable byte block with bit addressing, snapshot undo/redo and a sticky
// "modified" flag driven by an incrementally maintained checksum of the file part.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace ktm {

// One snapshot: the bytes of a range as they were just before a change.
class TUndoInfo
{
public:
    TUndoInfo(int64_t address, QByteArray bytes) : mAddress(address), mBuffer(std::move(bytes)) {}
    int64_t Address() const { return mAddress; }
    void setAddress(int64_t a) { mAddress = a; }
    const QByteArray &Buffer() const { return mBuffer; }

private:
    int64_t mAddress;
    QByteArray mBuffer;
};

using TUndoInfoList = std::vector<TUndoInfo>;

// Bit index b is bit (7 - b mod 8) of byte b div 8: bit 0 is the most significant bit of byte 0.
// Positions are 64-bit so that documents above 256 MiB keep valid bit indexes.
// Every read outside the buffer yields zero bits; nothing reads or writes outside memory.
class TBitStream
{
public:
    // Checksums of the file part are kept per block of this many bytes, so that a small edit costs
    // one block's checksum plus a cheap combination instead of a pass over the whole file.
    static constexpr int64_t kChecksumBlock = 64 * 1024;

    TBitStream();
    ~TBitStream();
    TBitStream(const TBitStream &) = delete;
    TBitStream &operator=(const TBitStream &) = delete;

    // --- the byte block ---
    int64_t size() const { return m_size; }
    void setSize(int64_t newSize); // growing keeps the bytes and zero-fills the new ones
    void clear();                  // size 0
    int64_t bytePosition() const { return m_bytePos; }
    void setBytePosition(int64_t pos) { m_bytePos = pos < 0 ? 0 : pos; }
    // Block read at the byte position; returns the number of bytes read (fewer at the end).
    int64_t readBlock(void *dst, int64_t count);
    // Block write at the byte position; grows the buffer when it reaches past the end.
    void writeBlock(const void *src, int64_t count);
    // Replaces the whole content with a block of `size` bytes allocated by allocateBlock(); takes
    // ownership. Used to lay out a freshly read file without an extra copy.
    struct BlockDeleter {
        size_t mapped = 0; // bytes of the block's own memory mapping; 0: from malloc
        void operator()(uint8_t *p) const;
    };
    using Block = std::unique_ptr<uint8_t, BlockDeleter>;
    // Zero-filled, nullptr when memory is short. Large blocks get a mapping of their own, aligned to
    // 2 MiB and offered to the kernel for huge pages (fewer page faults while a file is read into
    // it); where the kernel declines, the block simply has ordinary pages.
    static Block allocateBlock(int64_t size);
    void adoptBlock(Block block, int64_t size);
    // Whether large blocks ask for huge pages (on by default); benchmarks switch it off to measure
    // the ordinary pages.
    static bool hugePages();
    static void setHugePages(bool on);
    // Sets the file part's size together with the checksums of its kChecksumBlock-sized blocks,
    // computed while the file was read, so that no second pass over the bytes is needed.
    void seedChecksums(int64_t romSize, std::vector<uint32_t> blockCrcs);

    // --- raw access ---
    // Read-only view; never marks the buffer for a checksum.
    const uint8_t *constBytes() const { return m_data; }
    // The raw bytes for writing anywhere: the next Modified check recomputes the whole file part.
    uint8_t *ByteStream();
    // The bytes at `address` for writing [address, address + count): only those blocks are rechecked.
    // `address` must lie within the buffer (its end included).
    uint8_t *bytesForWrite(int64_t address, int64_t count);
    // Byte at index, 0 outside the buffer.
    uint8_t byteAt(int64_t index) const { return index >= 0 && index < m_size ? m_data[index] : 0; }

    // --- properties ---
    int64_t Position() const { return m_position; }
    void setPosition(int64_t value);
    int64_t Length() const { return m_size * 8; }
    bool Modified();
    void setModified(bool value) { m_modified = value; }
    uint32_t CRC32() const { return m_crc32; }
    void setCRC32(uint32_t value) { m_crc32 = value; }
    int64_t romSize() const { return m_romSize; }
    void setRomSize(int64_t value);
    bool CanUndo() const { return m_index > 0; }
    bool CanRedo() const { return m_index < int64_t(m_undo.size()) - 1; }
    bool CanUpdatePixel() const { return m_canUpdatePixel; }
    void setCanUpdatePixel(bool value) { m_canUpdatePixel = value; }
    bool NeedToBeChecked() const { return m_needToBeChecked; }

    // --- bit and word access ---
    uint32_t Read();
    uint32_t Read(int bitCount);
    uint8_t ReadByte();
    uint16_t Read_BE_Word();
    uint16_t Read_LE_Word();
    uint32_t Read_BE_DWORD();
    uint32_t Read_LE_DWORD();
    uint32_t GetBit(int64_t index) const;
    void SetBit(int64_t index, uint32_t value);
    void Write(uint8_t bit);
    void Write(uint32_t value, int bitCount);
    void WriteByte(uint8_t value);
    void Write_BE_Word(uint16_t value);
    void Write_LE_Word(uint16_t value);
    void Write_BE_DWORD(uint32_t value);
    void Write_LE_DWORD(uint32_t value);
    bool Seek(int64_t shift, int origin);

    // --- whole buffer and history ---
    void ClearMemory();
    void ClearUndoBuffer();
    void CreateUndoBuffer(int64_t address, int64_t size);
    void Undo();
    void Redo();
    int64_t undoIndex() const { return m_index; }
    const TUndoInfoList &undoRecords() const { return m_undo; }

    // Checksum of the first romSize() bytes (bytes past the end of the buffer count as zeros).
    // Brings the per-block cache up to date, so later checks after small edits are cheap.
    uint32_t FileChecksum();
    // Stores the checksum of the file part as it is now and clears Modified: after open, reload, save.
    void markSaved()
    {
        m_crc32 = FileChecksum();
        m_modified = false;
        m_needToBeChecked = false;
    }

private:
    void growTo(int64_t newSize);
    void markDirty(int64_t address, int64_t count);
    void markAllDirty() { m_allDirty = true; }
    void restore(const TUndoInfo &record);

    void releaseData();

    uint8_t *m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    size_t m_mapped = 0; // the block's own mapping (allocateBlock), 0 when it came from malloc
    int64_t m_bytePos = 0;

    int64_t m_position = 0;
    bool m_modified = false;
    uint32_t m_crc32 = 0xFFFFFFFFu;
    int64_t m_index = 0;
    TUndoInfoList m_undo;
    bool m_canUpdatePixel = false;
    int64_t m_romSize = 0;
    bool m_needToBeChecked = false;

    // Checksum cache of the file part: one checksum per block, blocks written since marked dirty.
    std::vector<uint32_t> m_blockCrc;
    std::vector<uint8_t> m_blockDirty;
    bool m_allDirty = true;
};

} // namespace ktm
