// Sheet decoding of 8 x 8 tiles with AVX2, four horizontally adjacent tiles at a time: each 32-byte
// register ends up holding one sheet row of the four tiles and is stored whole.
//
// Gathering: the four tiles' 16-byte blocks are loaded in pairs (tiles 0 and 2 in one register's two
// halves, tiles 1 and 3 in another's), and byte shuffles against per-format tables put each row's
// bytes where the format's step below wants them.
// Bit planes: a row's planes (padded to 1, 2, 4 or 8; with fewer than eight, several rows share the
// word) form an 8 x 8 bit matrix in each 64-bit lane. Three masked swaps transpose it (with plane k in
// byte k, then a byte shuffle to put the leftmost pixel first, or flip it about the other diagonal,
// with plane k in byte 7 - k), and shifts and masks part the rows that shared a word.
// Packed pixels: nibbles (and, for 2 bits per pixel, their halves) are parted with shifts and masks
// and interleaved into pixel order with byte unpacks.
#include "core/tile_decode_avx2.h"

#include "core/sheet_layout.h"
#include "core/tile_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KTM_HAVE_AVX2_KERNELS 1
#include <immintrin.h>
#endif

namespace ktm::avx2 {

namespace {

using namespace tiledecode;

enum class Kind { Planar, Packed4, Packed2, Copy };

// How a group's bytes are gathered into row registers: byte shuffles by table (any layout), or
// unpacking networks for tiles made of 16-byte blocks of plane-pair words (tt4bitSNES, tt4bitSNESM,
// tt8bitSNES), of a dword of planes per row (tt4bitSMS), of plane-pair words and a third plane's
// bytes (tt3bitSNES), of three planes' bytes (tt3bit), of whole rows (tt8bit), and of the two planes'
// 8-byte runs 32 bytes apart (tt2bitMSX).
enum class Gather { Tables, PlaneWords, PlaneDwords, ThreePlanes, ThreePlaneBytes, Rows, PlaneRuns };

// One byte shuffle of a gathering step: source register (blocks of tiles 0 and 2 first, then of tiles
// 1 and 3) and the 16-byte table applied to both halves.
struct Shuffle {
    int source = 0;
    uint8_t table[16];
};

struct Plan {
    Kind kind = Kind::Copy;
    int planes = 0;         // planar: padded to 1, 2, 4 or 8
    bool lsbFirst = false;  // planar: the leftmost pixel is each plane's bit 0
    bool firstLow = false;  // packed: the leftmost pixel is in the low bits
    int blocks = 0;         // 16-byte blocks a tile's bytes span
    int registers = 0;      // gathered registers per group
    std::array<std::vector<Shuffle>, 8> shuffles; // per register
    bool msxGroups = false; // tt2bitMSX: four tiles 8 bytes apart
    int tileBytes = 0;      // other formats: tiles back to back
    TTileDecoder single = nullptr;
};

// Where byte p (0..15) of a half of gathered register j comes from: tile 0 or 1 of the half (the
// half's first or second tile) and the tile byte, or tile -1 for a zero byte.
struct LaneSource {
    int tile = -1;
    int byte = 0;
};

LaneSource laneSource(const Plan &plan, TTileType t, int j, int p)
{
    switch (plan.kind) {
    case Kind::Planar: { // word = rows j, j + P, ... ; byte i x P + k = plane k of row j + i x P,
                         // counted from the word's top byte when the leftmost pixel is the top bit
        const int q = p / 8, w = plan.lsbFirst ? p % 8 : 7 - p % 8, i = w / plan.planes, k = w % plan.planes;
        const int from = planeByte(t, k, j + i * plan.planes);
        return from >= 0 ? LaneSource{q, from} : LaneSource{};
    }
    case Kind::Packed4: { // [tile 0 row j | tile 1 row j | tile 0 row j + 4 | tile 1 row j + 4], 4 bytes each
        const int h = p / 8, q = (p / 4) % 2, b = p % 4;
        return {q, 4 * (j + 4 * h) + b};
    }
    case Kind::Packed2: { // rows 4j .. 4j + 3, each as [tile 0 | tile 1], 2 bytes each, pixels 0..3 first
        const int r = p / 4, q = (p / 2) % 2, b = p % 2;
        const int y = 4 * j + r;
        return {q, 2 * y + (t == tt2bitNGP ? 1 - b : b)};
    }
    case Kind::Copy: // [tile 0 row j | tile 1 row j]
        return {p / 8, 8 * j + p % 8};
    }
    return {};
}

Plan makePlan(TTileType t)
{
    Plan p;
    const int planes = planeCount(t);
    if (planes > 0) {
        p.kind = Kind::Planar;
        p.planes = planes == 1 ? 1 : planes == 2 ? 2 : planes <= 4 ? 4 : 8;
        p.lsbFirst = lsbFirst(t);
        p.registers = p.planes;
    } else if (t == tt8bit) {
        p.kind = Kind::Copy;
        p.registers = 8;
    } else if (packedRowBytes(t) == 4) {
        p.kind = Kind::Packed4;
        p.firstLow = t == tt4bit;
        p.registers = 4;
    } else {
        p.kind = Kind::Packed2;
        p.firstLow = t == tt2bitVB;
        p.registers = 2;
    }
    p.blocks = (tileReach(t) + 15) / 16;
    p.msxGroups = t == tt2bitMSX;
    p.tileBytes = tileReach(t);
    p.single = portableTileDecoder(t);
    for (int j = 0; j < p.registers; ++j) {
        for (int source = 0; source < 2 * p.blocks; ++source) {
            Shuffle s;
            s.source = source;
            bool used = false;
            for (int b = 0; b < 16; ++b) {
                const LaneSource from = laneSource(p, t, j, b);
                const bool here = from.tile == source / p.blocks && from.byte / 16 == source % p.blocks;
                s.table[b] = here ? uint8_t(from.byte % 16) : 0x80;
                used = used || here;
            }
            if (used)
                p.shuffles[size_t(j)].push_back(s);
        }
    }
    return p;
}

const Plan &planFor(TTileType t)
{
    return formatPlan<Plan>(t, makePlan);
}

} // namespace

bool available()
{
#ifdef KTM_HAVE_AVX2_KERNELS
    static const bool ok = __builtin_cpu_supports("avx2");
    return ok;
#else
    return false;
#endif
}

} // namespace ktm::avx2

