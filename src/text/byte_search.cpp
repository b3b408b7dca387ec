// The byte searches, with one kernel per vector width.
//
// Relative search: the first byte b0 of each window is checked against lo..hi, then byte i of the
// window against b0 + e(i) modulo 256, one vector of windows at a time (64, 32 or 16 start offsets),
// until no window of the vector is left. Bytes 1 and 2 are always checked before the first branch:
// on random data one window in 65536 passes both, so the branch is almost never taken and rarely
// mispredicted (after byte 1 alone up to one vector in five would branch). Inside lo..hi the sum cannot
// wrap, so the modular compare is the exact one.
//
// Byte patterns: vectors of start offsets whose first and last pattern bytes both match are checked
// in full (a filter that lets through about one offset in 65536 on random data).
#include "byte_search.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KTM_X86_SEARCH 1
#include <immintrin.h>
#endif

namespace ktm {

namespace {

// The plain definition, for the tails the vectors do not reach.
bool relativeHitAt(const uint8_t *data, const TRelativePattern &pt, int64_t p)
{
    const int b0 = data[p];
    if (b0 < pt.lo || b0 > pt.hi) return false;
    for (int i = 1; i < pt.length(); ++i)
        if (data[p + i] != b0 + pt.e[size_t(i)]) return false;
    return true;
}

void relativeScalar(const uint8_t *data, const TRelativePattern &pt, int64_t begin, int64_t end,
                    std::vector<int64_t> &hits)
{
    for (int64_t p = begin; p < end; ++p)
        if (relativeHitAt(data, pt, p)) hits.push_back(p);
}

bool patternAt(const uint8_t *data, const uint8_t *pattern, int64_t n, int64_t p)
{
    return std::memcmp(data + p, pattern, size_t(n)) == 0;
}

#ifdef KTM_X86_SEARCH

// --- 16 start offsets per step (SSE2, which every x86-64 processor has) ---
void relativeSse2(const uint8_t *data, const TRelativePattern &pt, int64_t begin, int64_t end,
                  std::vector<int64_t> &hits)
{
    const int n = pt.length();
    const __m128i lo = _mm_set1_epi8(char(pt.lo)), hi = _mm_set1_epi8(char(pt.hi));
    const __m128i e1 = _mm_set1_epi8(char(pt.e[1])), e2 = _mm_set1_epi8(char(n > 2 ? pt.e[2] : 0));
    int64_t p = begin;
    for (; p + 16 <= end; p += 16) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p + 1));
        const __m128i inRange = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v0, lo), v0),
                                              _mm_cmpeq_epi8(_mm_min_epu8(v0, hi), v0));
        __m128i ok = _mm_and_si128(inRange, _mm_cmpeq_epi8(v1, _mm_add_epi8(v0, e1)));
        if (n > 2) {
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p + 2));
            ok = _mm_and_si128(ok, _mm_cmpeq_epi8(v2, _mm_add_epi8(v0, e2)));
        }
        uint32_t m = uint32_t(_mm_movemask_epi8(ok));
        for (int i = 3; i < n && m; ++i) {
            const __m128i vi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p + i));
            const __m128i want = _mm_add_epi8(v0, _mm_set1_epi8(char(pt.e[size_t(i)])));
            m &= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(vi, want)));
        }
        while (m) {
            hits.push_back(p + __builtin_ctz(m));
            m &= m - 1;
        }
    }
    relativeScalar(data, pt, p, end, hits);
}

int64_t findSse2(const uint8_t *data, const uint8_t *pattern, int64_t n, int64_t begin, int64_t end)
{
    const __m128i first = _mm_set1_epi8(char(pattern[0])), last = _mm_set1_epi8(char(pattern[n - 1]));
    int64_t p = begin;
    for (; p + 16 <= end; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p + n - 1));
        uint32_t m = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (m) {
            const int64_t q = p + __builtin_ctz(m);
            if (patternAt(data, pattern, n, q)) return q;
            m &= m - 1;
        }
    }
    for (; p < end; ++p)
        if (patternAt(data, pattern, n, p)) return p;
    return -1;
}

