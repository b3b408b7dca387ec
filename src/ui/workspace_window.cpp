// The workspace: a free scratch map kept apart from the document.
#include "workspace_window.h"

namespace ktm {

TWSForm::TWSForm(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TWSForm"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Рабочая область"));
    resize(420, 400);
}

} // namespace ktm