#ifdef KTM_HAVE_AVX2_KERNELS

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "core/tile_decode_driver.h"

namespace ktm::avx2 {

namespace {

#define KTM_INLINE inline __attribute__((always_inline))

KTM_INLINE __m256i load2(const uint8_t *low, const uint8_t *high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

KTM_INLINE void store(uint8_t *o, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v);
}

// Masks of the bit-matrix swaps, read from memory as operands (rebuilding them in registers costs
// three instructions each, and sixteen registers do not hold them all).
struct alignas(32) SwapMasks {
    uint64_t transpose[3][4];
    uint64_t flip[3][4];
};
constexpr SwapMasks kMasks = {
    {{0x00AA00AA00AA00AAull, 0x00AA00AA00AA00AAull, 0x00AA00AA00AA00AAull, 0x00AA00AA00AA00AAull},
     {0x0000CCCC0000CCCCull, 0x0000CCCC0000CCCCull, 0x0000CCCC0000CCCCull, 0x0000CCCC0000CCCCull},
     {0x00000000F0F0F0F0ull, 0x00000000F0F0F0F0ull, 0x00000000F0F0F0F0ull, 0x00000000F0F0F0F0ull}},
    {{0xF0F0F0F00F0F0F0Full, 0xF0F0F0F00F0F0F0Full, 0xF0F0F0F00F0F0F0Full, 0xF0F0F0F00F0F0F0Full},
     {0xCCCC0000CCCC0000ull, 0xCCCC0000CCCC0000ull, 0xCCCC0000CCCC0000ull, 0xCCCC0000CCCC0000ull},
     {0xAA00AA00AA00AA00ull, 0xAA00AA00AA00AA00ull, 0xAA00AA00AA00AA00ull, 0xAA00AA00AA00AA00ull}}};

KTM_INLINE __m256i mask(const uint64_t (&m)[4])
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(m));
}

