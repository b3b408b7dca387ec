#include "script.h"

#include "char_table.h"
#include "core/error.h"
#include "core/file_io.h"
#include "text_file.h"
#include "text_lines.h"


#include <algorithm>
#include <array>
#include <cstring>

namespace ktm {

TScriptExtractor::TScriptExtractor(const TCharTable &table, const QString &codePage, bool utf8, Sink sink,
                                   bool byteOrderMark)
    : m_table(table), m_codePage(codePage), m_utf8(utf8), m_sink(std::move(sink)),
      m_byteOrderMark(utf8 && byteOrderMark)
{
}

bool TScriptExtractor::encodePiece(const QString &text, QByteArray &piece, QString *error) const
{
    qsizetype bad = 0;
    if (m_utf8) {
        piece = text.toUtf8();
        QByteArray check;
        if (encodeTextChecked(text, m_codePage, true, check, &bad)) return true;
    } else if (encodeTextChecked(text, m_codePage, false, piece, &bad)) {
        return true;
    }
    if (error)
        *error = QStringLiteral("Символ «%1» нельзя записать в кодовой странице %2.")
                     .arg(text.mid(bad, 1), m_utf8 ? QStringLiteral("UTF-8") : m_codePage);
    return false;
}

bool TScriptExtractor::prepareMarks(QString *error)
{
    if (m_marksReady) return true;
    const int ec = m_table.EndCode();
    if (!encodePiece(QStringLiteral("\r\n"), m_lineEnd, error) ||
        !encodePiece(ec >= 0 ? m_table.entry(ec) : QStringLiteral("{END}"), m_endMark, error))
        return false;
    m_marksReady = true;
    return true;
}

bool TScriptExtractor::pieceOf(int code, const QString &shown, QByteArray &piece, QString *error)
{
    if (!prepareMarks(error)) return false;
    const int breaks = m_table.breaksAfter(code);
    if (code == m_table.NewLineCode()) {
        piece = m_lineEnd;
    } else if (code == m_table.EndCode()) {
        // The end of a string: its text, and its line breaks or the layout's line end and empty line.
        piece = m_endMark;
        for (int i = 0; i < (breaks > 0 ? breaks : 2); ++i) piece += m_lineEnd;
    } else if (!encodePiece(shown, piece, error)) {
        if (error)
            *error += QStringLiteral(" (код %1)").arg(code, code > 0xFF ? 4 : 2, 16, QLatin1Char('0')).toUpper();
        return false;
    } else {
        for (int i = 0; i < breaks; ++i) piece += m_lineEnd;
    }
    return true;
}

bool TScriptExtractor::preparePiece(uint8_t b, QString *error)
{
    QByteArray &piece = m_pieces[b];
    if (!pieceOf(b, m_table.entry(b), piece, error)) return false;
    m_size[b] = piece.size();
    m_padded[b].fill(0);
    std::memcpy(m_padded[b].data(), piece.constData(), size_t(std::min<qsizetype>(piece.size(), 16)));
    // Room for a full buffer, one more piece and the slack of the fixed moves.
    const qsizetype need = kFlushSize + piece.size() + 16;
    if (m_buffer.size() < need) m_buffer.resize(need);
    m_ready[b] = true;
    return true;
}

bool TScriptExtractor::addSequences(bool all, QString *error)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(m_pending.constData());
    const qsizetype n = m_pending.size();
    const qsizetype hold = all ? 0 : m_table.longestSequence() - 1;
    QHash<int, QByteArray> pieces;
    QByteArray out;
    qsizetype p = 0;
    while (p < n && n - p > hold) {
        int length = 1;
        const int code = m_table.matchBytesAt(bytes + p, n - p, &length);
        QByteArray piece;
        if (m_table.parameterCount(code) > 0) {
            if (!pieceOf(code, m_table.shownText(code, bytes + p, length), piece, error)) return false;
        } else if (auto it = pieces.constFind(code); it != pieces.constEnd()) {
            piece = it.value();
        } else {
            if (!pieceOf(code, m_table.entry(code), piece, error)) return false;
            pieces.insert(code, piece);
        }
        out += piece;
        if (out.size() >= kFlushSize) {
            m_sink(out.constData(), out.size());
            out.clear();
        }
        m_last = code;
        p += length;
    }
    if (!out.isEmpty()) m_sink(out.constData(), out.size());
    m_pending.remove(0, p);
    return true;
}

void TScriptExtractor::flush(char *w)
{
    const qsizetype n = w - m_buffer.data();
    if (n > 0) m_sink(m_buffer.constData(), n);
    m_used = 0;
}

