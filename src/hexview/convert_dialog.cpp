// The hex editor's character conversion dialog.
#include "convert_dialog.h"

namespace ktm {

TdlgConvert::TdlgConvert(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgConvert"));
    setWindowTitle(QStringLiteral("Convert"));
    resize(300, 120);
}

} // namespace ktm
