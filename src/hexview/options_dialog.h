// The hex editor's options dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgOptions(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
