// Fuzz target: the settings file parser. A parse, a rewrite and a second parse must agree.
#include "core/ini_file.h"

#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ktm::IniFile ini{QString()};
    ini.parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray once = ini.serialize();
    (void)ini.readInteger(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Tile Type"), 2);
    (void)ini.readBool(QStringLiteral("korvel tile mapper"), QStringLiteral("Enbable Animation"), false);
    ini.setValue(QStringLiteral("File History"), QStringLiteral("MRU_File0"), QStringLiteral("/x"));
    ktm::IniFile again{QString()};
    again.parse(once);
    if (again.serialize() != once)
        std::abort();
    return 0;
}
