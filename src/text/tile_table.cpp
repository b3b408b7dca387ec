/*
 * Reads tile-table text in two ways and writes it back. Both parsers walk the lines with
 * forEachLine and treat the first line as the position line. The lenient parser accepts 2- or
 * 4-digit keys and silently skips lines it cannot use. The strict parser builds into a local table
 * and hands it over only when every line is good. fileText writes all 65536 entries with 4-digit
 * keys and values.
 */
#include "tile_table.h"

#include "char_table.h"
#include "text_lines.h"

namespace ktm {

TTileTable TTileTable::parseLenient(QStringView text, int32_t &position)
{
    TTileTable table;
    position = 0;
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (first) {
            first = false;
            // When the first line is not a position line, the position is reset to 0. That line
            // then falls through and is read as an ordinary entry.
            if (parseTablePositionLine(line, position)) return;
            position = 0;
        }
        int keyDigits;
        // The key width comes from where "=" sits: "1A=05" has a 2-digit key and "01A0=0123" a
        // 4-digit one. The value is read with the same digit count right after "="; "1A=" alone
        // gives 0.
        if (line.size() >= 3 && line[2] == u'=')
            keyDigits = 2;
        else if (line.size() >= 5 && line[4] == u'=')
            keyDigits = 4;
        else
            return;
        bool error = false;
        const int32_t key = HexToInt(line.left(keyDigits), error);
        if (error) return;
        int32_t value = 0;
        if (line.size() > keyDigits + 1) value = HexToInt(line.mid(keyDigits + 1, keyDigits), error);
        if (error) return; // value digits that are not hex: the line is ignored
        // A key that appears twice keeps the value of its later line. The value is cut to 16 bits.
        table.m_tiles[size_t(key)] = uint16_t(value);
    });
    return table;
}

bool TTileTable::parseStrict(QStringView text, TTileTable &table, int32_t &position)
{
    TTileTable result;
    bool ok = true, first = true;
    position = 0;
    forEachLine(text, [&](QStringView line) {
        if (!ok) return;
        if (first) {
            first = false;
            bool error = false;
            // The position is hex after an "H" or "h" ("H1F" gives 31), otherwise a non-negative
            // decimal number.
            if (!line.isEmpty() && (line[0] == u'H' || line[0] == u'h')) {
                position = HexToInt(line.mid(1), error);
                ok = !error;
            } else {
                const int v = line.toInt(&ok, 10);
                ok = ok && v >= 0;
                position = v;
            }
            return;
        }
        bool error = false;
        if (line.size() < 3 || line[2] != u'=') {
            ok = false;
            return;
        }
        const int32_t key = HexToInt(line.left(2), error);
        // Key and value share one error flag, so a bad digit in either fails the line.
        const int32_t value = line.size() > 3 ? HexToInt(line.mid(3, 2), error) : 0;
        if (error) {
            ok = false;
            return;
        }
        result.m_tiles[size_t(key)] = uint16_t(value);
    });
    if (first) ok = false; // an empty file has no position line
    // On failure `table` keeps its old contents; only `position` may already have changed.
    if (ok) table = std::move(result);
    return ok;
}

QString TTileTable::fileText() const
{
    QString out;
    // Each line is 11 characters: 9 for "XXXX=YYYY" plus CR LF.
    out.reserve(kValues * 11);
    for (int v = 0; v < kValues; ++v) {
        out += QStringLiteral("%1=%2\r\n")
                   .arg(v, 4, 16, QLatin1Char('0'))
                   .arg(m_tiles[size_t(v)], 4, 16, QLatin1Char('0'))
                   .toUpper();
    }
    return out;
}

} // namespace ktm
