// The position dialog of text extraction and replacement.
#include "text_transfer_dialog.h"

namespace ktm {

Tcrtransform::Tcrtransform(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tcrtransform"));
    setWindowTitle(QStringLiteral("Korvel Tile Mapper 2.1.2.1"));
    resize(300, 140);
}

} // namespace ktm
