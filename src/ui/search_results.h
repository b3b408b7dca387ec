// The search results window.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;

class Tsearchresform : public QWidget
{
    Q_OBJECT
public:
    explicit Tsearchresform(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
