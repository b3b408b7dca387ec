// The hex editor's print window.
#include "print_window.h"

namespace ktm {

TfmPrinting::TfmPrinting(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfmPrinting"));
    setWindowTitle(QStringLiteral("Print"));
    resize(600, 470);
}

} // namespace ktm
