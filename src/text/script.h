// Scripts: a byte range of the file decoded through the character table into lines of text, and such
// text encoded back into bytes.
//
// The layout: each line holds the text of the bytes up to a line-break code (which ends the line) or
// an end code (which adds "{END}" to the line and is followed by one empty line). A range that ends on
// a line-break code is closed with a line "{END}" and an empty line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <functional>

namespace ktm {

class TCharTable;

// The extraction layout written piece by piece: the bytes of a range are fed in order (in as many
// calls as the caller likes) and their text goes to `sink` in pieces of about kFlushSize bytes, so
// memory does not grow with the range. The text of each byte value is encoded into the code page (or
// UTF-8) once, when the value first occurs, so only values the range uses can fail.
class TScriptExtractor
{
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;
    static constexpr qsizetype kFlushSize = qsizetype(1) << 20;

    // Writes the UTF-8 byte-order mark before the first text when `utf8` and `byteOrderMark`.
    TScriptExtractor(const TCharTable &table, const QString &codePage, bool utf8, Sink sink,
                     bool byteOrderMark = true);
    // The text of `count` more bytes of the range. Returns false, with `error` naming the character
    // and its code, when the code page cannot hold a character of an entry they use; what was handed
    // to the sink is then incomplete, and nothing more should be fed.
    bool add(const uint8_t *bytes, int64_t count, QString *error = nullptr);
    // The line is closed at the end of the range (a range ending on a line break gets "{END}"), and
    // the rest goes to the sink.
    void finish();

private:
    bool encodePiece(const QString &text, QByteArray &piece, QString *error) const;
    bool prepareMarks(QString *error);
    // The text a code's bytes are dumped as: its text and line breaks, or the layout of the special codes.
    bool pieceOf(int code, const QString &shown, QByteArray &piece, QString *error);
    bool preparePiece(uint8_t b, QString *error);
    // Tables that read byte sequences: the pending bytes by longest match, up to the last ones that
    // may begin a longer match unless `all`.
    bool addSequences(bool all, QString *error);
    void flush(char *w);

    const TCharTable &m_table;
    QString m_codePage;
    bool m_utf8;
    Sink m_sink;
    QByteArray m_lineEnd, m_endMark;
    bool m_marksReady = false;
    std::array<bool, 256> m_ready{};
    std::array<QByteArray, 256> m_pieces;
    // Pieces of up to 16 bytes are copied as one fixed 16-byte move from a padded slot (the buffer
    // has 16 bytes of slack), longer ones with memcpy.
    std::array<std::array<char, 16>, 256> m_padded{};
    std::array<qsizetype, 256> m_size{};
    QByteArray m_buffer;
    qsizetype m_used = 0;
    bool m_byteOrderMark;
    bool m_any = false;
    int m_last = -1; // the last code read
    QByteArray m_pending; // bytes of a sequence table not read yet
};

// Writes a script into `path` through an extractor that `feed` hands the range's bytes to (calling
// add, which it turns into a KtmError when it fails); finish follows. The file is replaced only once
// the whole script is written. Throws KtmError.
void writeScriptFile(const QString &path, const TCharTable &table, const QString &codePage, bool utf8,
                     const std::function<void(TScriptExtractor &)> &feed);

// The extraction layout of bytes `start` .. `end` inclusive (both already inside 0 .. size - 1),
// appended to `out` in the code page (or as UTF-8 when `utf8`, after a byte-order mark when `out` is
// empty). Returns false, with `error` naming the character and its code, when the code page cannot
// hold a character of an entry the range uses; `out` is then incomplete.
bool extractScript(const uint8_t *bytes, int64_t start, int64_t end, const TCharTable &table,
                   const QString &codePage, bool utf8, QByteArray &out, QString *error = nullptr);

struct TScriptProblem {
    int line;   // 1-based
    int column; // 1-based, in characters
    QString character;
};

struct TEncodedScript {
    QByteArray bytes; // codes 0x00..0xFF as one byte, larger codes as their bytes (high byte first)
    QList<TScriptProblem> unknown; // characters that match no entry (nothing should be written)
    // The text ends with the closing "{END}" line the extraction writes after a range that ends on a
    // line break: its end code is the last byte and may not belong to the range.
    bool closingEnd = false;
};

// Encodes text in the extraction layout through a prepared table: the longest entry at each place
// (placeholders such as {00A7} included, also for codes that have a text of their own), line ends as
// the line-break code, except after a line that ends with "{END}", whose following empty line is the
// separator the extraction writes; the last line's end writes nothing.
TEncodedScript encodeScript(QStringView text, const TCharTable &table);

// The insertion of `encoded` at `start` into a file of `fileSize` bytes: up to the file's end, or
// never past `end` (inclusive) when `end` >= 0. A closing "{END}" (closingEnd) is left out without an
// end, and with an end when it alone would not fit.
struct TInsertPlan {
    bool fits = false;
    int64_t count = 0;     // bytes to write
    int64_t tooLongBy = 0; // when it does not fit
    int64_t roomLeft = 0;  // after writing
    QString message;       // what the user is told
};
TInsertPlan planInsertion(const TEncodedScript &encoded, int64_t start, int64_t end, int64_t fileSize);

// "строка 3, столбец 5: «Ж»" lines for the first `limit` problems, and how many more there are.
QString describeProblems(const QList<TScriptProblem> &problems, int limit = 20);

} // namespace ktm
