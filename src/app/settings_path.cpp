// Where the settings file lives.
#include "settings_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ktm {

QString settingsFilePath()
{
    const QString env = qEnvironmentVariable("KTM_SETTINGS");
    if (!env.isEmpty())
        return env;
    const QString program = QCoreApplication::applicationFilePath();
    // The writability test is on the program's folder, not on the .ini file, so an existing
    // read-only .ini beside the program is still chosen; an empty program path skips straight to
    // the configuration folder.
    if (!program.isEmpty() && QFileInfo(QFileInfo(program).absolutePath()).isWritable())
        return program + QStringLiteral(".ini");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/korvel-tile-mapper");
    // mkpath also succeeds when the folder already exists, so every call may run it before handing
    // back the path.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/korvel-tile-mapper.ini");
}

} // namespace ktm
