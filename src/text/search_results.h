// Result lists of the relative search: the line of a hit ("00012345 ABC=202122"), reading a line back
// for going to its offset or for making a first character table from it, and the `.rss` file.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace ktm {

class TCharTable;

// The hit's offset as 8 upper-case hex digits, a space, the text, "=", and the window's bytes as two
// upper-case hex digits each.
QString relativeResultLine(int64_t offset, const QString &text, const uint8_t *window, int length);

// The offset a line names: its characters before the first space read as hex (none give 0). Empty,
// with `why` set, when they are not a hex number of at most 8 digits.
std::optional<int64_t> resultLineOffset(const QString &line, QString *why = nullptr);

// The first character table a hit makes: a position line for `position`, then, when the text starts
// with a letter of the Latin or Cyrillic alphabet (either case), "00=".."FF=" with that alphabet on
// consecutive codes so that the text's first letter gets the hit's first byte, then "*FF" and "/00".
// Empty, with `why` set, when the line has no text, no "=" or fewer than two hex digits after it.
std::optional<QStringList> tableFromResultLine(const QString &line, int64_t position, QString *why = nullptr);

// The bytes of a pattern for the table text search: in per-character mode the low byte of the highest
// code whose entry is exactly each character; otherwise each longest match's code (characters that
// match nothing skipped): its low byte, or all its bytes when the table reads byte sequences, and the
// parameter bytes of a control code written with them ("[label 12 34]"). Empty, with `why` set, when a character has no code of its own in
// per-character mode.
std::optional<QByteArray> tableSearchPattern(const QString &text, const TCharTable &table, bool perCharacter,
                                             QString *why = nullptr);

// The pattern of the hex field: an odd count of digits gets a leading "0"; each pair is one byte.
QByteArray hexSearchPattern(const QString &digits);

} // namespace ktm
