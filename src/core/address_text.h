// Reading positions typed by the user and bookmark lines.
#pragma once

#include <QString>
#include <optional>

namespace ktm {

// A typed address: decimal digits, or hexadecimal digits after a leading "H", "$" or "0x", or before
// a trailing "h" (either case). Anything else — "1F" without a mark, two marks, signs, blanks, values
// above 0x7FFFFFFF — gives nothing.
std::optional<int64_t> parseAddressText(const QString &text);

// A bookmark line is "name :ADDRESS": the name is everything before the last colon, the address the
// hexadecimal text after it.
QString bookmarkName(const QString &line);
std::optional<int64_t> bookmarkAddress(const QString &line);
QString bookmarkLine(const QString &name, int64_t address);

} // namespace ktm
