// Judging key presses in the fields that filter what is typed.
#include "typed_keys.h"

#include <QKeyEvent>

namespace ktm {

QString typedText(const QKeyEvent *key)
{
    const QString text = key->text();
    if (text.isEmpty()) return {};
    const QChar c = text.at(0);
    // Joiners and other format characters type even with Ctrl (an input method sends them so).
    if (c.category() == QChar::Other_Format) return text;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) return {};
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return text;
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) return text;
    return {};
}

} // namespace ktm
