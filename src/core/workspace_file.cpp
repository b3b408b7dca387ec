// Workspace map files in their two layouts.
#include "workspace_file.h"

#include "error.h"
#include "map_format.h"
#include "tile_map.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace ktm {

// Converts workspace maps to and from file bytes in two layouts. The ".qor" layout is a one-byte
// side-minus-one header followed by one byte per entry. The per-format layout takes its header
// width, entry width and byte order from mapFormatLayout. encodeWorkspaceFile checks the size with
// workspaceFileSizeProblem before writing anything. readWorkspaceFile looks only at the head bytes
// and the file length and returns a TWorkspaceFileContent, with no map touched.
// layWorkspaceEntries then takes that content and the bytes from its entryOffset and fills a
// TMap's stream.
int encodeMapEntry(TMapFormat format, uint16_t value, uint8_t out[4])
{
    const TMapFormatLayout &l = mapFormatLayout(format);
    switch (l.bytesPerEntry) {
    case 1:
        out[0] = uint8_t(value);
        return 1;
    case 2:
        // For 2-byte entries the byte order follows the layout: 0x1234 is written 12 34 when
        // big-endian and 34 12 otherwise.
        out[0] = uint8_t(l.bigEndian ? value >> 8 : value);
        out[1] = uint8_t(l.bigEndian ? value : value >> 8);
        return 2;
    case 4:
        // 4-byte entries are written little-endian whatever bigEndian says, with the value in the
        // low two bytes and the top two bytes zeroed.
        out[0] = uint8_t(value);
        out[1] = uint8_t(value >> 8);
        out[2] = out[3] = 0;
        return 4;
    // A layout with no stored entry width writes nothing and returns 0.
    default:
        return 0;
    }
}

uint16_t decodeMapEntry(TMapFormat format, const uint8_t *b)
{
    const TMapFormatLayout &l = mapFormatLayout(format);
    switch (l.bytesPerEntry) {
    case 1:
        return b[0];
    case 2:
        // This mirrors encodeMapEntry: bytes 12 34 decode to 0x1234 when big-endian and to 0x3412
        // otherwise.
        return l.bigEndian ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[0] | b[1] << 8);
    case 4:
        // Only the first two bytes of a 4-byte entry carry the value; the last two are ignored.
        return uint16_t(b[0] | b[1] << 8);
    default:
        // A zero-width layout yields 0 without reading any bytes.
        return 0;
    }
}

bool isQorFileName(const QString &fileName)
{
    // The name is lowered first, so ".QOR" and ".Qor" match as well.
    return fileName.toLower().endsWith(QStringLiteral(".qor"));
}

QString workspaceSizeMessage()
{
    return QStringLiteral("Неверный размер карты!\r\nПодсказка: ширина и высота карты на 1 меньше, чем на самом деле.");
}

namespace {

QString nesMessage()
{
    return QStringLiteral("В формате карты NES элементы карты не хранятся: файл рабочей области в нём не "
                          "записывается и не читается.");
}

// Header fields of the per-format layout: 1 byte each for the one-byte formats, 2 bytes otherwise.
int headerFieldBytes(TMapFormat format)
{
    // A zero-width format also gets 2 here; in this file both callers refuse such formats before
    // the field size is used.
    return mapFormatLayout(format).bytesPerEntry == 1 ? 1 : 2;
}

} // namespace

int maxWorkspaceFileSide(bool qor, TMapFormat format)
{
    // A .qor header stores side - 1 in one byte, so 256 still fits as 0xFF.
    if (qor) return kMaxQorSide;
    return headerFieldBytes(format) == 1 ? kMaxSingleByteHeaderSide : kMaxWorkspaceSide;
}

QString workspaceFileSizeProblem(int width, int height, bool qor, TMapFormat format)
{
    const int limit = maxWorkspaceFileSide(qor, format);
    // Both sides must lie in 1 .. limit. For example, a 300 × 10 workspace fails against 255 in a
    // one-byte format and against 256 in .qor, but passes against 2048 otherwise.
    if (width >= 1 && height >= 1 && width <= limit && height <= limit) return QString();
    const QString text =
        qor ? QCoreApplication::translate("ktm::WorkspaceFile",
                                          "Файл .qor хранит ширину и высоту рабочей области не больше %1, а она "
                                          "%2 × %3. Уменьшите рабочую область или сохраните её как «Any Map».")
            : QCoreApplication::translate("ktm::WorkspaceFile",
                                          "В этом формате карты файл рабочей области хранит ширину и высоту не "
                                          "больше %1, а она %2 × %3. Уменьшите рабочую область или выберите "
                                          "двухбайтовый формат карты.");
    // The placeholders are filled in order: the limit, then the width, then the height.
    return text.arg(limit).arg(width).arg(height);
}

