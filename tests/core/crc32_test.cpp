// The file-part checksum: known values, the fast path against the byte-wise reference, and joining.
#include "core/crc32.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace ktm;

TEST(Crc32, KnownValues)
{
    EXPECT_EQ(Crc32Update(0, "abc", 3), 0xCA6598D0u);
    EXPECT_EQ(Crc32UpdateBytewise(0, "abc", 3), 0xCA6598D0u);
    // Empty input leaves the start value 0 as it is.
    EXPECT_EQ(Crc32Update(0, "", 0), 0u);
    const std::vector<uint8_t> zeros(100000, 0);
    // A zero start fed only zero bytes must stay 0.
    EXPECT_EQ(Crc32Update(0, zeros.data(), zeros.size()), 0u);
}

TEST(Crc32, FastPathMatchesByteWiseLoopForAnyLengthAndStart)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> data(5000);
    for (auto &b : data)
        b = uint8_t(rng());
    for (size_t len : {size_t(0), size_t(1), size_t(7), size_t(63), size_t(64), size_t(1000), size_t(4999)}) {
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
            EXPECT_EQ(Crc32Update(start, data.data() + 1, len), Crc32UpdateBytewise(start, data.data() + 1, len))
                << "len " << len << " start " << start;
    }
}

TEST(Crc32, CombineAndShiftEqualTheChecksumOfTheJoinedBytes)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> data(70000);
    for (auto &b : data)
        b = uint8_t(rng());
    const uint32_t whole = Crc32UpdateBytewise(0, data.data(), data.size());
    // These cuts leave one part empty or one byte long, and 65536 cuts in the middle.
    for (size_t cut : {size_t(0), size_t(1), size_t(65536), size_t(69999), data.size()}) {
        const uint32_t a = Crc32Update(0, data.data(), cut);
        const uint32_t b = Crc32Update(0, data.data() + cut, data.size() - cut);
        // Crc32Combine takes the second part's length, 70000 - cut.
        EXPECT_EQ(Crc32Combine(a, b, data.size() - cut), whole) << "cut " << cut;
    }
    // Advancing over zeros, by operator and by table, equals feeding the zeros.
    std::vector<uint8_t> withZeros(data.begin(), data.begin() + 100);
    // 100 data bytes followed by 65536 zeros.
    withZeros.resize(100 + 65536, 0);
    const uint32_t head = Crc32Update(0, data.data(), 100);
    const uint32_t expected = Crc32UpdateBytewise(0, withZeros.data(), withZeros.size());
    EXPECT_EQ(Crc32ShiftZeros(head, 65536), expected);
    // Crc32Shifter(65536) builds an operator for that length, which must equal Crc32ShiftZeros.
    EXPECT_EQ(Crc32Shifter(65536)(head), expected);
}
