// Fuzz target: picture files (BMP and PNG of any depth, cut short or damaged) through the reader, the
// converter's preparation and conversion, and back out as BMP and PNG, which must read back to the
// same pixel values and colours.
#include "core/error.h"
#include "core/map_image.h"
#include "core/picture_io.h"
#include "core/tile_codec.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdlib>
#include <cstring>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        // The harness keeps each run short: pictures that claim more than a megapixel are only sized.
        QByteArray copy = bytes;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        QImageReader probe(&b, pictureFormatName(pictureKindOf(bytes, QStringLiteral("x.bmp"))));
        const QSize s = probe.size();
        if (s.isValid() && int64_t(s.width()) * s.height() > (int64_t(1) << 20))
            return 0;
    }
    QImage picture;
    try {
        picture = readPicture(bytes, QStringLiteral("fuzz.bmp"));
    } catch (const KtmError &) {
        return 0;
    }
    if (int64_t(picture.width()) * picture.height() > (int64_t(1) << 20))
        return 0;
    TMapImage m;
    m.setMapFormat(TMapFormat(size % kMapFormatCount));
    m.setTileType(TTileType(size % kTileTypeBoxCount));
    try {
        m.LoadFromPicture(picture);
    } catch (const KtmError &) {
        std::abort(); // a picture the reader accepted always converts
    }
    if (m.ImageWidth() < picture.width() || m.ImageWidth() >= picture.width() + 8 || m.ImageHeight() < picture.height())
        std::abort();
    const QImage drawn = m.ToPicture();
    for (TPictureKind kind : {TPictureKind::Bmp, TPictureKind::Png}) {
        QByteArray out;
        QBuffer ob(&out);
        ob.open(QIODevice::WriteOnly);
        writePicture(ob, drawn, kind);
        const QImage back = toIndexed8(readPicture(out, QStringLiteral("again")));
        if (back.size() != drawn.size() || back.colorTable() != drawn.colorTable())
            std::abort();
        for (int y = 0; y < back.height(); ++y)
            if (std::memcmp(back.constScanLine(y), drawn.constScanLine(y), size_t(back.width())) != 0)
                std::abort();
    }
    return 0;
}
