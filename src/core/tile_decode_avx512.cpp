// Sheet decoding of 8 x 8 tiles with AVX-512 (VBMI) and GFNI.
//
// A tile's bytes are rearranged (vpermb) so that 64-bit lane y holds what row y needs. Bit-plane
// formats put plane k of the row in byte 7 - k of the lane: that lane is an 8 x 8 bit matrix whose
// transpose (one gf2p8affineqb against unit bytes) is the row's eight pixel values. Packed formats
// pick each pixel's bit field out of its lane (vpmultishiftqb) and mask it.
//
// Horizontally adjacent tiles whose bytes follow each other are decoded together: eight tiles of up
// to 16 bytes (one sheet row of the eight per 64-byte store), or four larger ones (two rows of the
// four per register). One or two two-table permutes (vpermt2b) gather every lane's bytes from the
// group's bytes, so a register holds whole rows of the group and is stored as such.
#include "core/tile_decode_avx512.h"

#include "core/sheet_layout.h"
#include "core/tile_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KTM_HAVE_AVX512_KERNELS 1
#include <immintrin.h>
#endif

namespace ktm::avx512 {

namespace {

using namespace tiledecode;

enum class Kind { Packed, Planar, Copy };

// How one format's tile, and a group of its tiles, become pixel values.
struct Plan {
    Kind kind = Kind::Copy;
    // One tile: lane byte <- tile byte, and the lanes that take one.
    uint8_t perm[64] = {};
    uint64_t keep = 0;
    uint64_t load = 0; // the tile's bytes
    // Per lane: planar: the unit byte of its pixel; packed: the bit offset of its pixel's field.
    uint8_t selector[64] = {};
    uint8_t mask = 0; // packed: the field's width as a mask
    int reach = 0;    // bytes a tile reads from its first byte
    // A group: `group` tiles at offsets[t] from the first one's first byte, `window` bytes in all.
    // Register j holds rows j x rowsPer .. of the group; lanes take bytes 0..127 of the window
    // through lo and 128..255 through hi.
    int group = 0;
    int rowsPer = 0;
    int window = 0;
    int offsets[8] = {};
    uint64_t windowLoad[4] = {};
    uint8_t lo[8][64] = {};
    uint8_t hi[8][64] = {};
    uint64_t keepLo[8] = {};
    uint64_t keepHi[8] = {};
    bool twoTables = false;
};

// The tile byte lane byte b of a row-y lane takes, or -1.
int laneSource(TTileType t, int y, int b)
{
    if (planeCount(t) > 0)
        return planeByte(t, 7 - b, y); // plane k in byte 7 - k
    const int rowBytes = packedRowBytes(t);
    return b < rowBytes ? y * rowBytes + b : -1;
}

Plan makePlan(TTileType t)
{
    Plan p;
    p.kind = t == tt8bit ? Kind::Copy : planeCount(t) > 0 ? Kind::Planar : Kind::Packed;
    const int reach = tileReach(t);
    p.reach = reach;
    p.load = reach >= 64 ? ~uint64_t(0) : (uint64_t(1) << reach) - 1;
    for (int lane = 0; lane < 64; ++lane) {
        const int y = lane / 8, b = lane % 8;
        const int from = laneSource(t, y, b);
        if (from >= 0) {
            p.perm[lane] = uint8_t(from);
            p.keep |= uint64_t(1) << lane;
        }
        if (p.kind == Kind::Planar)
            p.selector[lane] = uint8_t(lsbFirst(t) ? 1u << b : 0x80u >> b); // output byte b is pixel b
        else
            p.selector[lane] = uint8_t(packedFieldOffset(t, b));
    }
    p.mask = uint8_t(BitsPerPixel[t] == 8 ? 0xFF : (1 << BitsPerPixel[t]) - 1);

    // The group: tiles back to back (tt2bitMSX: four to a 64-byte group, eight from a group's start).
    auto offset = [&](int i) { return t == tt2bitMSX ? 64 * (i / 4) + 8 * (i % 4) : i * reach; };
    p.group = offset(7) + reach <= 128 ? 8 : 4;
    p.rowsPer = 8 / p.group;
    p.window = offset(p.group - 1) + reach;
    for (int i = 0; i < p.group; ++i)
        p.offsets[i] = offset(i);
    for (int i = 0; i < 4; ++i) {
        const int bytes = std::clamp(p.window - 64 * i, 0, 64);
        p.windowLoad[i] = bytes >= 64 ? ~uint64_t(0) : (uint64_t(1) << bytes) - 1;
    }
    p.twoTables = p.window > 128;
    for (int j = 0; j < 8 / p.rowsPer; ++j) {
        for (int lane = 0; lane < 64; ++lane) {
            const int r = lane / (8 * p.group), tile = (lane / 8) % p.group, b = lane % 8;
            const int from = laneSource(t, j * p.rowsPer + r, b);
            if (from < 0)
                continue;
            const int at = p.offsets[tile] + from;
            if (at < 128) {
                p.lo[j][lane] = uint8_t(at);
                p.keepLo[j] |= uint64_t(1) << lane;
            } else {
                p.hi[j][lane] = uint8_t(at - 128);
                p.keepHi[j] |= uint64_t(1) << lane;
            }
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
#ifdef KTM_HAVE_AVX512_KERNELS
    static const bool ok = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("gfni");
    return ok;
#else
    return false;
#endif
}

} // namespace ktm::avx512

#ifdef KTM_HAVE_AVX512_KERNELS

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")
// GCC 12 reports the deliberately undefined source operand inside the zero-masking intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "core/tile_decode_driver.h"

namespace ktm::avx512 {

namespace {

#define KTM_INLINE inline __attribute__((always_inline))

KTM_INLINE void storeRows(__m512i v, uint8_t *o, int64_t stride)
{
    const __m128i r01 = _mm512_castsi512_si128(v);
    const __m128i r23 = _mm512_extracti32x4_epi32(v, 1);
    const __m128i r45 = _mm512_extracti32x4_epi32(v, 2);
    const __m128i r67 = _mm512_extracti32x4_epi32(v, 3);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o), r01);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + stride), _mm_castsi128_ps(r01)); // movhps, unaligned
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 2 * stride), r23);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 3 * stride), _mm_castsi128_ps(r23));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 4 * stride), r45);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 5 * stride), _mm_castsi128_ps(r45));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 6 * stride), r67);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 7 * stride), _mm_castsi128_ps(r67));
}

