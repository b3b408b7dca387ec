// The hex editor's print window.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TfmPrinting : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPrinting(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