// --- 32 start offsets per step ---
__attribute__((target("avx2"))) void relativeAvx2(const uint8_t *data, const TRelativePattern &pt, int64_t begin,
                                                  int64_t end, std::vector<int64_t> &hits)
{
    const int n = pt.length();
    const __m256i lo = _mm256_set1_epi8(char(pt.lo)), hi = _mm256_set1_epi8(char(pt.hi));
    const __m256i e1 = _mm256_set1_epi8(char(pt.e[1])), e2 = _mm256_set1_epi8(char(n > 2 ? pt.e[2] : 0));
    int64_t p = begin;
    for (; p + 32 <= end; p += 32) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + p + 1));
        const __m256i inRange = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v0, lo), v0),
                                                 _mm256_cmpeq_epi8(_mm256_min_epu8(v0, hi), v0));
        __m256i ok = _mm256_and_si256(inRange, _mm256_cmpeq_epi8(v1, _mm256_add_epi8(v0, e1)));
        if (n > 2) {
            const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + p + 2));
            ok = _mm256_and_si256(ok, _mm256_cmpeq_epi8(v2, _mm256_add_epi8(v0, e2)));
        }
        uint32_t m = uint32_t(_mm256_movemask_epi8(ok));
        for (int i = 3; i < n && m; ++i) {
            const __m256i vi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + p + i));
            const __m256i want = _mm256_add_epi8(v0, _mm256_set1_epi8(char(pt.e[size_t(i)])));
            m &= uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(vi, want)));
        }
        while (m) {
            hits.push_back(p + __builtin_ctz(m));
            m &= m - 1;
        }
    }
    relativeScalar(data, pt, p, end, hits);
}

__attribute__((target("avx2"))) int64_t findAvx2(const uint8_t *data, const uint8_t *pattern, int64_t n,
                                                 int64_t begin, int64_t end)
{
    const __m256i first = _mm256_set1_epi8(char(pattern[0])), last = _mm256_set1_epi8(char(pattern[n - 1]));
    int64_t p = begin;
    for (; p + 32 <= end; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + p + n - 1));
        uint32_t m = uint32_t(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (m) {
            const int64_t q = p + __builtin_ctz(m);
            if (patternAt(data, pattern, n, q)) return q;
            m &= m - 1;
        }
    }
    for (; p < end; ++p)
        if (patternAt(data, pattern, n, p)) return p;
    return -1;
}

// --- 64 start offsets per step ---
__attribute__((target("avx512f,avx512bw"))) void relativeAvx512(const uint8_t *data, const TRelativePattern &pt,
                                                                int64_t begin, int64_t end,
                                                                std::vector<int64_t> &hits)
{
    const int n = pt.length();
    const __m512i lo = _mm512_set1_epi8(char(pt.lo)), hi = _mm512_set1_epi8(char(pt.hi));
    const __m512i e1 = _mm512_set1_epi8(char(pt.e[1])), e2 = _mm512_set1_epi8(char(n > 2 ? pt.e[2] : 0));
    int64_t p = begin;
    for (; p + 64 <= end; p += 64) {
        const __m512i v0 = _mm512_loadu_si512(data + p);
        const __m512i v1 = _mm512_loadu_si512(data + p + 1);
        uint64_t m = _mm512_cmpge_epu8_mask(v0, lo) & _mm512_cmple_epu8_mask(v0, hi);
        m = _mm512_mask_cmpeq_epi8_mask(m, v1, _mm512_add_epi8(v0, e1));
        if (n > 2) m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(data + p + 2), _mm512_add_epi8(v0, e2));
        for (int i = 3; i < n && m; ++i) {
            const __m512i vi = _mm512_loadu_si512(data + p + i);
            m = _mm512_mask_cmpeq_epi8_mask(m, vi, _mm512_add_epi8(v0, _mm512_set1_epi8(char(pt.e[size_t(i)]))));
        }
        while (m) {
            hits.push_back(p + __builtin_ctzll(m));
            m &= m - 1;
        }
    }
    relativeScalar(data, pt, p, end, hits);
}

