/*
 * Builds the text lines of search results and reads them back, and turns text into search patterns
 * and starter tables. A result line is "OFFSET text=HEXBYTES", written by relativeResultLine.
 * resultLineOffset takes its address back, and tableFromResultLine guesses an alphabet table from
 * its text and first found byte. tableSearchPattern turns text into bytes through a loaded table,
 * and hexSearchPattern does the same for typed hex digits.
 */
#include "search_results.h"

#include "char_table.h"

namespace ktm {

// The offset becomes at least 8 uppercase hex digits, then come the text, "=" and each window byte
// as two uppercase digits: offset 0x1A2B, text "abc" and bytes 41 42 give "00001A2B abc=4142".
QString relativeResultLine(int64_t offset, const QString &text, const uint8_t *window, int length)
{
    QString line = QString::number(offset, 16).toUpper().rightJustified(8, u'0') + u' ' + text + u'=';
    static const char16_t digits[] = u"0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        line += QChar(digits[window[i] >> 4]);
        line += QChar(digits[window[i] & 15]);
    }
    return line;
}

std::optional<int64_t> resultLineOffset(const QString &line, QString *why)
{
    const qsizetype space = line.indexOf(u' ');
    const QStringView first = space < 0 ? QStringView() : QStringView(line).left(space);
    bool error = false;
    const int32_t v = HexToInt(first, error);
    // HexToInt fails on more than 8 characters or any non-hex one; a line without a space parses
    // an empty view, which gives 0 without error.
    if (error) {
        if (why) *why = QStringLiteral("В начале строки нет шестнадцатеричного адреса (до 8 цифр).");
        return std::nullopt;
    }
    // The value goes through uint32_t so that addresses from 80000000 up stay positive.
    return int64_t(uint32_t(v));
}

std::optional<QStringList> tableFromResultLine(const QString &line, int64_t position, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    const qsizetype space = line.indexOf(u' ');
    if (space < 0) return refuse(QStringLiteral("В строке нет текста поиска."));
    const qsizetype eq = line.indexOf(u'=', space + 1);
    if (eq < 0) return refuse(QStringLiteral("В строке нет знака «=» и байтов находки."));
    const QString text = line.mid(space + 1, eq - space - 1);
    if (text.isEmpty()) return refuse(QStringLiteral("В строке нет текста поиска."));
    bool error = false;
    const QString firstByte = line.mid(eq + 1, 2);
    const int32_t b = HexToInt(firstByte, error);
    if (firstByte.size() < 2 || error) return refuse(QStringLiteral("После «=» нет двух шестнадцатеричных цифр."));

    QStringList lines;
    lines << QStringLiteral("H") + QString::number(uint32_t(position), 16).toUpper().rightJustified(8, u'0');
    // Only the first character of the search text picks the alphabet: Latin capitals or small
    // letters (26), or Cyrillic capitals or small letters from U+0410 and U+0430 (32).
    const char16_t c = text[0].unicode();
    char16_t start = 0;
    int letters = 0;
    if (c >= u'A' && c <= u'Z') {
        start = u'A';
        letters = 26;
    } else if (c >= u'a' && c <= u'z') {
        start = u'a';
        letters = 26;
    } else if (c >= 0x410 && c <= 0x42F) {
        start = 0x410;
        letters = 32;
    } else if (c >= 0x430 && c <= 0x44F) {
        start = 0x430;
        letters = 32;
    }
    // Letters are laid out in order so that the first character lands on the found byte: "C" found
    // as 43 gives k = 2, first = 41 and last = 5A, so the lines run "41=A" .. "5A=Z". When the
    // alphabet would wrap past FF, first > last and every line stays "XX=" with no text.
    if (letters > 0) {
        const int k = c - start;
        const int first = (b - k) & 0xFF;
        const int last = (first + letters - 1) & 0xFF;
        for (int i = 0; i < 256; ++i) {
            QString l = QStringLiteral("%1=").arg(i, 2, 16, QLatin1Char('0')).toUpper();
            if (first <= last && i >= first && i <= last) l += QChar(char16_t(start + (i - first)));
            lines << l;
        }
    }
    // A first character outside these alphabets gives only the position line and these two.
    lines << QStringLiteral("*FF") << QStringLiteral("/00");
    return lines;
}

std::optional<QByteArray> tableSearchPattern(const QString &text, const TCharTable &table, bool perCharacter,
                                             QString *why)
{
    QByteArray pattern;
    if (perCharacter) {
        for (QChar c : text) {
            const QList<int> codes = table.codesOf(c);
            if (codes.isEmpty()) {
                if (why) *why = QStringLiteral("Символ «%1» не записан в таблице отдельным кодом.").arg(c);
                return std::nullopt;
            }
            // When several codes stand for one character, the highest is taken, and only its low
            // byte.
            pattern.append(char(codes.last() & 0xFF));
        }
        return pattern;
    }
    for (qsizetype pos = 0; pos < text.size();) {
        int length = 0;
        QByteArray parameters;
        int code = table.matchControlAt(text, pos, parameters, &length);
        if (code < 0) code = table.MatchEntryAt(text, pos, &length);
        // A character that matches no control label and no entry is skipped and adds nothing to
        // the pattern.
        if (code < 0) {
            ++pos;
            continue;
        }
        // A code of several bytes is searched as its bytes, when the table reads such sequences.
        if (code > 0xFF && table.readsSequences())
            table.appendCode(pattern, code);
        else
            pattern.append(char(code & 0xFF));
        pattern += parameters;
        pos += length;
    }
    return pattern;
}

QByteArray hexSearchPattern(const QString &digits)
{
    // An odd number of digits gets a leading zero, so "ABC" reads as 0A BC; a pair that is not hex
    // becomes byte 00.
    const QString padded = digits.size() % 2 ? QStringLiteral("0") + digits : digits;
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < padded.size(); i += 2) {
        bool error = false;
        const int32_t v = HexToInt(QStringView(padded).mid(i, 2), error);
        bytes.append(char(error ? 0 : v));
    }
    return bytes;
}

} // namespace ktm
