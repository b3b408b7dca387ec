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

    const QString &entry(int code) const { return m_entries[size_t(code & 0xFFFF)]; }
    void setEntry(int code, const QString &text);
    uint8_t NewLineCode() const { return m_newLineCode; }
    uint8_t EndCode() const { return m_endCode; }
    void setNewLineCode(uint8_t code) { m_newLineCode = code; }
    void setEndCode(uint8_t code) { m_endCode = code; }

    // Reads the text of a `.tbl` file (lines end with LF, an optional CR before it is dropped) into a
    // fresh table: every entry the file does not set is empty; the special codes keep their values
    // unless the file has "*"/"/" lines. Returns the position of line 1 (0 when line 1 is not a
    // position line, and it is then read as an ordinary line). Malformed lines are ignored, one by one;
    // entry lines longer than kMaxEntryText are skipped and listed in skippedLongLines.
    int32_t load(QStringView text);
    // The 1-based line numbers of the entries the last load skipped for their length.
    const QList<int> &skippedLongLines() const { return m_skippedLongLines; }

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

    std::vector<QString> m_entries;
    QList<int> m_skippedLongLines;
    uint8_t m_newLineCode = 0;
    uint8_t m_endCode = 0;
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
