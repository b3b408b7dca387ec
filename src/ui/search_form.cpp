// The search dialog: hex, table-text and relative search.
#include "search_form.h"

namespace ktm {

TSearchForm::TSearchForm(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TSearchForm"));
    setWindowTitle(QStringLiteral("Поиск"));
    resize(420, 260);
}

} // namespace ktm
