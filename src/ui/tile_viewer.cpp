// The tile viewer: the document shown as a sheet of tiles.
#include "tile_viewer.h"

#include "app/session.h"
#include "file_drop.h"
#include "status_panels.h"

#include <QDropEvent>
#include <QVBoxLayout>

namespace ktm {

Ttilemapform::Ttilemapform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Ttilemapform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Тайлы"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    m_stat1 = new TStatusPanels({QStringLiteral("Адрес : 000000 / 000000"), QStringLiteral("Тайл : ")}, {150, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));
    layout->addWidget(m_stat1);
    resize(322, 403);

    connect(&m_session, &TSession::fileOpened, this, &Ttilemapform::documentLaidOut);
    connect(&m_session, &TSession::fileReloaded, this, &Ttilemapform::documentLaidOut);
}

void Ttilemapform::documentLaidOut()
{
    m_stat1->setPanelText(0, m_session.addressLine());
}

void Ttilemapform::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void Ttilemapform::dropEvent(QDropEvent *event)
{
    const QString path = firstDroppedFile(event);
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    m_session.dropFile(path);
}

} // namespace ktm
