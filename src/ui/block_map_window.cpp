// The block (metatile) map window.
#include "block_map_window.h"

namespace ktm {

Tf_metatiles::Tf_metatiles(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tf_metatiles"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Карта блоков"));
    resize(420, 400);
}

} // namespace ktm
