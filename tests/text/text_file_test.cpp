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
    for (const Case &c : cases) {
        ASSERT_TRUE(isValidCodePage(QString::fromLatin1(c.codePage))) << c.codePage;
        ASSERT_TRUE(writeTextLines(p, QString::fromLatin1(c.codePage), {c.text, QStringLiteral("x")}));
        EXPECT_EQ(test::readFile(p), c.bytes + "\r\nx\r\n") << c.codePage;
        QStringList lines;
        ASSERT_TRUE(readTextLines(p, QString::fromLatin1(c.codePage), lines));
        EXPECT_EQ(lines, (QStringList{c.text, QStringLiteral("x")}));
    }
    EXPECT_EQ(decodeTextLines("a\nb\r\nc", QStringLiteral("windows-1251")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(isValidCodePage(QStringLiteral("no-such-code-page")));
}
