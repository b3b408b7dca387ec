// Places the hex editor's dialogs centred on the program's main window.
#pragma once

class QWidget;

namespace ktm {

// Centres `dialog` on the program's main window (or on its parent when there is none).
void centerOnMainWindow(QWidget *dialog);

} // namespace ktm
