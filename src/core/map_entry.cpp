// One tile map entry: decoding a stored value and the field setters, per current map format.
#include "map_entry.h"

#include <algorithm>

namespace ktm {

// Decodes each field from its bit position in the context's current format. A field the format
// lacks keeps its earlier value, and mfNES decodes nothing. Example in mfGBA: 0x3C05 gives H and V
// set, palette 3 and index 5.
void TBlock::setValue(uint16_t value)
{
    if (value != FValue)
        FModified = true;
    FValue = value;
    auto bit = [value](int n) { return ((value >> n) & 1u) != 0; };
    switch (context().MapFormat()) {
    case mfSingleByte:
    case mfGBC:
        FH = FV = FP = false;
        FPal = 0;
        FIndex = value & 0xFF;
        break;
    case mfGBA:
    case mfNDS_TS:
        FH = bit(10);
        FV = bit(11);
        FPal = uint8_t(value >> 12);
        FIndex = value & 0x3FF;
        break;
    case mfSNES:
        FP = bit(13);
        FH = bit(14);
        FV = bit(15);
        FPal = uint8_t((value >> 10) & 7);
        FIndex = value & 0x3FF;
        break;
    case mfMSX:
        FP = bit(15);
        FH = bit(11);
        FV = bit(12);
        FPal = uint8_t((value >> 13) & 3);
        FIndex = value & 0x7FF;
        break;
    case mfPCE:
        FH = FV = false;
        FPal = uint8_t(value >> 12);
        FIndex = value & 0x7FF;
        break;
    case mfSMS:
        FH = bit(9);
        FV = bit(10);
        FPal = uint8_t((value >> 11) & 1);
        FP = bit(12);
        FIndex = value & 0x1FF;
        break;
    case mfNES:
        break;
    }
}

uint16_t TBlock::Index() const
{
    // A negative highest index clamps to 0. With a highest index of 99, a decoded 300 reads as 99.
    const int max = std::max(context().MaxTileIndex(), 0);
    return FIndex > max ? uint16_t(max) : FIndex;
}

void TBlock::replaceBits(int bit, int width, uint32_t field)
{
    if (bit < 0 || width <= 0)
        return; // the format has no such field: only the entry object's field changes
    // Example: bit 12 with width 4 gives mask 0xF000. The new value goes through setValue, so the
    // fields are decoded again and the entry is marked when the value changed.
    const uint32_t mask = ((1u << width) - 1u) << bit;
    setValue(uint16_t((FValue & ~mask) | (field << bit)));
}

void TBlock::setIndex(uint16_t index)
{
    const TMapFormatLayout &l = mapFormatLayout(context().MapFormat());
    // mfNES has no index bits. Index bits above the mask are dropped: in mfGBA, 0x405 stores index
    // 5.
    if (l.indexMask == 0)
        return;
    setValue(uint16_t((FValue & ~l.indexMask) | (index & l.indexMask)));
}

void TBlock::setH(bool value)
{
    FH = value;
    replaceBits(mapFormatLayout(context().MapFormat()).hFlipBit, 1, value);
}

void TBlock::setV(bool value)
{
    FV = value;
    replaceBits(mapFormatLayout(context().MapFormat()).vFlipBit, 1, value);
}

void TBlock::setP(bool value)
{
    FP = value;
    replaceBits(mapFormatLayout(context().MapFormat()).priorityBit, 1, value);
}

void TBlock::setPal(uint8_t value)
{
    FPal = value;
    const TMapFormatLayout &l = mapFormatLayout(context().MapFormat());
    if (l.palBits > 0)
        replaceBits(l.palShift, l.palBits, value);
}

void TBlock::Copy(const TBlock &src)
{
    // Going through setValue decodes src's value in this entry's context format and sets this
    // entry's mark when the value changes; src's own mark is not copied.
    setValue(src.Value());
    FAddress = src.FAddress;
    X = src.X;
    Y = src.Y;
}

} // namespace ktm
