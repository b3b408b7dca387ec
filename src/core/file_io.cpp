// Whole-file reading straight into the document block, and replace-after-complete-write saving.
#include "file_io.h"

#include "crc32.h"
#include "error.h"

#include <QFile>
#include <QFileInfo>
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

QString shrankMessage(const QString &path, int64_t size)
{
    return QStringLiteral("Cannot read file \"%1\". It became shorter than %2 bytes while it was being read; another "
                          "program may be writing it. Try again.")
        .arg(path)
        .arg(size);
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
        throw KtmError(shrankMessage(path, size));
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

namespace {

std::function<void(const QString &, int64_t)> &beforeReadHook()
{
    static std::function<void(const QString &, int64_t)> hook;
    return hook;
}

} // namespace

void FilePieceReader::setBeforeReadHook(std::function<void(const QString &, int64_t)> hook)
{
    beforeReadHook() = std::move(hook);
}

FilePieceReader::FilePieceReader(const QString &path) : m_path(path)
{
    const QString cannot = QStringLiteral("Cannot open file \"%1\". ").arg(path);
    regularFileStatus(path, cannot);
    // Non-blocking, so that a pipe put in the file's place meanwhile cannot hang the open; the status of
    // what was opened decides.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0)
        throw KtmError(cannot + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw KtmError(cannot + QStringLiteral("It is not a regular file."));
    }
    m_size = int64_t(st.st_size);
    (void)::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FilePieceReader::~FilePieceReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int64_t FilePieceReader::read(uint8_t *into, int64_t max)
{
    const int64_t want = std::min(max, m_size - m_position);
    if (want <= 0)
        return 0;
    if (beforeReadHook())
        beforeReadHook()(m_path, m_position);
    int64_t done = 0;
    while (done < want) {
        const ssize_t n = ::read(m_fd, into + done, size_t(want - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw KtmError(QStringLiteral("Cannot read file \"%1\". %2")
                               .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            throw KtmError(shrankMessage(m_path, m_size));
        done += n;
    }
    m_position += done;
    return done;
}

namespace {

std::atomic<int64_t> g_testSpaceLeft{-1};

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The permission bits a new file gets: 0666 less the process's umask, read without changing it where
// the system tells it.
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}

} // namespace

void SafeSaveFile::setTestSpaceLeft(int64_t bytes) { g_testSpaceLeft.store(bytes); }

SafeSaveFile::SafeSaveFile(const QString &path) : m_path(path) {}

SafeSaveFile::~SafeSaveFile() { discard(); }

void SafeSaveFile::open()
{
    const QString cannot = QStringLiteral("Cannot create file \"%1\". ").arg(m_path);
    if (m_path.isEmpty())
        throw KtmError(cannot + QStringLiteral("No file name was given."));
    const QFileInfo info(m_path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    m_target = QFile::encodeName(target);
    struct stat original {};
    const bool replacing = ::stat(m_target.constData(), &original) == 0;
    if (replacing && S_ISDIR(original.st_mode))
        throw KtmError(cannot + QStringLiteral("It is a folder, not a file."));
    // Renaming over a pipe or a device would replace the node itself.
    if (replacing && !S_ISREG(original.st_mode))
        throw KtmError(QStringLiteral("Cannot write file \"%1\". It is not a regular file.").arg(m_path));
    // The folder may let us rename over a file we may not write; the owner's protection stands.
    if (replacing && ::access(m_target.constData(), W_OK) != 0)
        throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, systemReason(errno)));
    const int slash = m_target.lastIndexOf('/');
    m_temp = m_target.left(slash + 1) + '.' + m_target.mid(slash + 1) + ".ktm-XXXXXX";
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw KtmError(cannot + systemReason(errno));
    if (replacing) {
        // Only root may give a file away; for anyone else the owner is theirs already and a failure
        // changes nothing.
        if (::fchown(m_fd, original.st_uid, original.st_gid) != 0)
            (void)::fchown(m_fd, uid_t(-1), original.st_gid);
    }
    if (::fchmod(m_fd, replacing ? (original.st_mode & 07777) : newFileMode()) != 0) {
        const int err = errno;
        discard();
        throw KtmError(cannot + systemReason(err));
    }
    m_error = 0;
    m_written = m_flushedTo = 0;
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 SafeSaveFile::writeData(const char *data, qint64 len)
{
    if (m_fd < 0 || m_error)
        return -1;
    qint64 done = 0;
    while (done < len) {
        size_t want = size_t(len - done);
        const int64_t left = g_testSpaceLeft.load();
        if (left >= 0) {
            if (left == 0) {
                errno = ENOSPC;
                m_error = ENOSPC;
                break;
            }
            want = size_t(std::min<int64_t>(int64_t(want), left));
        }
        const ssize_t n = ::write(m_fd, data + done, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            break;
        }
        if (left >= 0)
            g_testSpaceLeft.fetch_sub(n);
        done += n;
        m_written += n;
    }
    // Large files: start writing each 8 MiB out to the disk as soon as it is complete, so that the
    // flush before the rename waits only for the last piece rather than for the whole file.
    constexpr int64_t kWriteBehind = int64_t(8) << 20;
    if (m_written - m_flushedTo >= kWriteBehind) {
        (void)::sync_file_range(m_fd, off_t(m_flushedTo), off_t(m_written - m_flushedTo), SYNC_FILE_RANGE_WRITE);
        m_flushedTo = m_written;
    }
    if (m_error) {
        setErrorString(systemReason(m_error));
        return -1; // a partly written piece is a failed write: the file will not be committed
    }
    return done;
}

void SafeSaveFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temp.constData());
    }
    if (m_finished) {
        m_finished = false;
        ::unlink(m_temp.constData());
    }
    if (isOpen())
        QIODevice::close();
}

void SafeSaveFile::fail(const QString &why)
{
    discard();
    throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, why));
}

