// The editor of the selected block of tiles.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;

class Tteditform : public QWidget
{
    Q_OBJECT
public:
    explicit Tteditform(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
