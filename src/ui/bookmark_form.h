// The dialog that asks for a bookmark name.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class Tf_bookmark : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_bookmark(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
