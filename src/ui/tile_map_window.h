// The tile map window: map entries read from the document at a position.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;
class TStatusPanels;

class Tdataform : public QWidget
{
    Q_OBJECT
public:
    explicit Tdataform(TSession &session, QWidget *parent = nullptr);
    TStatusPanels *statusPanels() const { return m_stat1; }

private:
    void documentLaidOut();

    TSession &m_session;
    TStatusPanels *m_stat1;
};

} // namespace ktm
