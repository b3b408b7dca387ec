// Whole-file reading straight into the document block, and replace-after-complete-write saving.
#include "file_io.h"

#include "crc32.h"
#include "error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ktm {

int64_t fileWriteTimeNs(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

namespace {

std::function<void(const QString &)> &openedHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// The file's status when `path` names an existing regular file; throws KtmError starting with
// `cannot` otherwise.
struct stat regularFileStatus(const QString &path, const QString &cannot)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw KtmError(cannot + QStringLiteral("The file does not exist."));
    if (info.isDir())
        throw KtmError(cannot + QStringLiteral("It is a folder, not a file."));
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw KtmError(cannot + QStringLiteral("It is not a regular file."));
    return st;
}

} // namespace

void setReadWholeFileOpenedHook(std::function<void(const QString &path)> hook)
{
    openedHook() = std::move(hook);
}

LoadedFile readWholeFile(const QString &path, int64_t tail)
{
    const QString cannot = QStringLiteral("Cannot open file \"%1\". ").arg(path);
    const struct stat st = regularFileStatus(path, cannot);
    const int64_t size = int64_t(st.st_size);
    if (size > kMaxDocumentFileSize)
        throw KtmError(cannot + QStringLiteral("The file is too large (%1 bytes).").arg(size));

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw KtmError(cannot + QString::fromLocal8Bit(std::strerror(errno)));
    if (openedHook())
        openedHook()(path);
    LoadedFile out;
    out.block = TBitStream::allocateBlock(size + tail);
    if (!out.block) {
        ::close(fd);
        throw KtmError(cannot + QStringLiteral("Not enough memory."));
    }
    constexpr int64_t kBlock = TBitStream::kChecksumBlock;
    constexpr int64_t kChunk = 64 * kBlock; // 4 MiB: what one thread takes at a time (two huge pages)
    constexpr int64_t kPiece = 8 * kBlock;  // 512 KiB: read and then checksummed
    out.blockCrcs.assign(size_t((size + kBlock - 1) / kBlock), 0);
    uint8_t *base = out.block.get();
    std::atomic<int> error{0};
    std::atomic<bool> shrank{false};
    // Reads chunks first, first + step, ...; a file that shrank meanwhile fails the read rather than
    // opening padded with zeros that a later save would write back.
    auto work = [&](int64_t first, int64_t step) {
        for (int64_t chunk = first; chunk * kChunk < size && !error.load() && !shrank.load(); chunk += step) {
            const int64_t chunkEnd = std::min(chunk * kChunk + kChunk, size);
            // Read in pieces small enough to be checksummed while they are still in the core's cache.
            for (int64_t start = chunk * kChunk; start < chunkEnd; start += kPiece) {
                const int64_t len = std::min(kPiece, chunkEnd - start);
                int64_t done = 0;
                while (done < len) {
                    const ssize_t n = ::pread(fd, base + start + done, size_t(len - done), off_t(start + done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0) {
                        error.store(errno);
                        return;
                    }
                    if (n == 0) {
                        shrank.store(true);
                        return;
                    }
                    done += n;
                }
                for (int64_t b = start; b < start + len; b += kBlock)
                    out.blockCrcs[size_t(b / kBlock)] = Crc32Update(0, base + b, size_t(std::min(kBlock, size - b)));
            }
        }
    };
    if (size > 2 * kChunk) {
        std::thread second(work, 1, 2);
        work(0, 2);
        second.join();
    } else {
        work(0, 1);
    }
    ::close(fd);
    if (error.load())
        throw KtmError(QStringLiteral("Cannot read file \"%1\". %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error.load()))));
    if (shrank.load())
        throw KtmError(QStringLiteral("Cannot read file \"%1\". It became shorter than %2 bytes while it was "
                                      "being read; another program may be writing it. Try again.")
                           .arg(path)
                           .arg(size));
    out.fileSize = size;
    out.writeTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return out;
}

FileRange readFileRange(const QString &path, int64_t offset, int64_t count)
{
    const QString cannot = QStringLiteral("Cannot open file \"%1\". ").arg(path);
    regularFileStatus(path, cannot);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw KtmError(cannot + file.errorString());
    FileRange out;
    out.fileSize = file.size(); // of the open file, so a later rename over the path does not matter
    if (offset < 0 || count <= 0 || offset >= out.fileSize)
        return out;
    const int64_t want = std::min(count, out.fileSize - offset);
    auto readError = [&](const QString &why) {
        return KtmError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, why));
    };
    if (!file.seek(offset))
        throw readError(file.errorString());
    out.bytes.resize(qsizetype(want));
    int64_t done = 0;
    while (done < want) {
        const qint64 n = file.read(out.bytes.data() + done, want - done);
        if (n < 0)
            throw readError(file.errorString());
        if (n == 0)
            throw readError(QStringLiteral("The file became shorter while it was read."));
        done += n;
    }
    return out;
}

void openForReplace(QSaveFile &f)
{
    const QString path = f.fileName();
    // The original as it is now (through a symbolic link, as QSaveFile writes to the link's target).
    struct stat original {};
    const bool replacing = ::stat(QFile::encodeName(path).constData(), &original) == 0;
    // Renaming over a pipe or a device would replace the node itself.
    if (replacing && !S_ISREG(original.st_mode) && !S_ISDIR(original.st_mode))
        throw KtmError(QStringLiteral("Cannot write file \"%1\". It is not a regular file.").arg(path));
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        throw KtmError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    if (!replacing)
        return;
    // QSaveFile copies the permissions the current user has, so a read-only file saved by root would
    // come back writable: give the temporary file the original's bits and owner directly. Only root may
    // give a file away; for anyone else the owner is theirs already and a failure changes nothing.
    const int fd = f.handle();
    if (::fchown(fd, original.st_uid, original.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), original.st_gid);
    if (::fchmod(fd, original.st_mode & 07777) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        f.cancelWriting();
        throw KtmError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, why));
    }
}

void writeWholeFile(const QString &path, const uint8_t *data, int64_t size)
{
    QSaveFile f(path);
    openForReplace(f);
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

SmallFile readSmallFile(const QString &path, int64_t maxSize)
{
    SmallFile out;
    const QByteArray name = QFile::encodeName(path);
    auto failed = [&](int err) {
        out.status = err == ENOENT || err == ENOTDIR ? SmallFileStatus::Missing : SmallFileStatus::Failed;
        out.error = QString::fromLocal8Bit(std::strerror(err));
        return out;
    };
    struct stat st {};
    if (path.isEmpty())
        return failed(ENOENT);
    // Decide from the name first, so that a device is never opened.
    if (::stat(name.constData(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode)) {
        out.status = SmallFileStatus::NotRegular;
        return out;
    }
    if (int64_t(st.st_size) > maxSize) {
        out.status = SmallFileStatus::TooLarge;
        return out;
    }
    // Non-blocking, so that a pipe put in the file's place meanwhile cannot hang the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.status = SmallFileStatus::NotRegular;
        return out;
    }
    // Read until the end, however the file changed since: it may have grown past the limit.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<int64_t>(int64_t(st.st_size), maxSize) + 1));
    int64_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maxSize)
                break;
            bytes.resize(qsizetype(std::min<int64_t>(2 * done, maxSize + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failed(err);
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > maxSize) {
        out.status = SmallFileStatus::TooLarge;
        return out;
    }
    bytes.truncate(qsizetype(done));
    out.status = SmallFileStatus::Read;
    out.bytes = std::move(bytes);
    return out;
}

} // namespace ktm