// The 8 x 8 bit matrix in each 64-bit lane transposed: byte i bit j <- byte j bit i. The three swaps
// (single bits, 2 x 2 blocks, 4 x 4 blocks) commute; with Blocks4Done the 4 x 4 one was already made by
// exchangeNibbles before the lanes were put together.
template <bool Blocks4Done = false> KTM_INLINE __m256i transpose8x8(__m256i x)
{
    __m256i t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 7)), mask(kMasks.transpose[0]));
    x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, 7)));
    t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 14)), mask(kMasks.transpose[1]));
    x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, 14)));
    if constexpr (Blocks4Done) return x;
    t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 28)), mask(kMasks.transpose[2]));
    return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, 28)));
}

// The transpose's 4 x 4 block swap on lanes not yet put together: `low` holds bytes 0..3 and `high`
// bytes 4..7 of the lanes (a dword each); the high nibble of each byte of `low` changes places with the
// low nibble of the same byte of `high`. One pass here serves two registers of assembled lanes.
KTM_INLINE void exchangeNibbles(__m256i &low, __m256i &high)
{
    const __m256i t =
        _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi32(low, 4), high), _mm256_set1_epi8(0x0F));
    high = _mm256_xor_si256(high, t);
    low = _mm256_xor_si256(low, _mm256_slli_epi32(t, 4));
}

// The 8 x 8 bit matrix in each 64-bit lane flipped about its other diagonal: byte 7 - c bit 7 - b <-
// byte b bit c.
KTM_INLINE __m256i flip8x8(__m256i x)
{
    const __m256i t1 = _mm256_xor_si256(x, _mm256_slli_epi64(x, 36));
    x = _mm256_xor_si256(x, _mm256_and_si256(mask(kMasks.flip[0]), _mm256_xor_si256(t1, _mm256_srli_epi64(x, 36))));
    __m256i t = _mm256_and_si256(mask(kMasks.flip[1]), _mm256_xor_si256(x, _mm256_slli_epi64(x, 18)));
    x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_srli_epi64(t, 18)));
    t = _mm256_and_si256(mask(kMasks.flip[2]), _mm256_xor_si256(x, _mm256_slli_epi64(x, 9)));
    return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_srli_epi64(t, 9)));
}

// Up to four planes in two 16-byte blocks (d[0], d[1]: tile bytes 0..15 and 16..31 of the tiles in
// the halves) to 64-bit lanes of row words (row j | row j + 4), plane k in byte k: j = 0, 1 in
// rowsOut[0] and j = 2, 3 in rowsOut[1].
template <Gather G>
KTM_INLINE void fourPlaneRows(const __m256i *d, __m256i *rowsOut)
{
    if constexpr (G == Gather::PlaneDwords) { // a dword of planes 0..3 per row
        rowsOut[0] = _mm256_unpacklo_epi32(d[0], d[1]);
        rowsOut[1] = _mm256_unpackhi_epi32(d[0], d[1]);
        return;
    }
    __m256i pair = d[0], other = d[1]; // words (plane 0, 1) and (plane 2, 3) of rows 0..7
    if constexpr (G == Gather::ThreePlanes || G == Gather::ThreePlaneBytes) {
        if constexpr (G == Gather::ThreePlaneBytes) // planes 0 and 1 as 8 bytes each
            pair = _mm256_unpacklo_epi8(d[0], _mm256_srli_si256(d[0], 8));
        other = _mm256_unpacklo_epi8(d[1], _mm256_setzero_si256()); // plane 2's bytes, plane 3 zero
    }
    const __m256i lo = _mm256_unpacklo_epi16(pair, other), hi = _mm256_unpackhi_epi16(pair, other);
    rowsOut[0] = _mm256_unpacklo_epi32(lo, hi);
    rowsOut[1] = _mm256_unpackhi_epi32(lo, hi);
}

