// Where the settings file lives.
#pragma once

#include <QString>

namespace ktm {

// $KTM_SETTINGS when set; else "<program path>.ini" beside the program when that folder is writable;
// else the user's configuration folder.
QString settingsFilePath();

} // namespace ktm
