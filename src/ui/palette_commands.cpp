// The palette load and save commands with their dialogs.
#include "palette_commands.h"

#include "core/palette.h"
#include "session/session.h"
#include "file_dialogs.h"

namespace ktm {

namespace {

// Every kind of file the loader knows; "All Support Files" (the sixth) is preselected.
const QString kOpenPaletteFilter = QStringLiteral(
    "Photoshop Palette (*.act; *.pal)|*.act;*.pal|Genesis CRAM (*.ram; *.bin)|*.ram;*.bin|"
    "Gens Save State (*.gs*;*.sv*)|*.gs*;*.sv*|Messen CGRAM (*.dmp)|*.dmp|NES PPU (*.bin)|*.bin|"
    "All Support Files(*.act;*.pal;*.ram;*.bin;*.gs*;*.sv*;*.dmp;*.scn)|*.act;*.pal;*.ram;*.bin;*.gs*;*.sv*;*.dmp;*.scn|"
    "NDS SCN Palette (.scn)|*.scn");
constexpr int kAllSupportedFilter = 5;
const QString kSavePaletteFilter = QStringLiteral("Палитра (*.pal;*.act)|*.pal;*.act|Все файлы (*.*)|*.*");

} // namespace

void LoadPaletteFromFileClick(QWidget *parent, TSession &session)
{
    const QString path = askFileName(parent, {QString(), kOpenPaletteFilter, QStringLiteral("act"), false, kAllSupportedFilter});
    if (!path.isEmpty())
        session.Palette().LoadPaletteFile(path);
}

void SavePaletteToFileClick(QWidget *parent, TSession &session)
{
    const QString path =
        askFileName(parent, {QStringLiteral("Сохранение палитры"), kSavePaletteFilter, QStringLiteral("pal"), true});
    if (!path.isEmpty())
        session.Palette().SavePaletteFile(path);
}

} // namespace ktm
