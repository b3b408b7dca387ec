// The byte searches on every path this processor runs, against the definitions' plain loops, and the
// result lines with the tables made from them; the searches over a file read in pieces.
#include "text/byte_search.h"
#include "text/char_table.h"
#include "text/search_results.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace ktm;

namespace {

std::vector<TSearchPath> paths()
{
    std::vector<TSearchPath> out;
    for (TSearchPath p : {TSearchPath::Avx512, TSearchPath::Avx2, TSearchPath::Portable})
        if (searchPathAvailable(p)) out.push_back(p);
    return out;
}

// The definition: T[i] - T[i-1] = b(i) - b(i-1) for every i, as plain integers.
std::vector<int64_t> definition(const QByteArray &bytes, const QString &text)
{
    std::vector<int64_t> hits;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    for (int64_t p = 0; p + text.size() <= bytes.size(); ++p) {
        bool ok = true;
        for (int i = 1; i < text.size() && ok; ++i)
            ok = int(text[i].unicode()) - int(text[i - 1].unicode()) == int(b[p + i]) - int(b[p + i - 1]);
        if (ok) hits.push_back(p);
    }
    return hits;
}

std::vector<int64_t> scan(const QByteArray &bytes, const QString &text, TSearchPath path)
{
    std::vector<int64_t> hits;
    relativeScan(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size(), makeRelativePattern(text), 0,
                 bytes.size(), hits, path);
    return hits;
}

} // namespace

TEST(RelativeSearch, DesignCases)
{
    for (TSearchPath path : paths()) {
        // AC: the second byte is the first plus 2, without wrapping.
        const QByteArray ac("\x00\x02\x7F\xFD\xFF\x01\xFF\x01", 8);
        EXPECT_EQ(scan(ac, QStringLiteral("AC"), path), (std::vector<int64_t>{0, 3})) << searchPathName(path);
        EXPECT_EQ(scan(QByteArray("\x01\x2E\x21", 3), QStringLiteral("Bob"), path), std::vector<int64_t>{0});
        // A window that would run past the last byte is not tested.
        EXPECT_EQ(scan(QByteArray("\x10\x11\x12", 3), QStringLiteral("abcd"), path), std::vector<int64_t>{});
    }
}

TEST(RelativeSearch, EveryPathFindsWhatTheDefinitionFinds)
{
    QRandomGenerator rng(3);
    const QStringList texts = {QStringLiteral("ab"), QStringLiteral("aab"), QStringLiteral("Hello"),
                               QStringLiteral("ПРИВЕТ"), QStringLiteral("мир"), QStringLiteral("zz!"),
                               QString(300, u'q') + QStringLiteral("r")};
    for (int round = 0; round < 40; ++round) {
        const QString text = texts[round % texts.size()];
        // Small alphabets make hits frequent; planted hits sit at offset 0 and at the last offset.
        QByteArray bytes(int(rng.bounded(text.size(), 3000)), 0);
        const int spread = round % 3 == 0 ? 256 : 4;
        for (char &c : bytes) c = char(rng.bounded(spread) + (round % 2 ? 0 : 0x40));
        const int base = 0x20;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int v = base + int(text[i].unicode()) - int(text[0].unicode());
            if (v >= 0 && v < 256) {
                bytes[i] = char(v);
                bytes[bytes.size() - text.size() + i] = char(v);
            }
        }
        const std::vector<int64_t> want = definition(bytes, text);
        for (TSearchPath path : paths()) ASSERT_EQ(scan(bytes, text, path), want) << searchPathName(path) << " " << round;
        // Pieces give the same hits as one run.
        std::vector<int64_t> pieces;
        for (int64_t at = 0; at < bytes.size(); at += 97)
            relativeScan(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size(), makeRelativePattern(text),
                         at, at + 97, pieces);
        EXPECT_EQ(pieces, want);
    }
}

