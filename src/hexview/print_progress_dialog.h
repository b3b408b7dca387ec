// The hex editor's print progress dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgPrintProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgPrintProgress(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
