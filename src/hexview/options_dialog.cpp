// The hex editor's options dialog.
#include "options_dialog.h"

namespace ktm {

TdlgOptions::TdlgOptions(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgOptions"));
    setWindowTitle(QStringLiteral("Editor Options"));
    resize(420, 360);
}

} // namespace ktm
