// Fixed-size tiles: the byte layout of each format, pixel buffer drawing and loading, mirroring, streams.
#include "fixed_tile.h"

#include <QIODevice>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace ktm {

namespace {

// The largest tile is the 4x4 composite at 32 x 32 pixels, so pixel buffers of this size hold the
// decoded values of any layout.
constexpr int kMaxPixels = 32 * 32;
// The composite's 512 bytes are the largest layout size, so a scratch copy of this size fits any
// tile's data.
constexpr int kMaxTileSize = 512;

// Bit reversal of every byte value: mirrors one row of a bit plane.
constexpr std::array<uint8_t, 256> makeReverseTable()
{
    // Bit b of each value moves to bit 7 - b; for example, 0x01 becomes 0x80 and 0xC0 becomes
    // 0x03.
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1 << b))
                r |= 0x80 >> b;
        t[size_t(v)] = uint8_t(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kReverse = makeReverseTable();

// Reversal of the order of the 2-bit and 4-bit groups of a byte: mirrors the pixels packed in it.
constexpr std::array<uint8_t, 256> makeGroupReverseTable(int bits)
{
    std::array<uint8_t, 256> t{};
    // For 2 bits there are 4 groups with mask 3; for example, 0x1B (groups 00 01 10 11) becomes
    // 0xE4 (11 10 01 00). For 4 bits, 0x12 becomes 0x21.
    const int groups = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int g = 0; g < groups; ++g)
            r |= ((v >> (g * bits)) & mask) << ((groups - 1 - g) * bits);
        t[size_t(v)] = uint8_t(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kReverse2 = makeGroupReverseTable(2);
constexpr std::array<uint8_t, 256> kReverse4 = makeGroupReverseTable(4);

// `strides` gives one row stride for all planes, or one per plane.
TTileLayout planar(int size, int depth, std::initializer_list<int> bases, std::initializer_list<int> strides,
                   bool lsbFirst = false)
{
    TTileLayout l;
    l.kind = TTileLayout::Planar;
    l.size = size;
    l.depth = depth;
    // At most 8 bases fit planeBase, which is one per plane of an 8-bit format.
    std::copy(bases.begin(), bases.end(), l.planeBase);
    for (int p = 0; p < depth; ++p)
        l.planeStride[p] = strides.size() == 1 ? *strides.begin() : strides.begin()[p];
    for (int p = 0; p < depth; ++p)
        Q_ASSERT(l.planeBase[p] + 7 * l.planeStride[p] < size); // every row byte inside the data
    l.lsbFirst = lsbFirst;
    return l;
}

TTileLayout packed(int depth, std::array<int, 8> byteOf, std::array<int, 8> shiftOf)
{
    TTileLayout l;
    l.kind = TTileLayout::Packed;
    l.depth = depth;
    // For example, 2 bits per pixel gives 2 bytes per row and a 16-byte tile, and 8 bits gives 64
    // bytes.
    l.rowBytes = depth; // 8 pixels of `depth` bits
    l.size = 8 * l.rowBytes;
    std::copy(byteOf.begin(), byteOf.end(), l.byteOf);
    std::copy(shiftOf.begin(), shiftOf.end(), l.shiftOf);
    return l;
}

// --- 8 x 8 rows -------------------------------------------------------------------------------------

// Decodes row y of an 8 x 8 planar or packed tile into 8 pixel values.
inline void decodeRow(const TTileLayout &l, const uint8_t *data, int y, uint8_t *px)
{
    if (l.kind == TTileLayout::Planar) {
        std::memset(px, 0, 8);
        for (int p = 0; p < l.depth; ++p) {
            // Plane p contributes bit p of every pixel in the row. For example, in the GBC layout,
            // row 3 of plane 1 is byte 1 + 3 * 2 = 7.
            const unsigned b = data[l.planeBase[p] + y * l.planeStride[p]];
            for (int x = 0; x < 8; ++x) {
                const int bit = l.lsbFirst ? x : 7 - x;
                px[x] |= uint8_t(((b >> bit) & 1u) << p);
            }
        }
    } else {
        const uint8_t *row = data + y * l.rowBytes;
        // Bits above the depth are cut off, so neighbouring pixels packed in the same byte do not
        // leak in.
        const unsigned mask = (1u << l.depth) - 1u;
        for (int x = 0; x < 8; ++x)
            px[x] = uint8_t((row[l.byteOf[x]] >> l.shiftOf[x]) & mask);
    }
}

// The memcpy into a 64-bit word in encodeRow needs pixel 0 in the low byte.
static_assert(std::endian::native == std::endian::little, "the planar row gather reads pixel bytes as a little-endian word");

// Encodes 8 pixel values (already masked to the depth) into row y; rewrites every byte of the row.
inline void encodeRow(const TTileLayout &l, const uint8_t *px, int y, uint8_t *data)
{
    if (l.kind == TTileLayout::Planar) {
        // Bit p of each of the eight pixel bytes gathered into one byte by a multiply: pixel x (byte x
        // of the little-endian word) lands on bit x, or on bit 7 - x.
        uint64_t row;
        std::memcpy(&row, px, 8);
        // (row >> p) & 0x0101010101010101 leaves bit p of pixel x at bit 8x. The products that
        // reach the top byte are exactly those where the two byte positions sum to 7, and they
        // fall on distinct bits, so nothing carries. For example, all pixels having bit p set
        // gives 0xFF.
        const uint64_t gather = l.lsbFirst ? 0x0102040810204080ull : 0x8040201008040201ull;
        for (int p = 0; p < l.depth; ++p)
            data[l.planeBase[p] + y * l.planeStride[p]] =
                uint8_t((((row >> p) & 0x0101010101010101ull) * gather) >> 56);
    } else {
        uint8_t *row = data + y * l.rowBytes;
        // The row is cleared first because the loop below only ORs pixels into it.
        std::memset(row, 0, size_t(l.rowBytes));
        for (int x = 0; x < 8; ++x)
            row[l.byteOf[x]] |= uint8_t(px[x] << l.shiftOf[x]);
    }
}

// --- whole tiles ------------------------------------------------------------------------------------

const TTileLayout &subTileLayout(); // the packed layout of the 4x4 tile's sub-tiles

// Pixel values of the whole tile, row by row (Width x Height).
void decodeTile(const TTileLayout &l, const uint8_t *data, uint8_t *pix)
{
    if (l.kind == TTileLayout::Composite4x4) {
        const TTileLayout &s = subTileLayout();
        // Each sub-tile is 32 bytes, and a row of four sub-tiles is 128 bytes. For example, r = 1,
        // c = 2 reads from byte 192 and fills pixel rows 8 to 15 at columns 16 to 23.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int y = 0; y < 8; ++y)
                    decodeRow(s, data + 128 * r + 32 * c, y, pix + (8 * r + y) * 32 + 8 * c);
    } else if (l.kind != TTileLayout::None) {
        for (int y = 0; y < 8; ++y)
            decodeRow(l, data, y, pix + 8 * y);
    }
}

void encodeTile(const TTileLayout &l, const uint8_t *pix, uint8_t *data)
{
    if (l.kind == TTileLayout::Composite4x4) {
        const TTileLayout &s = subTileLayout();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int y = 0; y < 8; ++y)
                    encodeRow(s, pix + (8 * r + y) * 32 + 8 * c, y, data + 128 * r + 32 * c);
    } else if (l.kind != TTileLayout::None) {
        for (int y = 0; y < 8; ++y)
            encodeRow(l, pix + 8 * y, y, data);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Layouts

const TTileLayout &TTile1BPP::Layout() { static const TTileLayout l = planar(8, 1, {0}, {1}); return l; }
// Plane 0 uses bytes 0 to 7 and plane 1 uses bytes 8 to 15, one byte per row.
const TTileLayout &TTile2BPP_NES::Layout() { static const TTileLayout l = planar(16, 2, {0, 8}, {1}); return l; }
// The two planes alternate, so row y is bytes 2y and 2y + 1.
const TTileLayout &TTile2BPP_GBC::Layout() { static const TTileLayout l = planar(16, 2, {0, 1}, {2}); return l; }
const TTileLayout &TTile2BPP_NGP::Layout()
{
    // Pixels 0 to 3 are in the second byte of the row, with the leftmost pixel in the top two
    // bits.
    static const TTileLayout l = packed(2, {1, 1, 1, 1, 0, 0, 0, 0}, {6, 4, 2, 0, 6, 4, 2, 0});
    return l;
}
const TTileLayout &TTile2BPP_VB::Layout()
{
    static const TTileLayout l = packed(2, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 2, 4, 6, 0, 2, 4, 6});
    return l;
}
const TTileLayout &TTile2BPP::Layout()
{
    static const TTileLayout l = packed(2, {0, 0, 0, 0, 1, 1, 1, 1}, {6, 4, 2, 0, 6, 4, 2, 0});
    return l;
}
// Bytes 8..31 and 40..63 carry no pixels.
const TTileLayout &TTile2BPP_MSX::Layout() { static const TTileLayout l = planar(64, 2, {0, 32}, {1}); return l; }
// Planes 0 and 1 are interleaved in bytes 0 to 15, and plane 2 takes bytes 16 to 23 one row at a
// time.
const TTileLayout &TTile3BPP_SNES::Layout() { static const TTileLayout l = planar(24, 3, {0, 1, 16}, {2, 2, 1}); return l; }
const TTileLayout &TTile3BPP::Layout() { static const TTileLayout l = planar(24, 3, {0, 8, 16}, {1}); return l; }
const TTileLayout &TTile4BPP::Layout()
{
    // Each byte holds two pixels, with the left one in the low nibble; the MSX layout below has
    // the left one in the high nibble.
    static const TTileLayout l = packed(4, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 4, 0, 4, 0, 4, 0, 4});
    return l;
}
const TTileLayout &TTile4BPP_MSX::Layout()
{
    static const TTileLayout l = packed(4, {0, 0, 1, 1, 2, 2, 3, 3}, {4, 0, 4, 0, 4, 0, 4, 0});
    return l;
}
const TTileLayout &TTile4BPP_SNES::Layout() { static const TTileLayout l = planar(32, 4, {0, 1, 16, 17}, {2}); return l; }
const TTileLayout &TTile4BPP_SNESM::Layout()
{
    // This uses the same bytes as TTile4BPP_SNES, but pixel x is read from bit x, so each row is
    // mirrored.
    static const TTileLayout l = planar(32, 4, {0, 1, 16, 17}, {2}, true);
    return l;
}
// All four planes of a row are adjacent, so row y is bytes 4y to 4y + 3.
const TTileLayout &TTile4BPP_SMS::Layout() { static const TTileLayout l = planar(32, 4, {0, 1, 2, 3}, {4}); return l; }
const TTileLayout &TTile8BPP::Layout()
{
    static const TTileLayout l = packed(8, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0});
    return l;
}
const TTileLayout &TTile8BPP_SNES::Layout()
{
    // The planes come in interleaved pairs, with each pair taking 16 bytes.
    static const TTileLayout l = planar(64, 8, {0, 1, 16, 17, 32, 33, 48, 49}, {2});
    return l;
}
const TTileLayout &TTile4BPP_4x4::Layout()
{
    // The composite has no offsets of its own; decodeTile and encodeTile place its sixteen 32-byte
    // sub-tiles, which fill size 512.
    static const TTileLayout l = [] {
        TTileLayout c;
        c.kind = TTileLayout::Composite4x4;
        c.size = 512;
        c.width = c.height = 32;
        c.depth = 4;
        return c;
    }();
    return l;
}

