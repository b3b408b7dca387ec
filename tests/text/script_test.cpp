// Scripts: extraction layout, encoding back, and whether an insertion fits.
#include "text/char_table.h"
#include "text/script.h"
#include "text/text_file.h"
#include "support/community_tables.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

const QString kCp = QStringLiteral("windows-1251");

QString extract(const QByteArray &bytes, const TCharTable &t, int64_t start, int64_t end)
{
    QByteArray out;
    EXPECT_TRUE(extractScript(reinterpret_cast<const uint8_t *>(bytes.constData()), start, end, t, kCp, false, out));
    return decodeText(out, kCp);
}

// 230 codes with texts of their own: single letters (Latin and Cyrillic), multi-character names in
// angle brackets (no entry is the start of another, so the longest match reads back what was
// written), the line-break code FE and the end code 00; the rest are placeholders.
TCharTable scriptTable()
{
    TCharTable t;
    QString text = QStringLiteral("H0\r\n*FE\r\n/00\r\n");
    const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,!?'-"
                       "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
    int code = 1;
    for (QChar c : letters) text += QStringLiteral("%1=%2\r\n").arg(code++, 2, 16, QLatin1Char('0')).arg(c);
    for (int i = 0; code < 0xE7; ++i, ++code)
        text += QStringLiteral("%1=<w%2>\r\n").arg(code, 2, 16, QLatin1Char('0')).arg(i);
    t.load(text);
    t.prepare();
    return t;
}

} // namespace

TEST(Script, ExtractionLayout)
{
    TCharTable t;
    t.load(u"0\n41=A\n42=B\n*FF\n/00");
    t.prepare();
    struct Case {
        QByteArray bytes;
        int64_t start, end;
        const char16_t *text;
    } cases[] = {
        {QByteArray("\x41\xFF\x42\x00\x41", 5), 0, 4, u"A\r\nB{END}\r\n\r\nA\r\n"},
        {QByteArray("\x41\xFF", 2), 0, 1, u"A\r\n{END}\r\n\r\n"}, // a range ending on a line break
        {QByteArray("\x41\x43", 2), 0, 1, u"A{0043}\r\n"},        // an unset byte reads as its placeholder
        {QByteArray("\x41\x42\x41", 3), 1, 1, u"B\r\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(extract(c.bytes, t, c.start, c.end), QString::fromUtf16(c.text));

    // Equal codes: the line break wins and no "{END}" appears except at the very end.
    TCharTable same;
    same.load(u"0\n41=A");
    same.prepare();
    EXPECT_EQ(extract(QByteArray("\x41\x00\x41", 3), same, 0, 2), u"A\r\nA\r\n");

    // A character the code page cannot hold is reported, never written as "?".
    TCharTable wide;
    wide.load(u"0\n41=テ");
    wide.prepare();
    QByteArray out;
    QString error;
    EXPECT_FALSE(extractScript(reinterpret_cast<const uint8_t *>("\x41"), 0, 0, wide, kCp, false, out, &error));
    EXPECT_TRUE(error.contains(u"テ")) << error.toStdString();
    out.clear();
    ASSERT_TRUE(extractScript(reinterpret_cast<const uint8_t *>("\x41"), 0, 0, wide, kCp, true, out));
    EXPECT_EQ(out, QByteArray("\xEF\xBB\xBF") + QStringLiteral("テ\r\n").toUtf8());
}

TEST(Script, ExtractThenEncodeGivesTheSameBytes)
{
    const TCharTable t = scriptTable();
    QRandomGenerator rng(11);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(rng.bounded(1, 300)), 0);
        for (char &b : bytes) {
            const int r = int(rng.bounded(100));
            b = char(r < 8 ? 0xFE : r < 12 ? 0x00 : int(rng.bounded(256)));
        }
        if (round % 5 == 0) bytes.back() = char(0xFE); // ranges that end on a line break
        // Through the file's bytes, as a user's editor would see them.
        QByteArray file;
        ASSERT_TRUE(extractScript(reinterpret_cast<const uint8_t *>(bytes.constData()), 0, bytes.size() - 1, t,
                                  kCp, false, file));
        const TEncodedScript encoded = encodeScript(decodeTextFile(file, kCp), t);
        ASSERT_TRUE(encoded.unknown.isEmpty());
        const TInsertPlan plan = planInsertion(encoded, 0, bytes.size() - 1, bytes.size());
        ASSERT_TRUE(plan.fits) << plan.message.toStdString();
        EXPECT_EQ(encoded.bytes.left(plan.count), bytes) << round;
        EXPECT_EQ(plan.roomLeft, 0);
        if (bytes.back() != char(0xFE)) {
            EXPECT_EQ(encoded.bytes, bytes); // the whole text, too
        }
    }
}

