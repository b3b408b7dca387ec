// Scripts: extraction layout, encoding back, and whether an insertion fits.
#include "text/char_table.h"
#include "text/script.h"
#include "text/text_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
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
