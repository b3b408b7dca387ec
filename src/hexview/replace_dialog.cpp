// The hex editor's replace dialog.
#include "replace_dialog.h"

namespace ktm {

TdlgReplace::TdlgReplace(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgReplace"));
    setWindowTitle(QStringLiteral("Replace"));
    resize(360, 160);
}

} // namespace ktm
