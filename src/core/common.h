// Enumerations and small helpers shared by the whole program.
#pragma once

#include <QString>
#include <cstdint>

namespace ktm {

inline const QString &programTitle()
{
    static const QString t = QStringLiteral("Korvel Tile Mapper 2.1.2.1");
    return t;
}

// Pixel format of tiles; the tile viewer's format box lists the first sixteen in this order.
enum TTileType {
    tt1bit,
    tt2bit,
    tt2bitNES,
    tt2bitGBC,
    tt2bitNGP,
    tt2bitVB,
    tt2bitMSX,
    tt3bitSNES,
    tt3bit,
    tt4bit,
    tt4bitSNESM,
    tt4bitSNES,
    tt4bitMSX,
    tt4bitSMS,
    tt8bit,
    tt8bitSNES,
    tt4bit4x4
};
constexpr int kTileTypeCount = 17;

// Map entry format; the windows' format lists show the first eight in this order.
enum TMapFormat { mfSingleByte, mfGBC, mfGBA, mfSNES, mfMSX, mfPCE, mfSMS, mfNDS_TS, mfNES };
constexpr int kMapFormatCount = 9;

// Positions as the status lines show them: at least `digits` upper-case hexadecimal digits.
inline QString hexPos(qint64 value, int digits = 6)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace ktm
