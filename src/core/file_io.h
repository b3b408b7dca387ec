// Whole-file reading into a document block and safe whole-file writing.
#pragma once

#include "bit_stream.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QSaveFile;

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

// Writes `size` bytes to `path` through a temporary file in the same folder that is renamed over
// the original only once completely written. The new file gets the original's permission bits exactly
// (a read-only original stays read-only even when the user may write it, as root can) and, where
// allowed, its owner and group. Throws KtmError.
void writeWholeFile(const QString &path, const uint8_t *data, int64_t size);
// Opens `file` for writing as writeWholeFile does, for writers that stream into it; commit() then
// replaces the original. Throws KtmError naming the file.
void openForReplace(QSaveFile &file);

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
