// The document buffer: bit and word access, bounds, the undo history and the Modified flag.
#include "core/bit_stream.h"
#include "core/crc32.h"

#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <random>

using namespace ktm;

namespace {

// A buffer laid out like a document: the file bytes, then scratch bytes, checksum stored.
void layOut(TBitStream &s, const QByteArray &file, int64_t scratch = 16)
{
    test::layOutDocument(s, file, scratch);
}

} // namespace

TEST(BitStream, BitOrderAndMultiBitValues)
{
    TBitStream s;
    layOut(s, QByteArray("\xA0\x34\x12\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(s.Read(3), 5u); // bits 1, 0, 1
    s.setPosition(8);
    EXPECT_EQ(s.Read_LE_Word(), 0x1234u);
    s.setPosition(8);
    EXPECT_EQ(s.Read_BE_Word(), 0x3412u);
    s.setPosition(8);
    EXPECT_EQ(s.Read_LE_DWORD(), 0x00001234u);
    EXPECT_EQ(s.GetBit(0), 1u);
    EXPECT_EQ(s.GetBit(1), 0u);
    EXPECT_EQ(s.Read(0), 0u);

    s.setPosition(24);
    s.Write(5u, 3);
    EXPECT_EQ(uint8_t(s.constBytes()[3]), 0xA0);
    s.setPosition(32);
    s.Write_BE_DWORD(0x01020304);
    EXPECT_EQ(s.constBytes()[4], 1);
    EXPECT_EQ(s.constBytes()[7], 4);
}

TEST(BitStream, ReadsOutsideTheBufferGiveZeroAndWritesGrowIt)
{
    TBitStream s;
    layOut(s, QByteArray(2, '\xFF'), 0);
    s.setPosition(12);
    EXPECT_EQ(s.Read(8), 0xF0u); // four bits inside, four past the end
    EXPECT_EQ(s.ReadByte(), 0u);
    EXPECT_EQ(s.Read_BE_DWORD(), 0u);
    EXPECT_EQ(s.GetBit(-1), 0u);
    EXPECT_EQ(s.GetBit(1000), 0u);

    s.SetBit(16, 1); // at Length: ignored
    EXPECT_EQ(s.size(), 2);
    s.setPosition(16);
    s.Write(uint8_t(1)); // the one-bit write grows the buffer to the addressed byte
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(uint8_t(s.constBytes()[2]), 0x80);
    s.setPosition(40);   // past Length: ignored
    EXPECT_EQ(s.Position(), 17);
    s.setPosition(24);
    s.WriteByte(0x55);   // block write at the end grows the buffer
    EXPECT_EQ(s.size(), 4);
    EXPECT_EQ(s.constBytes()[3], 0x55);
}

TEST(BitStream, SeekAndPositionBounds)
{
    TBitStream s;
    layOut(s, QByteArray(4, 0), 0); // Length 32
    struct Case {
        int64_t shift;
        int origin;
        int64_t pos;
        bool ok;
    } cases[] = {{0, 2, 31, true}, {-1, 0, 0, false}, {32, 0, 31, false}, {100, 0, 31, false},
                 {5, 0, 5, true},  {3, 1, 8, true},   {-50, 1, 0, false}, {31, 2, 0, true}};
    int64_t previous = 0;
    for (const Case &c : cases) {
        s.setPosition(c.origin == 1 ? 5 : previous);
        EXPECT_EQ(s.Seek(c.shift, c.origin), c.ok) << c.shift << "/" << c.origin;
        EXPECT_EQ(s.Position(), c.pos) << c.shift << "/" << c.origin;
        previous = s.Position();
    }
    s.setPosition(32); // exactly Length is accepted
    EXPECT_EQ(s.Position(), 32);
    s.setPosition(33);
    EXPECT_EQ(s.Position(), 32);
    s.setPosition(-1);
    EXPECT_EQ(s.Position(), 32);
}

TEST(BitStream, UndoRedoHistory)
{
    TBitStream s;
    layOut(s, QByteArray(8, 0));
    auto change = [&](uint8_t v) {
        s.CreateUndoBuffer(2, 4);
        memset(s.bytesForWrite(2, 4), v, 4);
    };
    s.Undo(); // empty history: nothing
    s.Redo();
    EXPECT_EQ(s.undoIndex(), 0);

    change(1);
    change(2);
    change(3);
    EXPECT_TRUE(s.CanUndo());
    EXPECT_FALSE(s.CanRedo());

    s.Undo();
    EXPECT_EQ(s.undoRecords().size(), 4u);
    EXPECT_EQ(s.undoIndex(), 2);
    EXPECT_TRUE(s.CanRedo());
    EXPECT_EQ(s.constBytes()[2], 2);

    s.Undo();
    s.Undo();
    EXPECT_EQ(s.constBytes()[2], 0);
    EXPECT_FALSE(s.CanUndo());
    s.Undo(); // nothing left
    EXPECT_EQ(s.constBytes()[2], 0);

    s.Redo();
    s.Redo();
    s.Redo();
    EXPECT_EQ(s.constBytes()[5], 3); // the state after the third change
    EXPECT_FALSE(s.CanRedo());
    s.Redo();
    EXPECT_EQ(s.constBytes()[5], 3);

    s.Undo();
    s.Undo();
    change(9); // a new change discards the redo history
    EXPECT_FALSE(s.CanRedo());
    EXPECT_EQ(s.undoRecords().size(), 2u);
}

TEST(BitStream, SnapshotsAreClippedToTheBuffer)
{
    TBitStream s;
    layOut(s, QByteArray("\x01\x02\x03\x04", 4), 0);
    s.CreateUndoBuffer(2, 100);
    EXPECT_EQ(s.undoRecords().back().Buffer().size(), 2);
    s.CreateUndoBuffer(-3, 5);
    EXPECT_EQ(s.undoRecords().back().Address(), 0);
    EXPECT_EQ(s.undoRecords().back().Buffer().size(), 2);
    s.CreateUndoBuffer(50, 10);
    EXPECT_EQ(s.undoRecords().back().Buffer().size(), 0);
    memset(s.ByteStream(), 0xEE, 4);
    s.Undo();
    s.Undo();
    s.Undo();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(s.constBytes()), 4), QByteArray("\x01\x02\x03\x04", 4));
}

