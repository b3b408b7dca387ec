// Fuzz target: character table files of any bytes (read as UTF-8 or windows-1251, as the program reads
// them), then the lookups over the same text. Inputs that start with a zero byte and are a multiple of 16 bytes long are prepared (placeholders and the
// lookup index), the slow part, so the replay stays quick.
#include "text/char_table.h"
#include "text/script.h"
#include "text/text_file.h"

#include <QByteArray>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodeTextFile(bytes, QStringLiteral("windows-1251"));
    TCharTable table;
    table.load(text);
    if (size == 0 || data[0] != 0 || size % 16 != 0) return 0;
    table.prepare();
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        int length = 0;
        const int code = table.MatchEntryAt(text, pos, &length);
        if (code >= 0 && (length < 1 || table.entry(code) != QStringView(text).mid(pos, length))) __builtin_trap();
    }
    const TEncodedScript encoded = encodeScript(text, table);
    planInsertion(encoded, 0, -1, 1024);
    return 0;
}
