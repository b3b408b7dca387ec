// The colour dialog, answerable by tests without a person.
#pragma once

#include <QColor>
#include <functional>

class QWidget;

namespace ktm {

// Runs the colour dialog preset to `initial`; returns the chosen colour, or an invalid one when cancelled.
QColor askColor(QWidget *parent, const QColor &initial);

// While set, askColor returns what this returns instead of showing the dialog.
using ColorDialogProvider = std::function<QColor(const QColor &initial)>;
void setColorDialogProvider(ColorDialogProvider provider);

} // namespace ktm
