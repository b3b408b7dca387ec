// Whole-file reading straight into the document block, and replace-after-complete-write saving.
#include "file_io.h"

#include "error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace ktm {

int64_t fileWriteTimeNs(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

LoadedFile readWholeFile(const QString &path, int64_t tail)
{
    const QString cannot = QStringLiteral("Cannot open file \"%1\". ").arg(path);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw KtmError(cannot + QStringLiteral("The file does not exist."));
    if (info.isDir())
        throw KtmError(cannot + QStringLiteral("It is a folder, not a file."));
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw KtmError(cannot + QStringLiteral("It is not a regular file."));
    const int64_t size = int64_t(st.st_size);
    if (size > kMaxDocumentFileSize)
        throw KtmError(cannot + QStringLiteral("The file is too large (%1 bytes).").arg(size));

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw KtmError(cannot + f.errorString());
    LoadedFile out;
    out.block = TBitStream::allocateBlock(size + tail);
    if (!out.block)
        throw KtmError(cannot + QStringLiteral("Not enough memory."));
    int64_t done = 0;
    while (done < size) {
        const qint64 n = f.read(reinterpret_cast<char *>(out.block.get()) + done, size - done);
        if (n < 0)
            throw KtmError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
        if (n == 0)
            break; // the file shrank while being read: keep what is there, the rest stays zero
        done += n;
    }
    out.fileSize = size;
    out.writeTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return out;
}

void writeWholeFile(const QString &path, const uint8_t *data, int64_t size)
{
    QSaveFile f(path);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        throw KtmError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    int64_t done = 0;
    while (done < size) {
        const qint64 n = f.write(reinterpret_cast<const char *>(data) + done, size - done);
        if (n <= 0) {
            const QString why = f.errorString();
            f.cancelWriting();
            throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, why));
        }
        done += n;
    }
    if (!f.commit())
        throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

} // namespace ktm
