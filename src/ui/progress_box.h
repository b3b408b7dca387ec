// The box that shows the progress of long work on a file, with its Cancel button.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace ktm {

// Work on at least this many bytes shows the box; shorter work finishes before a box would help.
constexpr int64_t kProgressBoxMinBytes = int64_t(64) << 20;

// For work on `size` bytes: an empty function below kProgressBoxMinBytes; otherwise one that shows a
// window-modal box over `parent` (object name "ProgressBox") with `label`, sets it to the percentage it
// is given, lets the windows answer meanwhile, and returns false once the user cancelled (Cancel, Esc,
// or holding Alt). The box goes when the function is destroyed.
std::function<bool(int percent)> progressBoxFor(QWidget *parent, const QString &label, int64_t size);

} // namespace ktm
