// Tile pixel codecs: tile addresses, table-driven tile decoding and per-pixel encoding.
#include "core/tile_codec.h"

#include "core/bit_stream.h"
#include "core/tile_decode_avx2.h"
#include "core/tile_decode_avx512.h"
#include "core/tile_decode_driver.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace ktm {

static_assert(std::endian::native == std::endian::little,
              "rows are assembled in 64-bit words whose byte j is pixel j");

QString tileTypeBoxText(TTileType t)
{
    static const char *const texts[kTileTypeBoxCount] = {
        "1BPP",      "2BPP",     "2BPP NES",   "2BPP GBC",  "2BPP NGP",  "2BPP VB",
        "2BPP MSX",  "3BPP SNES", "3BPP",      "4BPP GBA",  "4BPP SNESM", "4BPP SNES",
        "4BPP MSX ", "4BPP SMS", "8BPP GBA",   "8BPP SNES"};
    return int(t) >= 0 && int(t) < kTileTypeBoxCount ? QString::fromLatin1(texts[t]) : QString();
}

QStringList tileTypeBoxTexts()
{
    QStringList list;
    for (int t = 0; t < kTileTypeBoxCount; ++t)
        list << tileTypeBoxText(TTileType(t));
    return list;
}

TTileFormat TTileFormat::normalized() const
{
    TTileFormat f;
    f.type = tileTypeFromInt(int(type));
    if (usesVariableTileSize(f.type)) {
        f.width = clampTileSize(width);
        f.height = clampTileSize(height);
    } else {
        f.width = 8;
        f.height = 8;
    }
    return f;
}

int64_t TileAddress(const TTileFormat &format, int64_t romPos, int slot)
{
    const int64_t i = slot;
    switch (format.type) {
    case tt1bit:
    case tt2bit:
    case tt2bitNES:
    case tt4bitMSX:
        return 8 * romPos + i * format.bitsPerTile();
    case tt2bitGBC:
    case tt2bitNGP:
    case tt2bitVB:
        return 8 * (romPos + 16 * i);
    case tt2bitMSX: // four tiles share a 64-byte group: plane 0 rows first, plane 1 rows 32 bytes later
        return 8 * (romPos + 64 * (i >> 2) + 8 * (i & 3));
    case tt3bitSNES:
    case tt3bit:
        return 8 * (romPos + 24 * i);
    case tt4bit:
    case tt4bitSNESM:
    case tt4bitSNES:
    case tt4bitSMS:
        return 8 * (romPos + 32 * i);
    case tt8bit:
    case tt8bitSNES:
        return 8 * (romPos + 64 * i);
    case tt4bit4x4: // not drawn on the sheet; a 32 x 32 tile of 512 bytes
        return 8 * (romPos + 512 * i);
    }
    return 8 * romPos;
}

namespace {
constexpr int kMaxSlotCount = 1 << 24; // far above any sheet; keeps the rounding below inside int
} // namespace

int64_t SheetByteSpan(const TTileFormat &format, int count)
{
    if (count <= 0)
        return 0;
    count = std::min(count, kMaxSlotCount);
    // The end of whole groups of four slots: tt2bitMSX interleaves four tiles in one 64-byte group;
    // for the other formats the few extra slots cost at most three tiles of bytes.
    const int64_t groups = (int64_t(count) + 3) / 4;
    return (TileAddress(format, 0, int(groups * 4)) + 7) / 8;
}

TRasterView rasterView(QImage &image)
{
    if (image.isNull() || image.depth() != 8)
        return {};
    TRasterView v;
    v.bits = image.bits(); // detaches once
    v.stride = image.bytesPerLine();
    v.width = image.width();
    v.height = image.height();
    return v;
}

