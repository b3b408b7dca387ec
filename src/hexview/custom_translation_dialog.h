// The hex editor's custom character translation dialog.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TdlgEditCustomTranslation : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgEditCustomTranslation(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
