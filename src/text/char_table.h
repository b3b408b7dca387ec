// The character table: the text each game code (0x0000..0xFFFF) stands for, the line-break and end
// codes, the `.tbl` file that fills it, and the longest-match lookup that turns text back into codes.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace ktm {

// The value of a hex number of 0..8 digits (either case). More than 8 characters or any non-hex
// character sets `error` (never clears it). Computed modulo 2^32, so "80000000" and up are negative.
// An empty string gives 0.
int32_t HexToInt(QStringView text, bool &error);

// Line 1 of a table file: "H"/"h" + hex (invalid or too long gives 0), or a decimal integer (negative
// gives 0). Returns false when the line is neither; the file is then read again from line 1.
bool parseTablePositionLine(QStringView line, int32_t &position);

class TCharTable
{
public:
    static constexpr int kCodes = 65536;
    // Entries longer than this are never matched in full (the longest-entry count is 8 bits).
    static constexpr int kMaxMatchLength = 255;
    // Entry lines whose text is longer than this are skipped by load (no game code stands for more;
    // such a line would make every extracted byte of its code that long).
    static constexpr int kMaxEntryText = 1024;

    TCharTable();

    // Codes from kLongCodes on stand for the table's entries of three and four bytes, in file order.
    static constexpr int kLongCodes = 0x10000;

    // The text of a code as shown (a line break of the file's "\n" is not part of it).
    const QString &entry(int code) const
    {
        return code >= kLongCodes ? m_long[size_t(code - kLongCodes)].text : m_entries[size_t(code & 0xFFFF)];
    }
    void setEntry(int code, const QString &text);
    // The line-break and end codes; -1 when the table has none.
    int NewLineCode() const { return m_newLineCode; }
    int EndCode() const { return m_endCode; }
    void setNewLineCode(uint8_t code) { m_newLineCode = code; }
    void setEndCode(uint8_t code) { m_endCode = code; }
    // Both special codes at once (-1 for none).
    void setSpecialCodes(int newLine, int end)
    {
        m_newLineCode = newLine < 0 ? -1 : newLine & 0xFF;
        m_endCode = end < 0 ? -1 : end & 0xFF;
        m_prepared = false;
    }

    // The line breaks a dump writes after the code's text ("\n" at the end of its entry), 0 for none.
    int breaksAfter(int code) const { return m_breaks.value(code, 0); }
    // The parameter bytes that follow a control code ("$XX=[label],N"), 0 for other codes.
    int parameterCount(int code) const { return m_parameters.value(code, 0); }
    // The table has entries of more than one byte, or control codes with parameters: a string of
    // bytes is then read by longest match (matchBytesAt) and not byte by byte.
    bool readsSequences() const { return m_longestSequence > 1; }
    // The longest byte sequence one match can take (parameters included).
    int longestSequence() const { return m_longestSequence; }
    // The code read from `bytes` (`available` > 0 of them): the longest entry of the table that the
    // bytes begin with (a two-byte entry of the file wins over its first byte's entry), else the
    // first byte's code. `length` receives the bytes taken, a control code's parameters included
    // (as many as are available).
    int matchBytesAt(const uint8_t *bytes, qsizetype available, int *length) const;
    // The text a dump shows for `code` read at `bytes` (taken bytes, parameters included): the
    // entry, with a control code's parameters inside its label ("[label 12 34]").
    QString shownText(int code, const uint8_t *bytes, int length) const;
    // Appends the bytes of `code` (big-endian; one byte for codes up to 0xFF).
    void appendCode(QByteArray &out, int code) const;
    // The control code whose label with parameters ("[label 12 34]") stands at `pos` of `text`: its
    // code, the parameter bytes in `parameters` and the characters taken in `length`; -1 when none.
    int matchControlAt(QStringView text, qsizetype pos, QByteArray &parameters, int *length) const;

