// The hex editor window.
#include "hex_window.h"

namespace ktm {

TfmMain::TfmMain(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfmMain"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Korvel Tile Mapper"));
    resize(640, 480);
}

} // namespace ktm
