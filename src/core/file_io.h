// Whole-file reading into a document block, reading a file in pieces, and safe whole-file writing.
#pragma once

#include "bit_stream.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace ktm {

// Largest file the document buffer takes: positions stay well inside signed 32-bit byte indexes
// with room for the workspace area and extra tiles behind the file.
constexpr int64_t kMaxDocumentFileSize = 0x7F000000;

struct LoadedFile {
    TBitStream::Block block; // the file's bytes followed by `tail` zero bytes
    int64_t fileSize = 0;
    int64_t writeTimeNs = -1;
    // Checksums of each TBitStream::kChecksumBlock bytes of the file, computed while reading.
    std::vector<uint32_t> blockCrcs;
};

// Reads a regular file whole into a fresh zero-filled block of file size + tail bytes. Large files
// are read by two threads in alternating chunks, each checksumming its chunks while they are hot in
// the cache.
// Throws KtmError with a message naming the file when it is missing, a folder, not a regular file,
// too large, unreadable, or when memory runs out.
LoadedFile readWholeFile(const QString &path, int64_t tail);
// Tests: a call made by readWholeFile after it has taken the file's size and opened it, before
// reading, so that a test can change the file under the read. Empty to remove.
void setReadWholeFileOpenedHook(std::function<void(const QString &path)> hook);

// Up to `count` bytes of a regular file from byte `offset`, read with one seek and a bounded read,
// so that time and memory do not depend on the file's size (which has no limit here).
struct FileRange {
    QByteArray bytes; // fewer than count when the file ends first; empty when offset >= fileSize
    int64_t fileSize = 0;
};
// Throws KtmError with a message naming the file when it is missing, a folder, not a regular file or
// unreadable, or when it ends before the size it had when opened.
FileRange readFileRange(const QString &path, int64_t offset, int64_t count);

// A regular file read from its start to the end it had when opened, in pieces into the caller's
// buffer, so that memory does not depend on the file's size. Bytes appended meanwhile are not read;
// a file that became shorter fails the read that meets its new end.
class FilePieceReader
{
public:
    // Opens the file. Throws KtmError with a message naming the file when it is missing, a folder,
    // not a regular file or cannot be opened.
    explicit FilePieceReader(const QString &path);
    ~FilePieceReader();
    FilePieceReader(const FilePieceReader &) = delete;
    FilePieceReader &operator=(const FilePieceReader &) = delete;

    int64_t size() const { return m_size; }     // when opened
    int64_t position() const { return m_position; }
    // Fills `into` with the next min(max, size() - position()) bytes and returns their count (0 once
    // all are read). Throws KtmError naming the file when reading fails or the file ends early.
    int64_t read(uint8_t *into, int64_t max);

    // Tests: a call before each read that is to return bytes, with the path and the position read
    // from, so that a test can change the file under the read. Empty to remove.
    static void setBeforeReadHook(std::function<void(const QString &path, int64_t position)> hook);

private:
    QString m_path;
    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

// A file written through a temporary beside it that replaces the original only once every byte is
// on the disk. Each write goes straight to the system (nothing is buffered here), so a full disk or a
// quota fails the write that hit it; commit() also flushes the data to the disk and closes before the
// rename, and fails on any error met since open(). Until then the original is untouched, and a
// destroyed, cancelled or failed file leaves no temporary behind.
// The temporary gets the original's permission bits exactly (a read-only original stays read-only even
// when the user may write it, as root can) and, where allowed, its owner and group; a new file gets the
// usual permissions for new files. A symbolic link is kept: its target is replaced. A path naming a
// pipe, device or socket is refused, never renamed over.
class SafeSaveFile : public QIODevice
{
public:
    explicit SafeSaveFile(const QString &path);
    ~SafeSaveFile() override;

    QString fileName() const { return m_path; }
    // Creates the temporary. Throws KtmError naming the file.
    void open();
    // Ends writing: throws KtmError naming the file and the system's reason when any write failed or
    // the data cannot be made durable (the original then stays). Files written together are all
    // finished before the first is committed.
    void finish();
    // Finishes when not done yet, then replaces the original by what was written. Throws KtmError as
    // finish() does, or when the rename fails.
    void commit();
    // Drops what was written; the original stays.
    void cancelWriting();
    // The system's reason when a write failed, else empty.
    QString writeError() const;
    bool isSequential() const override { return true; }

    // Tests: the number of bytes every later write may still put on the disk before it fails as a
    // full disk does (ENOSPC), across all files; negative (the default) for no limit.
    static void setTestSpaceLeft(int64_t bytes);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    void discard();
    [[noreturn]] void fail(const QString &why);

    QString m_path;   // as given, for messages
    QByteArray m_target; // the file replaced: the link's target when m_path is a symbolic link
    QByteArray m_temp;
    int m_fd = -1;
    int m_error = 0; // errno of the first failed write
    bool m_finished = false; // written, flushed and closed; the temporary waits for commit()
    int64_t m_written = 0;   // bytes written so far
    int64_t m_flushedTo = 0; // bytes handed to the disk ahead of the final flush
};

// Writes `size` bytes to `path` through a SafeSaveFile. Throws KtmError. With `progress`, the bytes go in
// 4 MiB pieces and `progress` is told the bytes written after each; when it returns false the write
// stops, the file stays as it was and the result is false.
bool writeWholeFile(const QString &path, const uint8_t *data, int64_t size,
                    const std::function<bool(int64_t written)> &progress = {});
// Copies a regular file to `to` through a SafeSaveFile, in pieces. Throws KtmError.
void copyFile(const QString &from, const QString &to);

// What readSmallFile found at a path.
enum class SmallFileStatus {
    Read,       // a regular file, read whole into `bytes`
    Missing,    // nothing at the path
    NotRegular, // a folder, pipe, device or socket: never opened for reading
    TooLarge,   // more than the limit; nothing kept
    Failed,     // it could not be opened or read; `error` says why
};

struct SmallFile {
    SmallFileStatus status = SmallFileStatus::Missing;
    QByteArray bytes;
    QString error;
};

// Reads a small file of the program's own (settings, bookmarks) whole, at most `maxSize` bytes. Only a
// regular file is read: a pipe would block the caller for ever and a device could be endless.
SmallFile readSmallFile(const QString &path, int64_t maxSize);

// Last-write time in nanoseconds since the epoch, or -1 when the file does not exist.
int64_t fileWriteTimeNs(const QString &path);

} // namespace ktm
