// Tile maps: storage order, cursor, rectangle operations, loading and writing entries back.
#include "tile_map.h"

#include <algorithm>
#include <utility>

namespace ktm {

// Calls setMapFormat before sizing the stream because the byte size uses the pattern size it sets.
// For example, a 32 x 28 map with pattern size 2 gets 1792 zero bytes. Negative sizes are clamped
// to 0, as resize does, and the product is formed in 64 bits.
TCustomMap::TCustomMap(const TMapContext &context, int width, int height, TMapFormat format)
    : m_context(&context), m_ownStream(std::make_unique<TBitStream>()), m_stream(m_ownStream.get())
{
    setMapFormat(format);
    m_stream->setSize(int64_t(std::max(width, 0)) * std::max(height, 0) * m_patternSize);
    resize(width, height);
}

// Calls resize directly rather than the size setters, so sized is not run and the borrowed stream
// keeps its length.
TCustomMap::TCustomMap(const TMapContext &context, TBitStream &stream, int width, int height, TMapFormat format)
    : m_context(&context), m_stream(&stream)
{
    setMapFormat(format);
    resize(width, height);
}

TCustomMap::~TCustomMap() = default;

// Reuses the existing entries and either truncates or appends copies of a blank entry built from
// the context, then resets every one. X and Y follow row-major order whatever IsVertical says:
// with width 4, k = 6 gives X = 2, Y = 1. A zero width leaves n = 0, so the loop never divides by
// it.
void TCustomMap::resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const size_t n = size_t(width) * size_t(height);
    if (m_blocks.size() > n)
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(n), m_blocks.end());
    else
        m_blocks.resize(n, TBlock(*m_context));
    m_width = width;
    m_height = height;
    for (size_t k = 0; k < n; ++k) {
        TBlock &b = m_blocks[k];
        b.setValue(0);
        b.setModified(false);
        b.setAddress(int64_t(k));
        b.X = uint16_t(k % size_t(width));
        b.Y = uint16_t(k / size_t(width));
    }
    // Clearing the pending list here means the setModified(true) below has nothing to write, so
    // the zeroed values do not reach the stream.
    forgetHandedOut();
    // A cursor past the new last entry would name no entry: keep it on the map.
    ++m_cursorMoves;
    if (m_cursor >= int(n))
        m_cursor = std::max(int(n) - 1, 0);
    setModified(true);
}

void TCustomMap::setWidth(int width)
{
    resize(width, m_height);
    sized();
}

void TCustomMap::setHeight(int height)
{
    resize(m_width, height);
    sized();
}

// Only the pattern size and flag change; existing entries keep the values read under the old
// format.
void TCustomMap::setMapFormat(TMapFormat format)
{
    m_mapFormat = format;
    m_patternSize = mapFormatLayout(format).patternSize;
    setModified(true);
}

// Setting false keeps the pending list, so a later true still writes those entries.
void TCustomMap::setModified(bool value)
{
    m_modified = value;
    if (!value)
        return;
    if (m_handedOutAll) {
        for (TBlock &b : m_blocks) {
            if (b.Modified())
                writeBlock(b);
        }
    } else if (!m_handedOut.empty()) {
        // In storage order, as a pass over the whole map would write them (entries may share an address).
        std::sort(m_handedOut.begin(), m_handedOut.end());
        // An index handed out several times is written once; entries whose own flag is clear cost
        // only the check.
        m_handedOut.erase(std::unique(m_handedOut.begin(), m_handedOut.end()), m_handedOut.end());
        for (const int k : m_handedOut) {
            TBlock &b = m_blocks[size_t(k)];
            if (b.Modified())
                writeBlock(b);
        }
    }
    forgetHandedOut();
}

// The limit is the larger of an eighth of the map and 64. On a 4096-entry map the 513th note
// switches to looking at all entries. Duplicates count toward the limit.
void TCustomMap::noteHandedOut(int index)
{
    if (m_handedOutAll)
        return;
    // A list as long as an eighth of the map is no cheaper than looking at every entry.
    if (m_handedOut.size() >= std::max<size_t>(m_blocks.size() / 8, 64)) {
        m_handedOut.clear();
        m_handedOutAll = true;
        return;
    }
    m_handedOut.push_back(index);
}

