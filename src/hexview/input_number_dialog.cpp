// The hex editor's number dialog.
#include "input_number_dialog.h"

namespace ktm {

TdlgInputNumber::TdlgInputNumber(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgInputNumber"));
    setWindowTitle(QString());
    resize(240, 100);
}

} // namespace ktm