namespace {
const TTileLayout &subTileLayout()
{
    return TTile4BPP_MSX::Layout();
}
} // namespace

const TTileLayout &TCustomTile::noLayout()
{
    // A default layout has kind None and size 0, so a plain TCustomTile owns no data.
    static const TTileLayout l;
    return l;
}

// ---------------------------------------------------------------------------------------------------
// Class references

KTM_DEFINE_NODE_CLASS(TCustomTile, TStreamedNode)
KTM_DEFINE_NODE_CLASS(TTile1BPP, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile2BPP_NES, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile2BPP_GBC, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile2BPP_NGP, TTile2BPP_GBC)
KTM_DEFINE_NODE_CLASS(TTile2BPP, TTile2BPP_NGP)
KTM_DEFINE_NODE_CLASS(TTile2BPP_VB, TTile2BPP_GBC)
KTM_DEFINE_NODE_CLASS(TTile2BPP_MSX, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile3BPP, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile3BPP_SNES, TTile3BPP)
KTM_DEFINE_NODE_CLASS(TTile4BPP, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile4BPP_MSX, TTile4BPP)
KTM_DEFINE_NODE_CLASS(TTile4BPP_SNES, TTile4BPP)
KTM_DEFINE_NODE_CLASS(TTile4BPP_SNESM, TTile4BPP)
KTM_DEFINE_NODE_CLASS(TTile4BPP_SMS, TTile4BPP)
KTM_DEFINE_NODE_CLASS(TTile4BPP_4x4, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile8BPP, TCustomTile)
KTM_DEFINE_NODE_CLASS(TTile8BPP_SNES, TTile8BPP)

