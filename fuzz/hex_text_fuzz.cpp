// Fuzz target: the hex editor's texts from outside: offset formats, go-to numbers, the settings text of
// the "Editor" section, the bookmarks text and the custom translation file. Each parses or is ignored;
// what parses must print and parse back to the same value.
#include "hexview/model/char_translation.h"
#include "hexview/model/hex_properties.h"
#include "hexview/model/offset_format.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    if (const auto f = ktm::TOffsetFormat::parse(text)) {
        for (int64_t pos : {int64_t(0), int64_t(255), int64_t(1) << 40})
            (void)f->format(pos, pos + 1, 16, 2, true);
        const auto again = ktm::TOffsetFormat::parse(f->toString());
        if (!again || again->toString() != f->toString()) std::abort();
    }
    (void)ktm::parseRadixNumber(text);

    ktm::THexProperties props;
    props.fromText(text);
    ktm::THexProperties reread;
    reread.fromText(props.toText());
    if (!(reread == props)) std::abort();

    const ktm::THexBookmarks marks = ktm::bookmarksFromString(text, 1000);
    if (ktm::bookmarksFromString(ktm::bookmarksToString(marks), 1000) != marks) std::abort();

    ktm::TCustomTranslation table;
    table.loadText(bytes);
    ktm::TCustomTranslation back;
    back.loadText(table.saveText());
    for (int i = 0; i < 256; ++i)
        if (back.FromAnsi[size_t(i)] != (table.FromAnsi[size_t(i)] & 0xFF)) std::abort();
    return 0;
}