// The entry's address is used as the byte address, and its flag is cleared so the next write-back
// skips it.
void TCustomMap::writeBlock(TBlock &block)
{
    writeEntry(block.Address(), block.Value());
    block.setModified(false);
}

// --- cells ---

int TCustomMap::BlockPosX(int index) const
{
    if (m_isVertical)
        return m_height > 0 ? index / m_height : 0;
    return m_width > 0 ? index % m_width : 0;
}

int TCustomMap::BlockPosY(int index) const
{
    if (m_isVertical)
        return m_height > 0 ? index % m_height : 0;
    return m_width > 0 ? index / m_width : 0;
}

int TCustomMap::cellIndex(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return -1;
    // For a 4 x 3 map, cell (1, 2) is 9 row-major and 7 column-major.
    return m_isVertical ? y + x * m_height : x + y * m_width;
}

TBlock *TCustomMap::GetBlock(int x, int y)
{
    return GetBlockByIndex(cellIndex(x, y));
}

const TBlock *TCustomMap::GetBlock(int x, int y) const
{
    return GetBlockByIndex(cellIndex(x, y));
}

// Every call through a non-const map notes the entry, even when the caller only reads it. The
// const overload notes nothing, so the const cursor getters below never make an entry pending.
TBlock *TCustomMap::GetBlockByIndex(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    noteHandedOut(index);
    return &m_blocks[size_t(index)];
}

const TBlock *TCustomMap::GetBlockByIndex(int index) const
{
    return index >= 0 && index < count() ? &m_blocks[size_t(index)] : nullptr;
}

// --- the cursor ---

void TCustomMap::setCDPos(int value)
{
    // The count rises even when the value is rejected and the cursor stays.
    ++m_cursorMoves;
    if (value >= 0 && value < count())
        m_cursor = value;
}

void TCustomMap::setCDPosX(int column)
{
    ++m_cursorMoves;
    // Keeps the current row; cellIndex returns -1 outside the map, which leaves the cursor
    // unchanged.
    const int i = cellIndex(column, CDPosY());
    if (i >= 0)
        m_cursor = i;
}

void TCustomMap::setCDPosY(int row)
{
    ++m_cursorMoves;
    const int i = cellIndex(CDPosX(), row);
    if (i >= 0)
        m_cursor = i;
}

void TCustomMap::ChangeCDPos()
{
    ++m_cursorMoves;
    const int n = count();
    if (n == 0)
        return;
    // In column-major storage, a width 3, height 2 map at (2, 0), index 4, wraps to index 1, which
    // is cell (0, 1); at (2, 1), index 5, it stays.
    if (!m_directionFlag) {
        if (!m_isVertical) {
            if (m_cursor + 1 < n)
                ++m_cursor;
        } else if (m_cursor + m_height < n) {
            m_cursor += m_height; // next column, same row
        } else if (CDPosY() < m_height - 1) {
            m_cursor = CDPosY() + 1; // column 0 of the next row
        }
    } else {
        // Stepping back never wraps: in column-major storage, (0, 1) at index 1 cannot go back by
        // the height of 2.
        const int step = m_isVertical ? m_height : 1;
        if (m_cursor - step >= 0)
            m_cursor -= step;
    }
}

uint16_t TCustomMap::ReadIndex()
{
    const uint16_t index = Index();
    ChangeCDPos();
    return index;
}

int64_t TCustomMap::Address() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b ? b->Address() : 0;
}

uint16_t TCustomMap::Index() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b ? b->Index() : 0;
}

void TCustomMap::setIndex(uint16_t index)
{
    // The non-const lookup notes the cursor entry, so the setModified call that follows looks at
    // it for write-back.
    if (TBlock *b = GetBlockByIndex(m_cursor))
        b->setIndex(index);
    setModified(true);
}

uint16_t TCustomMap::Value() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b ? b->Value() : 0;
}

bool TCustomMap::HFLip() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b && b->H();
}

bool TCustomMap::VFlip() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b && b->V();
}

bool TCustomMap::P() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b && b->P();
}

uint8_t TCustomMap::Pal() const
{
    const TBlock *b = GetBlockByIndex(m_cursor);
    return b ? b->Pal() : 0;
}

// --- rectangles ---

