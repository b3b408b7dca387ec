// The About window.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
