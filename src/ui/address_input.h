// The address input dialog shared by every go-to command.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TInputForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputForm(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
