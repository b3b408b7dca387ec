// The search results window.
#include "search_results.h"

namespace ktm {

Tsearchresform::Tsearchresform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tsearchresform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Результаты поиска"));
    resize(400, 300);
}

} // namespace ktm
