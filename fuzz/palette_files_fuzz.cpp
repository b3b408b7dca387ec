// Fuzz target: the palette file and dump loaders. The first byte picks the file name's extension and
// whether the claimed file size differs from the bytes given; the rest is the file's content.
#include "core/error.h"
#include "core/palette.h"
#include "core/palette_files.h"

#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kNames[] = {"p.act", "p.pal", "s.gs0", "s.SV1", "c.dmp", "c.scn",
                                         "n.bin", "r.ram", "x.txt", "noext", "s.gs",  "P.BIN"};
    constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const QString name = QString::fromLatin1(kNames[selector % kNameCount]);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Mostly the real size; sometimes one of the sizes the dispatch looks for, to reach every loader
    // with too few bytes.
    static const qint64 kSizes[] = {-1, 256, 512, 16384};
    const qint64 fileSize = kSizes[(selector / kNameCount) % 4];

    ktm::TPaletteState pal;
    const auto before = pal.FPalette();
    try {
        pal.loadPaletteData(bytes, name, fileSize);
    } catch (const ktm::KtmError &) {
        if (pal.FPalette() != before) // a failed load changes nothing
            std::abort();
        return 0;
    }
    // Whatever was loaded writes out as 768 bytes and reads back the same.
    const QByteArray saved = ktm::SavePaletteToStream(pal.toLoaderPalette());
    if (saved.size() != ktm::kPaletteFileSize ||
        ktm::loadPaletteData(saved, QStringLiteral("back.act")) != pal.toLoaderPalette())
        std::abort();
    return 0;
}