const TNodeClass &tileClassOf(TTileType type)
{
    switch (type) {
    case tt1bit: return TTile1BPP::ClassType();
    case tt2bit: return TTile2BPP::ClassType();
    case tt2bitNES: return TTile2BPP_NES::ClassType();
    case tt2bitGBC: return TTile2BPP_GBC::ClassType();
    case tt2bitNGP: return TTile2BPP_NGP::ClassType();
    case tt2bitVB: return TTile2BPP_VB::ClassType();
    case tt2bitMSX: return TTile2BPP_MSX::ClassType();
    case tt3bitSNES: return TTile3BPP_SNES::ClassType();
    case tt3bit: return TTile3BPP::ClassType();
    case tt4bit: return TTile4BPP::ClassType();
    case tt4bitSNESM: return TTile4BPP_SNESM::ClassType();
    case tt4bitSNES: return TTile4BPP_SNES::ClassType();
    case tt4bitMSX: return TTile4BPP_MSX::ClassType();
    case tt4bitSMS: return TTile4BPP_SMS::ClassType();
    case tt8bit: return TTile8BPP::ClassType();
    case tt8bitSNES: return TTile8BPP_SNES::ClassType();
    case tt4bit4x4: return TTile4BPP_4x4::ClassType();
    }
    // A value that none of the cases match falls back to the base class, which carries no data.
    return TCustomTile::ClassType();
}

