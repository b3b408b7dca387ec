// Places the hex editor's dialogs centred on the program's main window, and gives them their
// OK / Cancel row.
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace ktm {

// Centres `dialog` on the program's main window (or on its parent when there is none).
void centerOnMainWindow(QWidget *dialog);

// The right-aligned "OK" (default button, accepts) and "Cancel" (rejects) row of `dialog`, for the
// caller to add to its layout; `ok`, when given, receives the OK button.
QHBoxLayout *okCancelRow(QDialog *dialog, QPushButton **ok = nullptr);

} // namespace ktm
