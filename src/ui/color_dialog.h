// The colour dialog, with a hook so tests can answer it without a person.
#pragma once

#include <QColor>
#include <functional>
#include <optional>

class QWidget;

namespace ktm {

// Runs the colour dialog on `initial`; the chosen colour, or nothing when cancelled.
std::optional<QColor> askColor(QWidget *parent, const QColor &initial);

// While set, askColor returns what this returns instead of showing the dialog.
using ColorDialogProvider = std::function<std::optional<QColor>(const QColor &initial)>;
void setColorDialogProvider(ColorDialogProvider provider);

} // namespace ktm
