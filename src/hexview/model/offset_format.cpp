// The offset gutter's number format and the go-to prompt's numbers.
#include "offset_format.h"

#include <algorithm>

namespace ktm {

namespace {

// Prefixes and suffixes longer than this many characters make parse return nothing.
constexpr int kMaxAffix = 32;
// The largest fixed digit count parse accepts before the "!".
constexpr int kMaxWidth = 64;

// Reads text as an unsigned number in `base`, with letters a to z in either case as digits 10 to
// 35. It gives nothing for empty text, more than 64 characters, any other character, a digit not
// below the base, or a value above INT64_MAX. For example, "1f" in base 16 gives 31, while "1g"
// gives nothing.
std::optional<int64_t> parseDigits(QStringView text, int base)
{
    if (text.isEmpty() || text.size() > 64) return std::nullopt;
    uint64_t value = 0;
    for (QChar ch : text) {
        int d;
        const char16_t c = ch.unicode();
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else return std::nullopt;
        if (d >= base) return std::nullopt;
        // This checks before multiplying that value*base+d stays at or below INT64_MAX, rearranged
        // as value <= (INT64_MAX-d)/base; integer division rounds down, so the test is exact.
        if (value > (uint64_t(INT64_MAX) - uint64_t(d)) / uint64_t(base)) return std::nullopt;
        value = value * uint64_t(base) + uint64_t(d);
    }
    return int64_t(value);
}

} // namespace

// The text is split at the first ":" into the head (unit, width and base) and the tail
// (prefix|suffix), and the tail is split at its first "|", so any later "|" stays in the suffix.
// Tracing "-!10:0x|": prefix "0x", suffix empty, no "%" so the unit stays one byte, "-" sets
// autoWidth, and "10" read in hex gives base 16.
std::optional<TOffsetFormat> TOffsetFormat::parse(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return std::nullopt;
    const QStringView head = QStringView(text).left(colon);
    const QStringView tail = QStringView(text).mid(colon + 1);
    const qsizetype bar = tail.indexOf(u'|');
    if (bar < 0) return std::nullopt;
    TOffsetFormat f;
    f.prefix = tail.left(bar).toString();
    f.suffix = tail.mid(bar + 1).toString();
    if (f.prefix.size() > kMaxAffix || f.suffix.size() > kMaxAffix) return std::nullopt;

    QStringView rest = head;
    // "r" or "c" in either case counts rows or columns. Any other unit text must be a decimal byte
    // count from 1 to 65536 and leaves the unit as Bytes; for example, "4%" counts in 4-byte
    // steps.
    if (const qsizetype pct = rest.indexOf(u'%'); pct >= 0) {
        const QStringView unit = rest.left(pct);
        if (unit.compare(u"r", Qt::CaseInsensitive) == 0) f.unit = Unit::Rows;
        else if (unit.compare(u"c", Qt::CaseInsensitive) == 0) f.unit = Unit::Columns;
        else {
            const auto n = parseDigits(unit, 10);
            if (!n || *n < 1 || *n > 0x10000) return std::nullopt;
            f.unitBytes = int(*n);
        }
        rest = rest.mid(pct + 1);
    }
    // "-" asks for automatic width, and any other width is decimal from 0 to 64. Without a "!",
    // autoWidth is turned off and the width is 0, so no zero padding is added.
    if (const qsizetype bang = rest.indexOf(u'!'); bang >= 0) {
        const QStringView w = rest.left(bang);
        if (w == u"-") f.autoWidth = true;
        else {
            const auto n = parseDigits(w, 10);
            if (!n || *n > kMaxWidth) return std::nullopt;
            f.autoWidth = false;
            f.width = int(*n);
        }
        rest = rest.mid(bang + 1);
    } else {
        f.autoWidth = false;
        f.width = 0;
    }
    // The base is written in hexadecimal, so "10" means 16 and "a" means 10; anything outside 2 to
    // 16 is refused.
    const auto base = parseDigits(rest, 16);
    if (!base || *base < 2 || *base > 16) return std::nullopt;
    f.base = int(*base);
    return f;
}

// Writes the fields back in parse's syntax. A one-byte unit is left out, but a width is always
// written, so "a:|" comes back as "0!a:|" with the same values.
QString TOffsetFormat::toString() const
{
    QString s;
    if (unit == Unit::Rows) s += QStringLiteral("r%");
    else if (unit == Unit::Columns) s += QStringLiteral("c%");
    else if (unitBytes != 1) s += QString::number(unitBytes) + u'%';
    if (autoWidth) s += QStringLiteral("-!");
    else if (width != 0) s += QString::number(width) + u'!';
    else s += QStringLiteral("0!");
    s += QString::number(base, 16) + u':' + prefix + u'|' + suffix;
    return s;
}

// Divides the position by the unit size, writes it in the base, and pads it with zeros to the
// width. With autoWidth, base 16 and dataSize 70000, the largest offset 69999 is 0x1116F, which
// has 5 digits; position 255 then gives "000ff", shown as "0x000ff".
QString TOffsetFormat::format(int64_t position, int64_t dataSize, int bytesPerRow, int bytesPerColumn,
                              bool lowerCase) const
{
    int64_t divisor = unitBytes;
    // Using max with 1 keeps a zero row or column size from dividing by zero.
    if (unit == Unit::Rows) divisor = std::max(bytesPerRow, 1);
    else if (unit == Unit::Columns) divisor = std::max(bytesPerColumn, 1);
    const int64_t value = std::max<int64_t>(position, 0) / std::max<int64_t>(divisor, 1);
    QString digits = QString::number(value, base);
    int minWidth = width;
    if (autoWidth) {
        // dataSize-1 is the last offset; empty data gives 0, which still needs one digit.
        const int64_t largest = std::max<int64_t>(dataSize - 1, 0) / std::max<int64_t>(divisor, 1);
        minWidth = int(QString::number(largest, base).size());
    }
    if (digits.size() < minWidth) digits = QString(minWidth - digits.size(), u'0') + digits;
    // Only the digits change case; the prefix and suffix keep theirs.
    digits = lowerCase ? digits.toLower() : digits.toUpper();
    return prefix + digits + suffix;
}

// Trims the text, removes at most one base marker, then reads the rest with parseDigits. A marker
// is removed only when something follows it, so "h" alone is read as decimal and fails. Examples:
// "abh" gives 171, "%101" gives 5, "17o" gives 15, and "ff" with no marker fails as decimal.
std::optional<int64_t> parseRadixNumber(const QString &input)
{
    QString t = input.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int base = 10;
    auto strip = [&](QStringView pre, bool prefix) {
        if (prefix && t.startsWith(pre, Qt::CaseInsensitive) && t.size() > pre.size()) {
            t = t.mid(pre.size());
            return true;
        }
        if (!prefix && t.endsWith(pre, Qt::CaseInsensitive) && t.size() > pre.size()) {
            t.chop(pre.size());
            return true;
        }
        return false;
    };
    // The checks short-circuit in this order, so "0x" is tried before "$" and "h", and each prefix
    // is tried before its suffix.
    if (strip(u"0x", true) || strip(u"$", true) || strip(u"h", true) || strip(u"h", false)) base = 16;
    else if (strip(u"o", true) || strip(u"o", false)) base = 8;
    else if (strip(u"%", true) || strip(u"%", false)) base = 2;
    return parseDigits(t, base);
}

} // namespace ktm
