// The hex editor's number dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgInputNumber : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgInputNumber(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