// An unedited script written back over the file it came from changes no byte, whether it is written
// as a whole (no end) or up to the range's end, for ranges anywhere in a larger file, ending on any
// kind of byte (a line break, an end code, a line break then an end code, a letter).
TEST(Script, UneditedRoundTripLeavesEveryByteOfTheFile)
{
    const TCharTable t = scriptTable();
    QRandomGenerator rng(24);
    const QByteArray endings[] = {QByteArray("\xFE", 1), QByteArray("\x00", 1), QByteArray("\xFE\x00", 2),
                                  QByteArray("\x05", 1), QByteArray("\x00\xFE", 2)};
    for (int round = 0; round < 150; ++round) {
        QByteArray file(600, 0);
        for (char &b : file) {
            const int r = int(rng.bounded(100));
            b = char(r < 8 ? 0xFE : r < 12 ? 0x00 : int(rng.bounded(256)));
        }
        const int64_t start = rng.bounded(1, 200);
        QByteArray range(int(rng.bounded(1, 250)), 0);
        for (char &b : range) b = file[int(start) + int(&b - range.data())];
        range = range.left(std::max<qsizetype>(0, range.size() - 2)) + endings[round % 5];
        file.replace(int(start), range.size(), range);
        const int64_t end = start + range.size() - 1;
        // The byte after the range is never the end code here: writing one there would show.
        file[int(end) + 1] = char(0x41);
        QByteArray script;
        ASSERT_TRUE(extractScript(reinterpret_cast<const uint8_t *>(file.constData()), start, end, t, kCp, false,
                                  script));
        const TEncodedScript encoded = encodeScript(decodeTextFile(script, kCp), t);
        ASSERT_TRUE(encoded.unknown.isEmpty());
        for (const int64_t givenEnd : {int64_t(-1), end}) {
            const TInsertPlan plan = planInsertion(encoded, start, givenEnd, file.size());
            ASSERT_TRUE(plan.fits) << plan.message.toStdString();
            QByteArray written = file;
            written.replace(int(start), int(plan.count), encoded.bytes.left(plan.count));
            EXPECT_EQ(written, file) << "round " << round << ", end " << givenEnd;
            EXPECT_LE(plan.count, range.size()) << round; // never past the range
        }
    }
    // Also when the range is the end of the file: the closing mark has no byte to go to.
    QByteArray file("\x01\x02\xFE", 3);
    QByteArray script;
    ASSERT_TRUE(extractScript(reinterpret_cast<const uint8_t *>(file.constData()), 0, 2, t, kCp, false, script));
    EXPECT_EQ(planInsertion(encodeScript(decodeTextFile(script, kCp), t), 0, -1, 3).count, 3);
}

