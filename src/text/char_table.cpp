// The character table and its longest-match lookup. The lookup walks a trie of the entries from the
// given position, remembering the deepest node an entry ends at: that is the longest entry that
// matches, and each node keeps the lowest code ending there, so the answer is the same as trying every
// length from the longest down and every code from the lowest up, at a few steps per character.
#include "char_table.h"

#include "text_lines.h"

#include <algorithm>

namespace ktm {

// Parses up to 8 hex digits of either case into a 32-bit value; for example "1F" gives 1 * 16 + 15
// = 31. An empty text gives 0 without an error. `error` is only ever set, never cleared, so
// callers start it at false. Eight digits from 80000000 up come back as negative int32_t values.
int32_t HexToInt(QStringView text, bool &error)
{
    if (text.size() > 8) {
        error = true;
        return 0;
    }
    uint32_t value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else {
            error = true;
            return 0;
        }
        value = value * 16 + uint32_t(digit);
    }
    return int32_t(value);
}

// Handles a table's first line. "H" or "h" plus hex is always taken as a position; for example
// "H0100" gives 256, and bad hex gives 0 but still counts as a position line. Otherwise the line
// must be a decimal number, with negatives clamped to 0. An empty or non-numeric line returns
// false and leaves `position` alone.
bool parseTablePositionLine(QStringView line, int32_t &position)
{
    if (!line.isEmpty() && (line[0] == u'H' || line[0] == u'h')) {
        bool error = false;
        const int32_t v = HexToInt(line.mid(1), error);
        position = error ? 0 : v;
        return true;
    }
    if (line.isEmpty()) return false;
    bool ok = false;
    const int v = line.toInt(&ok, 10);
    if (!ok) return false;
    position = std::max(v, 0);
    return true;
}

// m_charSet holds kCodes / 64 words of 64 bits, one bit per character code, filled by prepare.
TCharTable::TCharTable() : m_entries(kCodes), m_twoByte(kCodes, false), m_charSet(kCodes / 64) {}

void TCharTable::setEntry(int code, const QString &text)
{
    // Only the low 16 bits of `code` are used. Clearing m_prepared makes MatchEntryAt and
    // lowestCodeOf return -1 until prepare runs again.
    m_entries[size_t(code & 0xFFFF)] = text;
    m_prepared = false;
}

