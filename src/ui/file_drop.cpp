// Accepting a file dropped onto a window.
#include "file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace ktm {

void acceptFileDrag(QDragEnterEvent *event)
{
    const QMimeData *m = event->mimeData();
    if (m && m->hasUrls()) {
        for (const QUrl &u : m->urls())
            if (u.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    }
}

QString firstDroppedFile(QDropEvent *event)
{
    const QMimeData *m = event->mimeData();
    if (!m || !m->hasUrls())
        return {};
    for (const QUrl &u : m->urls())
        if (u.isLocalFile())
            return u.toLocalFile();
    return {};
}

} // namespace ktm
