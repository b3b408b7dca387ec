// Searches over the bytes of a file: the relative search (text in an unknown encoding, found by the
// differences between neighbouring letters) and the search for a byte pattern. Each runs on the
// widest vector path the processor has, chosen at run time (KTM_SEARCH_PATH = avx512, avx2 or
// portable forces one it can run); every path finds exactly the same hits.
#pragma once

#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

namespace ktm {

enum class TSearchPath { Avx512, Avx2, Portable };

const char *searchPathName(TSearchPath path);
bool searchPathAvailable(TSearchPath path);
// The path in use: KTM_SEARCH_PATH when this processor runs it, else the fastest it runs.
TSearchPath defaultSearchPath();

// A text for the relative search. Window b0..b(n-1) is a hit when T[i] - b(i) is the same for every i
// (16-bit character codes and bytes 0..255 as plain integers); that is, b(i) = b0 + e(i) with
// e(i) = T[i] - T[0], and b0 in lo..hi so that no b(i) leaves 0..255.
struct TRelativePattern {
    std::vector<int> e; // e[0] = 0
    int lo = 0, hi = -1; // hi < lo: no window can match
    int length() const { return int(e.size()); }
};
TRelativePattern makeRelativePattern(QStringView text);

// Appends to `hits`, in ascending order, every start p in [begin, end) whose window p .. p + n - 1
// lies inside size and matches. Callers scan a large file in pieces to show progress.
void relativeScan(const uint8_t *data, int64_t size, const TRelativePattern &pattern, int64_t begin, int64_t end,
                  std::vector<int64_t> &hits, TSearchPath path = defaultSearchPath());

// The first p in [begin, end) where `pattern` (non-empty) lies whole inside size, or -1.
int64_t findBytes(const uint8_t *data, int64_t size, const uint8_t *pattern, int64_t patternSize, int64_t begin,
                  int64_t end, TSearchPath path = defaultSearchPath());

// Searches over bytes that arrive in pieces (a file read from its start), with one reused buffer of
// a piece plus the pattern's length less one: the last bytes of each piece, where windows start that
// end in the next, are carried over, so every start is searched once and memory stays bounded.
// `read` fills its argument with up to `max` next bytes and returns their count, 0 at the end.
using TPieceSource = std::function<int64_t(uint8_t *into, int64_t max)>;
constexpr int64_t kSearchPieceSize = int64_t(256) << 10; // read by read, kept in the core's cache

// Calls hit(offset, window) for every relative-search hit, in offset order; `window` points at the
// pattern's length of bytes found, valid during the call.
void relativeScanPieces(const TRelativePattern &pattern, const TPieceSource &read,
                        const std::function<void(int64_t offset, const uint8_t *window)> &hit,
                        int64_t pieceSize = kSearchPieceSize, TSearchPath path = defaultSearchPath());

// Calls hit(offset) for every place `pattern` (non-empty) occurs, overlapping ones too, in offset order.
void findBytesPieces(const uint8_t *pattern, int64_t patternSize, const TPieceSource &read,
                     const std::function<void(int64_t offset)> &hit, int64_t pieceSize = kSearchPieceSize,
                     TSearchPath path = defaultSearchPath());

} // namespace ktm
