// Text files in the configured code page.
#include "support/test_support.h"
#include "text/text_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

TEST(TextFile, CodePagesRoundTripWithCrLf)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.txt"));
    struct Case {
        const char *codePage;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"windows-1251", QStringLiteral("Привет"), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")},
        {"Shift_JIS", QStringLiteral("テスト"), QByteArray("\x83\x65\x83\x58\x83\x67")},
        {"IBM437", QStringLiteral("é"), QByteArray("\x82")},
    };
    // For each case, writeTextLines must end every line with CRLF, the last one included, and
    // readTextLines must split those bytes back into the same two lines without the breaks.
    for (const Case &c : cases) {
        // Checking the code page first makes a platform without that codec fail with the code
        // page's name, not as a byte mismatch further down.
        ASSERT_TRUE(isValidCodePage(QString::fromLatin1(c.codePage))) << c.codePage;
        ASSERT_TRUE(writeTextLines(p, QString::fromLatin1(c.codePage), {c.text, QStringLiteral("x")}));
        EXPECT_EQ(test::readFile(p), c.bytes + "\r\nx\r\n") << c.codePage;
        QStringList lines;
        ASSERT_TRUE(readTextLines(p, QString::fromLatin1(c.codePage), lines));
        EXPECT_EQ(lines, (QStringList{c.text, QStringLiteral("x")}));
    }
    // A bare LF and a CRLF both end a line, and trailing text without any break still counts as
    // the third line.
    EXPECT_EQ(decodeTextLines("a\nb\r\nc", QStringLiteral("windows-1251")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(isValidCodePage(QStringLiteral("no-such-code-page")));
}

// A table is UTF-8 with the mark, or when it is valid UTF-8 with bytes above 0x7F; otherwise it is in
// the code page.
TEST(TextFile, TableFilesGuessUtf8)
{
    const QString cp = QStringLiteral("windows-1251");
    struct Case {
        QByteArray bytes;
        bool utf8;
        QString text;
    } cases[] = {
        {"41=\xC3\xBC\r\n", true, QStringLiteral("41=ü\r\n")},
        {"\xEF\xBB\xBF" "41=A", true, QStringLiteral("41=A")},
        {"41=A\n", false, QStringLiteral("41=A\n")},
        {"41=\xC6\n", false, QStringLiteral("41=Ж\n")},        // not UTF-8
        {"41=\xD0\xB0\n42=\xC6", false, QStringLiteral("41=Р°\n42=Ж")}, // valid pieces, invalid as a whole
    };
    for (const Case &c : cases) {
        // The flag starts at the opposite of the expected answer, so the check below passes only
        // if decodeTableFile actually sets it.
        bool utf8 = !c.utf8;
        EXPECT_EQ(decodeTableFile(c.bytes, cp, &utf8), c.text) << c.bytes.toStdString();
        EXPECT_EQ(utf8, c.utf8) << c.bytes.toStdString();
    }
}
