// Reading a file in pieces: the bytes it had when opened, in order; a file that shrinks under the read
// fails it with a message naming the file; what is not a regular file is refused before reading.
#include "core/error.h"
#include "core/file_io.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ktm;

namespace {

QByteArray numbered(int size)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + (i >> 8));
    return bytes;
}

// Everything the reader gives, in pieces of `piece` bytes.
QByteArray readAll(FilePieceReader &reader, int64_t piece)
{
    QByteArray all;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (int64_t n; (n = reader.read(buffer.data(), piece)) > 0;) {
        EXPECT_LE(n, piece);
        all.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(n));
        EXPECT_EQ(reader.position(), all.size());
    }
    return all;
}

} // namespace

TEST(FilePieceReader, ReadsTheBytesTheFileHadWhenOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rom.bin"));
    const QByteArray bytes = numbered(1000);
    test::writeFile(path, bytes);
    for (int64_t piece : {int64_t(1), int64_t(64), int64_t(999), int64_t(4096)}) {
        FilePieceReader reader(path);
        EXPECT_EQ(reader.size(), 1000);
        EXPECT_EQ(readAll(reader, piece), bytes) << piece;
    }
    // Bytes appended after the open are not read: the file is what it was.
    FilePieceReader reader(path);
    QFile more(path);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("appended");
    more.close();
    EXPECT_EQ(readAll(reader, 300), bytes);

    test::writeFile(path, QByteArray());
    FilePieceReader empty(path);
    uint8_t b = 0;
    EXPECT_EQ(empty.read(&b, 1), 0);
}

TEST(FilePieceReader, AFileThatShrinksFailsTheReadAndNamesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shrinking.bin"));
    std::vector<uint8_t> buffer(256);
    // Cut after the first piece to a length inside the next piece, at a piece boundary, and to nothing.
    for (int64_t cutTo : {int64_t(300), int64_t(512), int64_t(0)}) {
        test::writeFile(path, numbered(1000));
        FilePieceReader reader(path);
        ASSERT_EQ(reader.read(buffer.data(), 256), 256);
        ASSERT_TRUE(QFile::resize(path, cutTo));
        try {
            while (reader.read(buffer.data(), 256) > 0) {
            }
            ADD_FAILURE() << "no error after cutting to " << cutTo;
        } catch (const KtmError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("shorter"))) << e.message().toStdString();
        }
    }
}

TEST(FilePieceReader, RefusesWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &path : {dir.path(), dir.filePath(QStringLiteral("missing.bin")), pipe, QString()}) {
        try {
            FilePieceReader reader(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const KtmError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Cannot open file"))) << e.message().toStdString();
        }
    }
}
