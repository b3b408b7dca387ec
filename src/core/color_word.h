// Colour words as the program stores them (red in bits 0-7, green 8-15, blue 16-23) and Qt colours.
#pragma once

#include <QColor>
#include <cstdint>

namespace ktm {

inline QRgb colorWordToRgb(uint32_t word)
{
    return qRgb(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
}

inline uint32_t rgbToColorWord(QRgb rgb)
{
    return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16;
}

} // namespace ktm
