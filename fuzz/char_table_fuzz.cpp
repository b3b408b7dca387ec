// Fuzz target: character table files of any bytes (read as UTF-8 or windows-1251, as the program reads
// them), then the lookups over the same text and the extraction of the same bytes. Inputs that start with a zero byte and are a multiple of 16 bytes long are prepared (placeholders and the
// lookup index), the slow part, so the replay stays quick.
#include "text/char_table.h"
#include "text/script.h"
#include "text/text_file.h"

#include <QByteArray>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodeTableFile(bytes, QStringLiteral("windows-1251"));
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
    // The input's own bytes read through the table (byte sequences, control codes and their
    // parameters cut at the end), whole and a byte at a time: the same text.
    QByteArray whole, pieces;
    extractScript(data, 0, int64_t(size) - 1, table, QStringLiteral("UTF-8"), true, whole);
    TScriptExtractor extractor(table, QStringLiteral("UTF-8"), true,
                               [&](const char *d, qsizetype n) { pieces.append(d, n); });
    for (size_t i = 0; i < size; ++i) extractor.add(data + i, 1);
    extractor.finish();
    if (whole != pieces) __builtin_trap();
    return 0;
}
