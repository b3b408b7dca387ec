// The drop-down bookmark menu of the windows that move through the file.
#include "bookmark_menu.h"

#include "app/session.h"
#include "command_guard.h"
#include "core/address_text.h"

namespace ktm {

TBookmarkMenu::TBookmarkMenu(TSession &session, QWidget *parent) : QMenu(parent), m_session(session)
{
    connect(&m_session, &TSession::jumpListChanged, this, &TBookmarkMenu::InitJumpList);
    InitJumpList();
}

void TBookmarkMenu::InitJumpList()
{
    clear();
    addAction(QStringLiteral("Добавить закладку"), this, &TBookmarkMenu::addBookmarkRequested);
    addSeparator();
    const QStringList &list = m_session.JumpList();
    for (int i = 0; i < list.size(); ++i) {
        QAction *a = addAction(bookmarkName(list[i]));
        a->setData(i);
        // A bad address is reported by the application's error box and moves nothing.
        connect(a, &QAction::triggered, this,
                guarded([this, i] { emit jumpRequested(m_session.bookmarkAddressAt(i)); }));
    }
}

} // namespace ktm
