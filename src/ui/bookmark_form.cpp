// The dialog that asks for a bookmark name.
#include "bookmark_form.h"

namespace ktm {

Tf_bookmark::Tf_bookmark(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tf_bookmark"));
    setWindowTitle(QStringLiteral("Введите имя закладки"));
    resize(383, 96);
}

} // namespace ktm
