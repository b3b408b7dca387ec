// The hex editor's find dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgFind : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgFind(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
