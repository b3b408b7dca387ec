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
#include <cstdint>

namespace ktm {

class TCharTable;

// The line ends and placement of the extraction layout, appended to `out` in the code page (or as
// UTF-8 when `utf8`). Bytes from `start` to `end` inclusive; both already inside 0 .. size - 1.
// Returns false, with `error` naming the character and its code, when the code page cannot hold a
// character of an entry the range uses; `out` is then incomplete.
bool extractScript(const uint8_t *bytes, int64_t start, int64_t end, const TCharTable &table,
                   const QString &codePage, bool utf8, QByteArray &out, QString *error = nullptr);

struct TScriptProblem {
    int line;   // 1-based
    int column; // 1-based, in characters
    QString character;
};

struct TEncodedScript {
    QByteArray bytes; // codes 0x00..0xFF as one byte, larger codes as two (high byte first)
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
// never past `end` (inclusive) when `end` >= 0.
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
