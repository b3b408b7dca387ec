// Judging key presses in the fields that filter what is typed: only the characters a key would type
// are judged; editing, moving and clipboard keys always reach the field.
#pragma once

#include <QString>

class QKeyEvent;

namespace ktm {

// The text a key press types into a line edit, as the line edit decides: printable characters not
// held with Ctrl alone (Ctrl+Alt, which some layouts use for AltGr, types). Empty for Delete (whose
// text is "\x7f" on X11), Backspace, Enter, Escape, Tab, the arrows, Home, End and the Ctrl keys
// (Ctrl+C, Ctrl+V, Ctrl+X carry control characters).
QString typedText(const QKeyEvent *key);

} // namespace ktm
