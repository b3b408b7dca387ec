// The About window.
#include "about_window.h"

namespace ktm {

TAboutForm::TAboutForm(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("О программе"));
    resize(320, 200);
}

} // namespace ktm
