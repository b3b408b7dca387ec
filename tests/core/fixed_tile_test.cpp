// Fixed-size tiles: byte layouts of every format against an independent reference decoder, pixel buffers
// with both stride signs, mirroring, conversion between formats and raw streams.
#include "core/fixed_tile.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace ktm;

namespace {

int bitAt(uint8_t b, int bit)
{
    return (b >> bit) & 1;
}

// Pixel (x, y) of `d` read straight from the layout description of each format.
int refPixel(TTileType t, const uint8_t *d, int x, int y)
{
    // The shift is 7 - x because the format tables name the leftmost pixel as bit 7, so x = 0
    // reads bit 7 and x = 7 reads bit 0.
    const int m = 7 - x; // leftmost pixel in the most significant bit
    // k is the pixel's place within a byte that packs four 2-bit pixels. For example, x = 5 gives
    // k = 1, so tt2bit takes d[2y+1] >> 4 & 3.
    const int k = x % 4;
    switch (t) {
    case tt1bit: return bitAt(d[y], m);
    // Plane 0 takes rows 0..7 and plane 1 takes bytes 8..15. Row 2 therefore combines d[2] and
    // d[10].
    case tt2bitNES: return bitAt(d[y], m) | bitAt(d[8 + y], m) << 1;
    // Both planes of a row sit next to each other, with plane 0 in the even byte.
    case tt2bitGBC: return bitAt(d[2 * y], m) | bitAt(d[2 * y + 1], m) << 1;
    // The left half of a row comes from the odd byte, with the leftmost pixel in the top two bits.
    // For example, x = 0 reads d[2y+1] >> 6.
    case tt2bitNGP: return ((x < 4 ? d[2 * y + 1] : d[2 * y]) >> (6 - 2 * k)) & 3;
    // The left half comes from the even byte, but the leftmost pixel sits in the low two bits.
    case tt2bitVB: return ((x < 4 ? d[2 * y] : d[2 * y + 1]) >> (2 * k)) & 3;
    case tt2bit: return ((x < 4 ? d[2 * y] : d[2 * y + 1]) >> (6 - 2 * k)) & 3;
    // Plane 1 starts at byte 32, so bytes 8..31 and 40..63 hold no pixels. This matches
    // carriesPixels.
    case tt2bitMSX: return bitAt(d[y], m) | bitAt(d[32 + y], m) << 1;
    // The first two planes are interleaved per row as in tt2bitGBC over bytes 0..15. The third
    // plane then gives one byte per row from byte 16.
    case tt3bitSNES: return bitAt(d[2 * y], m) | bitAt(d[2 * y + 1], m) << 1 | bitAt(d[16 + y], m) << 2;
    case tt3bit: return bitAt(d[y], m) | bitAt(d[8 + y], m) << 1 | bitAt(d[16 + y], m) << 2;
    // Two pixels share each byte, with even x in the low nibble. For example, x = 3 takes the high
    // nibble of d[4y+1].
    case tt4bit: return x % 2 == 0 ? d[4 * y + x / 2] & 15 : d[4 * y + x / 2] >> 4;
    // The nibble order is the reverse of tt4bit, so even x takes the high nibble.
    case tt4bitMSX: return x % 2 == 0 ? d[4 * y + x / 2] >> 4 : d[4 * y + x / 2] & 15;
    case tt4bitSNES:
    case tt4bitSNESM: {
        // The M variant reads bit x instead of 7 - x, so its leftmost pixel is the least
        // significant bit.
        const int bit = t == tt4bitSNES ? m : x;
        return bitAt(d[2 * y], bit) | bitAt(d[2 * y + 1], bit) << 1 | bitAt(d[16 + 2 * y], bit) << 2
               | bitAt(d[17 + 2 * y], bit) << 3;
    }
    case tt4bitSMS:
        // Each row takes four consecutive bytes, one per plane.
        return bitAt(d[4 * y], m) | bitAt(d[4 * y + 1], m) << 1 | bitAt(d[4 * y + 2], m) << 2 | bitAt(d[4 * y + 3], m) << 3;
    case tt8bit: return d[8 * y + x];
    case tt8bitSNES: {
        int v = 0;
        // There are four 16-byte blocks, each holding two planes interleaved per row. Block p
        // supplies value bits 2p and 2p+1.
        for (int p = 0; p < 4; ++p)
            v |= bitAt(d[16 * p + 2 * y], m) << (2 * p) | bitAt(d[16 * p + 2 * y + 1], m) << (2 * p + 1);
        return v;
    }
    // The 32 x 32 picture is sixteen 8 x 8 tt4bitMSX tiles of 32 bytes each, with four per
    // 128-byte row of sub-tiles. For example, (9, 17) reads offset 128*2 + 32*1 = 288 at local (1,
    // 1).
    case tt4bit4x4: return refPixel(tt4bitMSX, d + 128 * (y / 8) + 32 * (x / 8), x % 8, y % 8);
    }
    // -1 never equals a byte value, so an unlisted type fails every comparison.
    return -1;
}

// The expected class name, TileSize in bytes, Width (also used as Height) in pixels, and bits per
// pixel.
struct TileCase {
    TTileType type;
    const char *className;
    int size, width, depth;
};

const TileCase kCases[] = {
    {tt1bit, "TTile1BPP", 8, 8, 1},          {tt2bit, "TTile2BPP", 16, 8, 2},
    {tt2bitNES, "TTile2BPP_NES", 16, 8, 2},  {tt2bitGBC, "TTile2BPP_GBC", 16, 8, 2},
    {tt2bitNGP, "TTile2BPP_NGP", 16, 8, 2},  {tt2bitVB, "TTile2BPP_VB", 16, 8, 2},
    {tt2bitMSX, "TTile2BPP_MSX", 64, 8, 2},  {tt3bitSNES, "TTile3BPP_SNES", 24, 8, 3},
    {tt3bit, "TTile3BPP", 24, 8, 3},         {tt4bit, "TTile4BPP", 32, 8, 4},
    {tt4bitSNESM, "TTile4BPP_SNESM", 32, 8, 4}, {tt4bitSNES, "TTile4BPP_SNES", 32, 8, 4},
    {tt4bitMSX, "TTile4BPP_MSX", 32, 8, 4},  {tt4bitSMS, "TTile4BPP_SMS", 32, 8, 4},
    {tt8bit, "TTile8BPP", 64, 8, 8},         {tt8bitSNES, "TTile8BPP_SNES", 64, 8, 8},
    {tt4bit4x4, "TTile4BPP_4x4", 512, 32, 4},
};

// Only tt2bitMSX has bytes outside its planes. Bytes 0..7 and 32..39 carry pixels, and every byte
// of the other formats does.
bool carriesPixels(TTileType t, int byte)
{
    return t != tt2bitMSX || byte < 8 || (byte >= 32 && byte < 40);
}

// The node made by the class registry is cast without a check, so the registry must return a
// TCustomTile for each listed type.
std::unique_ptr<TCustomTile> makeTile(TTileType t)
{
    std::unique_ptr<TNode> n = tileClassOf(t).create();
    return std::unique_ptr<TCustomTile>(static_cast<TCustomTile *>(n.release()));
}

std::vector<uint8_t> randomBytes(std::mt19937 &rng, int n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (auto &b : v)
        b = uint8_t(rng());
    return v;
}

class FixedTileLayout : public ::testing::TestWithParam<TileCase>
{
};

TEST_P(FixedTileLayout, ClassSizesAndDecodingFollowTheLayout)
{
    const TileCase &c = GetParam();
    auto tile = makeTile(c.type);
    EXPECT_EQ(tile->ClassName(), QLatin1String(c.className));
    EXPECT_EQ(tile->TileSize(), c.size);
    EXPECT_EQ(tile->Width(), c.width);
    EXPECT_EQ(tile->Height(), c.width);
    EXPECT_TRUE(tile->InheritsFrom(TCustomTile::ClassType()));

    // The seed depends on the type, so each format sees its own repeatable data.
    std::mt19937 rng(int(c.type) + 1);
    for (int round = 0; round < 4; ++round) {
        const auto data = randomBytes(rng, c.size);
        std::copy(data.begin(), data.end(), tile->TileDataForWrite());
        // Pixels the draw misses keep 0xEE, which no format up to four bits can produce.
        std::vector<uint8_t> pix(size_t(c.width * c.width), 0xEE);
        // The result is compared with raw values, so a new tile's FirstColor must add nothing
        // here.
        tile->BufDraw(pix.data(), c.width);
        for (int y = 0; y < c.width; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(pix[size_t(y * c.width + x)], refPixel(c.type, data.data(), x, y)) << x << "," << y;
    }
}

TEST_P(FixedTileLayout, LoadThenDrawRoundTripsWithBothStrideSigns)
{
    const TileCase &c = GetParam();
    const int w = c.width;
    std::mt19937 rng(100 + int(c.type));
    // 250 tests wrap-around. 250 + 10 is stored as 4, and uint8(4 - 250) gives 10 back in the
    // check below.
    for (const int firstColor : {0, 16, 250}) {
        auto tile = makeTile(c.type);
        tile->setFirstColor(uint8_t(firstColor));
        const auto before = randomBytes(rng, c.size);
        std::copy(before.begin(), before.end(), tile->TileDataForWrite());
        // Eight-bit formats ignore FirstColor, matching tt8bit in the FirstColor test.
        const int base = c.depth == 8 ? 0 : firstColor;
        const int colours = 1 << c.depth;
        // Rows are 3 bytes wider than the tile so that a wrong stride shows.
        const int stride = w + 3;
        // The three padding bytes per row stay 0x5A. The full-buffer comparison after BufDraw then
        // catches any write past the row width.
        std::vector<uint8_t> src(size_t(stride * w), 0x5A);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                src[size_t(y * stride + x)] = uint8_t(base + int(rng() % unsigned(colours)));

        tile->BufLoad(src.data(), stride);
        const uint8_t *data = tile->TileData();
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(refPixel(c.type, data, x, y), uint8_t(src[size_t(y * stride + x)] - base));
        // Bytes that carry no pixels must keep their previous random content through BufLoad.
        for (int i = 0; i < c.size; ++i) {
            if (!carriesPixels(c.type, i)) {
                ASSERT_EQ(data[i], before[size_t(i)]) << "byte " << i << " carries no pixels";
            }
        }

        std::vector<uint8_t> out(src.size(), 0x5A);
        tile->BufDraw(out.data(), stride);
        EXPECT_EQ(out, src);

        // Bottom-up: the first row is the last in memory and the stride is negative.
        auto up = makeTile(c.type);
        up->setFirstColor(uint8_t(firstColor));
        std::vector<uint8_t> flipped(src.size(), 0x5A);
        for (int y = 0; y < w; ++y)
            std::copy_n(src.begin() + y * stride, w, flipped.begin() + (w - 1 - y) * stride);
        // The start pointer is the last row in memory, and the negative stride steps upward
        // through the rows.
        up->BufLoad(flipped.data() + (w - 1) * stride, -stride);
        // Only pixel bytes are compared, because `up` was never filled with `before`.
        for (int i = 0; i < c.size; ++i) {
            if (carriesPixels(c.type, i)) {
                ASSERT_EQ(up->TileData()[i], data[i]);
            }
        }
        std::vector<uint8_t> outUp(src.size(), 0x5A);
        // Drawing bottom-up must reproduce the flipped buffer, padding included.
        up->BufDraw(outUp.data() + (w - 1) * stride, -stride);
        EXPECT_EQ(outUp, flipped);
    }
}

TEST_P(FixedTileLayout, FlipMirrorsPixelsAndKeepsBytesWithoutPixels)
{
    const TileCase &c = GetParam();
    const int w = c.width;
    auto tile = makeTile(c.type);
    std::mt19937 rng(200 + int(c.type));
    const auto data = randomBytes(rng, c.size);
    std::copy(data.begin(), data.end(), tile->TileDataForWrite());
    // The three combinations with at least one mirror; the no-flip case is not checked here.
    for (const auto &[fx, fy] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        // The 0xCC fill shows whether Flip copies the non-pixel bytes from the source instead of
        // skipping them.
        std::vector<uint8_t> dest(size_t(c.size), 0xCC);
        tile->Flip(fx, fy, dest.data());
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(refPixel(c.type, dest.data(), x, y),
                          refPixel(c.type, data.data(), fx ? w - 1 - x : x, fy ? w - 1 - y : y));
        for (int i = 0; i < c.size; ++i) {
            if (!carriesPixels(c.type, i)) {
                ASSERT_EQ(dest[size_t(i)], data[size_t(i)]);
            }
        }

        // Drawing with flags shows the same mirrored picture.
        std::vector<uint8_t> drawn(size_t(w * w)), expected(size_t(w * w));
        // BufDraw with flags must match drawing the bytes Flip produced.
        tile->BufDraw(drawn.data(), w, fx, fy);
        auto mirrored = makeTile(c.type);
        std::copy(dest.begin(), dest.end(), mirrored->TileDataForWrite());
        mirrored->BufDraw(expected.data(), w);
        EXPECT_EQ(drawn, expected);
    }
    // Both flags equal left-right followed by top-bottom.
    std::vector<uint8_t> both(size_t(c.size)), step(size_t(c.size)), twice(size_t(c.size));
    // The single call with both flags must give the same bytes as the two-step flip below.
    tile->Flip(true, true, both.data());
    tile->Flip(true, false, step.data());
    auto h = makeTile(c.type);
    std::copy(step.begin(), step.end(), h->TileDataForWrite());
    h->Flip(false, true, twice.data());
    EXPECT_EQ(both, twice);
}

TEST_P(FixedTileLayout, StreamsExactlyTileSizeRawBytes)
{
    const TileCase &c = GetParam();
    auto tile = makeTile(c.type);
    std::mt19937 rng(300 + int(c.type));
    const auto data = randomBytes(rng, c.size);
    std::copy(data.begin(), data.end(), tile->TileDataForWrite());
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // Exactly TileSize raw bytes must be written, with no header or padding.
    tile->SaveToStream(out);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const uint8_t *>(bytes.constData())));