template <Kind K, int Group>
struct Kernel {
    const Plan &p;
    __m512i perm, selector, mask;
    __m512i lo[Group], hi[Group];
    __mmask64 keepLo[Group], keepHi[Group];

    explicit Kernel(const Plan &plan)
        : p(plan), perm(_mm512_loadu_si512(plan.perm)), selector(_mm512_loadu_si512(plan.selector)),
          mask(_mm512_set1_epi8(char(plan.mask)))
    {
        for (int j = 0; j < Group; ++j) {
            lo[j] = _mm512_loadu_si512(plan.lo[j]);
            hi[j] = _mm512_loadu_si512(plan.hi[j]);
            keepLo[j] = plan.keepLo[j];
            keepHi[j] = plan.keepHi[j];
        }
    }

    int group() const { return Group; }
    int reach() const { return p.reach; }

    KTM_INLINE __m512i pixels(__m512i lanes) const
    {
        if constexpr (K == Kind::Planar)
            return _mm512_gf2p8affine_epi64_epi8(selector, lanes, 0);
        else if constexpr (K == Kind::Packed)
            return _mm512_and_si512(_mm512_multishift_epi64_epi8(selector, lanes), mask);
        else
            return lanes;
    }

    KTM_INLINE void decodeTile(const uint8_t *tile, uint8_t *out, int64_t stride) const
    {
        const __m512i src = _mm512_maskz_loadu_epi8(p.load, tile);
        storeRows(pixels(K == Kind::Copy ? src : _mm512_maskz_permutexvar_epi8(p.keep, perm, src)), out, stride);
    }

    KTM_INLINE void decodeRun(const uint8_t *base, uint8_t *out, int64_t stride) const
    {
        const __m512i s0 = _mm512_maskz_loadu_epi8(p.windowLoad[0], base);
        const __m512i s1 = _mm512_maskz_loadu_epi8(p.windowLoad[1], base + 64);
        __m512i s2 = _mm512_setzero_si512(), s3 = _mm512_setzero_si512();
        if (p.twoTables) {
            s2 = _mm512_maskz_loadu_epi8(p.windowLoad[2], base + 128);
            s3 = _mm512_maskz_loadu_epi8(p.windowLoad[3], base + 192);
        }
        for (int j = 0; j < Group; ++j) { // 8 rows of 8 tiles, or 4 pairs of rows of 4 tiles
            __m512i v = _mm512_maskz_permutex2var_epi8(keepLo[j], s0, lo[j], s1);
            if (p.twoTables)
                v = _mm512_or_si512(v, _mm512_maskz_permutex2var_epi8(keepHi[j], s2, hi[j], s3));
            v = pixels(v);
            if constexpr (Group == 8) {
                _mm512_storeu_si512(out + j * stride, v);
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * j * stride), _mm512_castsi512_si256(v));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + (2 * j + 1) * stride),
                                    _mm512_extracti64x4_epi64(v, 1));
            }
        }
    }

    KTM_INLINE bool decodeGroup(const uint8_t *const *tiles, uint8_t *out, int64_t stride) const
    {
        for (int t = 1; t < Group; ++t)
            if (tiles[t] != tiles[0] + p.offsets[t])
                return false; // not one run of bytes: tile by tile
        decodeRun(tiles[0], out, stride);
        return true;
    }
};

template <Kind K, int Group>
void sheet(const TSheetJob &job)
{
    decodeCells(Kernel<K, Group>(planFor(job.format.type)), job);
}

} // namespace
} // namespace ktm::avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace ktm::avx512 {

// Outside the instruction-set region: this runs on every processor.
TSheetDecoder sheetDecoder(TTileType type)
{
    if (!available() || type < 0 || type >= tt4bit4x4)
        return nullptr;
    const Plan &p = planFor(type);
    static constexpr TSheetDecoder decoders[3][2] = {
        {sheet<Kind::Packed, 4>, sheet<Kind::Packed, 8>},
        {sheet<Kind::Planar, 4>, sheet<Kind::Planar, 8>},
        {sheet<Kind::Copy, 4>, sheet<Kind::Copy, 8>},
    };
    return decoders[int(p.kind)][p.group == 8 ? 1 : 0];
}

} // namespace ktm::avx512

#else

namespace ktm::avx512 {
tiledecode::TSheetDecoder sheetDecoder(TTileType)
{
    return nullptr;
}
} // namespace ktm::avx512

#endif