TEST(BitStream, ModifiedIsStickyAndCoversOnlyTheFilePart)
{
    TBitStream s;
    layOut(s, QByteArray("abc"), 8);
    EXPECT_EQ(s.CRC32(), 0xCA6598D0u);
    EXPECT_FALSE(s.Modified());

    // Scratch area behind the file: never a change.
    s.bytesForWrite(5, 1)[0] = 0x77;
    EXPECT_FALSE(s.Modified());
    s.ByteStream()[10] = 0x12;
    EXPECT_FALSE(s.Modified());

    // Reading the bytes does not ask for a check.
    (void)s.constBytes();
    EXPECT_FALSE(s.NeedToBeChecked());

    // Changed and changed back: still modified.
    s.bytesForWrite(1, 1)[0] = 'x';
    EXPECT_TRUE(s.Modified());
    s.bytesForWrite(1, 1)[0] = 'b';
    EXPECT_TRUE(s.Modified());
    s.markSaved();
    EXPECT_FALSE(s.Modified());
}

TEST(BitStream, WriteByteIsNoticedAtTheNextRawAccess)
{
    TBitStream s;
    layOut(s, QByteArray("abc"), 8);
    s.setPosition(0);
    s.WriteByte('z');
    EXPECT_FALSE(s.Modified()); // block writes alone do not ask for a check
    (void)s.ByteStream();
    EXPECT_TRUE(s.Modified());
}

