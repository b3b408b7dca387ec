// The drop-down bookmark menu of the windows that move through the file.
#pragma once

#include <QMenu>

namespace ktm {

class TSession;

// "Добавить закладку", a separator, then one item per bookmark of the open file, captioned with the
// bookmark's name. Rebuilt whenever the session's bookmark list changes.
class TBookmarkMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TBookmarkMenu(TSession &session, QWidget *parent = nullptr);
    void InitJumpList();

signals:
    void addBookmarkRequested();
    // A bookmark was picked; its address is valid (an invalid one is reported as an error instead).
    void jumpRequested(qint64 address);

private:
    TSession &m_session;
};

} // namespace ktm
