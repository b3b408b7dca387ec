// The tile map window: map entries read from the document at a position.
#include "tile_map_window.h"

#include "session/session.h"
#include "session/document.h"
#include "status_panels.h"

#include <QVBoxLayout>

namespace ktm {

Tdataform::Tdataform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tdataform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Карта тайлов"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    m_stat1 = new TStatusPanels({QStringLiteral("Адрес : 000000 / 000000"), QStringLiteral("X ,Y : 000 / 000 "),
                                 QStringLiteral("000000 : 0000"), QStringLiteral("0,0 "), QString()},
                                {150, 100, 100, 50, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));
    layout->addWidget(m_stat1);
    resize(560, 420);

    connect(&m_session.document(), &TDocument::fileOpened, this, &Tdataform::documentLaidOut);
    connect(&m_session.document(), &TDocument::fileReloaded, this, &Tdataform::documentLaidOut);
}

void Tdataform::documentLaidOut()
{
    m_stat1->setPanelText(0, m_session.document().addressLine());
}

} // namespace ktm
