// Fuzz target: the converter's map streams. The first byte picks the map format (low four bits), the
// header (bit 4 clear) and the tile format (bits 5-7); the rest is read as a map stream, which must
// write back and read again to the same cells, and draw without reading outside the tile set.
#include "core/error.h"
#include "core/map_image.h"

#include <QBuffer>
#include <cstdlib>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto format = TMapFormat((data[0] & 15) % kMapFormatCount);
    const bool noHeader = (data[0] & 0x10) != 0 || mapImageLayout(format).headerBytes == 0;
    const TTileType types[8] = {tt1bit, tt2bitNES, tt2bitMSX, tt3bitSNES, tt4bit, tt4bitSNES, tt8bit, tt8bitSNES};
    QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TMapImage m;
    m.setMapFormat(format);
    m.setTileType(types[data[0] >> 5]);
    if (noHeader)
        m.setSize(int(size % 23) + 1, int(size % 7) + 1);
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    try {
        m.LoadMapFromStream(in, noHeader);
    } catch (const KtmError &) {
        return 0; // a header cut short or asking for too many cells
    }
    // The rest of the input as tiles; cells may name tiles beyond them.
    m.LoadTilesFromStream(in);
    if (m.Width() > 0 && m.Height() > 0 && int64_t(m.Width()) * m.Height() <= (int64_t(1) << 16))
        (void)m.ToPicture();

    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    m.SaveMapToStream(out, noHeader);
    TMapImage again;
    again.setMapFormat(format);
    if (noHeader)
        again.setSize(m.Width(), m.Height());
    QBuffer back(&saved);
    back.open(QIODevice::ReadOnly);
    again.LoadMapFromStream(back, noHeader);
    QByteArray twice;
    QBuffer out2(&twice);
    out2.open(QIODevice::WriteOnly);
    again.SaveMapToStream(out2, noHeader);
    if (twice != saved || again.Width() != m.Width() || again.Height() != m.Height())
        std::abort();
    return 0;
}
