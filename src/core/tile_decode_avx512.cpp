// Sheet decoding of 8 x 8 tiles with AVX-512 (VBMI) and GFNI: one tile per 64-byte register.
//
// A tile's bytes are loaded and rearranged (vpermb) so that 64-bit lane y holds what row y needs.
// Bit-plane formats then put plane k of the row in byte 7 - k of the lane: that lane is an 8 x 8 bit
// matrix whose transpose (one gf2p8affineqb against unit bytes) is the row's eight pixel values.
// Packed formats pick each pixel's bit field out of its lane (vpmultishiftqb) and mask it.
#include "core/tile_decode_avx512.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KTM_HAVE_AVX512_KERNELS 1
#include <immintrin.h>
#if !defined(__clang__)
// GCC 12 reports the deliberately undefined source operand inside the zero-masking intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace ktm::avx512 {

namespace {

// How one format's tile becomes 64 pixel values.
struct Plan {
    bool planar = false;
    int loadBytes = 0;         // bytes the tile reads from its first byte
    uint8_t perm[64] = {};     // lane byte <- tile byte
    uint64_t keep = 0;         // lane bytes that take a tile byte (others are 0)
    uint8_t selector[64] = {}; // planar: unit byte per pixel; packed: bit offset of each pixel's field
    uint8_t mask = 0;          // packed: the field's width as a mask
};

// Tile byte holding plane k of row y, for the bit-plane formats; -1 past the format's planes.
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
        return 16 * (k / 2) + 2 * y + (k & 1);
    default:
        return -1;
    }
}

bool isPlanar(TTileType t) { return planeByte(t, 0, 0) >= 0; }

// Packed formats: bytes per row, and the bit offset (LSB = 0) of pixel x's field within its row's bytes.
int packedRowBytes(TTileType t) { return t == tt8bit ? 8 : t == tt4bit || t == tt4bitMSX ? 4 : 2; }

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

int tileBytes(TTileType t)
{
    switch (t) {
    case tt1bit:
        return 8;
    case tt2bitMSX:
        return 40;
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

Plan makePlan(TTileType t)
{
    Plan p;
    p.planar = isPlanar(t);
    p.loadBytes = tileBytes(t);
    for (int y = 0; y < 8; ++y) {
        for (int b = 0; b < 8; ++b) {
            const int lane = 8 * y + b;
            int from = -1;
            if (p.planar) {
                from = planeByte(t, 7 - b, y);
                const int x = b; // output byte b of the lane is pixel b
                p.selector[lane] = uint8_t(t == tt4bitSNESM ? 1u << x : 0x80u >> x);
            } else {
                const int rowBytes = packedRowBytes(t);
                from = b < rowBytes ? y * rowBytes + b : -1;
                p.selector[lane] = uint8_t(packedFieldOffset(t, b));
            }
            if (from >= 0) {
                p.perm[lane] = uint8_t(from);
                p.keep |= uint64_t(1) << lane;
            }
        }
    }
    p.mask = uint8_t(BitsPerPixel[t] == 8 ? 0xFF : (1 << BitsPerPixel[t]) - 1);
    return p;
}

const Plan &planFor(TTileType t)
{
    static const auto plans = [] {
        std::array<Plan, kTileTypeCount> a{};
        for (int i = 0; i < tt4bit4x4; ++i)
            a[size_t(i)] = makePlan(TTileType(i));
        return a;
    }();
    return plans[size_t(t)];
}

#ifdef KTM_HAVE_AVX512_KERNELS

#define KTM_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

KTM_AVX512 inline void storeRows(__m512i v, uint8_t *o, int64_t stride)
{
    const __m128i r01 = _mm512_castsi512_si128(v);
    const __m128i r23 = _mm512_extracti32x4_epi32(v, 1);
    const __m128i r45 = _mm512_extracti32x4_epi32(v, 2);
    const __m128i r67 = _mm512_extracti32x4_epi32(v, 3);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o), r01);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + stride), _mm_castsi128_ps(r01)); // movhps, unaligned
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 2 * stride), r23);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 3 * stride), _mm_castsi128_ps(r23)); // movhps, unaligned
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 4 * stride), r45);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 5 * stride), _mm_castsi128_ps(r45)); // movhps, unaligned
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 6 * stride), r67);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 7 * stride), _mm_castsi128_ps(r67)); // movhps, unaligned
}