namespace {

// Lookup tables turning one byte into several pixels, byte j of the result = pixel j.
struct Tables {
    uint64_t msb[256] = {};      // pixel j = bit 7 - j (bit planes, leftmost pixel in the top bit)
    uint32_t pairsMsb[256] = {}; // pixel j = (b >> (6 - 2j)) & 3
    uint16_t nibHiLo[256] = {};  // pixel 0 = high nibble, pixel 1 = low nibble
};

constexpr Tables makeTables()
{
    Tables t;
    for (int b = 0; b < 256; ++b) {
        for (int j = 0; j < 8; ++j)
            t.msb[b] |= uint64_t((b >> (7 - j)) & 1) << (8 * j);
        for (int j = 0; j < 4; ++j)
            t.pairsMsb[b] |= uint32_t((b >> (6 - 2 * j)) & 3) << (8 * j);
        t.nibHiLo[b] = uint16_t((b >> 4) | ((b & 15) << 8));
    }
    return t;
}

constexpr Tables kT = makeTables();

inline void store8(uint8_t *p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint64_t planes2(const uint64_t *table, uint8_t p0, uint8_t p1) { return table[p0] | table[p1] << 1; }

inline uint64_t nibbles(const uint16_t *table, const uint8_t *s)
{
    return uint64_t(table[s[0]]) | uint64_t(table[s[1]]) << 16 | uint64_t(table[s[2]]) << 32 |
           uint64_t(table[s[3]]) << 48;
}

// --- planar rows as bit matrices, on two 64-bit lanes at a time (the compiler's generic vectors: SSE2
// on x86-64, the like elsewhere, plain integers where there is nothing better) ---

using V64 = uint64_t __attribute__((vector_size(16)));
using V32 = uint32_t __attribute__((vector_size(16)));
using V16 = uint16_t __attribute__((vector_size(16)));

inline V16 loadV(const uint8_t *p)
{
    V16 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void storeLanes(uint8_t *first, uint8_t *second, V64 v)
{
    const uint64_t low = v[0], high = v[1]; // the high lane stored straight from the register
    std::memcpy(first, &low, 8);
    std::memcpy(second, &high, 8);
}

inline V16 swapBytesInWords(V16 v)
{
    return V16(v << 8) | V16(v >> 8);
}

// Each lane's 8 x 8 bit matrix transposed: byte i bit j <- byte j bit i.
inline V64 transposeLanes(V64 x)
{
    V64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Flipping an 8 x 8 bit matrix about its other diagonal (byte 7 - c bit 7 - b <- byte b bit c) takes
// three exchanges: of 4 x 4 blocks, of 2 x 2 blocks, of single bits. With plane k of a row in byte 7 - k,
// byte x becomes pixel x (the leftmost pixel in the planes' top bits).
//
// The first exchange, on lanes not yet put together: `low` holds bytes 0..3 and `high` bytes 4..7 of
// four lanes (a dword each); the low nibble of each byte of `low` changes places with the high nibble of
// the same byte of `high`. Done before the lanes are assembled, it takes one pass for four rows.
inline void exchangeNibbles(V32 &low, V32 &high)
{
    const V32 t = (low ^ (high >> 4)) & 0x0F0F0F0Fu;
    low ^= t;
    high ^= t << 4;
}

// The other two exchanges, on each assembled 64-bit lane.
inline V64 flipLanesFine(V64 x)
{
    V64 t = (x ^ (x << 18)) & 0xCCCC0000CCCC0000ull;
    x ^= t ^ (t >> 18);
    t = (x ^ (x << 9)) & 0xAA00AA00AA00AA00ull;
    return x ^ t ^ (t >> 9);
}

using V8 = uint8_t __attribute__((vector_size(16)));

inline V8 loadBytes8(const uint8_t *p) // 8 bytes, the rest zero
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return V8(V64{v, 0});
}

inline V8 interleaveLow(V8 a, V8 b)
{
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}

inline V8 interleaveHigh(V8 a, V8 b)
{
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// Packed pixels of 4 bits (tt4bit: the low nibble first; tt4bitMSX: the high one) or 2 bits (tt2bit,
// tt2bitNGP: high bits first, the NGP's row bytes swapped; tt2bitVB: low bits first), in the row order
// of their bytes: each byte parted into nibbles (and those into halves) interleaved in pixel order.
template <TTileType T>
inline __attribute__((always_inline)) void packedTile(const uint8_t *s, uint8_t *o, int64_t stride)
{
    constexpr bool lowFirst = T == tt4bit || T == tt2bitVB;
    auto part = [](V8 v, int bits, V8 &first, V8 &second) {
        const V8 mask = V8(V64{} + uint64_t(0x0101010101010101ull * uint64_t((1 << bits) - 1)));
        const V8 low = v & mask, high = V8(v >> bits) & mask;
        first = lowFirst ? low : high;
        second = lowFirst ? high : low;
    };
    if constexpr (T == tt4bit || T == tt4bitMSX) {
        for (int half = 0; half < 2; ++half) { // rows 0..3, then 4..7
            V8 f, g;
            part(V8(loadV(s + 16 * half)), 4, f, g);
            const V64 rows01 = V64(interleaveLow(f, g)), rows23 = V64(interleaveHigh(f, g));
            storeLanes(o + 4 * half * stride, o + (4 * half + 1) * stride, rows01);
            storeLanes(o + (4 * half + 2) * stride, o + (4 * half + 3) * stride, rows23);
        }
    } else {
        V16 bytes = loadV(s);
        if constexpr (T == tt2bitNGP)
            bytes = swapBytesInWords(bytes); // pixels 0..3 first
        V8 f, g;
        part(V8(bytes), 4, f, g);
        const V8 nibbles[2] = {interleaveLow(f, g), interleaveHigh(f, g)}; // rows 0..3, 4..7
        for (int half = 0; half < 2; ++half) {
            part(nibbles[half], 2, f, g);
            storeLanes(o + 4 * half * stride, o + (4 * half + 1) * stride, V64(interleaveLow(f, g)));
            storeLanes(o + (4 * half + 2) * stride, o + (4 * half + 3) * stride, V64(interleaveHigh(f, g)));
        }
    }
}

// Rows 0..3 and 4..7 as dwords of planes 0..3 (byte k = plane k) to pixels: each lane holds rows j and
// j + 4, transposed (leftmost pixel in bit 0) or, with the planes reversed, flipped.
template <bool Lsb>
inline __attribute__((always_inline)) void planar4Rows(V32 lo, V32 hi, uint8_t *o, int64_t stride)
{
    if constexpr (!Lsb) { // bytes 3..0 of each dword
        lo = V32(swapBytesInWords(V16(lo)));
        hi = V32(swapBytesInWords(V16(hi)));
        lo = lo << 16 | lo >> 16;
        hi = hi << 16 | hi >> 16;
    }
    V32 first = Lsb ? lo : hi, second = Lsb ? hi : lo;
    if constexpr (!Lsb)
        exchangeNibbles(first, second); // the flip's first step, for all four lanes at once
    const V64 w01 = V64(__builtin_shufflevector(first, second, 0, 4, 1, 5));
    const V64 w23 = V64(__builtin_shufflevector(first, second, 2, 6, 3, 7));
    const V64 r01 = Lsb ? transposeLanes(w01) : flipLanesFine(w01); // byte x: row j pixel x | row j + 4 pixel x << 4
    const V64 r23 = Lsb ? transposeLanes(w23) : flipLanesFine(w23);
    storeLanes(o, o + stride, r01 & 0x0F0F0F0F0F0F0F0Full);
    storeLanes(o + 4 * stride, o + 5 * stride, (r01 >> 4) & 0x0F0F0F0F0F0F0F0Full);
    storeLanes(o + 2 * stride, o + 3 * stride, r23 & 0x0F0F0F0F0F0F0F0Full);
    storeLanes(o + 6 * stride, o + 7 * stride, (r23 >> 4) & 0x0F0F0F0F0F0F0F0Full);
}

// Three or four planes: the rows' plane bytes gathered into dwords, then as above.
template <TTileType T>
inline __attribute__((always_inline)) void planar4Tile(const uint8_t *s, uint8_t *o, int64_t stride)
{
    if constexpr (T == tt4bitSMS) { // a dword of planes per row
        planar4Rows<false>(V32(loadV(s)), V32(loadV(s + 16)), o, stride);
    } else if constexpr (T == tt4bitSNES || T == tt4bitSNESM) { // blocks of (plane 0, 1) and (plane 2, 3) words
        const V16 a = loadV(s), b = loadV(s + 16);
        planar4Rows<T == tt4bitSNESM>(V32(__builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11)),
                                      V32(__builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15)), o, stride);
    } else { // tt3bitSNES: (plane 0, 1) words, then plane 2 bytes; tt3bit: planes 0, 1, 2 as 8 bytes each
        V16 pair = loadV(s);
        if constexpr (T == tt3bit)
            pair = V16(interleaveLow(V8(pair), V8(__builtin_shufflevector(V64(pair), V64(pair), 1, 1))));
        const V16 third = V16(interleaveLow(loadBytes8(s + 16), V8{})); // (plane 2, 0) words
        planar4Rows<false>(V32(__builtin_shufflevector(pair, third, 0, 8, 1, 9, 2, 10, 3, 11)),
                           V32(__builtin_shufflevector(pair, third, 4, 12, 5, 13, 6, 14, 7, 15)), o, stride);
    }
}

// Eight planes (tt8bitSNES): four blocks of plane-pair words, to four lanes of two rows each (rows 0, 1;
// 2, 3; 4, 5; 6, 7).
inline __attribute__((always_inline)) void planar8Rows(const uint8_t *s, V64 rows[4])
{
    // Words with their bytes swapped, and blocks taken last first: row y's lane gets plane k in byte 7 - k.
    const V16 b0 = swapBytesInWords(loadV(s + 48)), b1 = swapBytesInWords(loadV(s + 32));
    const V16 b2 = swapBytesInWords(loadV(s + 16)), b3 = swapBytesInWords(loadV(s));
    V32 lo01 = V32(__builtin_shufflevector(b0, b1, 0, 8, 1, 9, 2, 10, 3, 11));
    V32 hi01 = V32(__builtin_shufflevector(b0, b1, 4, 12, 5, 13, 6, 14, 7, 15));
    V32 lo23 = V32(__builtin_shufflevector(b2, b3, 0, 8, 1, 9, 2, 10, 3, 11));
    V32 hi23 = V32(__builtin_shufflevector(b2, b3, 4, 12, 5, 13, 6, 14, 7, 15));
    exchangeNibbles(lo01, lo23);
    exchangeNibbles(hi01, hi23);
    rows[0] = flipLanesFine(V64(__builtin_shufflevector(lo01, lo23, 0, 4, 1, 5)));
    rows[1] = flipLanesFine(V64(__builtin_shufflevector(lo01, lo23, 2, 6, 3, 7)));
    rows[2] = flipLanesFine(V64(__builtin_shufflevector(hi01, hi23, 0, 4, 1, 5)));
    rows[3] = flipLanesFine(V64(__builtin_shufflevector(hi01, hi23, 2, 6, 3, 7)));
}

inline __attribute__((always_inline)) void planar8Tile(const uint8_t *s, uint8_t *o, int64_t stride)
{
    V64 rows[4];
    planar8Rows(s, rows);
    for (int i = 0; i < 4; ++i)
        storeLanes(o + 2 * i * stride, o + (2 * i + 1) * stride, rows[i]);
}

// Two tiles side by side: each sheet row of both in one 16-byte store.
inline __attribute__((always_inline)) void planar8Pair(const uint8_t *s0, const uint8_t *s1, uint8_t *o,
                                                       int64_t stride)
{
    V64 left[4], right[4];
    planar8Rows(s0, left);
    planar8Rows(s1, right);
    for (int i = 0; i < 4; ++i) {
        const V64 even = __builtin_shufflevector(left[i], right[i], 0, 2);
        const V64 odd = __builtin_shufflevector(left[i], right[i], 1, 3);
        std::memcpy(o + 2 * i * stride, &even, 16);
        std::memcpy(o + (2 * i + 1) * stride, &odd, 16);
    }
}

// Decodes an 8 x 8 tile of format T (a fixed format, or a variable one at 8 x 8) from `s` (its
// tileReach bytes readable) into rows of `o`.
template <TTileType T>
inline __attribute__((always_inline)) void decodeFixedTile(const uint8_t *s, uint8_t *o, int64_t stride)
{
    if constexpr (T == tt4bitSNES || T == tt4bitSNESM || T == tt4bitSMS || T == tt3bitSNES || T == tt3bit) {
        planar4Tile<T>(s, o, stride);
        return;
    } else if constexpr (T == tt4bit || T == tt4bitMSX || T == tt2bit || T == tt2bitNGP || T == tt2bitVB) {
        packedTile<T>(s, o, stride);
        return;
    } else if constexpr (T == tt8bitSNES) {
        planar8Tile(s, o, stride);
        return;
    }
    // The others a row at a time through the byte-to-pixels tables.
    const uint64_t *msb = kT.msb;
    for (int y = 0; y < 8; ++y) {
        uint64_t row = 0;
        if constexpr (T == tt1bit) {
            row = msb[s[y]];
        } else if constexpr (T == tt2bitNES) {
            row = planes2(msb, s[y], s[8 + y]);
        } else if constexpr (T == tt2bitGBC) {
            row = planes2(msb, s[2 * y], s[2 * y + 1]);
        } else if constexpr (T == tt2bitMSX) {
            row = planes2(msb, s[y], s[32 + y]);
        } else if constexpr (T == tt8bit) {
            std::memcpy(&row, s + 8 * y, 8);
        }
        store8(o + y * stride, row);
    }
}

template <TTileType T>
void decodeFixedTileAt(const uint8_t *s, uint8_t *o, int64_t stride)
{
    decodeFixedTile<T>(s, o, stride);
}

// Per format, the single-tile decoder (index TTileType; none for tt4bit4x4).
constexpr tiledecode::TTileDecoder kTileDecoders[tt4bit4x4] = {
    decodeFixedTileAt<tt1bit>,      decodeFixedTileAt<tt2bit>,      decodeFixedTileAt<tt2bitNES>,
    decodeFixedTileAt<tt2bitGBC>,   decodeFixedTileAt<tt2bitNGP>,   decodeFixedTileAt<tt2bitVB>,
    decodeFixedTileAt<tt2bitMSX>,   decodeFixedTileAt<tt3bitSNES>,  decodeFixedTileAt<tt3bit>,
    decodeFixedTileAt<tt4bit>,      decodeFixedTileAt<tt4bitSNESM>, decodeFixedTileAt<tt4bitSNES>,
    decodeFixedTileAt<tt4bitMSX>,   decodeFixedTileAt<tt4bitSMS>,   decodeFixedTileAt<tt8bit>,
    decodeFixedTileAt<tt8bitSNES>};

// The 64 bits starting at bit address `bit` of `p`, first bit in the top bit; reads 9 bytes.
inline uint64_t windowAt(const uint8_t *p, int64_t bit)
{
    const uint8_t *q = p + (bit >> 3);
    uint64_t w = qFromBigEndian<quint64>(q);
    const int s = int(bit & 7);
    if (s)
        w = (w << s) | (q[8] >> (8 - s));
    return w;
}

inline uint8_t byteOf(uint64_t w, int k) { return uint8_t(w >> (56 - 8 * k)); } // k-th byte from the top

// Stores one decoded row of up to 16 pixels (lo = pixels 0..7, hi = 8..15) of width w.
inline void storeRow(uint8_t *o, int w, uint64_t lo, uint64_t hi)
{
    if (w == 8) {
        store8(o, lo);
    } else if (w == 16) {
        store8(o, lo);
        store8(o + 8, hi);
    } else {
        uint8_t row[16];
        store8(row, lo);
        store8(row + 8, hi);
        std::memcpy(o, row, size_t(w));
    }
}

// Decodes a variable-size tile whose first bit is bit `off` (0..7) of `s`; `s` is readable up to 9
// bytes past the tile's last byte.
void decodeVariable(TTileType type, int w, int h, const uint8_t *s, int off, uint8_t *o, int64_t stride)
{
    const bool wide = w > 8;
    switch (type) {
    case tt1bit:
        for (int y = 0; y < h; ++y) {
            const uint64_t win = windowAt(s, off + int64_t(y) * w);
            storeRow(o + y * stride, w, kT.msb[byteOf(win, 0)], wide ? kT.msb[byteOf(win, 1)] : 0);
        }
        break;
    case tt2bit:
        for (int y = 0; y < h; ++y) {
            const uint64_t win = windowAt(s, off + int64_t(y) * w * 2);
            const uint64_t lo = kT.pairsMsb[byteOf(win, 0)] | uint64_t(kT.pairsMsb[byteOf(win, 1)]) << 32;
            const uint64_t hi =
                wide ? kT.pairsMsb[byteOf(win, 2)] | uint64_t(kT.pairsMsb[byteOf(win, 3)]) << 32 : 0;
            storeRow(o + y * stride, w, lo, hi);
        }
        break;
    case tt4bitMSX:
        for (int y = 0; y < h; ++y) {
            const uint64_t win = qToBigEndian<quint64>(windowAt(s, off + int64_t(y) * w * 4)); // first byte lowest
            uint8_t b[8];
            std::memcpy(b, &win, 8);
            storeRow(o + y * stride, w, nibbles(kT.nibHiLo, b), wide ? nibbles(kT.nibHiLo, b + 4) : 0);
        }
        break;
    case tt2bitNES: {
        const int64_t plane1 = int64_t(w) * h;
        for (int y = 0; y < h; ++y) {
            const int64_t r = off + int64_t(y) * w;
            const uint64_t w0 = windowAt(s, r);
            const uint64_t w1 = windowAt(s, r + plane1);
            const uint64_t lo = planes2(kT.msb, byteOf(w0, 0), byteOf(w1, 0));
            const uint64_t hi = wide ? planes2(kT.msb, byteOf(w0, 1), byteOf(w1, 1)) : 0;
            storeRow(o + y * stride, w, lo, hi);
        }
        break;
    }
    default:
        break;
    }
}

// Largest variable tile: 16 x 16 pixels of 4 bits, plus a start offset byte and the window's reach.
constexpr int kLocalBytes = 16 * 16 * 4 / 8 + 1 + 9 + 6;

// Copies [first, first + count) of the data into `local`, zeros where it lies outside the data.
void copyClipped(const uint8_t *data, int64_t size, int64_t first, int count, uint8_t *local)
{
    std::memset(local, 0, size_t(kLocalBytes));
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(first + count, size);
    if (from < to)
        std::memcpy(local + (from - first), data + from, size_t(to - from));
}

// Decodes the tile at bit address `address` into `o` (the tile's whole rectangle is writable).
void decodeAt(const uint8_t *data, int64_t size, const TTileFormat &f, int64_t address, uint8_t *o, int64_t stride)
{
    alignas(16) uint8_t local[kLocalBytes];
    const int64_t first = address >> 3; // arithmetic shift: floor, also for negative addresses
    if (usesVariableTileSize(f.type)) {
        const int off = int(address & 7);
        const int count = int((off + f.bitsPerTile() + 7) / 8);
        const uint8_t *s;
        if (first >= 0 && first <= size - count - 9) {
            s = data + first;
        } else {
            copyClipped(data, size, first, count, local);
            s = local;
        }
        decodeVariable(f.type, f.width, f.height, s, off, o, stride);
    } else {
        const int count = tiledecode::tileReach(f.type);
        const uint8_t *s;
        if (first >= 0 && first <= size - count) {
            s = data + first;
        } else {
            copyClipped(data, size, first, count, local);
            s = local;
        }
        kTileDecoders[f.type](s, o, stride);
    }
}

// Decodes one tile into cell (X, Y), through a scratch tile when the cell is not wholly inside.
void decodeIntoCell(const uint8_t *data, int64_t size, const TTileFormat &f, int64_t address,
                    const TRasterView &dst, int X, int Y)
{
    const int tw = f.tileWidth();
    const int th = f.tileHeight();
    const int64_t px = int64_t(X) * tw;
    const int64_t py = int64_t(Y) * th;
    if (px >= 0 && py >= 0 && px + tw <= dst.width && py + th <= dst.height) {
        decodeAt(data, size, f, address, dst.bits + py * dst.stride + px, dst.stride);
        return;
    }
    if (px >= dst.width || py >= dst.height || px + tw <= 0 || py + th <= 0)
        return;
    uint8_t tile[kMaxTileSize * kMaxTileSize];
    decodeAt(data, size, f, address, tile, kMaxTileSize);
    const int x0 = int(std::max<int64_t>(0, -px));
    const int x1 = int(std::min<int64_t>(tw, dst.width - px));
    for (int y = int(std::max<int64_t>(0, -py)); y < th && py + y < dst.height; ++y)
        std::memcpy(dst.bits + (py + y) * dst.stride + px + x0, tile + y * kMaxTileSize + x0, size_t(x1 - x0));
}

bool decodable(const TTileFormat &f)
{
    return f.type >= 0 && f.type < tt4bit4x4 && f.width >= kMinTileSize && f.width <= kMaxTileSize &&
           f.height >= kMinTileSize && f.height <= kMaxTileSize;
}

// The portable path's kernel: tiles one at a time through the per-format decoder, inlined (eight-plane
// tiles two at a time, for whole-row stores).
template <TTileType T>
struct PortableKernel {
    static constexpr bool kPairs = T == tt8bitSNES;
    int group() const { return kPairs ? 2 : 1; }
    int reach() const { return tiledecode::tileReach(T); }
    void decodeRun(const uint8_t *first, uint8_t *out, int64_t stride) const
    {
        if constexpr (kPairs) planar8Pair(first, first + 64, out, stride);
    }
    bool decodeGroup(const uint8_t *const *tiles, uint8_t *out, int64_t stride) const
    {
        if constexpr (kPairs) planar8Pair(tiles[0], tiles[1], out, stride);
        return kPairs;
    }
    void decodeTile(const uint8_t *tile, uint8_t *out, int64_t stride) const { decodeFixedTile<T>(tile, out, stride); }
};

template <TTileType T>
void portableSheet(const tiledecode::TSheetJob &job)
{
    tiledecode::decodeCells(PortableKernel<T>{}, job);
}

constexpr tiledecode::TSheetDecoder kPortableSheets[tt4bit4x4] = {
    portableSheet<tt1bit>,    portableSheet<tt2bit>,      portableSheet<tt2bitNES>,  portableSheet<tt2bitGBC>,
    portableSheet<tt2bitNGP>, portableSheet<tt2bitVB>,    portableSheet<tt2bitMSX>,  portableSheet<tt3bitSNES>,
    portableSheet<tt3bit>,    portableSheet<tt4bit>,      portableSheet<tt4bitSNESM>, portableSheet<tt4bitSNES>,
    portableSheet<tt4bitMSX>, portableSheet<tt4bitSMS>,   portableSheet<tt8bit>,     portableSheet<tt8bitSNES>};

// The path in use: the environment's KTM_DECODE_PATH ("avx512", "avx2" or "portable") when this
// processor runs it, else the fastest it runs.
TDecodePath initialPath()
{
    const QByteArray wanted = qgetenv("KTM_DECODE_PATH").trimmed().toLower();
    for (const TDecodePath p : {TDecodePath::Avx512, TDecodePath::Avx2, TDecodePath::Portable})
        if (wanted == decodePathName(p) && decodePathAvailable(p))
            return p;
    return decodePathAvailable(TDecodePath::Avx512) ? TDecodePath::Avx512
           : decodePathAvailable(TDecodePath::Avx2) ? TDecodePath::Avx2
                                                   : TDecodePath::Portable;
}

std::atomic<TDecodePath> &currentPath()
{
    static std::atomic<TDecodePath> path{initialPath()};
    return path;
}

// Decodes slots slotBase .. slotBase + count - 1 at cells[k], or 16 per row when `cells` is empty.
void decodeSlots(const uint8_t *data, int64_t size, const TTileFormat &f, int64_t romPos, int slotBase, int count,
                 const TRasterView &dst, std::span<const TSheetCell> cells)
{
    if (!dst.bits || !decodable(f) || count <= 0)
        return;
    if (!cells.empty())
        count = int(std::min<int64_t>(count, int64_t(cells.size())));
    if (tiledecode::coversFixed(f)) {
        // One decoder for the whole sheet, chosen by path and format.
        const tiledecode::TSheetJob job{data, size, f, romPos, slotBase, count, dst, cells, &decodeIntoCell};
        tiledecode::TSheetDecoder decoder = nullptr;
        switch (currentPath().load(std::memory_order_relaxed)) {
        case TDecodePath::Avx512: decoder = avx512::sheetDecoder(f.type); break;
        case TDecodePath::Avx2: decoder = avx2::sheetDecoder(f.type); break;
        case TDecodePath::Portable: break;
        }
        (decoder ? decoder : kPortableSheets[f.type])(job);
        return;
    }
    // Other sizes of the variable formats: tile by tile, their rows starting anywhere in a byte.
    for (int k = 0; k < count; ++k) {
        const TSheetCell c = cells.empty() ? TSheetCell{k % 16, k / 16} : cells[size_t(k)];
        if (c.column < 0 || c.row < 0)
            continue;
        decodeIntoCell(data, size, f, TileAddress(f, romPos, slotBase + k), dst, c.column, c.row);
    }
}

} // namespace

const char *decodePathName(TDecodePath path)
{
    switch (path) {
    case TDecodePath::Avx512: return "avx512";
    case TDecodePath::Avx2: return "avx2";
    case TDecodePath::Portable: break;
    }
    return "portable";
}

bool decodePathAvailable(TDecodePath path)
{
    switch (path) {
    case TDecodePath::Avx512: return avx512::available();
    case TDecodePath::Avx2: return avx2::available();
    case TDecodePath::Portable: break;
    }
    return true;
}

TDecodePath tileDecodePath()
{
    return currentPath().load(std::memory_order_relaxed);
}

bool setTileDecodePath(TDecodePath path)
{
    if (!decodePathAvailable(path))
        return false;
    currentPath().store(path, std::memory_order_relaxed);
    return true;
}

namespace tiledecode {

bool coversFixed(const TTileFormat &f)
{
    return f.type >= 0 && f.type < tt4bit4x4 && f.tileWidth() == 8 && f.tileHeight() == 8;
}

int planeByte(TTileType t, int k, int y)
{
    switch (t) {
    case tt1bit:
        return k < 1 ? y : -1;
    case tt2bitNES:
        return k < 2 ? 8 * k + y : -1;
    case tt2bitGBC:
        return k < 2 ? 2 * y + k : -1;
    case tt2bitMSX:
        return k < 2 ? 32 * k + y : -1;
    case tt3bitSNES:
        return k < 2 ? 2 * y + k : k == 2 ? 16 + y : -1;
    case tt3bit:
        return k < 3 ? 8 * k + y : -1;
    case tt4bitSNESM:
    case tt4bitSNES:
        return k < 4 ? 16 * (k / 2) + 2 * y + (k & 1) : -1;
    case tt4bitSMS:
        return k < 4 ? 4 * y + k : -1;
    case tt8bitSNES:
        return k < 8 ? 16 * (k / 2) + 2 * y + (k & 1) : -1;
    default:
        return -1;
    }
}

int planeCount(TTileType t)
{
    int n = 0;
    while (n < 8 && planeByte(t, n, 0) >= 0)
        ++n;
    return n;
}

bool lsbFirst(TTileType t)
{
    return t == tt4bitSNESM;
}

int packedRowBytes(TTileType t)
{
    return t == tt8bit ? 8 : t == tt4bit || t == tt4bitMSX ? 4 : 2;
}

int packedFieldOffset(TTileType t, int x)
{
    const int j = x % 4;
    switch (t) {
    case tt2bit: // high bits first
        return 8 * (x / 4) + 6 - 2 * j;
    case tt2bitNGP: // pixels 0..3 in the second byte, high bits first
        return 8 * (x < 4 ? 1 : 0) + 6 - 2 * j;
    case tt2bitVB: // pixels 0..3 in the first byte, low bits first
        return 8 * (x < 4 ? 0 : 1) + 2 * j;
    case tt4bit:
        return 8 * (x / 2) + ((x & 1) ? 4 : 0);
    case tt4bitMSX:
        return 8 * (x / 2) + ((x & 1) ? 0 : 4);
    default: // tt8bit
        return 8 * x;
    }
}

int tileReach(TTileType t)
{
    switch (t) {
    case tt1bit:
        return 8;
    case tt2bitMSX:
        return 40; // rows 0..7 of plane 0, and of plane 1 from byte 32
    case tt3bitSNES:
    case tt3bit:
        return 24;
    case tt4bit:
    case tt4bitSNESM:
    case tt4bitSNES:
    case tt4bitMSX:
    case tt4bitSMS:
        return 32;
    case tt8bit:
    case tt8bitSNES:
        return 64;
    default:
        return 16;
    }
}

TAddressing addressing(TTileType t)
{
    if (t == tt2bitMSX)
        return {2, 64, 8};
    return {0, tileReach(t), tileReach(t)};
}

TTileDecoder portableTileDecoder(TTileType t)
{
    return t >= 0 && t < tt4bit4x4 ? kTileDecoders[t] : nullptr;
}

} // namespace tiledecode

void DecodeTile(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t romPos, int slot,
                const TRasterView &dst, int X, int Y)
{
    const TSheetCell cell{X, Y};
    if (X >= 0 && Y >= 0)
        decodeSlots(data, size, format, romPos, slot, 1, dst, std::span(&cell, 1));
}

void DecodeTile(const TBitStream &buffer, const TTileFormat &format, int64_t romPos, int slot, QImage &sheet,
                int X, int Y)
{
    DecodeTile(buffer.constBytes(), buffer.size(), format, romPos, slot, rasterView(sheet), X, Y);
}

void DecodeSheet(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t romPos, int count,
                 const TRasterView &dst, std::span<const TSheetCell> cells)
{
    decodeSlots(data, size, format, romPos, 0, count, dst, cells);
}

void DecodeSheet(const TBitStream &buffer, const TTileFormat &format, int64_t romPos, int count, QImage &sheet,
                 std::span<const TSheetCell> cells)
{
    DecodeSheet(buffer.constBytes(), buffer.size(), format, romPos, count, rasterView(sheet), cells);
}

namespace {

// Bit addresses of the bits of pixel (x, y) of the tile at bit address `a`: bits[k] holds bit k of the
// pixel value. Returns the number of bits (bpp).
int pixelBits(const TTileFormat &f, int64_t a, int x, int y, int64_t bits[8])
{
    const int w = f.tileWidth();
    const int64_t t = a >> 3; // first byte of a fixed-format tile
    auto planeBit = [&](int64_t byte) { return 8 * byte + x; }; // pixel x is bit 7 - x
    switch (f.type) {
    case tt1bit:
        bits[0] = a + int64_t(y) * w + x;
        return 1;
    case tt2bit:
    case tt4bitMSX: { // packed, the first bit is the value's top bit
        const int bpp = f.bpp();
        const int64_t p = a + int64_t(bpp) * (int64_t(y) * w + x);
        for (int k = 0; k < bpp; ++k)
            bits[k] = p + bpp - 1 - k;
        return bpp;
    }
    case tt2bitNES:
        bits[0] = a + int64_t(y) * w + x;
        bits[1] = bits[0] + int64_t(w) * f.tileHeight();
        return 2;
    case tt2bitGBC:
        bits[0] = planeBit(t + 2 * y);
        bits[1] = planeBit(t + 2 * y + 1);
        return 2;
    case tt2bitNGP: { // value = (byte >> (6 - 2j)) & 3, pixels 0..3 in the row's second byte
        const int64_t byte = t + 2 * y + (x < 4 ? 1 : 0);
        const int j = x % 4;
        bits[1] = 8 * byte + 2 * j;
        bits[0] = 8 * byte + 2 * j + 1;
        return 2;
    }
    case tt2bitVB: { // value = (byte >> 2j) & 3, pixels 0..3 in the row's first byte
        const int64_t byte = t + 2 * y + (x < 4 ? 0 : 1);
        const int j = x % 4;
        bits[0] = 8 * byte + 7 - 2 * j;
        bits[1] = 8 * byte + 6 - 2 * j;
        return 2;
    }
    case tt2bitMSX:
        bits[0] = planeBit(t + y);
        bits[1] = planeBit(t + 32 + y);
        return 2;
    case tt3bitSNES:
        bits[0] = planeBit(t + 2 * y);
        bits[1] = planeBit(t + 2 * y + 1);
        bits[2] = planeBit(t + 16 + y);
        return 3;
    case tt3bit:
        bits[0] = planeBit(t + y);
        bits[1] = planeBit(t + 8 + y);
        bits[2] = planeBit(t + 16 + y);
        return 3;
    case tt4bit: { // pixel x in byte x div 2 of the row: low nibble for even x
        const int64_t byte = t + 4 * y + x / 2;
        const int shift = (x & 1) ? 4 : 0;
        for (int k = 0; k < 4; ++k)
            bits[k] = 8 * byte + 7 - (k + shift);
        return 4;
    }
    case tt4bitSNESM:
    case tt4bitSNES: {
        const int64_t rows[4] = {t + 2 * y, t + 2 * y + 1, t + 16 + 2 * y, t + 17 + 2 * y};
        for (int k = 0; k < 4; ++k)
            bits[k] = f.type == tt4bitSNES ? planeBit(rows[k]) : 8 * rows[k] + 7 - x; // mirror: pixel x is bit x
        return 4;
    }
    case tt4bitSMS:
        for (int k = 0; k < 4; ++k)
            bits[k] = planeBit(t + 4 * y + k);
        return 4;
    case tt8bit:
        for (int k = 0; k < 8; ++k)
            bits[k] = 8 * (t + 8 * y + x) + 7 - k;
        return 8;
    case tt8bitSNES:
        for (int k = 0; k < 8; ++k)
            bits[k] = planeBit(t + 16 * (k / 2) + 2 * y + (k & 1));
        return 8;
    case tt4bit4x4:
        break;
    }
    return 0;
}

} // namespace

void EncodePixel(TBitStream &buffer, const TTileFormat &format, int64_t romPos, int slot, int x, int y, int value)
{
    if (!decodable(format) || slot < 0 || x < 0 || y < 0 || x >= format.tileWidth() || y >= format.tileHeight())
        return;
    const int64_t address = TileAddress(format, romPos, slot);
    const int64_t size = buffer.size();
    if ((address >> 3) >= size) // the tile starts past the end: nothing of it is in the buffer
        return;
    int64_t bits[8];
    const int n = pixelBits(format, address, x, y, bits);
    for (int k = 0; k < n; ++k) {
        const int64_t byte = bits[k] >> 3;
        if (byte < 0 || byte >= size)
            continue; // bytes outside the buffer are never written
        uint8_t *p = buffer.bytesForWrite(byte, 1);
        const uint8_t mask = uint8_t(0x80u >> (bits[k] & 7));
        *p = (value >> k) & 1 ? uint8_t(*p | mask) : uint8_t(*p & ~mask);
    }
}

namespace {

// Bits of plane `k` of eight pixel values (byte x of `row` = pixel x), pixel 0 in the top bit. The
// multiplication moves bit 8x to bit 63 - x without carries: each bit lands on its own place.
inline uint8_t planeOf(uint64_t row, int k)
{
    return uint8_t((((row >> k) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

// The same with pixel 0 in bit 0 (mirrored planes).
inline uint8_t mirroredPlaneOf(uint64_t row, int k)
{
    static constexpr auto reversed = [] {
        std::array<uint8_t, 256> r{};
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                r[size_t(b)] |= uint8_t(((b >> i) & 1) << (7 - i));
        return r;
    }();
    return reversed[planeOf(row, k)];
}

// Writes `count` (1..64) bits, the top bits of `bits`, at bit address `at` (bit 7 - at mod 8 of byte
// at div 8 first); bytes at or past the end of the buffer are left out.
void writeBitRun(uint8_t *data, int64_t size, int64_t at, int count, uint64_t bits)
{
    int64_t byte = at >> 3;
    int skip = int(at & 7); // bits of the first byte before the run
    while (count > 0 && byte < size) {
        const int take = std::min(8 - skip, count);
        const unsigned mask = ((1u << take) - 1) << (8 - skip - take);
        const unsigned value = unsigned(bits >> (64 - take)) << (8 - skip - take);
        if (byte >= 0)
            data[byte] = uint8_t((data[byte] & ~mask) | (value & mask));
        bits = take < 64 ? bits << take : 0;
        count -= take;
        skip = 0;
        ++byte;
    }
}

// Writes row y of the tile at bit address `a`, pixel values v[0 .. tileWidth - 1], as EncodePixel
// would pixel by pixel (the value's low bpp bits; bytes past the end of the buffer not written).
void encodeTileRow(uint8_t *data, int64_t size, const TTileFormat &f, int64_t a, int y, const uint8_t *v)
{
    const int w = f.tileWidth();
    const int bpp = f.bpp();
    const int64_t t = a >> 3;
    auto put = [&](int64_t offset, uint8_t value) {
        const int64_t byte = t + offset;
        if (byte >= 0 && byte < size)
            data[byte] = value;
    };
    switch (f.type) {
    case tt1bit:
    case tt2bit:
    case tt4bitMSX: { // packed, each value's top bit first
        uint64_t bits = 0;
        for (int x = 0; x < w; ++x)
            bits = bits << bpp | (v[x] & ((1u << bpp) - 1));
        const int count = w * bpp;
        writeBitRun(data, size, a + int64_t(y) * count, count, bits << (64 - count));
        return;
    }
    case tt2bitNES: {
        uint64_t p0 = 0, p1 = 0;
        for (int x = 0; x < w; ++x) {
            p0 = p0 << 1 | (v[x] & 1);
            p1 = p1 << 1 | ((v[x] >> 1) & 1);
        }
        const int64_t row = a + int64_t(y) * w;
        writeBitRun(data, size, row, w, p0 << (64 - w));
        writeBitRun(data, size, row + int64_t(w) * f.tileHeight(), w, p1 << (64 - w));
        return;
    }
    default:
        break;
    }
    uint64_t row; // the fixed formats' eight pixels, byte x = pixel x
    std::memcpy(&row, v, 8);
    switch (f.type) {
    case tt2bitGBC:
        put(2 * y, planeOf(row, 0));
        put(2 * y + 1, planeOf(row, 1));
        break;
    case tt2bitNGP: // pixels 0..3 in the row's second byte, high bits first
        put(2 * y + 1, uint8_t((v[0] & 3) << 6 | (v[1] & 3) << 4 | (v[2] & 3) << 2 | (v[3] & 3)));
        put(2 * y, uint8_t((v[4] & 3) << 6 | (v[5] & 3) << 4 | (v[6] & 3) << 2 | (v[7] & 3)));
        break;
    case tt2bitVB: // pixels 0..3 in the row's first byte, low bits first
        put(2 * y, uint8_t((v[0] & 3) | (v[1] & 3) << 2 | (v[2] & 3) << 4 | (v[3] & 3) << 6));
        put(2 * y + 1, uint8_t((v[4] & 3) | (v[5] & 3) << 2 | (v[6] & 3) << 4 | (v[7] & 3) << 6));
        break;
    case tt2bitMSX:
        put(y, planeOf(row, 0));
        put(32 + y, planeOf(row, 1));
        break;
    case tt3bitSNES:
        put(2 * y, planeOf(row, 0));
        put(2 * y + 1, planeOf(row, 1));
        put(16 + y, planeOf(row, 2));
        break;
    case tt3bit:
        for (int k = 0; k < 3; ++k)
            put(8 * k + y, planeOf(row, k));
        break;
    case tt4bit: // pixel x in byte x div 2 of the row: low nibble for even x
        for (int i = 0; i < 4; ++i)
            put(4 * y + i, uint8_t((v[2 * i] & 15) | (v[2 * i + 1] & 15) << 4));
        break;
    case tt4bitSNESM:
        for (int k = 0; k < 4; ++k)
            put(16 * (k / 2) + 2 * y + (k & 1), mirroredPlaneOf(row, k));
        break;
    case tt4bitSNES:
        for (int k = 0; k < 4; ++k)
            put(16 * (k / 2) + 2 * y + (k & 1), planeOf(row, k));
        break;
    case tt4bitSMS:
        for (int k = 0; k < 4; ++k)
            put(4 * y + k, planeOf(row, k));
        break;
    case tt8bit:
        if (t + 8 * y >= 0 && t + 8 * y + 8 <= size)
            std::memcpy(data + t + 8 * y, v, 8);
        else
            for (int x = 0; x < 8; ++x)
                put(8 * y + x, v[x]);
        break;
    case tt8bitSNES:
        for (int k = 0; k < 8; ++k)
            put(16 * (k / 2) + 2 * y + (k & 1), planeOf(row, k));
        break;
    default:
        break;
    }
}

} // namespace

void EncodeEditorImage(TBitStream &buffer, const TTileFormat &format, int64_t romPos, const QImage &editor,
                       const TEditorGrid &grid)
{
    if (editor.isNull() || editor.depth() != 8 || !decodable(format))
        return;
    const int w = format.tileWidth(), h = format.tileHeight();
    const int64_t size = buffer.size();
    const int columns = std::min((editor.width() + w - 1) / w, kEditorGridSize);
    const int rows = std::min((editor.height() + h - 1) / h, kEditorGridSize);
    // Each place's tile: where it starts, or no tile (none, or one starting past the end of the
    // buffer, of which nothing is in it). The bytes a tile's rows may touch are marked for the
    // document's change tracking once per tile.
    std::array<std::array<int64_t, kEditorGridSize>, kEditorGridSize> address{};
    std::array<std::array<bool, kEditorGridSize>, kEditorGridSize> writes{};
    const int64_t tileSpan = SheetByteSpan(format, 1) + 2; // also covers a start inside a byte
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const TEditorCell &cell = grid[size_t(r)][size_t(c)];
            if (cell.tile < 0)
                continue;
            const int64_t a = TileAddress(format, romPos, cell.tile);
            if ((a >> 3) >= size)
                continue;
            address[size_t(r)][size_t(c)] = a;
            writes[size_t(r)][size_t(c)] = true;
            buffer.bytesForWrite(a >> 3, tileSpan);
        }
    uint8_t *data = buffer.bytesForWrite(0, 0);
    uint8_t values[kMaxTileSize];
    for (int row = 0; row < rows * h && row < editor.height(); ++row) {
        const int r = row / h;
        const uchar *line = editor.constScanLine(row);
        for (int c = 0; c < columns; ++c) {
            if (!writes[size_t(r)][size_t(c)])
                continue;
            const int64_t a = address[size_t(r)][size_t(c)];
            const TEditorCell &cell = grid[size_t(r)][size_t(c)];
            const int y = cell.vflip ? h - 1 - row % h : row % h;
            // Pixels of the place that lie outside the picture are not written: those tile rows keep
            // their bits, as EncodeEditorPixel leaves them.
            const int x0 = c * w;
            if (x0 + w > editor.width()) {
                for (int x = x0; x < editor.width(); ++x)
                    EncodeEditorPixel(buffer, format, romPos, editor, grid, x, row);
                continue;
            }
            if (w == 8) {
                uint64_t eight;
                std::memcpy(&eight, line + x0, 8);
                if (cell.hflip)
                    eight = qbswap(eight); // byte x = pixel 7 - x
                std::memcpy(values, &eight, 8);
            } else if (cell.hflip) {
                for (int x = 0; x < w; ++x)
                    values[w - 1 - x] = line[x0 + x];
            } else {
                std::memcpy(values, line + x0, size_t(w));
            }
            encodeTileRow(data, size, format, a, y, values);
        }
    }
}

void EncodeEditorPixel(TBitStream &buffer, const TTileFormat &format, int64_t romPos, const QImage &editor,
                       const TEditorGrid &grid, int col, int row)
{
    if (col < 0 || row < 0 || col >= editor.width() || row >= editor.height() || editor.depth() != 8 ||
        !decodable(format))
        return;
    const int w = format.tileWidth();
    const int h = format.tileHeight();
    const int c = col / w;
    const int r = row / h;
    if (c >= kEditorGridSize || r >= kEditorGridSize)
        return;
    const TEditorCell &cell = grid[size_t(r)][size_t(c)];
    const int x = cell.hflip ? w - 1 - col % w : col % w;
    const int y = cell.vflip ? h - 1 - row % h : row % h;
    EncodePixel(buffer, format, romPos, cell.tile, x, y, editor.constScanLine(row)[col]);
}

} // namespace ktm
