// The palette commands "Загрузить..." and "Сохранить...": their file dialogs over the session's palette.
#pragma once

class QWidget;

namespace ktm {

class TSession;

// Runs the palette open dialog and loads the chosen file into the colour table (throws KtmError
// when it cannot be read, leaving the table as it was). The chosen filter does not steer the loader.
void LoadPaletteFromFileClick(QWidget *parent, TSession &session);

// Runs the palette save dialog and writes the 768-byte palette file of all 256 entries.
void SavePaletteToFileClick(QWidget *parent, TSession &session);

} // namespace ktm