TEST(ByteSearch, FindsTheFirstWholePatternOnEveryPath)
{
    QRandomGenerator rng(4);
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes(int(rng.bounded(1, 2000)), 0);
        for (char &c : bytes) c = char(rng.bounded(3));
        const int n = int(rng.bounded(1, 6));
        QByteArray pattern(n, 0);
        for (char &c : pattern) c = char(rng.bounded(3));
        const int64_t begin = rng.bounded(bytes.size());
        const qsizetype want = bytes.indexOf(pattern, begin);
        for (TSearchPath path : paths())
            ASSERT_EQ(findBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size(),
                                reinterpret_cast<const uint8_t *>(pattern.constData()), n, begin, bytes.size(), path),
                      want)
                << searchPathName(path);
    }
    EXPECT_EQ(hexSearchPattern(QStringLiteral("ABC")), QByteArray("\x0A\xBC"));
    EXPECT_EQ(hexSearchPattern(QStringLiteral("1A2")), QByteArray("\x01\xA2"));
}

TEST(SearchResults, LinesAndTablesFromThem)
{
    const uint8_t window[] = {0x20, 0x21, 0x22};
    EXPECT_EQ(relativeResultLine(0x12345, QStringLiteral("ABC"), window, 3), QStringLiteral("00012345 ABC=202122"));
    EXPECT_EQ(resultLineOffset(QStringLiteral("00012345 ABC=202122")), 0x12345);
    EXPECT_EQ(resultLineOffset(QStringLiteral("nospace")), 0); // no characters before a space: 0
    EXPECT_FALSE(resultLineOffset(QStringLiteral("zz ABC=20")).has_value());

    struct Case {
        const char16_t *line;
        int lines;
        int code;             // a code to look at
        const char16_t *text; // its line
    } cases[] = {
        {u"00000000 hello=27", 259, 0x20, u"20=a"},
        {u"00000000 hello=27", 259, 0x39, u"39=z"},
        {u"00000000 Zoo=05", 259, 0xEC, u"EC="}, // the alphabet would run past FF: every line empty
        {u"00000000 Я=DF", 259, 0xC0, u"C0=А"},
        {u"00000000 Я=DF", 259, 0xDF, u"DF=Я"},
        {u"00000000 7up=41", 3, -1, nullptr},
        {u"00000000  x=41", 3, -1, nullptr},
    };
    for (const Case &c : cases) {
        const auto lines = tableFromResultLine(QString::fromUtf16(c.line), 0x20010);
        ASSERT_TRUE(lines.has_value()) << QString::fromUtf16(c.line).toStdString();
        EXPECT_EQ(lines->size(), c.lines);
        EXPECT_EQ(lines->first(), QStringLiteral("H00020010"));
        EXPECT_EQ(lines->last(), QStringLiteral("/00"));
        if (c.code >= 0) {
            EXPECT_EQ(lines->at(1 + c.code), QString::fromUtf16(c.text));
        }
    }
    // The made table loads and decodes the hit's letters.
    TCharTable t;
    t.load(tableFromResultLine(QStringLiteral("00000000 hello=27"), 0)->join(u'\n'));
    EXPECT_EQ(t.entry(0x27), QStringLiteral("h"));
    for (const char16_t *bad : {u"00000000 hello", u"00000000 =27", u"00000000 hi=2", u"00000000 hi=G1", u"x"}) {
        QString why;
        EXPECT_FALSE(tableFromResultLine(QString::fromUtf16(bad), 0, &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(SearchResults, TableSearchPatterns)
{
    TCharTable t;
    t.load(u"0\n20=a\n21=ab\n22=b\n0122=b\n");
    t.prepare();
    EXPECT_EQ(tableSearchPattern(QStringLiteral("abb"), t, false), QByteArray("\x21\x22"));
    EXPECT_EQ(tableSearchPattern(QStringLiteral("abb"), t, true), QByteArray("\x20\x22\x22")); // highest code's low byte
    QString why;
    EXPECT_FALSE(tableSearchPattern(QStringLiteral("a{"), t, true, &why).has_value());
    EXPECT_TRUE(why.contains(u'{'));

    // Byte sequences search as all their bytes, control codes with their parameters.
    TCharTable jp;
    jp.load(u"0A=\\n\nF0=の\nBF=す\nF0BF=[KEY]\nF1A0B0=[BIG]\n$FC=[color],1\n");
    jp.prepare();
    EXPECT_EQ(tableSearchPattern(QStringLiteral("[KEY]の[BIG]す"), jp, false), QByteArray("\xF0\xBF\xF0\xF1\xA0\xB0\xBF"));
    EXPECT_EQ(tableSearchPattern(QStringLiteral("の[color 1F]"), jp, false), QByteArray("\xF0\xFC\x1F"));
}

namespace {

// A file's bytes handed out as a reader does, at most `cap` at a time (fewer than asked for when the
// cap is smaller).
TPieceSource bytesSource(const QByteArray &bytes, int64_t cap)
{
    auto at = std::make_shared<int64_t>(0);
    return [bytes, cap, at](uint8_t *into, int64_t max) {
        const int64_t n = std::min({max, cap, int64_t(bytes.size()) - *at});
        std::memcpy(into, bytes.constData() + *at, size_t(n));
        *at += n;
        return n;
    };
}

} // namespace

// The streamed searches against one search over the whole buffer: hits that straddle the boundaries of
// small pieces, overlap each other, sit at the first byte and end at the last, patterns longer than a
// piece, and files shorter than the pattern.
TEST(ByteSearch, PiecesFindWhatTheWholeBufferSearchFinds)
{
    struct Case {
        const char *name;
        int size;
        QString searchText, plantText;    // relative search: the text sought, the letters planted
        QByteArray pattern, plantBytes;   // byte search: the pattern sought, the bytes planted
        std::vector<int> offsets;         // where each plant starts; negative: it ends that far before the end
        int spread;                       // background bytes 0x80 .. 0x80 + spread - 1
    };
    const QString longText = QStringLiteral("A fairly long line of dialogue that runs past a whole piece of the file");
    const QByteArray longBytes = longText.toLatin1();
    const std::vector<Case> cases = {
        {"hits straddle every boundary, at the first and the last byte", 64 * 4 + 10, QStringLiteral("Hello"),
         QStringLiteral("Hello"), QByteArray("\x48\x65\x6C\x6C\x6F"), QByteArray("\x48\x65\x6C\x6C\x6F"),
         {0, 61, 126, 190, 252, -1}, 256},
        {"overlapping hits across a boundary", 64 * 3, QStringLiteral("abab"), QStringLiteral("abababababab"),
         QByteArray("\x01\x02\x01\x02"), QByteArray("\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02"),
         {0, 58, 122, -1}, 3},
        {"runs of one byte: every start a hit", 64 * 2 + 1, QStringLiteral("zzz"), QStringLiteral("zzzzzzzzzzzzzzzzzzzz"),
         QByteArray("\x07\x07\x07"), QByteArray(20, '\x07'), {0, 55, 100, -1}, 2},
        {"a pattern longer than a piece", 64 * 5 + 3, longText, longText, longBytes, longBytes, {0, 100, -1}, 256},
        {"two-letter and one-byte patterns at the ends", 64 * 2 + 7, QStringLiteral("ac"), QStringLiteral("ac"),
         QByteArray("\xEE"), QByteArray("\xEE"), {0, 63, -1}, 256},
        {"exactly one piece, hit ending at its last byte", 64, QStringLiteral("Hello"), QStringLiteral("Hello"),
         QByteArray("\x48\x65\x6C\x6C\x6F"), QByteArray("\x48\x65\x6C\x6C\x6F"), {-1}, 256},
        {"a file shorter than the pattern", 3, QStringLiteral("Hello"), QStringLiteral("Hel"), QByteArray("\x01\x02\x03\x04"),
         QByteArray("\x01\x02\x03"), {0}, 256},
        {"an empty file", 0, QStringLiteral("ab"), QString(), QByteArray("\x01"), QByteArray(), {}, 256},
    };
    QRandomGenerator rng(9);
    for (const Case &c : cases) {
        QByteArray relFile(c.size, 0), findFile(c.size, 0);
        for (int i = 0; i < c.size; ++i) {
            relFile[i] = char(0x80 + rng.bounded(c.spread));
            findFile[i] = char(0x80 + rng.bounded(c.spread));
        }
        for (int off : c.offsets) {
            const int relAt = off >= 0 ? off : c.size - int(c.plantText.size()) + off + 1;
            const TRelativePattern planted = makeRelativePattern(c.plantText);
            for (int i = 0; i < planted.length(); ++i)
                relFile[relAt + i] = char(planted.lo + planted.e[size_t(i)]); // inside 0..255
            const int findAt = off >= 0 ? off : c.size - int(c.plantBytes.size()) + off + 1;
            for (qsizetype i = 0; i < c.plantBytes.size(); ++i)
                findFile[findAt + i] = c.plantBytes[i];
        }
        const auto *relData = reinterpret_cast<const uint8_t *>(relFile.constData());
        const auto *findData = reinterpret_cast<const uint8_t *>(findFile.constData());
        const auto *pattern = reinterpret_cast<const uint8_t *>(c.pattern.constData());
        const TRelativePattern rel = makeRelativePattern(c.searchText);
        std::vector<int64_t> wantRel, wantFind;
        relativeScan(relData, relFile.size(), rel, 0, relFile.size(), wantRel);
        for (int64_t at = findBytes(findData, findFile.size(), pattern, c.pattern.size(), 0, findFile.size()); at >= 0;
             at = findBytes(findData, findFile.size(), pattern, c.pattern.size(), at + 1, findFile.size()))
            wantFind.push_back(at);
        // The plants are found where they were put, so the reference is not empty by mistake.
        for (int off : c.offsets) {
            if (c.plantText.size() >= c.searchText.size() && off >= 0)
                EXPECT_NE(std::find(wantRel.begin(), wantRel.end(), off), wantRel.end()) << c.name;
            if (c.plantBytes.size() >= c.pattern.size() && off >= 0)
                EXPECT_NE(std::find(wantFind.begin(), wantFind.end(), off), wantFind.end()) << c.name;
        }
        if (c.plantBytes.size() >= c.pattern.size() && !c.offsets.empty() && c.offsets.back() < 0)
            EXPECT_EQ(wantFind.back() + c.pattern.size(), findFile.size()) << c.name; // ends at the last byte

        for (TSearchPath path : paths()) {
            for (int64_t piece : {int64_t(64), int64_t(7), int64_t(1)}) {
                for (int64_t cap : {int64_t(1) << 30, int64_t(5)}) {
                    const std::string where = std::string(c.name) + " on " + searchPathName(path) + ", pieces of " +
                                              std::to_string(piece) + ", reads of at most " + std::to_string(cap);
                    std::vector<int64_t> gotRel, gotFind;
                    relativeScanPieces(
                        rel, bytesSource(relFile, cap),
                        [&](int64_t at, const uint8_t *window) {
                            ASSERT_EQ(std::memcmp(window, relData + at, size_t(rel.length())), 0) << where << " at " << at;
                            gotRel.push_back(at);
                        },
                        piece, path);
                    findBytesPieces(pattern, c.pattern.size(), bytesSource(findFile, cap),
                                    [&](int64_t at) { gotFind.push_back(at); }, piece, path);
                    EXPECT_EQ(gotRel, wantRel) << where;
                    EXPECT_EQ(gotFind, wantFind) << where;
                }
            }
        }
    }
}
