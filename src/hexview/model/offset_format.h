// The offset gutter's number format: "[r|c|Units%][-|Width!]<Base>:[Prefix]|[Suffix]", e.g. "-!10:0x|"
// (hex, as wide as the largest offset, "0x" in front), "a:|" (decimal), "0!8:o|" (octal).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace ktm {

struct TOffsetFormat {
    // What one counted unit is: a number of bytes, a row, or a column of the view.
    enum class Unit { Bytes, Rows, Columns };
    Unit unit = Unit::Bytes;
    int unitBytes = 1;     // Unit::Bytes: bytes per counted unit
    bool autoWidth = true; // "-": as many digits as the largest offset of the data needs
    int width = 0;         // minimum number of digits otherwise
    int base = 16;         // written in hexadecimal in the format ("10" = 16, "a" = 10, "8" = 8)
    QString prefix;
    QString suffix;

    // Nothing when the text does not follow the syntax (the caller keeps its format then).
    static std::optional<TOffsetFormat> parse(const QString &text);
    QString toString() const;
    // `position` as the gutter shows it; `dataSize` sets the automatic width.
    QString format(int64_t position, int64_t dataSize, int bytesPerRow, int bytesPerColumn, bool lowerCase) const;
};

// A number the way the go-to prompt reads it: prefix "0x", "$" or "h", or suffix "h": hexadecimal;
// prefix or suffix "o": octal; prefix or suffix "%": binary; otherwise decimal; either letter case.
std::optional<int64_t> parseRadixNumber(const QString &text);

} // namespace ktm
