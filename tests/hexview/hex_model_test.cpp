// The hex editor's widget-free model: offset formats and go-to numbers, the byte store with its undo,
// marks and search, the character translations, and the settings and bookmarks texts.
#include "hexview/model/char_translation.h"
#include "hexview/model/hex_data.h"
#include "hexview/model/hex_properties.h"
#include "hexview/model/offset_format.h"
#include "hexview/model/print_options.h"

#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// Reads the whole document back through bytes(0, size), so the tests can compare it against a
// plain QByteArray model.
QByteArray bytesOf(const THexData &d) { return d.bytes(0, d.size()); }

TEST(HexOffsetFormat, FormatsPositionsInEachSyntax)
{
    // Each case pairs a format text with a position and document size, and gives the text the
    // formatted offset must equal.
    struct Case {
        const char *format;
        int64_t pos, size;
        const char *expected;
    } cases[] = {
        {"-!10:0x|", 0x1F, 256, "0x1f"},       // width of the largest offset (ff)
        {"-!10:0x|", 0x1F, 0x10000, "0x001f"}, // four digits for a 64 KiB document
        {"a:|", 255, 256, "255"},              // decimal, no padding
        {"0!8:o|", 8, 256, "o10"},             // octal with a prefix
        {"4!a:|h", 7, 10, "0007h"},            // fixed width, suffix
        {"r%-!10:|", 48, 256, "3"},            // counted in rows of 16 (16 rows: one digit)
        {"2%a:|", 9, 100, "4"},                // two-byte units
        {"2!10:|", 0x1F0, 512, "1f0"},         // wider than the width: not cut
    };
    // The arguments after position and size (16, 2, true) stay the same for every case, so the
    // outputs differ only by format text, position and size. For example, "r%" turns 48 into row
    // 3, and "2%" turns 9 into 4.
    for (const Case &c : cases) {
        const auto f = TOffsetFormat::parse(QString::fromLatin1(c.format));
        ASSERT_TRUE(f) << c.format;
        EXPECT_EQ(f->format(c.pos, c.size, 16, 2, true), QString::fromLatin1(c.expected)) << c.format;
    }
    // Compared with the first case, the last argument false gives upper-case hex digits "0xAB",
    // where true gave "0x1f".
    EXPECT_EQ(TOffsetFormat::parse(QStringLiteral("-!10:0x|"))->format(0xAB, 256, 16, 1, false), QStringLiteral("0xAB"));
}

TEST(HexOffsetFormat, RejectsMalformedAndSurvivesRandomText)
{
    // Each text here is expected to be rejected, with parse returning an empty result rather than
    // a partial format.
    for (const char *bad : {"", "10", "10:", ":|", "1!:|", "-!1:|", "-!11:|", "x%10:|", "0%10:|", "999!10:|", "-!10|:",
                            "-!g:|"})
        EXPECT_FALSE(TOffsetFormat::parse(QString::fromLatin1(bad))) << bad;
    // The fixed seed makes the 20000 random texts the same on every run, so a failure can be
    // reproduced.
    QRandomGenerator rng(7);
    const QString alphabet = QStringLiteral("-!%:|rc0123456789abcdefxyz ");
    for (int i = 0; i < 20000; ++i) {
        QString s;
        const int len = int(rng.bounded(12));
        for (int k = 0; k < len; ++k) s += alphabet.at(int(rng.bounded(alphabet.size())));
        // Any text that parses must format an arbitrary position without failing. Its toString
        // must parse again and give the same text, so a written format survives being saved and
        // read back.
        if (const auto f = TOffsetFormat::parse(s)) {
            (void)f->format(int64_t(rng.generate64() >> 2), int64_t(1) << 40, 1 + int(rng.bounded(255)), 1, true);
            const auto again = TOffsetFormat::parse(f->toString());
            ASSERT_TRUE(again) << s.toStdString();
            EXPECT_EQ(again->toString(), f->toString());
        }
    }
}