void SafeSaveFile::cancelWriting() { discard(); }

QString SafeSaveFile::writeError() const { return m_error ? systemReason(m_error) : QString(); }

void SafeSaveFile::finish()
{
    if (m_finished)
        return;
    if (m_fd < 0)
        fail(QStringLiteral("The file was not open for writing."));
    if (m_error)
        fail(systemReason(m_error));
    // The data reaches the disk before the name does, so a crash never leaves a short file in place.
    if (::fsync(m_fd) != 0)
        fail(systemReason(errno));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(m_temp.constData());
        fail(systemReason(err));
    }
    m_finished = true;
}

void SafeSaveFile::commit()
{
    finish();
    m_finished = false;
    if (::rename(m_temp.constData(), m_target.constData()) != 0) {
        const int err = errno;
        ::unlink(m_temp.constData());
        fail(systemReason(err));
    }
    QIODevice::close();
    // The rename itself is made durable with the folder; a failure here leaves a complete file either way.
    const int slash = m_target.lastIndexOf('/');
    const int dir = ::open(slash > 0 ? m_target.left(slash).constData() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

bool writeWholeFile(const QString &path, const uint8_t *data, int64_t size,
                    const std::function<bool(int64_t written)> &progress)
{
    SafeSaveFile f(path);
    f.open();
    const int64_t piece = progress ? int64_t(4) << 20 : int64_t(64) << 20;
    for (int64_t done = 0; done < size; done += piece) {
        const int64_t n = std::min(piece, size - done);
        if (f.write(reinterpret_cast<const char *>(data) + done, n) != n)
            break; // commit() reports the reason
        if (progress && !progress(done + n)) {
            f.cancelWriting();
            return false;
        }
    }
    f.commit();
    return true;
}

void copyFile(const QString &from, const QString &to)
{
    FilePieceReader in(from); // a file that shrinks meanwhile fails the copy rather than cutting it short
    SafeSaveFile out(to);
    out.open();
    std::vector<uint8_t> piece(size_t(1) << 20);
    while (const int64_t n = in.read(piece.data(), int64_t(piece.size()))) {
        if (out.write(reinterpret_cast<const char *>(piece.data()), n) != n)
            break; // commit() reports why
    }
    out.commit();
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
