// The hex editor's print progress dialog.
#include "print_progress_dialog.h"

namespace ktm {

TdlgPrintProgress::TdlgPrintProgress(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgPrintProgress"));
    setWindowTitle(QStringLiteral("Printing..."));
    resize(300, 100);
}

} // namespace ktm