    // Reads the text of a `.tbl` file (lines end with LF, an optional CR before it is dropped) into a
    // fresh table: every entry the file does not set is empty. Returns the position of line 1 (0 when
    // line 1 is not a position line, and it is then read as an ordinary line).
    // Line forms: "XX=text" with 2, 4, 6 or 8 hex digits (a byte sequence, high byte first; "00XX"
    // is the one-byte code XX); "*XX" or "XX=\n" a line break; "/XX" or "/XX=text" an end of string;
    // "$XX=[label]" or "$XX=[label],N" a control code followed by N parameter bytes; "\n" in a text
    // is a line break of dumps. Blank lines and "#" comments are skipped; other malformed lines are
    // skipped and listed in malformedLines, entry lines longer than kMaxEntryText in skippedLongLines.
    // The special codes: a table with a position line keeps their values (0 at first) unless it has
    // line-break / end lines; a table without one has none it does not declare. A code kept by
    // default that the file gives a text of its own is no special code.
    int32_t load(QStringView text);
    // The 1-based line numbers of the entries the last load skipped for their length.
    const QList<int> &skippedLongLines() const { return m_skippedLongLines; }
    // The 1-based line numbers of the lines the last load skipped as malformed (blank lines and "#"
    // comments are not malformed).
    const QList<int> &malformedLines() const { return m_malformedLines; }
    // The last load read no entry or control code and left no line-break or end code in force: the
    // file is not a table (a lone position line keeps the codes, as tables in that form always have).
    bool loadedNothing() const { return m_loadedNothing; }

    // Gives every empty entry its placeholder "{XXXX}", the line-break entry "{^}" and the end entry
    // "{END}", and builds the character set, the longest entry length and the lookup index.
    void prepare();
    bool prepared() const { return m_prepared; }
    int MaxEntryLength() const { return m_maxEntryLength; }
    // Backspace, Enter, "#" and every character of some entry (after prepare).
    bool inCharSet(char16_t c) const;

    // The code whose entry matches `text` at `pos` (0-based): the longest entry up to MaxEntryLength,
    // the lowest code among equals; -1 when none. `length` receives the matched entry's length.
    int MatchEntryAt(QStringView text, qsizetype pos, int *length = nullptr) const;
    // Every code whose entry is exactly the one character `c`, ascending (after prepare).
    QList<int> codesOf(QChar c) const { return m_codesOfChar.value(c.unicode()); }
    // The lowest code whose entry is exactly `text`, or -1 (after prepare).
    int lowestCodeOf(QStringView text) const;

    // The 65536 lines "XXXX=text" the reload command writes when the file has gone.
    QStringList fileLines() const;
    // The template: "H" + position (6+ hex digits), "00=".."FF=", "*FF", "/00".
    static QStringList templateLines(int64_t position);

private:
    void buildIndex();

    struct LongEntry {
        QByteArray bytes;
        QString text;
    };

    std::vector<QString> m_entries;
    std::vector<LongEntry> m_long;
    struct Control {
        int code;
        QString stem;    // the label up to its closing "]" (the whole label when it has none)
        QString closing; // "]" or empty
        int parameters;
    };
    std::vector<Control> m_controls; // control codes with parameters
    QHash<QByteArray, int> m_longIndex; // bytes -> code (the last line of equal bytes wins)
    std::vector<bool> m_twoByte;        // codes 0x0100..0xFFFF the file gives a text of their own
    QHash<int, int> m_breaks;
    QHash<int, int> m_parameters;
    QString m_endText;                  // the text of "/XX=text", empty for "/XX"
    int m_longestSequence = 1;
    QList<int> m_skippedLongLines;
    QList<int> m_malformedLines;
    bool m_loadedNothing = false;
    int m_newLineCode = 0;
    int m_endCode = 0;
    bool m_prepared = false;
    int m_maxEntryLength = 0;
    std::vector<uint64_t> m_charSet; // 65536 bits

    // A trie over the entries (up to kMaxMatchLength characters), kept as one hash table of its edges
    // so that each step of a match is one probe. A node's code is the lowest code whose entry ends
    // there (-1 for none); `node` is -1 for a node without children (no further step is possible).
    struct Step {
        int32_t node = -1;
        int32_t code = -1;
    };
    struct Edge {
        uint32_t parent = UINT32_MAX; // UINT32_MAX: an empty slot
        uint32_t c = 0;
        Step to;
    };
    const Edge *findEdge(int32_t parent, char16_t c) const
    {
        uint32_t h = (uint32_t(parent) * 0x9E3779B1u) ^ (uint32_t(c) * 0x85EBCA77u);
        h ^= h >> 15;
        for (uint32_t i = h & m_edgeMask;; i = (i + 1) & m_edgeMask) {
            const Edge &e = m_edges[i];
            if (e.parent == uint32_t(parent) && e.c == c) return &e;
            if (e.parent == UINT32_MAX) return nullptr;
        }
    }
    std::vector<Step> m_root; // by first character
    std::vector<Edge> m_edges;
    uint32_t m_edgeMask = 0;
    QHash<char16_t, QList<int>> m_codesOfChar;
};

} // namespace ktm
