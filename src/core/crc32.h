// Checksum of the document's file part: the reflected CRC-32 (polynomial 0xEDB88320) started at 0
// with no final inversion, plus the GF(2) arithmetic that joins checksums of adjacent byte ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ktm {

// Crc32Update: c := T[(c xor b) and 0xFF] xor (c shr 8) for every byte; "abc" from 0 gives 0xCA6598D0.
uint32_t Crc32Update(uint32_t crc, const void *data, size_t length);

// The plain byte-wise table loop, kept as the reference the fast path is tested against.
uint32_t Crc32UpdateBytewise(uint32_t crc, const void *data, size_t length);

// Checksum of (A followed by n zero bytes) given the checksum of A: the state advanced over n zeros.
uint32_t Crc32ShiftZeros(uint32_t crc, uint64_t zeroBytes);

// Checksum of A||B from crc(A), crc(B) and the length of B. Valid because the checksum starts at 0
// and is not inverted, which makes it linear over GF(2).
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// Multiplies by the fixed operator "advance over n zero bytes" with four byte tables: the cheap step
// used to join thousands of equal-sized block checksums.
class Crc32Shifter
{
public:
    explicit Crc32Shifter(uint64_t zeroBytes = 0);
    uint32_t operator()(uint32_t crc) const
    {
        return m_table[0][crc & 0xFF] ^ m_table[1][(crc >> 8) & 0xFF] ^ m_table[2][(crc >> 16) & 0xFF] ^
               m_table[3][crc >> 24];
    }

private:
    uint32_t m_table[4][256];
};

} // namespace ktm
