#include "script.h"

#include "char_table.h"
#include "text_file.h"
#include "text_lines.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ktm {

bool extractScript(const uint8_t *bytes, int64_t start, int64_t end, const TCharTable &table,
                   const QString &codePage, bool utf8, QByteArray &out, QString *error)
{
    auto encode = [&](const QString &text, QByteArray &piece) {
        qsizetype bad = 0;
        if (utf8) {
            piece = text.toUtf8();
            QByteArray check;
            if (encodeTextChecked(text, codePage, true, check, &bad)) return true;
        } else if (encodeTextChecked(text, codePage, false, piece, &bad)) {
            return true;
        }
        if (error)
            *error = QStringLiteral("Символ «%1» нельзя записать в кодовой странице %2.")
                         .arg(text.mid(bad, 1), utf8 ? QStringLiteral("UTF-8") : codePage);
        return false;
    };
    QByteArray lineEnd, endMark;
    if (!encode(QStringLiteral("\r\n"), lineEnd) || !encode(QStringLiteral("{END}"), endMark)) return false;
    const uint8_t nl = table.NewLineCode(), ec = table.EndCode();
    if (utf8 && out.isEmpty()) out = QByteArrayLiteral("\xEF\xBB\xBF");
    if (end < start) return true;

    // The text of every byte value the range uses, encoded once (so only those can fail), then the
    // output sized exactly and filled piece by piece.
    std::array<bool, 256> used{};
    for (int64_t p = start; p <= end; ++p) used[bytes[p]] = true;
    std::array<QByteArray, 256> pieces;
    for (int b = 0; b < 256; ++b) {
        if (!used[size_t(b)]) continue;
        if (b == nl) {
            pieces[size_t(b)] = lineEnd;
        } else if (b == ec) {
            pieces[size_t(b)] = endMark + lineEnd + lineEnd;
        } else if (!encode(table.entry(b), pieces[size_t(b)])) {
            if (error) *error += QStringLiteral(" (код %1)").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            return false;
        }
    }
    // Pieces of up to 16 bytes are copied as one fixed 16-byte move from a padded slot (the output has
    // 16 bytes of slack), longer ones with memcpy.
    alignas(16) static thread_local char padded[256][16];
    std::array<qsizetype, 256> size{};
    for (size_t b = 0; b < 256; ++b) {
        size[b] = pieces[b].size();
        std::memset(padded[b], 0, 16);
        std::memcpy(padded[b], pieces[b].constData(), size_t(std::min<qsizetype>(size[b], 16)));
    }
    qsizetype total = 0;
    for (int64_t p = start; p <= end; ++p) total += size[bytes[p]];
    // The line is closed at the end of the range (and a range ending on a line break gets "{END}").
    const uint8_t last = bytes[end];
    const QByteArray tail = last == nl ? endMark + lineEnd + lineEnd : last == ec ? QByteArray() : lineEnd;
    const qsizetype at = out.size();
    out.resize(at + total + tail.size() + 16);
    char *w = out.data() + at;
    for (int64_t p = start; p <= end; ++p) {
        const uint8_t b = bytes[p];
        const qsizetype n = size[b];
        if (n <= 16)
            std::memcpy(w, padded[b], 16);
        else
            std::memcpy(w, pieces[b].constData(), size_t(n));
        w += n;
    }
    std::memcpy(w, tail.constData(), size_t(tail.size()));
    out.truncate(at + total + tail.size());
    return true;
}

