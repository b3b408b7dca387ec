// Helpers shared by the tests: temporary files and answering modal message boxes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace ktm::test {

// What ktm printed and returned for `args` (without the program name), run in this process.
struct ToolResult {
    int code;
    QString out, err;
};
ToolResult runTool(const QStringList &args);

// Writes `bytes` to `path`, creating or replacing the file.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Runs `action` and, when it opens a modal message box, presses the button with `buttonText`
// (or, for an empty text, reads the box and presses its default button). "OK", "Yes", "No" and
// "Cancel" name the standard buttons in any language. Returns the text of every
// box that appeared, in order.
QStringList answerMessageBoxes(const std::function<void()> &action, const QStringList &buttonTexts);

// Processes events until `condition` holds or `timeoutMs` passes; returns whether it holds.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000);

} // namespace ktm::test