template <Kind K, int Planes, Gather G, int Blocks, bool Lsb = false>
struct Kernel {
    const Plan &p;
    __m256i tables[8][2 * Blocks];

    explicit Kernel(const Plan &plan) : p(plan)
    {
        for (auto &registerTables : tables)
            for (auto &t : registerTables)
                t = _mm256_set1_epi8(char(0x80));
        for (int j = 0; j < plan.registers; ++j)
            for (const Shuffle &s : plan.shuffles[size_t(j)])
                tables[j][s.source] =
                    _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s.table)));
    }

    int group() const { return 4; }
    int reach() const { return 16 * Blocks; }

    KTM_INLINE void decodeTile(const uint8_t *tile, uint8_t *out, int64_t stride) const { p.single(tile, out, stride); }

    // Rows j, j + Planes, ... of the four tiles from gathered register v.
    KTM_INLINE void planarRows(__m256i v, int j, uint8_t *out, int64_t stride) const
    {
        if constexpr (Lsb) {
            v = transpose8x8(v); // plane k in byte k, leftmost pixel in bit 0
        } else if constexpr (G != Gather::Tables) {
            const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                                     3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
            // Plane k in byte k; eight planes had their 4 x 4 blocks swapped while being gathered.
            v = _mm256_shuffle_epi8(transpose8x8 < Planes == 8 && G == Gather::PlaneWords > (v), reverse);
        } else {
            v = flip8x8(v); // plane k in byte 7 - k
        }
        if constexpr (Planes == 8) {
            store(out + j * stride, v);
        } else {
            const __m256i mask = _mm256_set1_epi8(char((1 << Planes) - 1));
            store(out + j * stride, _mm256_and_si256(v, mask));
            for (int i = 1; i < 8 / Planes; ++i)
                store(out + (j + i * Planes) * stride, _mm256_and_si256(_mm256_srli_epi16(v, i * Planes), mask));
        }
    }

    // Register j of the four tiles, gathered with this format's tables.
    KTM_INLINE __m256i gathered(const __m256i *src, int j) const
    {
        __m256i v = _mm256_shuffle_epi8(src[0], tables[j][0]);
        for (int s = 1; s < 2 * Blocks; ++s)
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(src[s], tables[j][s]));
        return v;
    }

    KTM_INLINE void rowRegister(__m256i v, int j, uint8_t *out, int64_t stride) const
    {
        if constexpr (K == Kind::Planar) {
            planarRows(v, j, out, stride);
        } else if constexpr (K == Kind::Copy) {
            store(out + j * stride, v);
        } else {
            const __m256i nibble = _mm256_set1_epi8(0x0F), pair = _mm256_set1_epi8(0x03);
            const __m256i low = _mm256_and_si256(v, nibble);
            const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            const __m256i first = p.firstLow ? low : high, second = p.firstLow ? high : low;
            const __m256i a = _mm256_unpacklo_epi8(first, second), b = _mm256_unpackhi_epi8(first, second);
            if constexpr (K == Kind::Packed4) {
                store(out + j * stride, a);       // row j
                store(out + (j + 4) * stride, b); // row j + 4
            } else {
                // Each nibble holds two pixels: part them once more.
                const __m256i halves[2] = {a, b};
                for (int h = 0; h < 2; ++h) {
                    const __m256i lowPair = _mm256_and_si256(halves[h], pair);
                    const __m256i highPair = _mm256_and_si256(_mm256_srli_epi16(halves[h], 2), pair);
                    const __m256i f = p.firstLow ? lowPair : highPair, s = p.firstLow ? highPair : lowPair;
                    store(out + (4 * j + 2 * h) * stride, _mm256_unpacklo_epi8(f, s));
                    store(out + (4 * j + 2 * h + 1) * stride, _mm256_unpackhi_epi8(f, s));
                }
            }
        }
    }

    // Two planes as the 8-byte runs of each tile, plane 0 in `p0` and plane 1 in `p1` (tiles 0 and 1 in the
    // low half, 2 and 3 in the high half): row words interleaved, then each tile's rows parted into even
    // and odd ones, so that register j holds rows j, j + 2, j + 4, j + 6 of the four tiles.
    KTM_INLINE void planeRunRows(__m256i p0, __m256i p1, uint8_t *out, int64_t stride) const
    {
        const __m256i evenOdd = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8,
                                                 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        const __m256i even = _mm256_shuffle_epi8(_mm256_unpacklo_epi8(p0, p1), evenOdd); // tiles 0 and 2
        const __m256i odd = _mm256_shuffle_epi8(_mm256_unpackhi_epi8(p0, p1), evenOdd);  // tiles 1 and 3
        rowRegister(_mm256_unpacklo_epi64(even, odd), 0, out, stride);
        rowRegister(_mm256_unpackhi_epi64(even, odd), 1, out, stride);
    }

    KTM_INLINE void decodeQuad(const uint8_t *t0, const uint8_t *t1, const uint8_t *t2, const uint8_t *t3, uint8_t *out,
                    int64_t stride) const
    {
        if constexpr (G == Gather::PlaneRuns) {
            auto run = [](const uint8_t *a, const uint8_t *b) {
                return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b)));
            };
            planeRunRows(_mm256_set_m128i(run(t2, t3), run(t0, t1)),
                         _mm256_set_m128i(run(t2 + 32, t3 + 32), run(t0 + 32, t1 + 32)), out, stride);
            return;
        }
        // Blocks of tiles 0 and 2 in src[0 .. Blocks), of tiles 1 and 3 in src[Blocks .. 2 Blocks).
        __m256i src[2 * Blocks];
        for (int b = 0; b < Blocks; ++b) {
            src[b] = load2(t0 + 16 * b, t2 + 16 * b);
            src[Blocks + b] = load2(t1 + 16 * b, t3 + 16 * b);
        }
        if constexpr (G == Gather::Rows) { // rows 2b and 2b + 1 of each tile are block b's halves
            for (int b = 0; b < Blocks; ++b) {
                store(out + 2 * b * stride, _mm256_unpacklo_epi64(src[b], src[Blocks + b]));
                store(out + (2 * b + 1) * stride, _mm256_unpackhi_epi64(src[b], src[Blocks + b]));
            }
        } else if constexpr (G == Gather::PlaneWords && Blocks == 4) {
            // Eight planes: rows 0..3 from the blocks' first halves, then rows 4..7 from their second.
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                __m256i rows[2][2]; // [tiles 0, 2 | tiles 1, 3][rows 4h, 4h + 1 | 4h + 2, 4h + 3]
#pragma GCC unroll 2
                for (int q = 0; q < 2; ++q) {
                    const __m256i *d = src + q * Blocks;
                    __m256i a = h ? _mm256_unpackhi_epi16(d[0], d[1]) : _mm256_unpacklo_epi16(d[0], d[1]);
                    __m256i b = h ? _mm256_unpackhi_epi16(d[2], d[3]) : _mm256_unpacklo_epi16(d[2], d[3]);
                    exchangeNibbles(a, b); // dwords of planes 0..3 and 4..7 of the same rows
                    rows[q][0] = _mm256_unpacklo_epi32(a, b);
                    rows[q][1] = _mm256_unpackhi_epi32(a, b);
                }
#pragma GCC unroll 2
                for (int i = 0; i < 2; ++i) {
                    rowRegister(_mm256_unpacklo_epi64(rows[0][i], rows[1][i]), 4 * h + 2 * i, out, stride);
                    rowRegister(_mm256_unpackhi_epi64(rows[0][i], rows[1][i]), 4 * h + 2 * i + 1, out, stride);
                }
            }
        } else if constexpr (G != Gather::Tables) {
            __m256i even[Blocks], odd[Blocks]; // row words of tiles 0 and 2, and of tiles 1 and 3
            fourPlaneRows<G>(src, even);
            fourPlaneRows<G>(src + Blocks, odd);
#pragma GCC unroll 4
            for (int i = 0; i < Blocks; ++i) {
                rowRegister(_mm256_unpacklo_epi64(even[i], odd[i]), 2 * i, out, stride);
                rowRegister(_mm256_unpackhi_epi64(even[i], odd[i]), 2 * i + 1, out, stride);
            }
        } else {
            constexpr int registers = K == Kind::Planar ? Planes : K == Kind::Packed4 ? 4 : K == Kind::Packed2 ? 2 : 8;
#pragma GCC unroll 8
            for (int j = 0; j < registers; ++j)
                rowRegister(gathered(src, j), j, out, stride);
        }
    }

    KTM_INLINE void decodeRun(const uint8_t *first, uint8_t *out, int64_t stride) const
    {
        if constexpr (G == Gather::PlaneRuns) // a whole 64-byte group: plane 0 of the four tiles, then plane 1
            planeRunRows(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(first)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + 32)), out, stride);
        else if (p.msxGroups) // four tiles 8 bytes apart in their 64-byte group
            decodeQuad(first, first + 8, first + 16, first + 24, out, stride);
        else
            decodeQuad(first, first + p.tileBytes, first + 2 * p.tileBytes, first + 3 * p.tileBytes, out, stride);
    }

    KTM_INLINE bool decodeGroup(const uint8_t *const *tiles, uint8_t *out, int64_t stride) const
    {
        decodeQuad(tiles[0], tiles[1], tiles[2], tiles[3], out, stride);
        return true;
    }
};