// The closing "{END}" is only the last thing written: empty lines an editor adds after it write
// nothing, so it stays the closing mark; text after it makes it an ordinary end code.
TEST(Script, ClosingEndIsTheLastThingWritten)
{
    const TCharTable t = scriptTable();
    struct Case {
        const char16_t *text;
        bool closing;
    } cases[] = {
        {u"AB\r\n{END}\r\n\r\n", true}, {u"AB\r\n{END}", true},         {u"AB\r\n{END}\r\n\r\n\r\n", true},
        {u"AB{END}\r\n\r\n", false},      {u"AB\r\n{END}\r\n\r\nC", false}, {u"AB\r\n{END}\r\n\r\n\r\n\r\n", false},
        {u"AB{^}{END}\r\n\r\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeScript(QString::fromUtf16(c.text), t).closingEnd, c.closing) << QString::fromUtf16(c.text).toStdString();
}

// Fed in pieces of any size, the extractor writes what one call writes, handing its text on in
// pieces of bounded size however long the entries and the range are.
TEST(Script, ExtractorStreamsInBoundedPieces)
{
    TCharTable t;
    t.load(QStringLiteral("0\n*FE\n/00\n41=") + QString(1000, u'Ж') + QStringLiteral("\n42=B\n"));
    t.prepare();
    QRandomGenerator rng(7);
    QByteArray bytes(20000, 0);
    for (char &b : bytes) b = "\x41\x42\xFE\x00\x43"[rng.bounded(5)];
    bytes.back() = char(0xFE);
    for (const bool utf8 : {false, true}) {
        QByteArray whole;
        ASSERT_TRUE(extractScript(reinterpret_cast<const uint8_t *>(bytes.constData()), 0, bytes.size() - 1, t, kCp,
                                  utf8, whole));
        QByteArray streamed;
        qsizetype largest = 0;
        TScriptExtractor extractor(t, kCp, utf8, [&](const char *data, qsizetype size) {
            streamed.append(data, size);
            largest = std::max(largest, size);
        });
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype n = std::min<qsizetype>(rng.bounded(1, 700), bytes.size() - at);
            ASSERT_TRUE(extractor.add(reinterpret_cast<const uint8_t *>(bytes.constData()) + at, n));
            at += n;
        }
        extractor.finish();
        EXPECT_EQ(streamed, whole);
        EXPECT_GT(whole.size(), 2 * TScriptExtractor::kFlushSize);
        EXPECT_LE(largest, TScriptExtractor::kFlushSize + 3000 + 16);
    }
}

TEST(Script, EncodingRulesAndProblems)
{
    const TCharTable t = scriptTable();
    // Placeholders name their codes, also for codes with a text of their own; two-byte codes are
    // written high byte first; an END line's following empty line is the separator.
    TEncodedScript e = encodeScript(u"A{0001}{0102}\r\n{END}\r\n\r\nB", t);
    EXPECT_EQ(e.bytes, QByteArray("\x01\x01\x01\x02\xFE\x00\x02", 7));
    EXPECT_FALSE(e.closingEnd);
    EXPECT_TRUE(e.unknown.isEmpty());
    e = encodeScript(u"A\r\n{END}\r\n\r\n", t);
    EXPECT_TRUE(e.closingEnd);

    e = encodeScript(u"AB\r\nA@B~\r\n", t);
    ASSERT_EQ(e.unknown.size(), 2);
    EXPECT_EQ(e.unknown[0].line, 2);
    EXPECT_EQ(e.unknown[0].column, 2);
    EXPECT_EQ(e.unknown[0].character, u"@");
    EXPECT_EQ(e.unknown[1].column, 4);
    EXPECT_FALSE(planInsertion(e, 0, -1, 100).fits);
    EXPECT_TRUE(planInsertion(e, 0, -1, 100).message.contains(u"строка 2, столбец 2: «@»"));

    const TEncodedScript ok = encodeScript(u"ABC", t);
    struct Case {
        int64_t start, end, size;
        bool fits;
        int64_t count, tooLong, left;
    } cases[] = {
        {0, -1, 10, true, 3, 0, 7}, {8, -1, 10, false, 0, 1, 0}, {5, 7, 10, true, 3, 0, 0},
        {5, 8, 10, true, 3, 0, 1},  {5, 6, 10, false, 0, 1, 0},  {5, 100, 7, false, 0, 1, 0},
        {10, -1, 10, false, 0, 0, 0}, {5, 4, 10, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const TInsertPlan p = planInsertion(ok, c.start, c.end, c.size);
        EXPECT_EQ(p.fits, c.fits) << c.start << " " << c.end;
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.tooLongBy, c.tooLong);
        EXPECT_EQ(p.roomLeft, c.left);
        EXPECT_FALSE(p.message.isEmpty());
    }
    EXPECT_EQ(planInsertion(ok, 8, -1, 10).message, u"Текст не помещается: он длиннее на 1 байт. Ничего не записано.");
}

TEST(TextFile, ByteOrderMarkAndCheckedEncoding)
{
    bool utf8 = false;
    EXPECT_EQ(decodeTextFile("\xEF\xBB\xBF\xD0\x96", kCp, &utf8), u"Ж");
    EXPECT_TRUE(utf8);
    EXPECT_EQ(decodeTextFile("\xC6", kCp, &utf8), u"Ж");
    EXPECT_FALSE(utf8);
    QByteArray out;
    qsizetype bad = -1;
    EXPECT_TRUE(encodeTextChecked(QStringLiteral("Жa"), kCp, false, out, &bad));
    EXPECT_EQ(out, QByteArray("\xC6" "a"));
    EXPECT_FALSE(encodeTextChecked(QStringLiteral("aЖテb"), kCp, false, out, &bad));
    EXPECT_EQ(bad, 2);
    // Whole files too: nothing is written, and the message names the character.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hits.rss"));
    QString error;
    EXPECT_FALSE(writeTextLines(path, kCp, {QStringLiteral("00000001 テスト=0102")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("テ"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

namespace {

TCharTable communityTable(const test::CommunityTable &c)
{
    TCharTable t;
    t.load(decodeTableFile(c.table, kCp));
    t.prepare();
    return t;
}

} // namespace

// Tables in the translators' forms: the dump shows their labels and line breaks, and encodes back to
// the same bytes; fed in pieces of any size (a byte sequence split between pieces), the dump is the
// same.
TEST(Script, CommunityTablesDumpAndEncodeBack)
{
    for (const test::CommunityTable &c : {test::italianTable(), test::japaneseTable(), test::russianTable()}) {
        const TCharTable t = communityTable(c);
        const auto *bytes = reinterpret_cast<const uint8_t *>(c.bytes.constData());
        QByteArray out;
        ASSERT_TRUE(extractScript(bytes, 0, c.bytes.size() - 1, t, kCp, true, out)) << c.name;
        EXPECT_EQ(out, "\xEF\xBB\xBF" + c.dump) << c.name;
        const TEncodedScript encoded = encodeScript(decodeTextFile(out, kCp), t);
        EXPECT_TRUE(encoded.unknown.isEmpty()) << c.name << describeProblems(encoded.unknown).toStdString();
        EXPECT_EQ(encoded.bytes.toHex(' '), c.bytes.toHex(' ')) << c.name;

        QByteArray streamed;
        TScriptExtractor extractor(t, kCp, true, [&](const char *data, qsizetype size) { streamed.append(data, size); });
        for (qsizetype at = 0; at < c.bytes.size(); ++at) ASSERT_TRUE(extractor.add(bytes + at, 1));
        extractor.finish();
        EXPECT_EQ(streamed, out) << c.name;
    }
    // A space at code 00 in a table without special codes is a space: a text with spaces inserts.
    const TCharTable italian = communityTable(test::italianTable());
    EXPECT_EQ(encodeScript(u"A B\nCa", italian).bytes, QByteArray("\x41\x00\x42\xFE\x43\x61", 6));
    // Line breaks of an entry's text are not needed to insert it, and a label takes its parameters.
    const TCharTable russian = communityTable(test::russianTable());
    EXPECT_EQ(encodeScript(u"А[nl]Б[color 7F][end]", russian).bytes, QByteArray("\x80\xFE\x81\xFC\x7F\xFF"));
}

// Random bytes over the tables' codes (sequences, their first bytes, control codes and their
// parameters, special codes), cut anywhere: the dump encodes back to the bytes it came from.
TEST(Script, CommunityTablesRoundTripRandomBytes)
{
    QRandomGenerator rng(27);
    const struct {
        test::CommunityTable table;
        QByteArray codes;
    } cases[] = {
        {test::italianTable(), QByteArray("\x41\x00\xE8\xFE\xFF\x43\x12", 7)},
        {test::japaneseTable(), QByteArray("\xF0\xBF\xC0\xF1\xA0\xB0\x0A\x00\x81\x20\x33", 11)},
        {test::russianTable(), QByteArray("\x80\xA0\x20\xFE\xFF\xFC\xFD\x21\x05", 9)},
    };
    for (const auto &c : cases) {
        const TCharTable t = communityTable(c.table);
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes(int(rng.bounded(1, 60)), 0);
            for (char &b : bytes) b = c.codes[int(rng.bounded(int(c.codes.size())))];
            QByteArray out;
            ASSERT_TRUE(extractScript(reinterpret_cast<const uint8_t *>(bytes.constData()), 0, bytes.size() - 1, t,
                                      kCp, true, out));
            const TEncodedScript encoded = encodeScript(decodeTextFile(out, kCp), t);
            ASSERT_TRUE(encoded.unknown.isEmpty()) << c.table.name;
            const TInsertPlan plan = planInsertion(encoded, 0, bytes.size() - 1, bytes.size());
            ASSERT_TRUE(plan.fits) << c.table.name << " " << plan.message.toStdString();
            EXPECT_EQ(encoded.bytes.left(plan.count).toHex(' '), bytes.toHex(' '))
                << c.table.name << "\n" << out.toStdString();
        }
    }
}
