// Map entries: decoding and re-encoding every field in every map format, the shared current format
// and the tile index clamp.
#include "core/map_entry.h"
#include "core/tile_map.h"

#include <gtest/gtest.h>
#include <random>

using namespace ktm;

namespace {

// How a format treats a field when a value is decoded: taken from its bits, reset to false / 0, or
// kept as a setter last stored it.
enum Field { Bit, Reset, Kept };

struct FormatCase {
    TMapFormat format;
    const char *name;
    int bytes;
    bool bigEndian;
    int indexBits;
    int palLo, palBits; // palBits 0: no palette bits
    int hBit, vBit, pBit; // -1: no such bit
    Field hField, vField, pField, palField;
    int patternSize;
    int maxTiles;
    int palettes;
};

// The entry layouts, written out bit by bit from the format table.
const FormatCase kFormats[] = {
    {mfSingleByte, "Single Byte Map", 1, false, 8, 0, 0, -1, -1, -1, Reset, Reset, Reset, Reset, 1, 256, 0},
    {mfGBC, "GameBoy Color Map", 1, false, 8, 0, 0, -1, -1, -1, Reset, Reset, Reset, Reset, 1, 256, 0},
    {mfGBA, "GameBoy Advance Map", 2, false, 10, 12, 4, 10, 11, -1, Bit, Bit, Kept, Bit, 2, 1024, 16},
    {mfSNES, "Super Nintendo Map", 2, false, 10, 10, 3, 14, 15, 13, Bit, Bit, Bit, Bit, 2, 1024, 8},
    {mfMSX, "Sega Genesis Map", 2, true, 11, 13, 2, 11, 12, 15, Bit, Bit, Bit, Bit, 2, 2048, 4},
    {mfPCE, "PC Engine Map", 2, false, 11, 12, 4, -1, -1, -1, Reset, Reset, Kept, Bit, 2, 2048, 16},
    {mfSMS, "Sega Master System Map", 2, false, 9, 11, 1, 9, 10, 12, Bit, Bit, Bit, Bit, 2, 512, 2},
    {mfNDS_TS, "NDS TS Map", 4, false, 10, 12, 4, 10, 11, -1, Bit, Bit, Kept, Bit, 2, 1024, 16},
};

bool bitOf(uint16_t v, int n)
{
    return n >= 0 && ((v >> n) & 1u);
}

// The bytes an entry value occupies in a stream.
QByteArray entryBytes(const FormatCase &c, uint16_t v)
{
    QByteArray b(c.bytes, '\0');
    if (c.bytes == 1) {
        b[0] = char(v);
    } else if (c.bigEndian) {
        b[0] = char(v >> 8);
        b[1] = char(v);
    } else {
        b[0] = char(v);
        b[1] = char(v >> 8);
    }
    return b;
}

QByteArray streamBytes(const TBitStream &s, int64_t at, int n)
{
    return QByteArray(reinterpret_cast<const char *>(s.constBytes()) + at, n);
}

void fill(TBitStream &s, const QByteArray &bytes)
{
    s.setBytePosition(0);
    s.writeBlock(bytes.constData(), bytes.size());
}

} // namespace