// ---------------------------------------------------------------------------------------------------
// TCustomTile

TCustomTile::TCustomTile(const TTileLayout &layout) : m_layout(&layout)
{
    setAssignableClass(TCustomTile::ClassType());
    // Only layouts larger than the 64 inline bytes go to the heap; in practice, that is the
    // 512-byte composite. With size 0, m_data stays null.
    if (layout.size > int(sizeof m_inline)) {
        m_heap = std::make_unique<uint8_t[]>(size_t(layout.size)); // zero-filled
        m_data = m_heap.get();
    } else if (layout.size > 0) {
        m_data = m_inline;
    }
}

TCustomTile::~TCustomTile() = default;

uint8_t *TCustomTile::TileDataForWrite()
{
    // The notification comes before the caller writes. BufLoad and LoadFromStream both obtain
    // their pointer here.
    notifyChanged();
    return m_data;
}

void TCustomTile::FlipData(const TTileLayout &l, const uint8_t *src, bool x, bool y, uint8_t *dest)
{
    if (l.size == 0)
        return;
    // Copying first keeps bytes that no branch below rewrites, such as bytes 8 to 31 of the 2-bit
    // MSX layout.
    std::memcpy(dest, src, size_t(l.size)); // bytes without pixels stay as they are
    switch (l.kind) {
    case TTileLayout::Planar:
        // Left-right: every row byte bit-reversed; top-bottom: rows exchanged within each plane.
        for (int p = 0; p < l.depth; ++p)
            for (int row = 0; row < 8; ++row) {
                const uint8_t b = src[l.planeBase[p] + row * l.planeStride[p]];
                // For example, with y set, row 0 of each plane goes to row 7; with x set, 0xC0 is
                // stored as 0x03.
                dest[l.planeBase[p] + (y ? 7 - row : row) * l.planeStride[p]] = x ? kReverse[b] : b;
            }
        break;
    case TTileLayout::Packed: {
        // Left-right: the row's bytes in reverse order, each with its pixel groups reversed (every
        // packed layout here orders its pixels monotonically across and within the row's bytes).
        const uint8_t *groups = l.depth == 2 ? kReverse2.data() : l.depth == 4 ? kReverse4.data() : nullptr;
        const int n = l.rowBytes;
        for (int row = 0; row < 8; ++row) {
            const uint8_t *s = src + row * n;
            uint8_t *d = dest + (y ? 7 - row : row) * n;
            if (!x) {
                std::memcpy(d, s, size_t(n));
            } else {
                for (int i = 0; i < n; ++i)
                    d[i] = groups ? groups[s[n - 1 - i]] : s[n - 1 - i];
            }
        }
        break;
    }
    case TTileLayout::Composite4x4: {
        // Mirroring moves pixels between sub-tiles, so the tile is flipped as pixel values and
        // then encoded again.
        uint8_t pix[kMaxPixels], out[kMaxPixels];
        decodeTile(l, src, pix);
        for (int row = 0; row < 32; ++row)
            for (int col = 0; col < 32; ++col)
                out[(y ? 31 - row : row) * 32 + (x ? 31 - col : col)] = pix[row * 32 + col];
        encodeTile(l, out, dest);
        break;
    }
    case TTileLayout::None:
        break;
    }
}

