// Helpers shared by the tests.
#include "test_support.h"

#include "cli/command_table.h"

#include <QTextStream>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <memory>

namespace ktm::test {

ToolResult runTool(const QStringList &args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    // Output goes into the two strings; both streams are flushed before returning, so buffered
    // text reaches them.
    const int code = cli::runKtm(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // qFatal ends the test run, since no test can go on without its input file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write test file %s", qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList answerMessageBoxes(const std::function<void()> &action, const QStringList &buttonTexts)
{
    QStringList seen;
    // Held by a shared pointer, as the timer's handler takes its own copy and removes one text per
    // box it answers.
    auto remaining = std::make_shared<QStringList>(buttonTexts);
    QTimer timer;
    // Polls every 10 ms while `action` runs, since a modal box blocks `action` in its own event
    // loop until answered.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&seen, remaining] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen << box->text();
        const QString want = remaining->isEmpty() ? QString() : remaining->takeFirst();
        // The default button is pressed unless a standard button's English name or a button's text
        // without '&' matches the wanted text; with neither, the first button is pressed.
        QAbstractButton *press = box->defaultButton();
        // Standard buttons are named by their English names, whatever language they are shown in.
        static const std::pair<const char *, QMessageBox::StandardButton> standard[] = {
            {"OK", QMessageBox::Ok}, {"Yes", QMessageBox::Yes}, {"No", QMessageBox::No},
            {"Cancel", QMessageBox::Cancel}};
        for (const auto &[name, which] : standard)
            if (want == QLatin1String(name) && box->button(which))
                press = box->button(which);
        for (QAbstractButton *b : box->buttons())
            if (!want.isEmpty() && b->text().remove(QLatin1Char('&')) == want)
                press = b;
        if (!press && !box->buttons().isEmpty())
            press = box->buttons().constFirst();
        if (press)
            press->click();
    });
    timer.start();
    action();
    // Stopped before `seen` goes out of scope, because the handler holds a reference to it.
    timer.stop();
    return seen;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // A condition that already holds returns true at once, processing no events.
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Events are processed for up to 20 ms, then a 5 ms sleep, until the condition holds or
        // the time is up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace ktm::test
