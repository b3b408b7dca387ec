// Sections and keys of the settings file that several parts of the program share.
#pragma once

#include "core/ini_file.h"

#include <QString>

namespace ktm::cfg
{

inline const QString kMain = QStringLiteral("KORVEL TILE MAPPER");
inline const QString kMainAlt = QStringLiteral("Korvel Tile Mapper");
inline const QString kFileHistory = QStringLiteral("File History");
inline const QString kOffsetHistory = QStringLiteral("Offset String History");

// Code page of every text file the program reads and writes ("Code Page"; windows-1251 by default).
QString codePage(const IniFile &config);

} // namespace ktm::cfg
