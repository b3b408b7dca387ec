// The character table: hex numbers, the .tbl line forms, preparation and the longest-match lookup.
#include "text/char_table.h"
#include "text/text_file.h"
#include "text/tile_table.h"
#include "support/community_tables.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace ktm;

TEST(CharTable, HexToIntFlagsAndWraps)
{
    struct Case {
        const char *text;
        int32_t value;
        bool error;
    } cases[] = {
        {"", 0, false},        {"0", 0, false},        {"1a", 0x1A, false},        {"FFFF", 0xFFFF, false},
        {"7FFFFFFF", 0x7FFFFFFF, false}, {"80000000", INT32_MIN, false}, {"FFFFFFFF", -1, false},
        {"123456789", 0, true}, {"G1", 0, true},        {"1 ", 0, true},            {"-1", 0, true},
    };
    for (const Case &c : cases) {
        bool error = false;
        const int32_t v = HexToInt(QString::fromLatin1(c.text), error);
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    bool error = true; // never cleared by a valid number
    HexToInt(u"12", error);
    EXPECT_TRUE(error);
}

TEST(CharTable, LineFormsAndPositionLine)
{
    TCharTable t;
    const int32_t pos = t.load(u"H020010\r\n0B=shi\r\n0C=su\r\n41=A\r\nZZ=x\r\n0041=B\r\n0a=x\r\n"
                               u"*FE\r\n/01\r\n42=\r\n43= a=b{ \r\n0100=long\r\n12\r\n1234=\r\n*G1\r\n4=AB\n0D=lf");
    EXPECT_EQ(pos, 0x020010);
    EXPECT_EQ(t.entry(0x0B), u"shi");
    EXPECT_EQ(t.entry(0x41), u"B"); // the later line wins; "41" and "0041" are one code
    EXPECT_EQ(t.entry(0x0A), u"x");
    EXPECT_EQ(t.entry(0x42), u""); // "42=" has exactly three characters: ignored
    EXPECT_EQ(t.entry(0x43), u" a=b{ "); // taken whole
    EXPECT_EQ(t.entry(0x100), u"long");
    EXPECT_EQ(t.entry(0x1234), u""); // five characters: ignored
    EXPECT_EQ(t.entry(0x0D), u"lf");  // a lone LF ends a line
    EXPECT_EQ(t.NewLineCode(), 0xFE); // "*G1" is not hex and leaves it
    EXPECT_EQ(t.EndCode(), 0x01);

    // Line 1 that is not a position is read again as an ordinary line.
    struct Case {
        const char16_t *text;
        int32_t position;
        const char16_t *entry0B;
    } cases[] = {
        {u"0B=shi", 0, u"shi"}, {u"1234\n0B=a", 1234, u"a"}, {u"-5\n0B=a", 0, u"a"},
        {u"hZZ\n0B=a", 0, u"a"}, {u"H123456789\n0B=a", 0, u"a"}, {u"\n0B=a", 0, u"a"},
        {u"h1a0\n0B=a", 0x1A0, u"a"},
    };
    for (const Case &c : cases) {
        TCharTable u;
        EXPECT_EQ(u.load(c.text), c.position) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(u.entry(0x0B), QString::fromUtf16(c.entry0B));
    }
    // A new load replaces every entry; the special codes stay without "*"/"/" lines.
    t.load(u"0\n50=P");
    EXPECT_EQ(t.entry(0x0B), u"");
    EXPECT_EQ(t.NewLineCode(), 0xFE);
}

TEST(CharTable, PreparationPlaceholdersAndCharacterSet)
{
    TCharTable t;
    t.load(u"0\n20=a\n21=ab\n22=b");
    t.prepare();
    EXPECT_EQ(t.entry(0), u"{END}"); // no "*" and "/" lines: both codes 0, the end text wins
    EXPECT_EQ(t.entry(0x1F), u"{001F}");
    EXPECT_EQ(t.entry(0xABCD), u"{ABCD}");
    EXPECT_EQ(t.MaxEntryLength(), 6);
    for (char16_t c : {u'a', u'b', u'{', u'}', u'E', u'#', char16_t(8), char16_t(13)}) EXPECT_TRUE(t.inCharSet(c)) << int(c);
    EXPECT_FALSE(t.inCharSet(u'z'));

    int length = 0;
    EXPECT_EQ(t.MatchEntryAt(u"abb", 0, &length), 0x21);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(t.MatchEntryAt(u"abb", 2), 0x22);
    EXPECT_EQ(t.MatchEntryAt(u"z", 0), -1);
    EXPECT_EQ(t.MatchEntryAt(u"x{0041}", 1, &length), 0x41);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(t.MatchEntryAt(u"{END}", 0), 0);
    EXPECT_EQ(t.codesOf(QChar(u'b')), QList<int>{0x22});

    EXPECT_EQ(TCharTable::templateLines(0x20010).size(), 259);
    EXPECT_EQ(TCharTable::templateLines(0x20010).first(), u"H020010");
    const QStringList lines = t.fileLines();
    ASSERT_EQ(lines.size(), 65536);
    EXPECT_EQ(lines[0x21], u"0021=ab");
    EXPECT_EQ(lines[0x1F], u"001F={001F}");
}

// The lookup must give what trying every length from the longest down, and every code from the lowest
// up, gives: checked against that definition on random tables with shared prefixes and duplicates.
TEST(CharTable, MatchEntryAtEqualsTheDefinition)
{
    QRandomGenerator rng(7);
    const QString alphabet = QStringLiteral("abcЖ{}");
    for (int round = 0; round < 20; ++round) {
        TCharTable t;
        for (int i = 0; i < 300; ++i) {
            QString e;
            const int len = 1 + int(rng.bounded(round % 2 ? 9 : 4));
            for (int k = 0; k < len; ++k) e += alphabet[int(rng.bounded(alphabet.size()))];
            t.setEntry(int(rng.bounded(65536)), e);
        }
        t.prepare();
        auto definition = [&](const QString &text, int pos) {
            for (int l = t.MaxEntryLength(); l >= 1; --l) {
                const QString part = text.mid(pos, l);
                for (int code = 0; code < 65536; ++code)
                    if (t.entry(code) == part) return code;
            }
            return -1;
        };
        QString text;
        for (int k = 0; k < 40; ++k) text += alphabet[int(rng.bounded(alphabet.size()))];
        for (int pos = 0; pos < text.size(); pos += 3) ASSERT_EQ(t.MatchEntryAt(text, pos), definition(text, pos)) << round;
    }
}

TEST(TileTable, LenientAndStrictReading)
{
    int32_t pos = 0;
    TTileTable t = TTileTable::parseLenient(u"H027510\r\n19=3F\r\n1A=40\r\n1B=3FF\r\n0819=0123\r\n1C=\r\nZZ=1\r\n1D=G\r\nx", pos);
    EXPECT_EQ(pos, 0x027510);
    EXPECT_EQ(t.tileFor(0x19), 0x3F);
    EXPECT_EQ(t.tileFor(0x819), 0x3F); // only the low 11 bits are looked up
    EXPECT_EQ(t.entry(0x819), 0x123);
    EXPECT_EQ(t.entry(0x1B), 0x3F); // two digits after "=" are read
    EXPECT_EQ(t.entry(0x1C), 0);
    EXPECT_EQ(t.entry(0x1D), 0);

    TTileTable strict;
    strict.setEntry(5, 9);
    EXPECT_FALSE(TTileTable::parseStrict(u"H027510\r\n19=3F\r\n0819=0123\r\n", strict, pos));
    EXPECT_EQ(strict.entry(5), 9); // unchanged at a format error
    for (const char16_t *bad : {u"", u"hZZ\n19=3F", u"abc\n19=3F", u"-1\n19=3F", u"0\n19=3F\n\n1A=40", u"0\n19=G"})
        EXPECT_FALSE(TTileTable::parseStrict(bad, strict, pos)) << QString::fromUtf16(bad).toStdString();
    ASSERT_TRUE(TTileTable::parseStrict(u"12\r\n19=3F\r\n1A=\r\n", strict, pos));
    EXPECT_EQ(pos, 12);
    EXPECT_EQ(strict.entry(0x19), 0x3F);
    EXPECT_EQ(strict.entry(5), 0); // entries the file does not set are 0

    const QString text = strict.fileText();
    EXPECT_EQ(text.count(u'\n'), 65536);
    EXPECT_TRUE(text.startsWith(u"0000=0000\r\n"));
    EXPECT_TRUE(text.contains(u"\r\n0019=003F\r\n"));
}

// A 50 MB table (6.5 million lines, codes repeated) loads whole: the last line of each code wins.
TEST(CharTable, OversizedTableLoads)
{
    QString text = QStringLiteral("H10\r\n");
    text.reserve(52 << 20);
    for (int i = 0; i < 6'500'000; ++i)
        text += QStringLiteral("%1=%2\r\n").arg(i & 0xFFFF, 4, 16, QLatin1Char('0')).arg(i % 7);
    ASSERT_GT(text.size(), 50'000'000);
    TCharTable t;
    EXPECT_EQ(t.load(text), 0x10);
    EXPECT_EQ(t.entry(6'499'999 & 0xFFFF), QString::number(6'499'999 % 7));
    t.prepare();
    // Every code has a text: no placeholders, and code 0 keeps its own text (no default renames it).
    EXPECT_EQ(t.MaxEntryLength(), 1);
    EXPECT_EQ(t.EndCode(), -1);
}

// An entry of more than 1024 characters is skipped and its line listed (lines counted from 1, the
// position line included, CR LF or LF); one of exactly 1024 loads, and a later reload forgets the list.
TEST(CharTable, OverlongEntriesAreSkippedAndListed)
{
    const QString longest(TCharTable::kMaxEntryText, u'x');
    TCharTable t;
    t.setEntry(0x42, QStringLiteral("kept"));
    const QString text = QStringLiteral("H10\r\n41=") + longest + QStringLiteral("x\r\n42=") + longest +
                         QStringLiteral("\n0043=") + QString(50'000, u'y') + QStringLiteral("\r\n44=D\r\n");
    EXPECT_EQ(t.load(text), 0x10);
    EXPECT_EQ(t.skippedLongLines(), (QList<int>{2, 4}));
    EXPECT_TRUE(t.entry(0x41).isEmpty());
    EXPECT_EQ(t.entry(0x42), longest);
    EXPECT_TRUE(t.entry(0x43).isEmpty());
    EXPECT_EQ(t.entry(0x44), u"D");
    // Line 1 that is no position line is line 1 all the same.
    EXPECT_EQ(t.load(QStringLiteral("41=") + longest + u'x'), 0);
    EXPECT_EQ(t.skippedLongLines(), QList<int>{1});
    t.load(u"41=A");
    EXPECT_TRUE(t.skippedLongLines().isEmpty());
}

// The three forms translators use load with no line skipped; their special codes are the ones they
// declare, and a code with a text of its own keeps it.
TEST(CharTable, CommunityFormsLoadWhole)
{
    for (const test::CommunityTable &c : {test::italianTable(), test::japaneseTable(), test::russianTable()}) {
        bool utf8 = false;
        TCharTable t;
        t.load(decodeTableFile(c.table, QStringLiteral("windows-1251"), &utf8));
        EXPECT_TRUE(utf8) << c.name;
        EXPECT_TRUE(t.malformedLines().isEmpty()) << c.name << " line " << t.malformedLines().value(0);
        EXPECT_FALSE(t.loadedNothing());
    }
    TCharTable it;
    it.load(decodeTableFile(test::italianTable().table, QStringLiteral("windows-1251")));
    it.prepare();
    EXPECT_EQ(it.entry(0), u" "); // not renamed {END}: the file gives it a text
    EXPECT_EQ(it.entry(0xFC), u"ü");
    EXPECT_EQ(it.NewLineCode(), 0xFE);
    EXPECT_EQ(it.EndCode(), 0xFF);
    EXPECT_EQ(it.entry(0xFE), u"{^}");

    TCharTable jp;
    jp.load(decodeTableFile(test::japaneseTable().table, QStringLiteral("windows-1251")));
    jp.prepare();
    EXPECT_EQ(jp.NewLineCode(), 0x0A);
    EXPECT_EQ(jp.EndCode(), 0x00);
    EXPECT_TRUE(jp.readsSequences());
    EXPECT_EQ(jp.longestSequence(), 3);
    struct Read {
        QByteArray bytes;
        const char16_t *text;
        int length;
    } reads[] = {
        {QByteArray("\xF0\xBF\x41", 3), u"[KEY]", 2}, // the two-byte entry wins over F0's
        {QByteArray("\xF0\x83", 2), u"の", 1},          // no entry F083: F0 alone
        {QByteArray("\xF0", 1), u"の", 1},              // the range ends after the first byte
        {QByteArray("\xF1\xA0\xB0", 3), u"[BIG]", 3},
        {QByteArray("\xF1\xA0\x00", 3), u"{00F1}", 1},
        {QByteArray("\xBF\xF0", 2), u"す", 1},
    };
    for (const Read &r : reads) {
        int length = 0;
        const auto *p = reinterpret_cast<const uint8_t *>(r.bytes.constData());
        const int code = jp.matchBytesAt(p, r.bytes.size(), &length);
        EXPECT_EQ(jp.shownText(code, p, length), QString::fromUtf16(r.text)) << r.bytes.toHex().toStdString();
        EXPECT_EQ(length, r.length) << r.bytes.toHex().toStdString();
        QByteArray back;
        jp.appendCode(back, code);
        EXPECT_EQ(back, r.bytes.left(r.length));
    }

    TCharTable ru;
    ru.load(decodeTableFile(test::russianTable().table, QStringLiteral("windows-1251")));
    ru.prepare();
    EXPECT_EQ(ru.NewLineCode(), -1); // declares none
    EXPECT_EQ(ru.EndCode(), 0xFF);
    EXPECT_EQ(ru.entry(0xFF), u"[end]");
    EXPECT_EQ(ru.breaksAfter(0xFF), 2);
    EXPECT_EQ(ru.entry(0xFE), u"[nl]");
    EXPECT_EQ(ru.breaksAfter(0xFE), 1);
    EXPECT_EQ(ru.parameterCount(0xFC), 1);
    QByteArray parameters;
    int length = 0;
    EXPECT_EQ(ru.matchControlAt(u"x[color 1F]y", 1, parameters, &length), 0xFC);
    EXPECT_EQ(parameters, QByteArray("\x1F"));
    EXPECT_EQ(length, 10);
    EXPECT_EQ(ru.matchControlAt(u"[color 1]", 0, parameters, &length), -1);
    EXPECT_EQ(ru.MatchEntryAt(u"[pause]", 0), 0xFD);
}

// Blank lines and comments are no fault; every other line read as nothing is listed by number. A
// table without a line of its own is marked; one without a position line has no special code it
// does not declare, one with a position line keeps the earlier ones (0 at first).
TEST(CharTable, MalformedLinesAreListed)
{
    TCharTable t;
    t.load(u"# comment\n\n41=A\nZZ=x\n12\n*G1\n4=AB\n  \n42=\n123=x\n$=x\n/FF=\n#41=B\n*FE=x\n1234=\n/F");
    EXPECT_EQ(t.malformedLines(), (QList<int>{4, 5, 6, 7, 10, 11, 14, 16}));
    EXPECT_EQ(t.entry(0x41), u"A");
    EXPECT_EQ(t.EndCode(), 0xFF);
    EXPECT_EQ(t.NewLineCode(), -1);
    EXPECT_FALSE(t.loadedNothing());
    for (const char16_t *nothing : {u"", u"# only a comment\n\n", u"ZZ\nxyz\n"}) {
        TCharTable u;
        u.load(nothing);
        EXPECT_TRUE(u.loadedNothing()) << QString::fromUtf16(nothing).toStdString();
    }
    TCharTable withPosition;
    withPosition.load(u"H10\n41=A");
    EXPECT_EQ(withPosition.NewLineCode(), 0);
    EXPECT_EQ(withPosition.EndCode(), 0);
    withPosition.load(u"H10\n00=x\n41=A"); // a default never takes over a code with a text
    EXPECT_EQ(withPosition.NewLineCode(), -1);
    EXPECT_EQ(withPosition.EndCode(), -1);
    withPosition.prepare();
    EXPECT_EQ(withPosition.entry(0), u"x");
}
