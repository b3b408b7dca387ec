// Fuzz target: result lists of any bytes, as a loaded ".rss" file gives them: every line is read for
// its offset and for the table it would make, and the hex field's pattern is built from it.
#include "text/search_results.h"
#include "text/text_file.h"
#include "text/text_lines.h"

#include <QByteArray>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = decodeTextFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                        QStringLiteral("windows-1251"));
    forEachLine(text, [](QStringView line) {
        const QString l = line.toString();
        (void)resultLineOffset(l);
        if (const auto table = tableFromResultLine(l, 0x1234); table && (table->size() != 259 && table->size() != 3))
            __builtin_trap();
        (void)hexSearchPattern(l);
    });
    return 0;
}