    // A short stream overwrites only what it has.
    auto other = makeTile(c.type);
    std::fill_n(other->TileDataForWrite(), c.size, 0x77);
    // A 32-byte tile gets only 16 bytes, so bytes 16..31 must keep 0x77.
    QByteArray half = bytes.left(c.size / 2);
    QBuffer in(&half);
    in.open(QIODevice::ReadOnly);
    other->LoadFromStream(in);
    for (int i = 0; i < c.size; ++i)
        ASSERT_EQ(other->TileData()[i], i < c.size / 2 ? data[size_t(i)] : 0x77);
}

// The class name becomes the test suffix, and each class name is a valid identifier.
INSTANTIATE_TEST_SUITE_P(AllClasses, FixedTileLayout, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.className); });

TEST(FixedTile, FirstColorOffsetsDrawingAndLoadingMasksToTheDepth)
{
    struct Case {
        TTileType type;
        int firstColor, value, drawn;
    };
    // Values are set through BufLoad with FirstColor 0 and then drawn with the case's FirstColor.
    for (const Case &c : {Case{tt4bit, 16, 5, 21}, Case{tt4bitSNES, 4, 5, 9}, Case{tt8bit, 16, 5, 5},
                          Case{tt8bitSNES, 100, 200, 200}, Case{tt2bitNES, 255, 3, 2}}) {
        auto tile = makeTile(c.type);
        std::vector<uint8_t> buf(64, uint8_t(c.value));
        tile->BufLoad(buf.data(), 8);
        tile->setFirstColor(uint8_t(c.firstColor));
        tile->BufDraw(buf.data(), 8);
        // buf[9] is pixel (1, 1) at stride 8.
        EXPECT_EQ(buf[9], c.drawn) << c.type;
    }
    // Loading subtracts FirstColor and keeps the format's bits: 1BPP keeps bit 0, 3BPP three bits.
    auto one = makeTile(tt1bit);
    one->setFirstColor(2);
    std::vector<uint8_t> buf(64, 5); // 5 - 2 = 3 -> 1
    one->BufLoad(buf.data(), 8);
    // All eight row-0 pixels load as 1, so the row byte is 0xFF.
    EXPECT_EQ(one->TileData()[0], 0xFF);
    auto three = makeTile(tt3bit);
    buf.assign(64, 13); // 13 & 7 = 5
    three->BufLoad(buf.data(), 8);
    std::vector<uint8_t> out(64);
    three->BufDraw(out.data(), 8);
    EXPECT_EQ(out[63], 5);
}

