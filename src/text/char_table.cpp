// The character table and its longest-match lookup. The lookup walks a trie of the entries from the
// given position, remembering the deepest node an entry ends at: that is the longest entry that
// matches, and each node keeps the lowest code ending there, so the answer is the same as trying every
// length from the longest down and every code from the lowest up, at a few steps per character.
#include "char_table.h"

#include "text_lines.h"

#include <algorithm>

namespace ktm {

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

TCharTable::TCharTable() : m_entries(kCodes), m_charSet(kCodes / 64) {}

void TCharTable::setEntry(int code, const QString &text)
{
    m_entries[size_t(code & 0xFFFF)] = text;
    m_prepared = false;
}

int32_t TCharTable::load(QStringView text)
{
    std::vector<QString> entries(kCodes);
    QList<int> skipped;
    int32_t position = 0;
    bool first = true;
    int number = 0;
    forEachLine(text, [&](QStringView line) {
        ++number;
        if (first) {
            first = false;
            if (parseTablePositionLine(line, position)) return;
            position = 0; // not a position: line 1 is an ordinary line
        }
        if (line.size() < 3) return;
        bool error = false;
        if (line.size() == 3) {
            if (line[0] == u'*' || line[0] == u'/') {
                const int32_t v = HexToInt(line.mid(1, 2), error);
                if (error) return; // not hex: the line is ignored
                (line[0] == u'*' ? m_newLineCode : m_endCode) = uint8_t(v);
            }
            return;
        }
        auto set = [&](qsizetype digits) {
            const int32_t key = HexToInt(line.left(digits), error);
            if (error) return;
            const QStringView entry = line.mid(digits + 1);
            if (entry.size() > kMaxEntryText)
                skipped.append(number);
            else
                entries[size_t(key)] = entry.toString();
        };
        if (line[2] == u'=')
            set(2);
        else if (line.size() >= 6 && line[4] == u'=')
            set(4);
    });
    m_entries.swap(entries);
    m_skippedLongLines = skipped;
    m_prepared = false;
    return position;
}

void TCharTable::prepare()
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    for (int code = 0; code < kCodes; ++code)
        if (m_entries[size_t(code)].isEmpty()) {
            const char16_t placeholder[6] = {u'{', digits[code >> 12], digits[(code >> 8) & 15],
                                             digits[(code >> 4) & 15], digits[code & 15], u'}'};
            m_entries[size_t(code)] = QString::fromUtf16(placeholder, 6);
        }
    m_entries[m_newLineCode] = QStringLiteral("{^}");
    m_entries[m_endCode] = QStringLiteral("{END}");

    std::fill(m_charSet.begin(), m_charSet.end(), 0);
    auto add = [this](char16_t c) { m_charSet[c >> 6] |= uint64_t(1) << (c & 63); };
    add(8);
    add(13);
    add(u'#');
    int longest = 0;
    for (const QString &e : m_entries) {
        for (QChar c : e) add(c.unicode());
        longest = std::max(longest, int(e.size()));
    }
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
    for (int code = 0; code < kCodes; ++code) {
        const QString &e = m_entries[size_t(code)];
        if (e.size() == 1) m_codesOfChar[e[0].unicode()].append(code);
        if (e.isEmpty() || e.size() > kMaxMatchLength) continue;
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
        if (nodes[size_t(node)].code < 0) nodes[size_t(node)].code = code; // codes come in ascending order
    }
    // Flatten: the root's steps by character, every other edge into the hash table.
    auto stepTo = [&](int child) {
        return Step{nodes[size_t(child)].children.empty() ? -1 : child, nodes[size_t(child)].code};
    };
    m_root.assign(kCodes, Step{});
    size_t edges = 0;
    for (const Building &n : nodes) edges += n.children.size();
    uint32_t slotCount = 16;
    while (slotCount < edges * 2) slotCount *= 2;
    m_edges.assign(slotCount, Edge{});
    m_edgeMask = slotCount - 1;
    for (int c = 0; c < kCodes; ++c)
        if (rootChild[size_t(c)] != 0) m_root[size_t(c)] = stepTo(rootChild[size_t(c)]);
    for (size_t n = 1; n < nodes.size(); ++n)
        for (const auto &[c, child] : nodes[n].children) {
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
    int best = first.code, bestLength = 1;
    int32_t node = first.node;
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

int TCharTable::lowestCodeOf(QStringView text) const
{
    if (!m_prepared || text.isEmpty() || text.size() > m_maxEntryLength) return -1;
    int length = 0;
    const int code = MatchEntryAt(text, 0, &length);
    return length == text.size() ? code : -1;
}

QStringList TCharTable::fileLines() const
{
    QStringList lines;
    lines.reserve(kCodes);
    for (int code = 0; code < kCodes; ++code)
        lines.append(QStringLiteral("%1=").arg(code, 4, 16, QLatin1Char('0')).toUpper() +
                     m_entries[size_t(code)]);
    return lines;
}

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
