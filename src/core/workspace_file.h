// Workspace map files: the ".qor" layout (one byte per entry behind a size header) and the per-format
// layout (the entries as the map format stores them, behind an optional size header).
#pragma once

#include "common.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace ktm {

class TCustomMap;

// One entry's stored bytes in a map format: 1, 2 (either byte order) or 4 (little-endian, the value
// then two zero bytes); none in mfNES. Returns the number of bytes written to `out`.
int encodeMapEntry(TMapFormat format, uint16_t value, uint8_t out[4]);
// The value stored in `bytes` (which holds at least the format's entry size).
uint16_t decodeMapEntry(TMapFormat format, const uint8_t *bytes);

// Largest width and height a workspace takes.
constexpr int kMaxWorkspaceSide = 2048;

// Whether a file name ends in ".qor" (in any case): such files always use the ".qor" layout.
bool isQorFileName(const QString &fileName);

// The largest width and height each layout's header can hold: a ".qor" file stores side - 1 in a
// byte, the one-byte formats' layout the side itself in a byte (0 would read as no header), the
// other formats 16 bits.
constexpr int kMaxQorSide = 256;
constexpr int kMaxSingleByteHeaderSide = 255;
int maxWorkspaceFileSide(bool qor, TMapFormat format);
// Why a width x height workspace cannot be written in a layout (its header cannot hold the size, so
// the file would read back as another map); empty when it can.
QString workspaceFileSizeProblem(int width, int height, bool qor, TMapFormat format);

// The file's bytes for a width x height workspace of `values` (index order): the ".qor" layout, or
// the layout of `format`. Throws KtmError for mfNES, whose entries have no stored form, and for a
// size the layout's header cannot hold (workspaceFileSizeProblem).
QByteArray encodeWorkspaceFile(const std::vector<uint16_t> &values, int width, int height, bool qor,
                               TMapFormat format);

// What a workspace map file holds, read without changing anything.
struct TWorkspaceFileContent {
    bool ok = false;
    QString error;              // why the file is refused (ok == false)
    bool singleByteFormat = false; // a ".qor" file: the map format becomes mfSingleByte
    int width = 0;
    int height = 0;
    int64_t entryOffset = 0;    // the entries' bytes start here and run to the end of the file
};

// The message a ".qor" file of the wrong size gives.
QString workspaceSizeMessage();

// Reads the header of a workspace map file. ".qor": width and height are bytes 0 and 1 plus one, and
// the file must be exactly width x height + 2 bytes long. Other files, by `format`: a size header in
// the format's layout is taken when the file's length matches it (and both sides lie in 1 .. 2048);
// otherwise the whole file is entries for a map `currentWidth` wide, as high as the file reaches
// (never above 2048 nor below 1). mfNDS_TS reads like the 2-byte little-endian formats with 4-byte
// entries; mfNES is refused. Never reads outside `file`.
// `head` holds the file's first bytes (at least four when the file has them); `fileSize` is its length.
TWorkspaceFileContent readWorkspaceFile(const QByteArray &head, int64_t fileSize, bool qor, TMapFormat format,
                                        int currentWidth);
// The most bytes a workspace file's header and entries can take: what a reader needs of a file.
constexpr int64_t kMaxWorkspaceFileBytes = 4 + int64_t(kMaxWorkspaceSide) * kMaxWorkspaceSide * 4;

} // namespace ktm

namespace ktm {

class TMap;

// Lays a read file's entries into a workspace map whose format is already the one to read in: the
// map is sized to the content, its stream zeroed and made long enough for width x height entries of
// the format's stored size, as many entry bytes as the stream holds copied to its start, and the map
// loaded from position 0. `entryBytes` are the file's bytes from the content's entry offset on.
void layWorkspaceEntries(TMap &map, const TWorkspaceFileContent &content, const QByteArray &entryBytes);

} // namespace ktm
