// The palette window.
#include "palette_window.h"

namespace ktm {

TPalForm::TPalForm(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TPalForm"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Палитра"));
    resize(297, 127);
}

} // namespace ktm
