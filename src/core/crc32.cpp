// Checksum of the document's file part, through ISA-L's reflected CRC-32, and its GF(2) combination.
#include "crc32.h"

#include <array>
#include <isa-l/crc.h>

namespace ktm {

namespace {

constexpr uint32_t kPoly = 0xEDB88320u;

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

// a * b mod P, in the reflected bit order (bit 31 is x^0).
uint32_t multModP(uint32_t a, uint32_t b)
{
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return p;
}

// x^(2^k) mod P for k = 0..63.
std::array<uint32_t, 64> makePowers()
{
    std::array<uint32_t, 64> t{};
    uint32_t p = 1u << 30; // x^1
    t[0] = p;
    for (int n = 1; n < 64; ++n)
        t[n] = p = multModP(p, p);
    return t;
}

// x^(8n) mod P: the operator for n zero bytes.
uint32_t zeroBytesOperator(uint64_t n)
{
    static const std::array<uint32_t, 64> powers = makePowers();
    uint32_t p = 1u << 31; // x^0
    int k = 3;             // 8 = 2^3
    while (n) {
        if (n & 1)
            p = multModP(powers[k & 63], p);
        n >>= 1;
        ++k;
    }
    return p;
}

} // namespace

uint32_t Crc32UpdateBytewise(uint32_t crc, const void *data, size_t length)
{
    auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32Update(uint32_t crc, const void *data, size_t length)
{
    // ISA-L inverts on entry and exit; undo both to get the plain register update.
    auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const uint64_t chunk = length > (1u << 30) ? (1u << 30) : length;
        crc = ~crc32_gzip_refl(~crc, p, chunk);
        p += chunk;
        length -= chunk;
    }
    return crc;
}

uint32_t Crc32ShiftZeros(uint32_t crc, uint64_t zeroBytes)
{
    if (zeroBytes == 0 || crc == 0)
        return crc;
    return multModP(zeroBytesOperator(zeroBytes), crc);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    return Crc32ShiftZeros(crcA, lengthB) ^ crcB;
}

Crc32Shifter::Crc32Shifter(uint64_t zeroBytes)
{
    const uint32_t op = zeroBytesOperator(zeroBytes);
    for (int k = 0; k < 4; ++k)
        for (uint32_t b = 0; b < 256; ++b)
            m_table[k][b] = multModP(op, b << (8 * k));
}

} // namespace ktm
