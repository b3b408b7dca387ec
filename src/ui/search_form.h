// The search dialog: hex, table-text and relative search.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchForm(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