TEST(MapEntry, EveryFieldDecodesAndEncodesInEveryFormat)
{
    std::mt19937 rng(7);
    std::vector<uint16_t> probes = {0x0000, 0xFFFF, 0x5555, 0xAAAA, 0x8001};
    for (int i = 0; i < 40; ++i)
        probes.push_back(uint16_t(rng()));

    for (const FormatCase &c : kFormats) {
        SCOPED_TRACE(c.name);
        TMapContext ctx(c.format);
        const TMapFormatLayout &l = mapFormatLayout(c.format);
        EXPECT_EQ(mapFormatName(c.format), QString::fromUtf8(c.name));
        EXPECT_EQ(l.patternSize, c.patternSize);
        EXPECT_EQ(l.maxTilesCount, c.maxTiles);
        EXPECT_EQ(mapFormatPaletteCount(c.format), c.palettes);
        const uint16_t indexMask = uint16_t((1u << c.indexBits) - 1);
        const uint16_t palMask = uint16_t(((1u << c.palBits) - 1) << c.palLo);

        for (uint16_t v : probes) {
            SCOPED_TRACE(v);
            // Decoding, with every field primed the other way first to see which ones the format sets.
            TBlock b(ctx);
            b.setH(true);
            b.setV(true);
            b.setP(true);
            b.setPal(0x7);
            b.setValue(v);
            EXPECT_EQ(b.Value(), v);
            EXPECT_EQ(b.rawIndex(), v & indexMask);
            auto expectFlag = [&](bool got, Field f, int bitNo) {
                EXPECT_EQ(got, f == Bit ? bitOf(v, bitNo) : f == Kept);
            };
            expectFlag(b.H(), c.hField, c.hBit);
            expectFlag(b.V(), c.vField, c.vBit);
            expectFlag(b.P(), c.pField, c.pBit);
            EXPECT_EQ(b.Pal(), c.palField == Bit ? (v & palMask) >> c.palLo : 0);

            // Re-encoding: each setter replaces exactly its bits; a field the format lacks changes only
            // the entry object.
            const uint16_t n = uint16_t(rng());
            b.setValue(v);
            b.setIndex(n);
            EXPECT_EQ(b.Value(), uint16_t((v & ~indexMask) | (n & indexMask)));
            EXPECT_EQ(b.rawIndex(), n & indexMask);
            for (int field = 0; field < 3; ++field) {
                const int bitNo = field == 0 ? c.hBit : field == 1 ? c.vBit : c.pBit;
                for (bool on : {true, false}) {
                    b.setValue(v);
                    field == 0 ? b.setH(on) : field == 1 ? b.setV(on) : b.setP(on);
                    const bool got = field == 0 ? b.H() : field == 1 ? b.V() : b.P();
                    EXPECT_EQ(got, on) << field;
                    const uint16_t want = bitNo < 0 ? v : uint16_t((v & ~(1u << bitNo)) | (uint16_t(on) << bitNo));
                    EXPECT_EQ(b.Value(), want) << field;
                }
            }
            const uint8_t pal = uint8_t(rng() % (c.palettes ? c.palettes : 4));
            b.setValue(v);
            b.setPal(pal);
            EXPECT_EQ(b.Pal(), pal);
            EXPECT_EQ(b.Value(), c.palBits ? uint16_t((v & ~palMask) | (pal << c.palLo)) : v);

            // Through a stream: the bytes load as the value, and the value writes back in the same
            // byte order (4-byte slots with their upper half zero).
            TMap map(ctx, 1, 1, c.format);
            fill(map.BitReader(), entryBytes(c, v) + QByteArray(8, '\x5A'));
            map.LoadMapFromPosition(0);
            EXPECT_EQ(map.Value(), c.bytes == 1 ? v & 0xFF : v); // one-byte formats store the low byte
            const uint16_t w = uint16_t(v ^ 0x1234);
            map.GetBlockByIndex(0)->setValue(w);
            map.setModified(true);
            QByteArray want = entryBytes(c, w);
            if (c.bytes == 4)
                want += QByteArray(2, '\0');
            EXPECT_EQ(streamBytes(map.BitReader(), 0, c.bytes), want.left(c.bytes));
            EXPECT_EQ(uint8_t(map.BitReader().byteAt(c.bytes)), 0x5A); // the next byte is untouched
        }
    }

    // Worked examples of single entries.
    struct Example {
        TMapFormat format;
        QByteArray bytes;
        uint16_t value;
        uint16_t index;
        bool h, v, p;
        uint8_t pal;
        enum { SetPal, SetIndex } op;
        int arg;
        QByteArray after;
    } examples[] = {
        {mfMSX, QByteArray("\x80\x05", 2), 0x8005, 5, false, false, true, 0, Example::SetPal, 3, QByteArray("\xE0\x05", 2)},
        {mfGBA, QByteArray("\x05\xF4", 2), 0xF405, 5, true, false, false, 15, Example::SetPal, 2, QByteArray("\x05\x24", 2)},
        {mfSNES, QByteArray("\x00\xFC", 2), 0xFC00, 0, true, true, true, 7, Example::SetIndex, 0x7FF, QByteArray("\xFF\xFF", 2)},
        {mfSMS, QByteArray("\x05\x1E", 2), 0x1E05, 5, true, true, true, 1, Example::SetIndex, 0x3FF, QByteArray("\xFF\x1F", 2)},
        {mfNDS_TS, QByteArray("\x07\x10\xAB\xCD", 4), 0x1007, 7, false, false, false, 1, Example::SetPal, 3, QByteArray("\x07\x30\x00\x00", 4)},
    };
    for (const Example &e : examples) {
        SCOPED_TRACE(mapFormatName(e.format).toStdString());
        TMapContext ctx(e.format);
        TMap map(ctx, 1, 1, e.format);
        fill(map.BitReader(), e.bytes);
        map.LoadMapFromPosition(0);
        EXPECT_EQ(map.Value(), e.value);
        EXPECT_EQ(map.Index(), e.index);
        EXPECT_EQ(map.HFLip(), e.h);
        EXPECT_EQ(map.VFlip(), e.v);
        EXPECT_EQ(map.P(), e.p);
        EXPECT_EQ(map.Pal(), e.pal);
        if (e.op == Example::SetPal)
            map.ChangePal(1, 1, uint8_t(e.arg));
        else
            map.setIndex(uint16_t(e.arg));
        EXPECT_EQ(streamBytes(map.BitReader(), 0, int(e.after.size())), e.after);
    }

    // mfNES has no entry layout: nothing decodes, nothing is read or written.
    TMapContext nes(mfNES);
    TBlock b(nes);
    b.setValue(0xFFFF);
    EXPECT_EQ(b.rawIndex(), 0);
    EXPECT_FALSE(b.H());
    b.setIndex(5);
    EXPECT_EQ(b.Value(), 0xFFFF);
    TMap map(nes, 2, 1, mfNES);
    fill(map.BitReader(), QByteArray("\x11\x22", 2));
    map.LoadMapFromPosition(0);
    EXPECT_EQ(map.Value(), 0);
    map.WriteValue(0x3344, true);
    EXPECT_EQ(streamBytes(map.BitReader(), 0, 2), QByteArray("\x11\x22", 2));
}