__attribute__((target("avx512f,avx512bw"))) int64_t findAvx512(const uint8_t *data, const uint8_t *pattern, int64_t n,
                                                               int64_t begin, int64_t end)
{
    const __m512i first = _mm512_set1_epi8(char(pattern[0])), last = _mm512_set1_epi8(char(pattern[n - 1]));
    int64_t p = begin;
    for (; p + 64 <= end; p += 64) {
        const __m512i a = _mm512_loadu_si512(data + p);
        const __m512i b = _mm512_loadu_si512(data + p + n - 1);
        uint64_t m = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(a, first), b, last);
        while (m) {
            const int64_t q = p + __builtin_ctzll(m);
            if (patternAt(data, pattern, n, q)) return q;
            m &= m - 1;
        }
    }
    for (; p < end; ++p)
        if (patternAt(data, pattern, n, p)) return p;
    return -1;
}

#endif

TSearchPath initialPath()
{
    const QByteArray wanted = qgetenv("KTM_SEARCH_PATH").trimmed().toLower();
    for (TSearchPath p : {TSearchPath::Avx512, TSearchPath::Avx2, TSearchPath::Portable})
        if (wanted == searchPathName(p) && searchPathAvailable(p)) return p;
    return searchPathAvailable(TSearchPath::Avx512) ? TSearchPath::Avx512
           : searchPathAvailable(TSearchPath::Avx2) ? TSearchPath::Avx2
                                                    : TSearchPath::Portable;
}

} // namespace

const char *searchPathName(TSearchPath path)
{
    switch (path) {
    case TSearchPath::Avx512: return "avx512";
    case TSearchPath::Avx2: return "avx2";
    case TSearchPath::Portable: break;
    }
    return "portable";
}

bool searchPathAvailable(TSearchPath path)
{
#ifdef KTM_X86_SEARCH
    switch (path) {
    case TSearchPath::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case TSearchPath::Avx2: return __builtin_cpu_supports("avx2");
    case TSearchPath::Portable: return true;
    }
#endif
    return path == TSearchPath::Portable;
}

TSearchPath defaultSearchPath()
{
    static const TSearchPath path = initialPath();
    return path;
}

TRelativePattern makeRelativePattern(QStringView text)
{
    TRelativePattern pt;
    if (text.isEmpty()) return pt;
    int lowest = 0, highest = 0;
    for (QChar c : text) {
        const int e = int(c.unicode()) - int(text[0].unicode());
        pt.e.push_back(e);
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
    }
    pt.lo = -lowest;
    pt.hi = 255 - highest;
    return pt;
}

void relativeScan(const uint8_t *data, int64_t size, const TRelativePattern &pattern, int64_t begin, int64_t end,
                  std::vector<int64_t> &hits, TSearchPath path)
{
    const int n = pattern.length();
    if (n == 0 || pattern.hi < pattern.lo) return;
    begin = std::max<int64_t>(begin, 0);
    end = std::min<int64_t>(end, size - n + 1); // the last window ends at the last byte
    if (begin >= end) return;
    if (n == 1) {
        relativeScalar(data, pattern, begin, end, hits); // every byte in range: nothing to vectorise
        return;
    }
    // The vectors read n - 1 bytes past their last start, all inside size by the cut above.
#ifdef KTM_X86_SEARCH
    switch (path) {
    case TSearchPath::Avx512:
        if (searchPathAvailable(path)) return relativeAvx512(data, pattern, begin, end, hits);
        break;
    case TSearchPath::Avx2:
        if (searchPathAvailable(path)) return relativeAvx2(data, pattern, begin, end, hits);
        break;
    case TSearchPath::Portable:
        break;
    }
    relativeSse2(data, pattern, begin, end, hits);
#else
    (void)path;
    relativeScalar(data, pattern, begin, end, hits);
#endif
}

