// Settings shared by several parts of the program.
#include "settings_keys.h"

#include "text/text_file.h"

namespace ktm::cfg
{

QString codePage(const IniFile &config)
{
    const QString cp = config.readString(kMain, QStringLiteral("Code Page"), defaultCodePage());
    return isValidCodePage(cp) ? cp : defaultCodePage();
}

} // namespace ktm::cfg
