// Reading positions typed by the user and bookmark lines.
#include "address_text.h"

#include "common.h"

namespace ktm {

namespace {

// Accepts 1 to 16 digits of the given base and refuses any value above 0x7FFFFFFF. Hex digits must
// be ASCII.
std::optional<int64_t> parseDigits(const QString &digits, int base)
{
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    for (QChar c : digits) {
        const bool ok = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                   : (c.isDigit() && c.unicode() < 128) ||
                                         (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, base);
    if (!ok || v > 0x7FFFFFFFull)
        return std::nullopt;
    return int64_t(v);
}

} // namespace

// The text is upper-cased once so markers match in any case: 0x1F, h1F, $1F and 1Fh all give 31.
// Text with no marker is read as decimal.
std::optional<int64_t> parseAddressText(const QString &text)
{
    const QString t = text.toUpper();
    if (t.startsWith(QLatin1String("0X")))
        return parseDigits(t.mid(2), 16);
    if (t.startsWith(QLatin1Char('H')) || t.startsWith(QLatin1Char('$')))
        return parseDigits(t.mid(1), 16);
    if (t.endsWith(QLatin1Char('H')))
        return parseDigits(t.chopped(1), 16);
    return parseDigits(t, 10);
}

QString bookmarkName(const QString &line)
{
    // The last colon splits the line, so a name may contain colons. For example, "a:b :1F" gives
    // the name "a:b ", trailing space included.
    const int colon = line.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? line.left(colon) : line;
}

std::optional<int64_t> bookmarkAddress(const QString &line)
{
    const int colon = line.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    // The address after the colon is hex without a prefix and may have surrounding spaces.
    return parseDigits(line.mid(colon + 1).trimmed(), 16);
}

QString bookmarkLine(const QString &name, int64_t address)
{
    return name + QStringLiteral(" :") + hexPos(address);
}

} // namespace ktm
