// Searches over the bytes of a file: the relative search (text in an unknown encoding, found by the
// differences between neighbouring letters) and the search for a byte pattern. Each runs on the
// widest vector path the processor has, chosen at run time (KTM_SEARCH_PATH = avx512, avx2 or
// portable forces one it can run); every path finds exactly the same hits.
#pragma once

#include <QStringView>
#include <cstdint>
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

} // namespace ktm