// parseRadixNumber returns an empty optional for text it cannot read fully. This includes a bare
// prefix, stray letters, and a value with more digits than an int64_t holds.
TEST(HexGotoNumber, ReadsEachRadix)
{
    struct Case {
        const char *text;
        std::optional<int64_t> value;
    } cases[] = {{"h100", 256}, {"H100", 256}, {"0x10", 16}, {"$ff", 255}, {"10h", 16}, {"o17", 15}, {"17o", 15},
                 {"%101", 5},   {"101%", 5},   {"42", 42},   {" 7 ", 7},   {"ab", std::nullopt}, {"", std::nullopt},
                 {"h", std::nullopt}, {"9999999999999999999999", std::nullopt}, {"0x", std::nullopt}, {"12z", std::nullopt}};
    // Prefixes h, H, 0x and $ and suffix h read hex, o reads octal, and % reads binary.
    // Surrounding spaces are trimmed, so " 7 " gives 7.
    for (const Case &c : cases) EXPECT_EQ(parseRadixNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Random edits against a plain byte string, then every step undone and redone.
TEST(HexData, EditsUndoAndRedoMatchAPlainModel)
{
    QRandomGenerator rng(11);
    QByteArray start(300, 0);
    for (char &c : start) c = char(rng.bounded(256));
    THexData d;
    ASSERT_TRUE(d.load(start.constData(), start.size()));
    std::vector<QByteArray> states{start};
    QByteArray model = start;
    for (int i = 0; i < 400; ++i) {
        // pos may equal the size, so insertions at the very end are exercised too.
        const int64_t pos = rng.bounded(int(model.size() + 1));
        // count is clamped so that pos + count never passes the end, matching what
        // QByteArray::replace accepts.
        const int64_t count = std::min<int64_t>(rng.bounded(6), model.size() - pos);
        QByteArray bytes(int(rng.bounded(6)), 0);
        for (char &c : bytes) c = char(rng.bounded(256));
        // replace returns whether the bytes changed. Only changed edits are pushed to states,
        // because the undo loop below expects exactly one step per change.
        const bool changed = d.replace(pos, count, bytes, QStringLiteral("Edit"));
        QByteArray expect = model;
        expect.replace(pos, count, bytes);
        EXPECT_EQ(changed, expect != model);
        model = expect;
        if (changed) states.push_back(model);
        ASSERT_EQ(bytesOf(d), model) << i;
    }
    // Undoing walks states backwards to the loaded bytes. After that canUndo is false, and redo
    // must replay the same states in order.
    for (size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(d.undo());
        ASSERT_EQ(bytesOf(d), states[k - 1]);
    }
    EXPECT_FALSE(d.canUndo());
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(d.redo());
        ASSERT_EQ(bytesOf(d), states[k]);
    }
}

TEST(HexData, TypedBytesJoinOneStepAndDirtySpanCoversEveryEdit)
{
    THexData d;
    const QByteArray start(64, 'a');
    d.load(start.constData(), start.size());
    EXPECT_FALSE(d.takeDirty());
    // The true flag marks a typed byte. Three consecutive typed overwrites with the same
    // description join into one undo step, which is why two undos below restore the start.
    d.overwrite(10, "x", QStringLiteral("Overwrite"), true);
    d.overwrite(11, "y", QStringLiteral("Overwrite"), true);
    d.overwrite(12, "z", QStringLiteral("Overwrite"), true);
    EXPECT_EQ(d.undoDescription(), QStringLiteral("Overwrite"));
    EXPECT_TRUE(d.isChanged(11));
    EXPECT_FALSE(d.isChanged(13));
    d.overwrite(50, "q", QStringLiteral("Paste"));
    // takeDirty returns the changed range as start and end-exclusive, then clears it. Here the
    // typed bytes start at 10 and the paste covers byte 50 only, giving 10 and 51.
    const auto span = d.takeDirty();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, 10);
    EXPECT_EQ(span->second, 51);
    EXPECT_FALSE(d.takeDirty());
    d.undo(); // the paste
    d.undo(); // the three typed bytes at once
    EXPECT_EQ(bytesOf(d), start);
    // An insertion makes everything behind it part of the span, and moves the marks behind it.
    d.replace(5, 0, "II", QStringLiteral("Insert"));
    // Inserting 2 bytes at 5 into 64 shifts every later byte, so the span runs from 5 to the new
    // size 66.
    EXPECT_EQ(d.takeDirty(), (std::pair<int64_t, int64_t>(5, 66)));
    // The test expects the changed mark of byte 50 to survive the undos and move with the
    // insertion to 52.
    EXPECT_TRUE(d.isChanged(52)); // the mark of byte 50, moved by two
}

