// The hex editor's character conversion dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgConvert : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgConvert(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
