// The hex editor window.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;

class TfmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfmMain(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