template <Kind K, int Planes, Gather G, int Blocks, bool Lsb = false>
void sheet(const TSheetJob &job)
{
    decodeCells(Kernel<K, Planes, G, Blocks, Lsb>(planFor(job.format.type)), job);
}

} // namespace
} // namespace ktm::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace ktm::avx2 {

// Outside the instruction-set region: this runs on every processor.
TSheetDecoder sheetDecoder(TTileType type)
{
    if (!available() || type < 0 || type >= tt4bit4x4)
        return nullptr;
    switch (type) {
    case tt1bit: return sheet<Kind::Planar, 1, Gather::Tables, 1>;
    case tt2bit: return sheet<Kind::Packed2, 0, Gather::Tables, 1>;
    case tt2bitNES: return sheet<Kind::Planar, 2, Gather::Tables, 1>;
    case tt2bitGBC: return sheet<Kind::Planar, 2, Gather::Tables, 1>;
    case tt2bitNGP: return sheet<Kind::Packed2, 0, Gather::Tables, 1>;
    case tt2bitVB: return sheet<Kind::Packed2, 0, Gather::Tables, 1>;
    case tt2bitMSX: return sheet<Kind::Planar, 2, Gather::PlaneRuns, 3>;
    case tt3bitSNES: return sheet<Kind::Planar, 4, Gather::ThreePlanes, 2>;
    case tt3bit: return sheet<Kind::Planar, 4, Gather::ThreePlaneBytes, 2>;
    case tt4bit: return sheet<Kind::Packed4, 0, Gather::Tables, 2>;
    case tt4bitSNESM: return sheet<Kind::Planar, 4, Gather::PlaneWords, 2, true>;
    case tt4bitSNES: return sheet<Kind::Planar, 4, Gather::PlaneWords, 2>;
    case tt4bitMSX: return sheet<Kind::Packed4, 0, Gather::Tables, 2>;
    case tt4bitSMS: return sheet<Kind::Planar, 4, Gather::PlaneDwords, 2>;
    case tt8bit: return sheet<Kind::Copy, 0, Gather::Rows, 4>;
    case tt8bitSNES: return sheet<Kind::Planar, 8, Gather::PlaneWords, 4>;
    case tt4bit4x4: break;
    }
    return nullptr;
}

} // namespace ktm::avx2

#else

namespace ktm::avx2 {
tiledecode::TSheetDecoder sheetDecoder(TTileType)
{
    return nullptr;
}
} // namespace ktm::avx2

#endif