// First byte of each slot: romPos + (slot div g) x groupBytes + (slot mod g) x step, g = 1 or 4.
struct Addressing {
    int groupShift, groupBytes, step;
};

Addressing addressingFor(TTileType t)
{
    if (t == tt2bitMSX)
        return {2, 64, 8};
    const int bytes = tileBytes(t);
    return {0, bytes, bytes};
}

// Kernels: packed fields, bit planes, or plain bytes (8bpp packed: the tile's bytes are its pixels).
enum class Kernel { Packed, Planar, Copy };

template <Kernel K, bool RowMajor>
KTM_AVX512 void decodeLoop(const uint8_t *data, int64_t size, const TTileFormat &f, int64_t romPos, int slotBase,
                           int count, const TRasterView &dst, std::span<const TSheetCell> cells,
                           TileFallback fallback)
{
    const Plan &p = planFor(f.type);
    const Addressing a = addressingFor(f.type);
    const int groupMask = (1 << a.groupShift) - 1;
    const __m512i perm = _mm512_loadu_si512(p.perm);
    const __m512i selector = _mm512_loadu_si512(p.selector);
    const __m512i mask = _mm512_set1_epi8(char(p.mask));
    const __mmask64 keep = p.keep;
    const __mmask64 load = p.loadBytes >= 64 ? ~__mmask64(0) : (__mmask64(1) << p.loadBytes) - 1;
    const int64_t lastFirst = size - p.loadBytes; // last first byte that reads in place
    const int64_t stride = dst.stride;
    for (int k = 0; k < count; ++k) {
        const TSheetCell c = RowMajor ? TSheetCell{k % 16, k / 16} : cells[size_t(k)];
        if (!RowMajor && (c.column < 0 || c.row < 0))
            continue;
        const int slot = slotBase + k;
        const int64_t first = romPos + int64_t(slot >> a.groupShift) * a.groupBytes + (slot & groupMask) * a.step;
        const int64_t px = int64_t(c.column) * 8, py = int64_t(c.row) * 8;
        if (first < 0 || first > lastFirst || px + 8 > dst.width || py + 8 > dst.height) {
            fallback(data, size, f, TileAddress(f, romPos, slot), dst, c.column, c.row);
            continue;
        }
        const __m512i src = _mm512_maskz_loadu_epi8(load, data + first);
        __m512i pixels;
        if constexpr (K == Kernel::Copy) {
            pixels = src;
        } else {
            const __m512i lanes = _mm512_maskz_permutexvar_epi8(keep, perm, src);
            if constexpr (K == Kernel::Planar)
                pixels = _mm512_gf2p8affine_epi64_epi8(selector, lanes, 0);
            else
                pixels = _mm512_and_si512(_mm512_multishift_epi64_epi8(selector, lanes), mask);
        }
        storeRows(pixels, dst.bits + py * stride + px, stride);
    }
}

#endif

} // namespace

bool available()
{
#ifdef KTM_HAVE_AVX512_KERNELS
    static const bool ok = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("gfni");
    return ok;
#else
    return false;
#endif
}

bool covers(const TTileFormat &format)
{
    return format.type >= 0 && format.type < tt4bit4x4 && format.tileWidth() == 8 && format.tileHeight() == 8;
}

void decodeSheet(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t romPos, int slotBase,
                 int count, const TRasterView &dst, std::span<const TSheetCell> cells, TileFallback fallback)
{
#ifdef KTM_HAVE_AVX512_KERNELS
    const Kernel kernel = format.type == tt8bit ? Kernel::Copy : planFor(format.type).planar ? Kernel::Planar : Kernel::Packed;
    using Loop = void (*)(const uint8_t *, int64_t, const TTileFormat &, int64_t, int, int, const TRasterView &,
                          std::span<const TSheetCell>, TileFallback);
    static constexpr Loop loops[3][2] = {
        {decodeLoop<Kernel::Packed, false>, decodeLoop<Kernel::Packed, true>},
        {decodeLoop<Kernel::Planar, false>, decodeLoop<Kernel::Planar, true>},
        {decodeLoop<Kernel::Copy, false>, decodeLoop<Kernel::Copy, true>},
    };
    loops[int(kernel)][cells.empty() ? 1 : 0](data, size, format, romPos, slotBase, count, dst, cells, fallback);
#else
    (void)data, (void)size, (void)format, (void)romPos, (void)slotBase, (void)count, (void)dst, (void)cells,
        (void)fallback;
#endif
}

} // namespace ktm::avx512