int64_t findBytes(const uint8_t *data, int64_t size, const uint8_t *pattern, int64_t patternSize, int64_t begin,
                  int64_t end, TSearchPath path)
{
    if (patternSize <= 0) return -1;
    begin = std::max<int64_t>(begin, 0);
    end = std::min<int64_t>(end, size - patternSize + 1);
    if (begin >= end) return -1;
#ifdef KTM_X86_SEARCH
    switch (path) {
    case TSearchPath::Avx512:
        if (searchPathAvailable(path)) return findAvx512(data, pattern, patternSize, begin, end);
        break;
    case TSearchPath::Avx2:
        if (searchPathAvailable(path)) return findAvx2(data, pattern, patternSize, begin, end);
        break;
    case TSearchPath::Portable:
        break;
    }
    return findSse2(data, pattern, patternSize, begin, end);
#else
    (void)path;
    for (int64_t p = begin; p < end; ++p)
        if (patternAt(data, pattern, patternSize, p)) return p;
    return -1;
#endif
}

namespace {

// Feeds the pieces of `read` to search(data, size, base) with the last `overlap` bytes of each round
// carried to just before the next piece; `base` is the offset of data[0] in the stream. The search is
// expected to look at starts 0 .. size - overlap - 1 only: the windows that fit. Pieces are read to a
// page-aligned address: the system copies to an unaligned one at a fraction of the speed.
template <class Search>
void scanPieces(int64_t overlap, int64_t pieceSize, const TPieceSource &read, Search &&search)
{
    constexpr int64_t kAlign = 4096;
    pieceSize = std::max<int64_t>(pieceSize, 1);
    const int64_t front = (overlap + kAlign - 1) / kAlign * kAlign; // room for the carried bytes
    std::vector<uint8_t> storage(size_t(front + pieceSize + kAlign));
    const uintptr_t address = reinterpret_cast<uintptr_t>(storage.data()) + uintptr_t(front);
    uint8_t *const piece = storage.data() + front + int64_t((kAlign - address % kAlign) % kAlign);
    int64_t have = 0; // bytes carried from the round before, just before `piece`
    int64_t base = 0;
    for (;;) {
        const int64_t got = read(piece, pieceSize);
        if (got <= 0)
            return;
        uint8_t *const data = piece - have;
        const int64_t size = have + got;
        search(data, size, base);
        const int64_t keep = std::min(size, overlap);
        std::memmove(piece - keep, data + size - keep, size_t(keep));
        base += size - keep;
        have = keep;
    }
}

} // namespace

void relativeScanPieces(const TRelativePattern &pattern, const TPieceSource &read,
                        const std::function<void(int64_t, const uint8_t *)> &hit, int64_t pieceSize,
                        TSearchPath path)
{
    const int n = pattern.length();
    if (n == 0) return;
    std::vector<int64_t> hits;
    scanPieces(n - 1, pieceSize, read, [&](const uint8_t *data, int64_t size, int64_t base) {
        hits.clear();
        relativeScan(data, size, pattern, 0, size, hits, path);
        for (int64_t p : hits)
            hit(base + p, data + p);
    });
}

void findBytesPieces(const uint8_t *pattern, int64_t patternSize, const TPieceSource &read,
                     const std::function<void(int64_t)> &hit, int64_t pieceSize, TSearchPath path)
{
    if (patternSize <= 0) return;
    scanPieces(patternSize - 1, pieceSize, read, [&](const uint8_t *data, int64_t size, int64_t base) {
        for (int64_t at = findBytes(data, size, pattern, patternSize, 0, size, path); at >= 0;
             at = findBytes(data, size, pattern, patternSize, at + 1, size, path))
            hit(base + at);
    });
}

} // namespace ktm
