// The tile viewer: the document shown as a sheet of tiles.
#pragma once

#include <QWidget>

namespace ktm {

class TSession;
class TStatusPanels;

class Ttilemapform : public QWidget
{
    Q_OBJECT
public:
    explicit Ttilemapform(TSession &session, QWidget *parent = nullptr);
    TStatusPanels *statusPanels() const { return m_stat1; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void documentLaidOut();

    TSession &m_session;
    TStatusPanels *m_stat1;
};

} // namespace ktm
