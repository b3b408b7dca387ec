// The hex editor's find dialog.
#include "find_dialog.h"

namespace ktm {

TdlgFind::TdlgFind(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgFind"));
    setWindowTitle(QStringLiteral("Find"));
    resize(360, 120);
}

} // namespace ktm
