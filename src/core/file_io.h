// Whole-file reading into a document block and safe whole-file writing.
#pragma once

#include "bit_stream.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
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
// the original only once completely written; the original's permissions are kept. Throws KtmError.
void writeWholeFile(const QString &path, const uint8_t *data, int64_t size);

// Last-write time in nanoseconds since the epoch, or -1 when the file does not exist.
int64_t fileWriteTimeNs(const QString &path);

} // namespace ktm
