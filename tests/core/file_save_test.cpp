// Replacing a file by a complete new copy: the original's permission bits survive exactly, and pipes
// and devices are never renamed over.
#include "core/error.h"
#include "core/file_io.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ktm;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(FileSave, ReplacedFileKeepsTheOriginalsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rom.bin"));
    // Read-only ones too: the owner may not be able to write them, but root can, and saving then must
    // not make them writable.
    for (const mode_t mode : {0644, 0600, 0640, 0604, 0755, 0444, 0400, 0440}) {
        SCOPED_TRACE(mode);
        QFile::remove(path);
        test::writeFile(path, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        const uint8_t bytes[] = {'n', 'e', 'w', '!'};
        if (::geteuid() != 0 && !(mode & S_IWUSR)) {
            // Anyone else is refused, and the file stays.
            EXPECT_THROW(writeWholeFile(path, bytes, sizeof bytes), KtmError);
            EXPECT_EQ(test::readFile(path), QByteArray("old"));
        } else {
            writeWholeFile(path, bytes, sizeof bytes);
            EXPECT_EQ(test::readFile(path), QByteArray("new!"));
        }
        EXPECT_EQ(modeOf(path) & 07777, mode);
    }
    // A new file gets the usual permissions for new files.
    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    writeWholeFile(fresh, reinterpret_cast<const uint8_t *>("x"), 1);
    EXPECT_EQ(modeOf(fresh) & 0777, 0666u & ~mask);
}

TEST(FileSave, PipesAreNotReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_THROW(writeWholeFile(fifo, reinterpret_cast<const uint8_t *>("x"), 1), KtmError);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}
