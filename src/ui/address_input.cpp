// The address input dialog shared by every go-to command.
#include "address_input.h"

namespace ktm {

TInputForm::TInputForm(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TInputForm"));
    setWindowTitle(QStringLiteral("Korvel Tile Mapper 2.1.2.1"));
    resize(303, 76);
}

} // namespace ktm