TEST(MapEntry, CurrentFormatAndTileClamp)
{
    // Entries decode in the context's current format, whatever format their map stores.
    TMapContext ctx(mfSNES, 0x3FF);
    TBlock b(ctx);
    b.setValue(0x4405); // SNES: H (bit 14), palette 1
    EXPECT_TRUE(b.H());
    EXPECT_EQ(b.Pal(), 1);
    {
        TMapFormatScope scope(ctx, mfSMS);
        b.setValue(0x4405); // the same value again: decoded anew, still not marked as a change
        EXPECT_FALSE(b.H());
        EXPECT_TRUE(b.V()); // SMS: V is bit 10
        EXPECT_EQ(b.Index(), 5);
    }
    EXPECT_EQ(ctx.MapFormat(), mfSNES);

    // The reported index never exceeds the highest tile drawn; an empty sheet reports 0.
    b.setValue(0x0123);
    ctx.setMaxTileIndex(0x100);
    EXPECT_EQ(b.Index(), 0x100);
    EXPECT_EQ(b.rawIndex(), 0x123);
    ctx.setMaxTileIndex(-1);
    EXPECT_EQ(b.Index(), 0);

    // Marks: an equal value does not mark; a change undone before writing back still marks.
    TBlock m(ctx);
    m.setValue(0);
    EXPECT_FALSE(m.Modified());
    m.setValue(7);
    m.setValue(0);
    EXPECT_TRUE(m.Modified());

    EXPECT_EQ(mapFormatFromListIndex(4), mfMSX);
    EXPECT_EQ(mapFormatFromListIndex(8), mfSingleByte);
    EXPECT_EQ(mapFormatFromListIndex(-1), mfSingleByte);
}
