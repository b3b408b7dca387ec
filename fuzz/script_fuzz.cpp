// Fuzz target: script text of any bytes encoded through a full table (single letters, multi-character
// entries and every placeholder), and the same bytes extracted as a ROM range. The table is prepared
// once.
#include "text/char_table.h"
#include "text/script.h"
#include "text/text_file.h"

#include <QByteArray>

using namespace ktm;

namespace {

const TCharTable &table()
{
    static const TCharTable t = [] {
        TCharTable t;
        t.load(u"H100\n*FE\n/00\n41=A\n42=B\n43=AB\n44=ABC\n0100=Ж\n20= \n45={\n46={0\n");
        t.prepare();
        return t;
    }();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    bool utf8 = false;
    const QString text = decodeTextFile(bytes, QStringLiteral("windows-1251"), &utf8);
    const TEncodedScript encoded = encodeScript(text, table());
    const TInsertPlan plan = planInsertion(encoded, size % 7, size % 3 ? int64_t(size) : -1, int64_t(size) + 3);
    if (plan.fits && plan.count > encoded.bytes.size()) __builtin_trap();
    QByteArray out;
    if (size > 0) extractScript(data, 0, int64_t(size) - 1, table(), QStringLiteral("windows-1251"), utf8, out);
    return 0;
}