void TCustomMap::CopyRect(const QRect &destRect, BlockArr &dest, int x, int y) const
{
    const int w = destRect.width();
    const int h = destRect.height();
    if (w <= 0 || h <= 0)
        return;
    if (dest.size() < size_t(w) * size_t(h))
        dest.resize(size_t(w) * size_t(h), TBlock(*m_context));
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            if (const TBlock *b = GetBlock(x + j, y + i))
                dest[size_t(j + w * i)].setValue(b->Value());
        }
    }
}

void TCustomMap::Draw(int x, int y, const BlockArr &src, const QRect &srcRect)
{
    const int w = srcRect.width();
    const int h = srcRect.height();
    // Cells are fetched through the non-const GetBlock, so each is noted and the closing
    // setModified writes the changed ones. A src shorter than w * h leaves the remaining cells
    // unchanged.
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const size_t k = size_t(j) + size_t(w) * size_t(i);
            TBlock *b = GetBlock(x + j, y + i);
            if (b && k < src.size())
                b->setValue(src[k].Value());
        }
    }
    setModified(true);
}

// With a map width of 10, the cursor at column 6 and a requested width of 8, the width is clipped
// to 4.
bool TCustomMap::clipAtCursor(int &width, int &height) const
{
    if (count() == 0)
        return false;
    width = std::min(width, m_width - CDPosX());
    height = std::min(height, m_height - CDPosY());
    return width > 0 && height > 0;
}

void TCustomMap::ChangePal(int width, int height, uint8_t palIndex)
{
    if (clipAtCursor(width, height)) {
        // The clipped rectangle lies inside the map, so GetBlock never returns null in these
        // loops.
        const int cx = CDPosX(), cy = CDPosY();
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                GetBlock(cx + j, cy + i)->setPal(palIndex);
    }
    setModified(true);
}

void TCustomMap::ChangePrt(int width, int height, bool prt)
{
    if (clipAtCursor(width, height)) {
        const int cx = CDPosX(), cy = CDPosY();
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                GetBlock(cx + j, cy + i)->setP(prt);
    }
    setModified(true);
}

// Only values move; each entry keeps its address and cell.
void TCustomMap::swapValues(TBlock &a, TBlock &b)
{
    const uint16_t va = a.Value();
    a.setValue(b.Value());
    b.setValue(va);
}

void TCustomMap::FlipRect(int width, int height, bool hFlip, bool vFlip)
{
    if (clipAtCursor(width, height)) {
        const int cx = CDPosX(), cy = CDPosY();
        // The vertical mirror runs first and the horizontal one second, so asking for both gives a
        // half turn. With an odd height of 3, rows 0 and 2 swap and row 1 keeps its values but
        // still has its flag toggled.
        if (vFlip) {
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width; ++x)
                    swapValues(*GetBlock(cx + x, cy + y), *GetBlock(cx + x, cy + height - 1 - y));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    TBlock *b = GetBlock(cx + x, cy + y);
                    b->setV(!b->V());
                }
        }
        if (hFlip) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width / 2; ++x)
                    swapValues(*GetBlock(cx + x, cy + y), *GetBlock(cx + width - 1 - x, cy + y));
                for (int x = 0; x < width; ++x) {
                    TBlock *b = GetBlock(cx + x, cy + y);
                    b->setH(!b->H());
                }
            }
        }
    }
    setModified(true);
}

// --- the stream ---

uint16_t TCustomMap::readEntry(int64_t address) const
{
    const TMapFormatLayout &l = mapFormatLayout(m_mapFormat);
    const TBitStream &s = *m_stream;
    uint8_t b[4] = {0, 0, 0, 0};
    // An entry wholly inside the stream is copied directly; one that crosses an edge is read byte
    // by byte through byteAt.
    if (address >= 0 && address + l.bytesPerEntry <= s.size()) {
        const uint8_t *p = s.constBytes() + address;
        std::copy(p, p + l.bytesPerEntry, b);
    } else {
        for (int i = 0; i < l.bytesPerEntry; ++i)
            b[i] = s.byteAt(address + i);
    }
    switch (l.bytesPerEntry) {
    case 1:
        return b[0];
    case 2:
        // Bytes 0x12, 0x34 give 0x1234 when big-endian and 0x3412 otherwise. Four-byte slots
        // ignore the byte-order setting. Any other width gives 0.
        return l.bigEndian ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[0] | b[1] << 8);
    case 4:
        return uint16_t(b[0] | b[1] << 8); // the low 16 bits of a little-endian 32-bit slot
    default:
        return 0;
    }
}