TEST(BitStream, IncrementalChecksumEqualsAFullRecompute)
{
    // Edits in random blocks, including the partial last block and the block edges, checked against the
    // byte-wise checksum of the whole file part.
    const int64_t size = 5 * TBitStream::kChecksumBlock + 1234;
    TBitStream s;
    QByteArray file(int(size), 0);
    std::mt19937 rng(11);
    for (auto &c : file)
        c = char(rng());
    layOut(s, file);
    EXPECT_EQ(s.CRC32(), Crc32UpdateBytewise(0, file.constData(), size_t(size)));
    const int64_t spots[] = {0, TBitStream::kChecksumBlock - 1, TBitStream::kChecksumBlock, size - 1, 3 * 65536 + 5};
    for (int64_t at : spots) {
        s.bytesForWrite(at, 1)[0] ^= 0x5A;
        s.setPosition(at * 8 + 3);
        s.Write(uint8_t(1));
        EXPECT_EQ(s.FileChecksum(), Crc32UpdateBytewise(0, s.constBytes(), size_t(size))) << at;
    }
    // A two-block range written in one go.
    memset(s.bytesForWrite(65530, 20), 0, 20);
    EXPECT_EQ(s.FileChecksum(), Crc32UpdateBytewise(0, s.constBytes(), size_t(size)));
    // Undo writes are tracked too.
    s.CreateUndoBuffer(200000, 10);
    memset(s.bytesForWrite(200000, 10), 0xAB, 10);
    s.Undo();
    EXPECT_EQ(s.FileChecksum(), Crc32UpdateBytewise(0, s.constBytes(), size_t(size)));
    // A file part longer than the buffer counts the missing bytes as zeros.
    s.setRomSize(size + 10);
    QByteArray padded(reinterpret_cast<const char *>(s.constBytes()), int(size));
    padded.append(10, '\0');
    EXPECT_EQ(s.FileChecksum(), Crc32UpdateBytewise(0, padded.constData(), size_t(padded.size())));
}

TEST(BitStream, ClearMemoryZeroesAndDropsTheHistory)
{
    TBitStream s;
    layOut(s, QByteArray("abc"), 2);
    s.CreateUndoBuffer(0, 2);
    s.ClearMemory();
    EXPECT_EQ(s.size(), 5);
    EXPECT_EQ(s.constBytes()[0], 0);
    EXPECT_FALSE(s.CanUndo());
    EXPECT_TRUE(s.Modified());
}

// Blocks of every size come zero-filled; large ones start on a 2 MiB boundary (with or without huge
// pages), and a document in such a block keeps its bytes when it grows past it and when it is
// replaced.
TEST(BitStream, LargeBlocksAreAlignedZeroedAndGrowKeepingTheirBytes)
{
    for (const bool huge : {true, false}) {
        SCOPED_TRACE(huge ? "huge pages" : "ordinary pages");
        TBitStream::setHugePages(huge);
        for (const int64_t size : {int64_t(0), int64_t(100), int64_t(5 << 20) + 3, int64_t(8 << 20)}) {
            auto block = TBitStream::allocateBlock(size);
            ASSERT_TRUE(block);
            if (size >= (4 << 20)) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % (2u << 20), 0u) << size;
            }
            for (int64_t i = 0; i < size; i += 4093) {
                ASSERT_EQ(block.get()[i], 0) << i;
            }
            if (size > 0) {
                EXPECT_EQ(block.get()[size - 1], 0);
            }
        }
        TBitStream s;
        const int64_t size = (6 << 20) + 11;
        auto block = TBitStream::allocateBlock(size);
        for (int64_t i = 0; i < size; ++i)
            block.get()[i] = uint8_t(i * 7 + 3);
        s.adoptBlock(std::move(block), size);
        s.setSize(size + (4 << 20)); // past the block's own mapping
        bool kept = true;
        for (int64_t i = 0; i < size && kept; ++i)
            kept = s.constBytes()[i] == uint8_t(i * 7 + 3);
        EXPECT_TRUE(kept);
        for (int64_t i = size; i < s.size(); i += 997) {
            ASSERT_EQ(s.constBytes()[i], 0) << i;
        }
        s.setBytePosition(s.size());
        s.writeBlock("\x01\x02", 2);
        EXPECT_EQ(s.byteAt(size + (4 << 20) + 1), 2);
        s.adoptBlock(TBitStream::allocateBlock(16), 16);
        EXPECT_EQ(s.byteAt(15), 0);
    }
    TBitStream::setHugePages(true);
}
