// The editor of the selected block of tiles.
#include "tile_editor.h"

namespace ktm {

Tteditform::Tteditform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tteditform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Редактор выбранного тайла"));
    resize(314, 280);
}

} // namespace ktm
