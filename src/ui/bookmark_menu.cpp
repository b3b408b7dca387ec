// The drop-down bookmark menu of the windows that move through the file.
#include "bookmark_menu.h"

#include "session/session.h"
#include "session/histories.h"
#include "command_guard.h"
#include "core/address_text.h"

namespace ktm {

TBookmarkMenu::TBookmarkMenu(TSession &session, QWidget *parent) : QMenu(parent), m_session(session)
{
    connect(&m_session.histories(), &THistories::jumpListChanged, this, &TBookmarkMenu::InitJumpList);
    InitJumpList();
}

void TBookmarkMenu::InitJumpList()
{
    clear();
    addAction(QStringLiteral("Добавить закладку"), this, &TBookmarkMenu::addBookmarkRequested);
    addSeparator();
    const QStringList &list = m_session.histories().JumpList();
    for (int i = 0; i < list.size(); ++i) {
        QAction *a = addAction(bookmarkName(list[i]));
        a->setData(i);
        // A bad address is reported by the application's error box and moves nothing.
        connect(a, &QAction::triggered, this,
                guarded([this, i] { emit jumpRequested(m_session.histories().bookmarkAddressAt(i)); }));
    }
}

} // namespace ktm