TEST(FixedTile, AssignConvertsThroughPixelValues)
{
    auto nes = makeTile(tt2bitNES);
    std::vector<uint8_t> pix(64);
    for (int i = 0; i < 64; ++i)
        pix[size_t(i)] = uint8_t(i % 4);
    nes->BufLoad(pix.data(), 8);
    // Assign is expected to carry TileIndex and FirstColor along with the pixels.
    nes->setTileIndex(42);
    nes->setFirstColor(8);

    auto gba = makeTile(tt4bit);
    gba->Assign(nes.get());
    EXPECT_EQ(gba->TileIndex(), 42);
    EXPECT_EQ(gba->FirstColor(), 8);
    std::vector<uint8_t> a(64), b(64);
    nes->BufDraw(a.data(), 8);
    gba->BufDraw(b.data(), 8);
    // Both tiles draw with FirstColor 8, so equal output means equal pixel values.
    EXPECT_EQ(a, b);

    // Down to two bits: the low two bits of every value stay.
    for (int i = 0; i < 64; ++i)
        pix[size_t(i)] = uint8_t(i % 16);
    gba->setFirstColor(0);
    // The pixel values 0..15 fit the four-bit tile unchanged.
    gba->BufLoad(pix.data(), 8);
    auto back = makeTile(tt2bitNES);
    back->Assign(gba.get());
    back->BufDraw(b.data(), 8);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(b[size_t(i)], i % 4);

    // An 8 x 8 tile lands in the top-left corner of a 32 x 32 one; the rest is value 0.
    auto big = makeTile(tt4bit4x4);
    // Assigning a small tile to tt4bit4x4 fills only sub-tile (0, 0).
    big->Assign(gba.get());
    std::vector<uint8_t> bigPix(32 * 32);
    big->BufDraw(bigPix.data(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(bigPix[size_t(y * 32 + x)], x < 8 && y < 8 ? pix[size_t(y * 8 + x)] : 0);
}

TEST(FixedTile, AssignRejectsNodesThatAreNotTiles)
{
    auto tile = makeTile(tt4bit);
    std::fill_n(tile->TileDataForWrite(), 32, 0x11);
    // A plain TNode is not a tile, so Assign must throw EConvertError with the source's class
    // name.
    TNode plain;
    try {
        tile->Assign(&plain);
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot assign TNode to TTile4BPP"));
    }
    try {
        tile->Assign(nullptr);
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot assign nil to TTile4BPP"));
    }
    // Neither failed Assign may change the tile's bytes.
    EXPECT_EQ(tile->TileData()[31], 0x11);
}

TEST(FixedTile, FourByFourMirrorsWholePictureIncludingSubTileOrder)
{
    auto big = makeTile(tt4bit4x4);
    // Sub-tile (r, c) filled with value 4r + c.
    std::vector<uint8_t> pix(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pix[size_t(y * 32 + x)] = uint8_t(4 * (y / 8) + x / 8);
    // Every pixel of a sub-tile has the same value, so the rows mirrored inside each sub-tile make
    // no difference below.
    big->BufLoad(pix.data(), 32);
    std::vector<uint8_t> dest(512);
    big->Flip(false, true, dest.data());
    // Sub-tile row 0 is now at the bottom: the first sub-tile's bytes hold value 12 (0xCC).
    EXPECT_EQ(dest[0], 0xCC);
    // Offset 384 starts sub-tile row 3. After the flip it holds row 0's value 0, so its first byte
    // is 0x00.
    EXPECT_EQ(dest[128 * 3], 0x00);
}

} // namespace