TEST(HexData, BatchEditsOfDifferentLengthsAreOneStep)
{
    THexData d;
    const QByteArray start("ab--ab--ab--abab");
    d.load(start.constData(), start.size());
    std::vector<THexEdit> edits;
    // Each THexEdit gives a position in the current bytes, the bytes expected there, and the
    // replacement. Growing each "ab" to "XYZ" shifts the later edits, and the test expects them to
    // land as the result shows.
    for (int64_t pos : {0, 4, 8, 12, 14}) edits.push_back({pos, "ab", "XYZ"});
    ASSERT_TRUE(d.applyEdits(edits, QStringLiteral("Replace")));
    EXPECT_EQ(bytesOf(d), QByteArray("XYZ--XYZ--XYZ--XYZXYZ"));
    d.undo();
    EXPECT_EQ(bytesOf(d), start);
    d.redo();
    EXPECT_EQ(bytesOf(d), QByteArray("XYZ--XYZ--XYZ--XYZXYZ"));
    // A batch that is refused returns false.
    EXPECT_FALSE(d.applyEdits({{3, "Z-", ""}, {2, "Z", ""}}, QStringLiteral("Bad"))); // overlapping: refused
}

TEST(HexData, LoadsCopyEveryByteIntoFreshAndReusedBlocks)
{
    // Sizes around the pieces the copy splits large data into.
    constexpr int64_t kPiece = int64_t(4) << 20;
    // Five pieces plus three bytes, so the copy has a short tail after whole 4 MiB pieces.
    QByteArray src(int(5 * kPiece + 3), 0);
    // Mixing i * 131 with i >> 13 makes bytes differ across pieces, so a piece copied to the wrong
    // place would not compare equal.
    for (qsizetype i = 0; i < src.size(); ++i) src[i] = char((i * 131) ^ (i >> 13));
    THexData data;
    // The same THexData is reloaded with growing and then shrinking sizes, so later loads reuse
    // blocks left by earlier ones. Zero and one byte are included.
    for (const int64_t size : {int64_t(0), int64_t(1), 4 * kPiece - 1, 4 * kPiece, 5 * kPiece + 3, 4 * kPiece + 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(data.load(src.constData(), size));
        ASSERT_EQ(data.size(), size);
        EXPECT_TRUE(bytesOf(data) == src.left(size));
        // One guard byte of 0xEE on each side catches copyBytes writing before or after the
        // requested range.
        std::vector<uint8_t> out(size_t(size) + 2, 0xEE);
        THexData::copyBytes(out.data() + 1, reinterpret_cast<const uint8_t *>(src.constData()), size);
        EXPECT_EQ(std::memcmp(out.data() + 1, src.constData(), size_t(size)), 0);
        EXPECT_EQ(out.front(), 0xEE); // nothing written outside
        EXPECT_EQ(out.back(), 0xEE);
    }
    // A block laid out elsewhere is taken as it is, with a fresh state.
    data.replace(0, 1, "x", QStringLiteral("Overwrite"));
    // The edit just before gives data an undo step, a modified flag and a dirty span. adopt takes
    // ownership of the moved block and must clear all three.
    TBitStream::Block block = TBitStream::allocateBlock(3);
    std::memcpy(block.get(), "abc", 3);
    data.adopt(std::move(block), 3);
    EXPECT_EQ(bytesOf(data), QByteArray("abc"));
    EXPECT_FALSE(data.canUndo());
    EXPECT_FALSE(data.modified());
    EXPECT_FALSE(data.hasDirty());
}

TEST(HexData, FindAgreesWithAPlainScan)
{
    QRandomGenerator rng(3);
    QByteArray hay(5000, 0);
    // A four-letter alphabet of two letters in both cases makes random patterns hit often and in
    // mixed case.
    for (char &c : hay) c = char("aAbB"[rng.bounded(4)]);
    THexData d;
    d.load(hay.constData(), hay.size());
    std::array<uint8_t, 256> fold{};
    // The fold table maps A to Z onto lower case and keeps every other byte. Passed to find, it
    // makes the search case-insensitive, checked against a lower-cased scan.
    for (int i = 0; i < 256; ++i) fold[size_t(i)] = uint8_t(i >= 'A' && i <= 'Z' ? i + 32 : i);
    for (int i = 0; i < 200; ++i) {
        QByteArray pat(1 + int(rng.bounded(5)), 0);
        for (char &c : pat) c = char("aAbB"[rng.bounded(4)]);
        const int64_t from = rng.bounded(hay.size());
        EXPECT_EQ(d.find(pat, from), hay.indexOf(pat, from));
        int64_t expect = -1;
        for (int64_t p = from; p + pat.size() <= hay.size() && expect < 0; ++p)
            if (hay.mid(p, pat.size()).toLower() == pat.toLower()) expect = p;
        // The third argument -1 is passed in place of an explicit search end.
        EXPECT_EQ(d.find(pat, from, -1, &fold), expect);
    }
    EXPECT_EQ(d.find("zz", 0), -1);
    // The pattern is the last three bytes and the search starts there, so a hit must be found even
    // though it reaches the final byte.
    EXPECT_EQ(d.find(hay.right(3), hay.size() - 3), hay.size() - 3); // a hit that ends at the last byte
}

TEST(HexTranslation, ShowsTypesAndConvertsBytesPerCodePage)
{
    // The first argument of toChar, fromChar, convert and foldTable selects a translation. Here 0
    // is the Windows code page, 1 DOS, 2 ASCII, 4 EBCDIC and 5 the custom table set below.
    TCharTranslation t(QStringLiteral("windows-1251"));
    EXPECT_EQ(t.toChar(0, 0xC0), QChar(0x0410));  // Windows: А
    EXPECT_EQ(t.toChar(1, 0x80), QChar(0x0410));  // DOS (866): А
    EXPECT_EQ(t.toChar(2, 0x41), QChar(u'A'));
    EXPECT_TRUE(t.toChar(2, 0xC0).isNull());      // 7-bit ASCII shows nothing above 0x7E
    EXPECT_EQ(t.toChar(4, 0xC1), QChar(u'A'));    // EBCDIC
    EXPECT_EQ(t.fromChar(4, QChar(u'a')), uint8_t(0x81));
    EXPECT_TRUE(t.toChar(0, 0x07).isNull());      // control characters have no glyph
    EXPECT_EQ(t.convert(0, 1, 0xC0), 0x80);       // Windows А -> DOS А
    EXPECT_EQ(t.convert(1, 0, 0x80), 0xC0);
    EXPECT_EQ(t.convert(0, 2, 0xC0), 0xC0);       // no byte for it in ASCII: unchanged
    EXPECT_EQ(t.foldTable(0)[0xC0], 0xE0);        // А folds to а
    EXPECT_EQ(t.foldTable(0)[uint8_t('Q')], uint8_t('q'));
    TCustomTranslation custom;
    custom.ToAnsi[0x01] = 0x41;
    custom.FromAnsi[0x41] = 0x01;
    t.setCustom(custom);
    EXPECT_EQ(t.toChar(5, 0x01), QChar(u'A'));
    EXPECT_EQ(t.fromChar(5, QChar(u'A')), uint8_t(0x01));
}

TEST(HexTranslation, CustomFileKeepsIndexesForMissingOrBadKeysAndSavesLowBytes)
{
    TCustomTranslation table;
    // The text has INI-style sections with hex or decimal keys and values. Values above a byte,
    // such as 300, are kept as read.
    table.loadText("[From_Ansi]\r\n0x40=0x10\r\n0x42=junk\r\n0x43=300\r\n[To_Ansi]\r\n0x00=17\r\n");
    EXPECT_EQ(table.FromAnsi[0x40], 0x10);
    EXPECT_EQ(table.FromAnsi[0x41], 0x41); // missing
    EXPECT_EQ(table.FromAnsi[0x42], 0x42); // not a number
    EXPECT_EQ(table.FromAnsi[0x43], 300);
    EXPECT_EQ(table.ToAnsi[0x00], 17);     // decimal
    // saveText writes every index in hex, and only the low byte of each value, so 300 (0x12C) is
    // saved as 0x2C and 17 as 0x11.
    const QByteArray saved = table.saveText();
    EXPECT_TRUE(saved.contains("[From_Ansi]\r\n0x00=0x00\r\n"));
    EXPECT_TRUE(saved.contains("0x43=0x2C\r\n")); // 300 written as its low byte
    EXPECT_TRUE(saved.contains("[To_Ansi]\r\n0x00=0x11\r\n"));
}

TEST(HexTranslation, AutoCreateInvertsOrNamesTheFirstBadValue)
{
    std::array<uint16_t, 256> current{}, other{};
    // The reversed table 255 - i is a one-to-one mapping, so autoCreate returns no error and fills
    // other with its inverse.
    for (int i = 0; i < 256; ++i) current[size_t(i)] = uint16_t(255 - i);
    EXPECT_FALSE(TCustomTranslation::autoCreate(current, other));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(other[current[size_t(i)]], i);

    for (int i = 0; i < 256; ++i) current[size_t(i)] = uint16_t(i);
    // Indexes 0x41 and 0x42 both map to 0x41. The error names the byte in hex, and marked flags
    // exactly those two indexes.
    current[0x42] = 0x41;
    std::array<bool, 256> marked{};
    const auto error = TCustomTranslation::autoCreate(current, other, &marked);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("Byte 41 is used multiple times, so icannot do an 1:1 translation"));
    EXPECT_TRUE(marked[0x41] && marked[0x42]);
    EXPECT_EQ(std::count(marked.begin(), marked.end(), true), 2);

    current[0x42] = 0x42;
    // 0x300 is out of byte range, so no index yields 0x10 and the error names 10 as unused.
    current[0x10] = 0x300; // not a byte: 0x10 is then unused
    EXPECT_EQ(*TCustomTranslation::autoCreate(current, other),
              QStringLiteral("Byte 10 is not used in the table, so i cannot do an 1:1 translation"));
}

