// Runs a user command so that a failure ends it with the error box instead of unwinding through Qt.
#pragma once

#include "core/error.h"

#include <QString>
#include <exception>
#include <new>

namespace ktm {

// The standard error box: the message with an error icon, an OK button and the program title.
void showErrorBox(const QString &message);

template <class F>
void runGuarded(F &&command)
{
    try {
        command();
    } catch (const KtmError &e) {
        showErrorBox(e.message());
    } catch (const std::bad_alloc &) {
        showErrorBox(QStringLiteral("Out of memory."));
    } catch (const std::exception &e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    }
}

// A slot that runs `command` guarded, for connect().
template <class F>
auto guarded(F command)
{
    return [command = std::move(command)](auto &&...) { runGuarded(command); };
}

} // namespace ktm
