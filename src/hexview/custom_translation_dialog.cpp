// The hex editor's custom character translation dialog.
#include "custom_translation_dialog.h"

namespace ktm {

TdlgEditCustomTranslation::TdlgEditCustomTranslation(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TdlgEditCustomTranslation"));
    setWindowTitle(QStringLiteral("Edit Custom Character Translation"));
    resize(420, 360);
}

} // namespace ktm