bool TScriptExtractor::add(const uint8_t *bytes, int64_t count, QString *error)
{
    if (count <= 0) return true;
    if (m_byteOrderMark) {
        m_byteOrderMark = false;
        m_sink("\xEF\xBB\xBF", 3);
    }
    if (m_table.readsSequences()) {
        m_any = true;
        m_pending.append(reinterpret_cast<const char *>(bytes), count);
        return addSequences(false, error);
    }
    // The byte values first, so that a value the code page cannot hold fails before any of its text
    // is written.
    std::array<bool, 256> used{};
    for (int64_t p = 0; p < count; ++p) used[bytes[p]] = true;
    for (int b = 0; b < 256; ++b)
        if (used[size_t(b)] && !m_ready[size_t(b)] && !preparePiece(uint8_t(b), error)) return false;
    char *w = m_buffer.data() + m_used;
    const char *full = m_buffer.constData() + kFlushSize;
    for (int64_t p = 0; p < count; ++p) {
        const uint8_t b = bytes[p];
        const qsizetype n = m_size[b];
        if (n <= 16)
            std::memcpy(w, m_padded[b].data(), 16);
        else
            std::memcpy(w, m_pieces[b].constData(), size_t(n));
        w += n;
        if (w >= full) {
            flush(w);
            w = m_buffer.data();
        }
    }
    m_used = w - m_buffer.data();
    m_any = true;
    m_last = bytes[count - 1];
    return true;
}

void TScriptExtractor::finish()
{
    if (m_any) {
        if (!m_pending.isEmpty()) addSequences(true, nullptr);
        prepareMarks(nullptr); // made when the first byte came
        const int nl = m_table.NewLineCode(), ec = m_table.EndCode();
        // After a line break: the closing end line (or, without an end code, an empty line).
        const QByteArray tail = m_last == nl ? (ec >= 0 ? m_endMark + m_lineEnd + m_lineEnd : m_lineEnd)
                                : m_last == ec ? QByteArray()
                                               : m_lineEnd;
        if (m_used > 0) m_sink(m_buffer.constData(), m_used);
        if (!tail.isEmpty()) m_sink(tail.constData(), tail.size());
    }
    m_used = 0;
}

void writeScriptFile(const QString &path, const TCharTable &table, const QString &codePage, bool utf8,
                     const std::function<void(TScriptExtractor &)> &feed)
{
    SafeSaveFile file(path);
    file.open();
    try {
        TScriptExtractor extractor(table, codePage, utf8, [&](const char *data, qsizetype size) {
            if (file.write(data, size) != size)
                throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.writeError()));
        });
        feed(extractor);
        extractor.finish();
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    file.commit();
}

bool extractScript(const uint8_t *bytes, int64_t start, int64_t end, const TCharTable &table,
                   const QString &codePage, bool utf8, QByteArray &out, QString *error)
{
    TScriptExtractor extractor(
        table, codePage, utf8, [&out](const char *data, qsizetype size) { out.append(data, size); },
        out.isEmpty());
    if (end < start) return true;
    if (!extractor.add(bytes + start, end - start + 1, error)) return false;
    extractor.finish();
    return true;
}

TEncodedScript encodeScript(QStringView text, const TCharTable &table)
{
    TEncodedScript result;
    // The lines first: the layout rules look at the neighbours of a line.
    QList<QStringView> lines;
    forEachLine(text, [&](QStringView line) { lines.append(line); });
    const int endCode = table.EndCode(), newLine = table.NewLineCode();
    const QString endText = endCode >= 0 ? table.entry(endCode) : QString();
    QByteArray &out = result.bytes;
    out.reserve(2 * text.size() + 2);
    int skipEmpty = 0;         // empty lines after a line's end that are part of its last code's text
    bool lastWasBreak = false; // the previous line's end wrote a line-break code
    qsizetype closingAt = -1;  // the bytes written up to the last lone end mark after a line break
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (skipEmpty > 0 && line.isEmpty()) {
            --skipEmpty;
            lastWasBreak = false;
            continue; // the separator after an end code, or a line break of an entry's text
        }
        skipEmpty = 0;
        int lastCode = -1;
        qsizetype pos = 0;
        while (pos < line.size()) {
            int length = 0;
            QByteArray parameters;
            int code = table.matchControlAt(line, pos, parameters, &length);
            if (code >= 0) {
                table.appendCode(out, code);
                out += parameters;
                lastCode = code;
                pos += length;
                continue;
            }
            code = table.MatchEntryAt(line, pos, &length);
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
            table.appendCode(out, code);
            lastCode = code;
            pos += length;
        }
        const bool endsWithEnd = lastCode >= 0 && lastCode == endCode && line.endsWith(endText);
        // The closing mark of a range that ended on a line break: a lone end mark after a line break,
        // when nothing is written after it (its empty line, and any further empty lines at the end).
        if (endsWithEnd && line == endText && lastWasBreak) closingAt = out.size();
        lastWasBreak = false;
        // A line that ends with the end code, or with a code whose text ends with line breaks, ends
        // there: its line end and the empty lines of those breaks write nothing.
        const int breaks = lastCode >= 0 && lastCode != newLine ? table.breaksAfter(lastCode) : 0;
        if (endsWithEnd) {
            skipEmpty = breaks > 0 ? breaks - 1 : 1;
        } else if (breaks > 0) {
            skipEmpty = breaks - 1;
        } else if (i + 1 < lines.size() && newLine >= 0) {
            table.appendCode(out, newLine);
            lastWasBreak = true;
        }
    }
    result.closingEnd = closingAt >= 0 && closingAt == out.size();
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
    // The closing "{END}" that extraction adds after a range ending on a line break is not part of
    // that range: without an end it is never written (an unedited script then writes back exactly
    // the bytes it came from); with an end, only when the range has room for it.
    if (encoded.closingEnd && (end < 0 || count == room + 1)) --count;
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