TEncodedScript encodeScript(QStringView text, const TCharTable &table)
{
    TEncodedScript result;
    // The lines first: the layout rules look at the neighbours of a line.
    QList<QStringView> lines;
    forEachLine(text, [&](QStringView line) { lines.append(line); });
    const QString endText = QStringLiteral("{END}");
    // At most two bytes per character, written straight into the buffer and cut to size at the end.
    result.bytes.resize(2 * text.size() + 2);
    char *w = result.bytes.data();
    auto put = [&w](int code) {
        if (code > 0xFF) *w++ = char(code >> 8);
        *w++ = char(code & 0xFF);
    };
    bool afterEnd = false; // the previous line ended with "{END}"
    bool lastWasBreak = false; // the previous line's end wrote a line-break code
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (afterEnd && line.isEmpty()) {
            afterEnd = false;
            lastWasBreak = false;
            continue; // the separator after an end code
        }
        int lastCode = -1;
        qsizetype pos = 0;
        while (pos < line.size()) {
            int length = 0;
            int code = table.MatchEntryAt(line, pos, &length);
            // A placeholder names its code even where the code has a text of its own.
            if ((code < 0 || length < 6) && pos + 6 <= line.size() && line[pos] == u'{' && line[pos + 5] == u'}') {
                bool error = false;
                const int32_t v = HexToInt(line.mid(pos + 1, 4), error);
                if (!error) {
                    code = v;
                    length = 6;
                }
            }
            if (code < 0) {
                const qsizetype n = line[pos].isHighSurrogate() && pos + 1 < line.size() ? 2 : 1;
                result.unknown.append({int(i + 1), int(pos + 1), line.mid(pos, n).toString()});
                pos += n;
                lastCode = -1;
                continue;
            }
            put(code);
            lastCode = code;
            pos += length;
        }
        const bool endsWithEnd = lastCode == table.EndCode() && line.endsWith(endText);
        // The closing mark of a range that ended on a line break: a lone "{END}" after a line break,
        // followed only by its empty line.
        result.closingEnd = endsWithEnd && line == endText && lastWasBreak &&
                            (i == lines.size() - 1 || (i == lines.size() - 2 && lines[i + 1].isEmpty()));
        afterEnd = endsWithEnd;
        lastWasBreak = false;
        if (!endsWithEnd && i + 1 < lines.size()) {
            put(table.NewLineCode());
            lastWasBreak = true;
        }
    }
    result.bytes.truncate(w - result.bytes.constData());
    return result;
}

TInsertPlan planInsertion(const TEncodedScript &encoded, int64_t start, int64_t end, int64_t fileSize)
{
    TInsertPlan plan;
    if (!encoded.unknown.isEmpty()) {
        plan.message = QStringLiteral("В тексте есть символы, которых нет в таблице. Ничего не записано.\n") +
                       describeProblems(encoded.unknown);
        return plan;
    }
    if (start < 0 || start >= fileSize) {
        plan.message = QStringLiteral("Позиция начала текста лежит за концом файла. Ничего не записано.");
        return plan;
    }
    if (end >= 0 && end < start) {
        plan.message = QStringLiteral("Позиция окончания текста меньше позиции начала. Ничего не записано.");
        return plan;
    }
    const int64_t limit = end >= 0 ? std::min(end + 1, fileSize) : fileSize;
    const int64_t room = limit - start;
    int64_t count = encoded.bytes.size();
    // The closing "{END}" of a range that ended on a line break is not part of that range.
    if (end >= 0 && encoded.closingEnd && count == room + 1) --count;
    if (count > room) {
        plan.tooLongBy = count - room;
        plan.message = QStringLiteral("Текст не помещается: он длиннее на %1 байт. Ничего не записано.")
                           .arg(plan.tooLongBy);
        return plan;
    }
    plan.fits = true;
    plan.count = count;
    plan.roomLeft = room - count;
    plan.message = QStringLiteral("Записано %1 байт. Осталось свободно %2 байт.").arg(count).arg(plan.roomLeft);
    return plan;
}

QString describeProblems(const QList<TScriptProblem> &problems, int limit)
{
    QString text;
    for (int i = 0; i < problems.size() && i < limit; ++i)
        text += QStringLiteral("строка %1, столбец %2: «%3»\n")
                    .arg(problems[i].line)
                    .arg(problems[i].column)
                    .arg(problems[i].character);
    if (problems.size() > limit) text += QStringLiteral("и ещё %1\n").arg(problems.size() - limit);
    return text;
}

} // namespace ktm
