// Map entry formats: the layout table, list texts and palette counts.
#include "map_format.h"

#include <stdexcept>

#include <array>

namespace ktm {

namespace {

// bytes, big-endian, index mask, palette shift and bits, priority, H, V, pattern size, tiles
constexpr std::array<TMapFormatLayout, kMapFormatCount> kLayouts = {{
    {1, false, 0x00FF, 0, 0, -1, -1, -1, 1, 256},   // mfSingleByte
    {1, false, 0x00FF, 0, 0, -1, -1, -1, 1, 256},   // mfGBC
    {2, false, 0x03FF, 12, 4, -1, 10, 11, 2, 1024}, // mfGBA
    {2, false, 0x03FF, 10, 3, 13, 14, 15, 2, 1024}, // mfSNES
    {2, true, 0x07FF, 13, 2, 15, 11, 12, 2, 2048},  // mfMSX
    {2, false, 0x07FF, 12, 4, -1, -1, -1, 2, 2048}, // mfPCE
    {2, false, 0x01FF, 11, 1, 12, 9, 10, 2, 512},   // mfSMS
    {4, false, 0x03FF, 12, 4, -1, 10, 11, 2, 1024}, // mfNDS_TS: a 32-bit slot, the low 16 bits used
    {0, false, 0x0000, 0, 0, -1, -1, -1, 1, 256},   // mfNES: no entry layout
}};

} // namespace

const TMapFormatLayout &mapFormatLayout(TMapFormat format)
{
    const int i = int(format);
    return kLayouts[size_t(i >= 0 && i < kMapFormatCount ? i : 0)];
}

QString mapFormatName(TMapFormat format)
{
    switch (format) {
    case mfSingleByte:
        return QStringLiteral("Single Byte Map");
    case mfGBC:
        return QStringLiteral("GameBoy Color Map");
    case mfGBA:
        return QStringLiteral("GameBoy Advance Map");
    case mfSNES:
        return QStringLiteral("Super Nintendo Map");
    case mfMSX:
        return QStringLiteral("Sega Genesis Map");
    case mfPCE:
        return QStringLiteral("PC Engine Map");
    case mfSMS:
        return QStringLiteral("Sega Master System Map");
    case mfNDS_TS:
        return QStringLiteral("NDS TS Map");
    case mfNES:
        break;
    }
    return QString();
}

int mapFormatPaletteCount(TMapFormat format)
{
    const int bits = mapFormatLayout(format).palBits;
    return bits > 0 ? 1 << bits : 0;
}

TMapFormat mapFormatFromListIndex(int index)
{
    return index >= 0 && index < kListedMapFormatCount ? TMapFormat(index) : mfSingleByte;
}

const TMapContext *TMapContext::s_contexts[TMapContext::kMaxContexts] = {};

TMapContext::TMapContext(TMapFormat format, int maxTileIndex) : m_format(format), m_maxTileIndex(maxTileIndex)
{
    for (int i = 0; i < kMaxContexts; ++i)
        if (!s_contexts[i]) {
            s_contexts[i] = this;
            m_number = uint8_t(i);
            return;
        }
    throw std::length_error("too many map contexts at once");
}

TMapContext::~TMapContext()
{
    s_contexts[m_number] = nullptr;
}

} // namespace ktm
