// The hex editor's replace dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgReplace : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgReplace(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
