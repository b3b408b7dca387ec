// The tile table: for each map value, the sheet tile that stands for it. Lookups use the low 11 bits.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace ktm {

class TTileTable
{
public:
    static constexpr int kValues = 65536;

    TTileTable() : m_tiles(kValues, 0) {}

    uint16_t entry(int value) const { return m_tiles[size_t(value & 0xFFFF)]; }
    void setEntry(int value, uint16_t tile) { m_tiles[size_t(value & 0xFFFF)] = tile; }
    // The tile a map value is drawn with: the entry of its low 11 bits.
    int tileFor(int value) const { return m_tiles[size_t(value & 0x7FF)]; }

    // Lenient reading (opening): lines it cannot use are ignored. Returns the position of line 1.
    static TTileTable parseLenient(QStringView text, int32_t &position);
    // Strict reading (reloading): every line after the position line must be "XX=" + up to two hex
    // digits. Returns false at the first line that is not (the table is then unset).
    static bool parseStrict(QStringView text, TTileTable &table, int32_t &position);
    // The 65536 lines "XXXX=YYYY", each ended with CR LF.
    QString fileText() const;

private:
    std::vector<uint16_t> m_tiles;
};

} // namespace ktm