void TCustomMap::writeEntry(int64_t address, uint16_t value)
{
    const TMapFormatLayout &l = mapFormatLayout(m_mapFormat);
    const int n = l.bytesPerEntry;
    if (n == 0)
        return;
    uint8_t b[4] = {0, 0, 0, 0};
    if (n == 1) {
        b[0] = uint8_t(value);
    } else if (l.bigEndian) {
        b[0] = uint8_t(value >> 8);
        b[1] = uint8_t(value);
    } else {
        b[0] = uint8_t(value);
        b[1] = uint8_t(value >> 8); // 4-byte slots keep their upper two bytes zero
    }
    // Only the bytes inside the stream are written; the part of an entry past the end is dropped.
    const int64_t lo = std::max<int64_t>(address, 0);
    // An entry at size - 1 with n = 2 writes only b[0]. An entry at -1 writes only b[1], to byte
    // 0.
    const int64_t hi = std::min<int64_t>(address + n, m_stream->size());
    if (lo >= hi)
        return;
    uint8_t *p = m_stream->bytesForWrite(lo, hi - lo);
    for (int64_t a = lo; a < hi; ++a)
        p[a - lo] = b[a - address];
}

// --- TMap ---

void TMap::LoadMapFromPosition(int64_t position)
{
    const TMapFormatLayout &l = mapFormatLayout(MapFormat());
    const int bytes = l.bytesPerEntry;
    const int n = count();
    const uint8_t *data = BitReader().constBytes();
    const int64_t size = BitReader().size();
    for (int k = 0; k < n; ++k) {
        TBlock &b = entryForLoading(k);
        const int64_t address = position + int64_t(k) * bytes;
        b.setAddress(address);
        if (bytes > 0 && address >= 0 && address + bytes <= size) {
            const uint8_t *p = data + address;
            b.setValue(bytes == 1 ? p[0] : l.bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8));
        } else if (bytes > 0) {
            b.setValue(readEntry(address)); // partly or wholly outside the stream
        }
        b.setModified(false);
    }
    // The stream's bit position follows the entries read, as a sequential read would leave it (it
    // stays where it was when that lies outside the stream).
    BitReader().setPosition((position + int64_t(n) * bytes) * 8);
    // Every entry was just cleared, so nothing is pending: only the redraw request is set.
    forgetHandedOut();
    setRedrawRequest();
}

void TMap::WriteIndex(uint16_t index, bool changeCDPos)
{
    if (TBlock *b = GetBlockByIndex(CDPos())) {
        b->setIndex(index);
        // The entry is written at once and its flag cleared, so the setModified that follows skips
        // it and writes only other pending entries. The cursor moves only after the write.
        writeBlock(*b);
    }
    setModified(true);
    if (changeCDPos)
        ChangeCDPos();
}

void TMap::WriteValue(uint16_t value, bool changeCDPos)
{
    if (TBlock *b = GetBlockByIndex(CDPos())) {
        b->setValue(value);
        writeBlock(*b);
    }
    setModified(true);
    if (changeCDPos)
        ChangeCDPos();
}

bool TMap::setDataPosition(int64_t value, int64_t extraTilesOffset)
{
    // A 32 x 32 map with pattern size 2 takes 2048 bytes; with extraTilesOffset 65536, only values
    // below 63488 are accepted. A rejected value leaves the old one.
    if (value >= extraTilesOffset - int64_t(Width()) * Height() * PatternSize())
        return false;
    m_dataPosition = value;
    return true;
}

bool TMap::setWorksSpacePosition(int64_t value, int64_t romFileSize)
{
    // A value equal to the file size is accepted.
    if (value < romFileSize)
        return false;
    m_workSpacePosition = value;
    return true;
}

void TMap::sized()
{
    // Formed in 64 bits so that large maps do not overflow int.
    const int64_t needed = int64_t(Width()) * Height() * PatternSize();
    if (BitReader().size() < needed)
        BitReader().setSize(needed);
}

} // namespace ktm
