// The position dialog of text extraction and replacement.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class Tcrtransform : public QDialog
{
    Q_OBJECT
public:
    explicit Tcrtransform(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
