// Fuzz target: tile table files of any bytes, read leniently (opening) and strictly (reloading). A
// strict reading that fails must leave the table as it was.
#include "text/text_file.h"
#include "text/tile_table.h"

#include <QByteArray>

using namespace ktm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodeTextFile(bytes, QStringLiteral("windows-1251"));
    int32_t position = 0;
    TTileTable lenient = TTileTable::parseLenient(text, position);
    TTileTable strict;
    strict.setEntry(0x7FF, 0xBEEF);
    if (!TTileTable::parseStrict(text, strict, position) && strict.entry(0x7FF) != 0xBEEF) __builtin_trap();
    (void)lenient.tileFor(int(size));
    return 0;
}
