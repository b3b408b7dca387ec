// Accepting a file dropped onto a window: only the first local path counts.
#pragma once

#include <QString>

class QDragEnterEvent;
class QDropEvent;

namespace ktm {

// Accepts the drag when it carries at least one local file.
void acceptFileDrag(QDragEnterEvent *event);
// The first dropped local file's path, kept exactly as given (paths are case-sensitive here),
// or an empty string.
QString firstDroppedFile(QDropEvent *event);

} // namespace ktm
