// An action a tool window lends to a main-window menu: its shortcut works from every window.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>

namespace ktm {

inline QAction *menuCommand(QObject *owner, const QString &name, const QString &text, const QKeySequence &key)
{
    auto *a = new QAction(text, owner);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::ApplicationShortcut);
    return a;
}

} // namespace ktm
