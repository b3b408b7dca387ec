// The palette window.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;

class TPalForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPalForm(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
