// The block (metatile) map window.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;

class Tf_metatiles : public QWidget
{
    Q_OBJECT
public:
    explicit Tf_metatiles(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