namespace {

// The text of an entry without its "\n" marks, and how many there were.
QString withoutBreaks(QStringView text, int &breaks)
{
    // A backslash not followed by 'n' is kept as it is; for example "A\nB" gives "AB" with breaks
    // = 1.
    breaks = 0;
    if (!text.contains(u'\\')) return text.toString();
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            ++breaks;
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

bool isBlank(QStringView line)
{
    for (QChar c : line)
        if (!c.isSpace()) return false;
    return true;
}

// For example, code 0x1a2 gives "{01A2}". This is the same form that prepare writes for entries
// without text.
QString placeholderOf(int code)
{
    return QStringLiteral("{%1}").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

int32_t TCharTable::load(QStringView text)
{
    std::vector<QString> entries(kCodes);
    std::vector<LongEntry> longEntries;
    QHash<QByteArray, int> longIndex;
    std::vector<bool> twoByte(kCodes, false);
    QHash<int, int> breaks, parameters;
    std::vector<Control> controls;
    QString endText;
    QList<int> skipped, malformed;
    int32_t position = 0;
    bool first = true, positionLine = false, anything = false;
    int newLine = -2, end = -2; // -2: not declared by the file
    int number = 0;

    // A key of 2, 4, 6 or 8 hex digits: the code (codes of 6 and 8 digits get `bytes` and -1).
    auto keyOf = [](QStringView hex, QByteArray &bytes) -> int {
        // Odd lengths and lengths over 8 are malformed. For example, "A1B2C3" gives the bytes A1
        // B2 C3 and the result -1, while "41" gives 0x41.
        if (hex.isEmpty() || hex.size() % 2 != 0 || hex.size() > 8) return -2;
        bool error = false;
        const int32_t v = HexToInt(hex, error);
        if (error) return -2;
        if (hex.size() <= 4) return v & 0xFFFF;
        bytes.clear();
        // `error` is still false here, because the whole string already parsed as hex.
        for (qsizetype i = 0; i < hex.size(); i += 2) bytes.append(char(HexToInt(hex.mid(i, 2), error)));
        return -1;
    };
    // Sets the entry of a key; returns its code (long codes from kLongCodes on), -2 when skipped.
    auto setEntry = [&](QStringView hex, QStringView raw) -> int {
        QByteArray bytes;
        const int key = keyOf(hex, bytes);
        if (key == -2) {
            malformed.append(number);
            return -2;
        }
        // Text longer than kMaxEntryText is left out and listed by line number; any earlier entry
        // for the key stays.
        if (raw.size() > kMaxEntryText) {
            skipped.append(number);
            return -2;
        }
        int n = 0;
        QString shown = withoutBreaks(raw, n);
        int code = key;
        if (key == -1 && shown.isEmpty() && n == 0) return -2; // no text: the bytes read one by one
        if (key == -1) {
            // The same byte sequence keeps the code it got first, kLongCodes plus its order of
            // first appearance; a later line only replaces the text.
            auto it = longIndex.find(bytes);
            if (it == longIndex.end()) {
                it = longIndex.insert(bytes, kLongCodes + int(longEntries.size()));
                longEntries.push_back({bytes, QString()});
            }
            code = it.value();
            longEntries[size_t(code - kLongCodes)].text = shown;
        } else {
            // The forms this program writes for the special codes declare them.
            if (shown == u"{^}" && n == 0 && key <= 0xFF) {
                newLine = key;
                shown.clear();
            } else if (shown == u"{END}" && n == 0 && key <= 0xFF) {
                end = key;
                shown.clear();
            }
            entries[size_t(key)] = shown;
            // A code above 0xFF counts as two bytes only when it has breaks or a real text. An
            // entry such as 01A2={01A2}, which is its own placeholder, does not make the byte pair
            // 01 A2 read as one code.
            twoByte[size_t(key)] = key > 0xFF && (n > 0 || (!shown.isEmpty() && shown != placeholderOf(key)));
        }
        // A redefinition drops the key's earlier break count and parameter count; the parameter
        // count is set again by the caller only when this line gives one.
        breaks.remove(code);
        parameters.remove(code);
        if (n > 0) breaks.insert(code, n);
        anything = true;
        return code;
    };

    forEachLine(text, [&](QStringView line) {
        // `number` counts lines from 1 and is what the malformed and skipped lists record.
        ++number;
        if (first) {
            first = false;
            if (parseTablePositionLine(line, position)) {
                positionLine = true;
                return;
            }
            position = 0; // not a position: line 1 is an ordinary line
        }
        // A blank line or one starting with '#' is ignored. The blank check also covers the empty
        // line before line[0] is read.
        if (isBlank(line) || line[0] == u'#') return;
        const QChar kind = line[0];
        // "*XX" declares the new-line code. "/XX" or "/XX=text" declares the end code and its
        // optional text. XX must be exactly two hex digits, and '*' with an '=' is malformed.
        if (kind == u'*' || kind == u'/') {
            const qsizetype eq = line.indexOf(u'=');
            const QStringView hex = line.mid(1, eq < 0 ? -1 : eq - 1);
            bool error = hex.size() != 2;
            const int32_t v = error ? 0 : HexToInt(hex, error);
            if (error || (kind == u'*' && eq >= 0)) {
                malformed.append(number);
                return;
            }
            anything = true;
            if (kind == u'*') {
                newLine = v;
                return;
            }
            end = v;
            // A later "/XX" without text drops the text an earlier one gave.
            endText.clear();
            breaks.remove(v);
            if (eq >= 0) {
                const QStringView raw = line.mid(eq + 1);
                if (raw.size() > kMaxEntryText) {
                    skipped.append(number);
                    return;
                }
                int n = 0;
                endText = withoutBreaks(raw, n);
                if (n > 0) breaks.insert(v, n);
            }
            return;
        }
        // A line starting with '$' defines a control code whose label may be followed by a
        // parameter count.
        const bool control = kind == u'$';
        const QStringView rest = control ? line.mid(1) : line;
        const qsizetype eq = rest.indexOf(u'=');
        if (eq < 0) {
            malformed.append(number);
            return;
        }
        QStringView raw = rest.mid(eq + 1);
        int count = 0;
        if (control) {
            // ",N" after the label: N parameter bytes.
            const qsizetype comma = raw.lastIndexOf(u',');
            // This needs one to three characters after the last comma. For example, "[W],2" gives
            // count 2 and the label "[W]", while "[W,2]" keeps its comma because "2]" is not a
            // number.
            if (comma > 0 && comma + 1 < raw.size() && comma + 4 >= raw.size()) {
                bool ok = false;
                const int n = raw.mid(comma + 1).toInt(&ok);
                // The first-digit test rejects forms like "+2" or " 2" that toInt would accept.
                if (ok && n >= 0 && raw.mid(comma + 1).front().isDigit()) {
                    count = n;
                    raw = raw.left(comma);
                }
            }
        }
        // A two-digit "XX=" is only checked; it leaves any existing entry for XX unchanged.
        if (!control && raw.size() == 0 && eq == 2) {
            // "XX=": an entry without text (the template's form).
            QByteArray bytes;
            if (keyOf(rest.left(2), bytes) < 0) malformed.append(number);
            return;
        }
        // "XX=\n" is another way to declare the new-line code, and it clears that entry's text.
        if (!control && raw == u"\\n" && eq == 2) {
            QByteArray bytes;
            const int key = keyOf(rest.left(2), bytes);
            if (key < 0) {
                malformed.append(number);
                return;
            }
            newLine = key;
            entries[size_t(key)].clear();
            anything = true;
            return;
        }
        const int code = setEntry(rest.left(eq), raw);
        // Parameter counts are recorded only for entries that were actually set.
        if (code < 0 || count == 0) return;
        parameters.insert(code, count);
        const QString &label = code >= kLongCodes ? longEntries[size_t(code - kLongCodes)].text : entries[size_t(code)];
        const bool closed = label.endsWith(u']');
        // A label ending in ']' is split so that the parameter bytes can be shown before the
        // bracket; for example "[W]" becomes the stem "[W" and the closing "]".
        controls.push_back({code, closed ? label.chopped(1) : label, closed ? QStringLiteral("]") : QString(), count});
    });

    // The special codes: declared ones; without a declaration a table with a position line keeps the
    // earlier ones, other tables have none. A kept code the file gives a text of its own is none.
    auto special = [&](int declared, int kept) {
        // For example, with no "/XX" line, a table that has a position line keeps the previous end
        // code 0x00, but only if the file left entry 00 empty and without breaks.
        if (declared >= 0) return declared;
        if (!positionLine || kept < 0) return -1;
        return entries[size_t(kept)].isEmpty() && !breaks.contains(kept) ? kept : -1;
    };
    m_newLineCode = special(newLine, m_newLineCode);
    m_endCode = special(end, m_endCode);

    m_entries.swap(entries);
    m_long.swap(longEntries);
    m_longIndex.swap(longIndex);
    m_twoByte.swap(twoByte);
    m_breaks.swap(breaks);
    m_parameters.swap(parameters);
    m_controls.swap(controls);
    m_endText = endText;
    m_skippedLongLines = skipped;
    m_malformedLines = malformed;
    // A file with no entries and no special codes is flagged, so callers can tell it apart from a
    // real table.
    m_loadedNothing = !anything && m_newLineCode < 0 && m_endCode < 0;
    // m_longestSequence is the most bytes one code can take: 1, then 2 if any two-byte entry
    // exists, then each long code's length. Each code's own bytes plus its parameters also count;
    // for example, a 3-byte long code with 2 parameters makes 5.
    int longest = 1;
    for (int code = 0x100; code < kCodes && longest < 2; ++code)
        if (m_twoByte[size_t(code)]) longest = 2;
    for (const LongEntry &e : m_long) longest = std::max(longest, int(e.bytes.size()));
    for (auto it = m_parameters.cbegin(); it != m_parameters.cend(); ++it) {
        const int own = it.key() >= kLongCodes ? int(m_long[size_t(it.key() - kLongCodes)].bytes.size())
                        : it.key() > 0xFF ? 2 : 1;
        longest = std::max(longest, own + it.value());
    }
    m_longestSequence = longest;
    m_prepared = false;
    return position;
}

// Tries a 4-byte long code, then a 3-byte one, then a two-byte pair, then the single byte. A lead
// byte of 0 never starts a pair. `available` must be at least 1.
int TCharTable::matchBytesAt(const uint8_t *bytes, qsizetype available, int *length) const
{
    int code = bytes[0], taken = 1;
    if (!m_longIndex.isEmpty())
        for (int n = int(std::min<qsizetype>(available, 4)); n >= 3 && taken == 1; --n) {
            const auto it = m_longIndex.constFind(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), n));
            if (it != m_longIndex.constEnd()) {
                code = it.value();
                taken = n;
            }
        }
    if (taken == 1 && available >= 2 && bytes[0] != 0 && m_twoByte[size_t(bytes[0] << 8 | bytes[1])]) {
        code = bytes[0] << 8 | bytes[1];
        taken = 2;
    }
    // The parameter bytes are clipped to what is left; for example, a one-byte code with 2
    // parameters and available 2 takes length 2.
    taken += int(std::min<qsizetype>(parameterCount(code), available - taken));
    if (length) *length = taken;
    return code;
}

// Shows a control as its stem, each parameter byte as " XX" in uppercase hex, and its closing; for
// example "[W 0A]". Other codes show their entry.
QString TCharTable::shownText(int code, const uint8_t *bytes, int length) const
{
    const int count = parameterCount(code);
    if (count == 0) return entry(code);
    // `own` is the code's own byte count. For example, length 3 with 2 parameters gives own 1, and
    // at least one byte always counts as the code's own.
    const int own = length - std::min(count, length - 1);
    QString text;
    for (const Control &c : m_controls)
        if (c.code == code) {
            text = c.stem;
            for (int i = own; i < length; ++i)
                text += QStringLiteral(" %1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
            return text + c.closing;
        }
    return entry(code);
}

// This is the inverse of matchBytesAt: a long code appends its stored bytes, a code above 0xFF
// appends its high byte first, and any other code appends one byte.
void TCharTable::appendCode(QByteArray &out, int code) const
{
    if (code >= kLongCodes) {
        out.append(m_long[size_t(code - kLongCodes)].bytes);
        return;
    }
    if (code > 0xFF) out.append(char(code >> 8));
    out.append(char(code & 0xFF));
}

// Tries the controls in load order and returns the first whose stem, N groups of " XX" and closing
// all match at pos. For example, "[W 0A]" gives that code, the parameters {0x0A} and length 6. It
// returns -1 otherwise, leaving `parameters` untouched.
int TCharTable::matchControlAt(QStringView text, qsizetype pos, QByteArray &parameters, int *length) const
{
    for (const Control &c : m_controls) {
        if (!text.mid(pos).startsWith(c.stem)) continue;
        qsizetype at = pos + c.stem.size();
        QByteArray values;
        bool error = false;
        for (int i = 0; i < c.parameters && !error; ++i) {
            if (at + 3 > text.size() || text[at] != u' ') {
                error = true;
                break;
            }
            const int32_t v = HexToInt(text.mid(at + 1, 2), error);
            values.append(char(v));
            at += 3;
        }
        if (error || !text.mid(at).startsWith(c.closing)) continue;
        parameters = values;
        if (length) *length = int(at + c.closing.size() - pos);
        return c.code;
    }
    return -1;
}

// Must run after load or setEntry and before any lookup. It fills every empty entry with its
// "{XXXX}" placeholder, writes the special labels, builds the set of characters used, and builds
// the trie.
void TCharTable::prepare()
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    for (int code = 0; code < kCodes; ++code)
        if (m_entries[size_t(code)].isEmpty()) {
            const char16_t placeholder[6] = {u'{', digits[code >> 12], digits[(code >> 8) & 15],
                                             digits[(code >> 4) & 15], digits[code & 15], u'}'};
            m_entries[size_t(code)] = QString::fromUtf16(placeholder, 6);
        }
    // The special codes show their own labels whatever text the entry had; the end code uses its
    // declared text if there is one.
    if (m_newLineCode >= 0) m_entries[size_t(m_newLineCode)] = QStringLiteral("{^}");
    if (m_endCode >= 0) m_entries[size_t(m_endCode)] = m_endText.isEmpty() ? QStringLiteral("{END}") : m_endText;

    std::fill(m_charSet.begin(), m_charSet.end(), 0);
    auto add = [this](char16_t c) { m_charSet[c >> 6] |= uint64_t(1) << (c & 63); };
    // Characters 8, 13 and '#' are always in the set, whatever the entries hold.
    add(8);
    add(13);
    add(u'#');
    int longest = 0;
    for (const QString &e : m_entries) {
        for (QChar c : e) add(c.unicode());
        longest = std::max(longest, int(e.size()));
    }
    for (const LongEntry &e : m_long) {
        for (QChar c : e.text) add(c.unicode());
        longest = std::max(longest, int(e.text.size()));
    }
    for (const Control &c : m_controls) {
        // A label with its parameters: the stem, spaces, hex digits and the closing.
        for (QChar ch : c.stem + c.closing + QStringLiteral(" 0123456789ABCDEF")) add(ch.unicode());
    }
    // Entries longer than kMaxMatchLength are not indexed, so lookups never look further than
    // this.
    m_maxEntryLength = std::min(longest, kMaxMatchLength);
    buildIndex();
    m_prepared = true;
}

bool TCharTable::inCharSet(char16_t c) const
{
    return (m_charSet[c >> 6] >> (c & 63)) & 1;
}

void TCharTable::buildIndex()
{
    // A growing trie with unsorted child lists, flattened afterwards into sorted runs.
    struct Building {
        int code = -1;
        std::vector<std::pair<char16_t, int>> children;
    };
    std::vector<Building> nodes(1);
    std::vector<int> rootChild(kCodes, 0); // by first character: node index, or 0 for none
    m_codesOfChar.clear();
    const int codes = kCodes + int(m_long.size());
    for (int code = 0; code < codes; ++code) {
        const QString &e = entry(code);
        // m_codesOfChar lists, in ascending order, every code below kCodes whose entry is that
        // single character.
        if (e.size() == 1 && code < kCodes) m_codesOfChar[e[0].unicode()].append(code);
        if (e.isEmpty() || e.size() > kMaxMatchLength) continue;
        // Top-level nodes come from rootChild, which is indexed by the first character, so the
        // first step needs no search.
        int node = rootChild[e[0].unicode()];
        if (node == 0) {
            node = int(nodes.size());
            nodes.emplace_back();
            rootChild[e[0].unicode()] = node;
        }
        for (qsizetype i = 1; i < e.size(); ++i) {
            const char16_t c = e[i].unicode();
            auto &kids = nodes[size_t(node)].children;
            auto it = std::find_if(kids.begin(), kids.end(), [c](const auto &k) { return k.first == c; });
            if (it != kids.end()) {
                node = it->second;
            } else {
                const int next = int(nodes.size());
                nodes[size_t(node)].children.emplace_back(c, next);
                nodes.emplace_back();
                node = next;
            }
        }
        // Long codes are numbered after all others, so when a long code and a shorter code have
        // the same text, the shorter code is kept.
        if (nodes[size_t(node)].code < 0) nodes[size_t(node)].code = code; // codes come in ascending order
    }
    // Flatten: the root's steps by character, every other edge into the hash table.
    auto stepTo = [&](int child) {
        // A node without children is stored as -1, so MatchEntryAt stops right after reading its
        // code.
        return Step{nodes[size_t(child)].children.empty() ? -1 : child, nodes[size_t(child)].code};
    };
    m_root.assign(kCodes, Step{});
    size_t edges = 0;
    for (const Building &n : nodes) edges += n.children.size();
    // The table size is a power of two at least twice the number of edges, so it is at most half
    // full and the mask replaces a modulo; for example, 20 edges give 64 slots.
    uint32_t slotCount = 16;
    while (slotCount < edges * 2) slotCount *= 2;
    m_edges.assign(slotCount, Edge{});
    m_edgeMask = slotCount - 1;
    for (int c = 0; c < kCodes; ++c)
        if (rootChild[size_t(c)] != 0) m_root[size_t(c)] = stepTo(rootChild[size_t(c)]);
    for (size_t n = 1; n < nodes.size(); ++n)
        for (const auto &[c, child] : nodes[n].children) {
            // The slot comes from mixing the parent index and the character. Lookups have to hash
            // and probe the same way for edges to be found.
            uint32_t h = (uint32_t(n) * 0x9E3779B1u) ^ (uint32_t(c) * 0x85EBCA77u);
            h ^= h >> 15;
            uint32_t i = h & m_edgeMask;
            while (m_edges[i].parent != UINT32_MAX) i = (i + 1) & m_edgeMask;
            m_edges[i] = Edge{uint32_t(n), c, stepTo(child)};
        }
}

int TCharTable::MatchEntryAt(QStringView text, qsizetype pos, int *length) const
{
    if (!m_prepared || pos < 0 || pos >= text.size() || m_maxEntryLength == 0) return -1;
    const Step first = m_root[text[pos].unicode()];
    // `first.code` is -1 when no entry is just this character; a longer match found further down
    // still wins. `length` is written only on a hit.
    int best = first.code, bestLength = 1;
    int32_t node = first.node;
    // The walk stops at the end of the text, at kMaxEntryText's indexed limit m_maxEntryLength, at
    // a leaf or at a missing edge.
    const qsizetype limit = std::min<qsizetype>(text.size() - pos, m_maxEntryLength);
    for (qsizetype depth = 1; depth < limit && node >= 0; ++depth) {
        const Edge *e = findEdge(node, text[pos + depth].unicode());
        if (!e) break;
        if (e->to.code >= 0) {
            best = e->to.code;
            bestLength = int(depth + 1);
        }
        node = e->to.node;
    }
    if (best >= 0 && length) *length = bestLength;
    return best;
}

// Returns the lowest code whose entry is exactly `text`, since the trie keeps the lowest code at
// each node; a longest match shorter than the text gives -1.
int TCharTable::lowestCodeOf(QStringView text) const
{
    if (!m_prepared || text.isEmpty() || text.size() > m_maxEntryLength) return -1;
    int length = 0;
    const int code = MatchEntryAt(text, 0, &length);
    return length == text.size() ? code : -1;
}

// One "XXXX=text" line per code, with a four-digit uppercase key. After prepare, empty entries
// appear as their placeholders.
QStringList TCharTable::fileLines() const
{
    QStringList lines;
    lines.reserve(kCodes);
    for (int code = 0; code < kCodes; ++code)
        lines.append(QStringLiteral("%1=").arg(code, 4, 16, QLatin1Char('0')).toUpper() +
                     m_entries[size_t(code)]);
    return lines;
}

// "H" plus the position in six-digit uppercase hex (for example, "H001234"), then "00=" to "FF=",
// then "*FF" and "/00". load reads these back as only checked keys, a new-line code FF and an end
// code 00.
QStringList TCharTable::templateLines(int64_t position)
{
    QStringList lines;
    lines.append(QStringLiteral("H") + QString::number(position, 16).toUpper().rightJustified(6, u'0'));
    for (int code = 0; code < 256; ++code)
        lines.append(QStringLiteral("%1=").arg(code, 2, 16, QLatin1Char('0')).toUpper());
    lines.append(QStringLiteral("*FF"));
    lines.append(QStringLiteral("/00"));
    return lines;
}

} // namespace ktm
