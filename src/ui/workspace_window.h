// The workspace: a free scratch map kept apart from the document.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;

class TWSForm : public QWidget
{
    Q_OBJECT
public:
    explicit TWSForm(TSession &session, QWidget *parent = nullptr);

private:
    TSession &m_session;
};

} // namespace ktm