QByteArray encodeWorkspaceFile(const std::vector<uint16_t> &values, int width, int height, bool qor,
                               TMapFormat format)
{
    // Negative sides count as 0, so the product cannot go negative; such sides still fail the size
    // check below and throw before anything is written.
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    QByteArray out;
    // Indices past the end of values read as 0, so a short vector pads the file instead of reading
    // out of range.
    auto value = [&values](size_t k) { return k < values.size() ? values[k] : uint16_t(0); };
    // A format with no stored entry form is refused before the size check, so it gets its own
    // message.
    if (!qor && mapFormatLayout(format).bytesPerEntry == 0) throw KtmError(nesMessage());
    // A header that cannot hold the size would make the file read back as another map.
    if (const QString problem = workspaceFileSizeProblem(width, height, qor, format); !problem.isEmpty())
        throw KtmError(problem);
    // The .qor path ignores format and keeps only each value's low byte.
    if (qor) {
        out.reserve(qsizetype(count + 2));
        // 256 is stored as 0xFF and 1 as 0x00.
        out.append(char(uint8_t(width - 1)));
        out.append(char(uint8_t(height - 1)));
        for (size_t k = 0; k < count; ++k)
            out.append(char(uint8_t(value(k))));
        return out;
    }
    const TMapFormatLayout &l = mapFormatLayout(format);
    const int field = headerFieldBytes(format);
    out.reserve(qsizetype(2 * field + count * size_t(l.bytesPerEntry)));
    // The header is the width, then the height, each in field bytes in the layout's byte order.
    // For example, width 300 in a 2-byte little-endian header is 2C 01.
    for (int side : {width, height}) {
        const uint16_t v = uint16_t(side);
        if (field == 1)
            out.append(char(uint8_t(v)));
        else if (l.bigEndian)
            out.append(char(uint8_t(v >> 8))).append(char(uint8_t(v)));
        else
            out.append(char(uint8_t(v))).append(char(uint8_t(v >> 8)));
    }
    // Four bytes cover the widest entry; only the n bytes that encodeMapEntry reports are
    // appended.
    uint8_t bytes[4];
    for (size_t k = 0; k < count; ++k) {
        const int n = encodeMapEntry(format, value(k), bytes);
        out.append(reinterpret_cast<const char *>(bytes), n);
    }
    return out;
}

TWorkspaceFileContent readWorkspaceFile(const QByteArray &head, int64_t fileSize, bool qor, TMapFormat format,
                                        int currentWidth)
{
    TWorkspaceFileContent c;
    const int64_t size = fileSize;
    const auto *b = reinterpret_cast<const uint8_t *>(head.constData());
    if (qor) {
        // Both the real length and the supplied head must hold the two header bytes.
        if (size < 2 || head.size() < 2) {
            c.error = workspaceSizeMessage();
            return c;
        }
        // Sides are the header bytes plus one, so each lies in 1 .. 256.
        c.width = b[0] + 1;
        c.height = b[1] + 1;
        // For example, header 09 04 means 10 × 5, so the file must be exactly 52 bytes. Any other
        // length is refused here, with no fallback to a headerless read.
        if (int64_t(c.width) * c.height + 2 != size) {
            c.error = workspaceSizeMessage();
            return c;
        }
        c.ok = true;
        // Only this path sets singleByteFormat; the per-format path leaves it false.
        c.singleByteFormat = true;
        c.entryOffset = 2;
        return c;
    }
    const TMapFormatLayout &l = mapFormatLayout(format);
    if (l.bytesPerEntry == 0) {
        c.error = nesMessage();
        return c;
    }
    const int field = headerFieldBytes(format);
    // The header is tried only when both the file and the head hold all of it; otherwise the code
    // falls through to the headerless reading.
    if (size >= 2 * field && head.size() >= 2 * field) {
        int w, h;
        if (field == 1) {
            w = b[0];
            h = b[1];
        } else if (l.bigEndian) {
            w = b[0] << 8 | b[1];
            h = b[2] << 8 | b[3];
        } else {
            w = b[0] | b[1] << 8;
            h = b[2] | b[3] << 8;
        }
        // A header counts only when it describes the file exactly and a size the workspace can take.
        if (w >= 1 && h >= 1 && w <= kMaxWorkspaceSide && h <= kMaxWorkspaceSide &&
            int64_t(w) * h * l.bytesPerEntry + 2 * field == size) {
            c.ok = true;
            c.width = w;
            c.height = h;
            c.entryOffset = 2 * field;
            return c;
        }
    }
    // No header: the whole file is entries for the current width.
    c.ok = true;
    // A zero or negative currentWidth reads as 1, and one above 2048 reads as 2048.
    c.width = std::clamp(currentWidth, 1, kMaxWorkspaceSide);
    // The height is the number of whole rows, with any leftover bytes dropped. For example, 1000
    // bytes at width 32 with 2-byte entries gives 1000/32/2 = 15 rows. An empty or short file
    // still gives 1, and the height is capped at 2048.
    c.height = int(std::clamp<int64_t>(size / c.width / l.bytesPerEntry, 1, kMaxWorkspaceSide));
    c.entryOffset = 0;
    return c;
}

void layWorkspaceEntries(TMap &map, const TWorkspaceFileContent &content, const QByteArray &entryBytes)
{
    TBitStream &stream = map.BitReader();
    // The old stream is zeroed first, so bytes from an earlier, larger map cannot show past the
    // new entries.
    if (stream.size() > 0) std::memset(stream.bytesForWrite(0, stream.size()), 0, size_t(stream.size()));
    map.setWidth(content.width);
    map.setHeight(content.height);
    // Taking the max with 1 still reserves one byte per cell when the map reports an entry size of
    // 0.
    const int64_t needed = int64_t(content.width) * content.height * std::max(map.bytesPerEntry(), 1);
    // The stream only ever grows; a longer existing stream keeps its zeroed tail.
    if (stream.size() < needed) stream.setSize(needed);
    // Entry bytes beyond the stream's length are dropped, and a short file leaves the rest of the
    // stream zero.
    const int64_t n = std::min<int64_t>(entryBytes.size(), stream.size());
    if (n > 0) std::memcpy(stream.bytesForWrite(0, n), entryBytes.constData(), size_t(n));
    map.setCDPos(0);
    map.setPosition(0);
    // The map is loaded only after its size and stream are set, starting from position 0, where
    // the entries were copied.
    map.LoadMapFromPosition(0);
}

} // namespace ktm