TEST(HexSettingsText, RoundTripsAndSkipsWhatItDoesNotUnderstand)
{
    THexProperties p;
    p.BytesPerRow = 8;
    p.OffsetFormat = QStringLiteral("a:|");
    p.ChangedBack = 0x123456;
    p.MaskChar = QChar(u'.');
    p.ShowRuler = false;
    THexProperties q;
    // fromText returns how many lines it applied, so a full round trip applies exactly as many as
    // toLines wrote.
    EXPECT_EQ(q.fromText(p.toText()), int(p.toLines().size()));
    EXPECT_EQ(q, p);

    THexProperties r;
    // The test expects key matching to ignore case and the trailing \r to be dropped. Only
    // bytesperrow=12 and BytesPerUnit=3 are applied, while the 999 value, the unknown and empty
    // keys, the bad boolean and the bad colour leave the defaults.
    const int applied = r.fromText(QStringLiteral("BytesPerRow=999\nbytesperrow=12\nNoSuchThing=1\n=5\nShowRuler=maybe\n"
                                                  "ChangedBack=$XYZ\nBytesPerUnit=3\r\n"));
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(r.BytesPerRow, 12);
    EXPECT_EQ(r.BytesPerUnit, 3);
    EXPECT_TRUE(r.ShowRuler);
    EXPECT_EQ(r.ChangedBack, THexProperties().ChangedBack);
    const QStringList lines = p.toLines({QStringLiteral("InsertMode")});
    EXPECT_FALSE(lines.contains(QStringLiteral("InsertMode=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("AllowInsertMode=1")));
}

TEST(HexBookmarksText, RoundTripsAndIgnoresMalformedItems)
{
    THexBookmarks marks{};
    marks[0] = {true, 4096, false};
    marks[4] = {true, 2, true};
    // Each set bookmark is written as index:position:flag, and items are joined by ';'.
    const QString text = bookmarksToString(marks);
    EXPECT_EQ(text, QStringLiteral("0:4096:0;4:2:1"));
    EXPECT_EQ(bookmarksFromString(text, 10000), marks);
    // Items with the wrong field count, a negative position or a flag other than 0 or 1 leave
    // their slots unset. A position past the data size of 100 is clamped to 100.
    const THexBookmarks parsed = bookmarksFromString(QStringLiteral("x;12:3:0;3:-1:0;5:9:2;6:7;7:99999:1;;8:5:0:1"), 100);
    EXPECT_FALSE(parsed[3].set);
    EXPECT_FALSE(parsed[5].set);
    EXPECT_FALSE(parsed[6].set);
    EXPECT_TRUE(parsed[7].set);
    EXPECT_EQ(parsed[7].position, 100); // kept within the data
}

TEST(HexPageText, FillsCodesIntoThreeParts)
{
    // The template splits on '|' into three parts. %F becomes the file name, %< the first offset
    // text and %P the page count 5.
    const QStringList parts = expandPageText(QStringLiteral("%F|(%<)|%P pages"), QStringLiteral("/r/game.nes"), 2, 5,
                                             QStringLiteral("0x40"), QStringLiteral("0x7f"), QStringLiteral("d"),
                                             QStringLiteral("t"));
    EXPECT_EQ(parts, (QStringList{QStringLiteral("/r/game.nes"), QStringLiteral("(0x40)"), QStringLiteral("5 pages")}));
    // %d and %t take the date and time texts, %p the page number 3, and %% a single percent. The
    // unknown code %q is left as it is, and an empty middle part stays empty.
    EXPECT_EQ(expandPageText(QStringLiteral("%d %t||%p %% %q"), {}, 3, 5, {}, {}, QStringLiteral("D"), QStringLiteral("T")),
              (QStringList{QStringLiteral("D T"), QString(), QStringLiteral("3 % %q")}));
}

} // namespace