void TCustomTile::BufDraw(uint8_t *dest, ptrdiff_t rowStride, bool xFlip, bool yFlip) const
{
    const TTileLayout &l = *m_layout;
    if (l.kind == TTileLayout::None || !dest)
        return;
    const uint8_t *data = m_data;
    // Flipping goes into a copy, so the tile's own data stays unchanged.
    uint8_t scratch[kMaxTileSize];
    if (xFlip || yFlip) {
        Flip(xFlip, yFlip, scratch);
        data = scratch;
    }
    uint8_t pix[kMaxPixels];
    decodeTile(l, data, pix);
    // 8-bit values already span all 256 entries, so no offset is added. For example, with
    // FirstColor 16, the value 3 is drawn as 19, and the sum wraps modulo 256.
    const uint8_t add = l.depth == 8 ? 0 : FFirstColor;
    for (int row = 0; row < l.height; ++row) {
        uint8_t *d = dest + row * rowStride;
        const uint8_t *s = pix + row * l.width;
        for (int col = 0; col < l.width; ++col)
            d[col] = uint8_t(s[col] + add);
    }
}

void TCustomTile::BufLoad(const uint8_t *source, ptrdiff_t rowStride)
{
    const TTileLayout &l = *m_layout;
    if (l.kind == TTileLayout::None || !source)
        return;
    const uint8_t sub = l.depth == 8 ? 0 : FFirstColor;
    // For example, at depth 2 with FirstColor 4, the value 6 loads as 2, and the value 1 becomes
    // (1 - 4) & 3 = 1. At depth 8 the mask is 255.
    const uint8_t mask = uint8_t((1u << l.depth) - 1u);
    uint8_t pix[kMaxPixels];
    for (int row = 0; row < l.height; ++row) {
        const uint8_t *s = source + row * rowStride;
        uint8_t *d = pix + row * l.width;
        for (int col = 0; col < l.width; ++col)
            d[col] = uint8_t(s[col] - sub) & mask;
    }
    // Planar rows rewrite only their plane bytes, so bytes that carry no pixels keep their old
    // contents.
    encodeTile(l, pix, TileDataForWrite());
}

void TCustomTile::Assign(const TNode *source)
{
    TNode::Assign(source);
    const auto *src = static_cast<const TCustomTile *>(source); // the check accepts tiles only
    // Self-assignment stops after the base assignment, since drawing and then loading the same
    // tile changes nothing.
    if (src == this)
        return;
    // FirstColor is copied before BufLoad, so the offset added when the source draws is the same
    // one subtracted on load.
    FFirstColor = src->FFirstColor;
    // A buffer of max(widths) x max(heights) pixels (at most 32 x 32); parts the source does not cover are 0.
    const int w = std::max(Width(), src->Width());
    uint8_t buffer[kMaxPixels] = {};
    src->BufDraw(buffer, w);
    FTileIndex = src->FTileIndex;
    BufLoad(buffer, w);
}

void TCustomTile::LoadFromStream(QIODevice &stream)
{
    if (TileSize() == 0)
        return;
    uint8_t *data = TileDataForWrite();
    qint64 got = 0;
    // read may return fewer bytes than asked, so the loop continues until TileSize bytes arrive. A
    // result of 0 (end of data) or -1 (error) stops it with the rest of the data as it was.
    while (got < TileSize()) {
        const qint64 n = stream.read(reinterpret_cast<char *>(data) + got, TileSize() - got);
        if (n <= 0)
            break;
        got += n;
    }
}

void TCustomTile::SaveToStream(QIODevice &stream) const
{
    if (TileSize() == 0)
        return;
    // A short write raises KtmError carrying the device's error string, so the caller learns that
    // the data did not fully reach the stream.
    if (stream.write(reinterpret_cast<const char *>(m_data), TileSize()) != TileSize())
        throw KtmError(QStringLiteral("Cannot write tile data. %1").arg(stream.errorString()));
}

} // namespace ktm
