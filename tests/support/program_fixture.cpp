// A test fixture with the whole program: the session and every window, shown offscreen.
#include "program_fixture.h"

#include "ui/color_dialog.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QTest>
#include <cstring>

namespace ktm::test {

void layOutDocument(TBitStream &s, const QByteArray &file, int64_t scratch)
{
    // The block holds the file and `scratch` more bytes; the ROM size is set to the file alone, so
    // the scratch bytes lie past it.
    auto block = TBitStream::allocateBlock(file.size() + scratch);
    std::memcpy(block.get(), file.constData(), size_t(file.size()));
    s.adoptBlock(std::move(block), file.size() + scratch);
    s.setRomSize(file.size());
    s.markSaved();
}

void ProgramTest::SetUp()
{
    // The settings file lives in the test folder, so each test starts from its own settings.
    session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k.ini")));
    windows = std::make_unique<TProgramWindows>(*session);
    windows->QOR->show();
}

void ProgramTest::TearDown()
{
    // Clears any dialog provider a test installed, so it cannot answer dialogs in the next test.
    setFileDialogProvider({});
    setColorDialogProvider({});
    // The windows go before the session they were built on.
    windows.reset();
    session.reset();
}

void ProgramTest::open(const QString &name, const QByteArray &bytes)
{
    const QString p = dir.filePath(name);
    writeFile(p, bytes);
    session->OpenFile(p);
}

void ProgramTest::activate(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

void ProgramTest::typeInto(QWidget *w, int key, Qt::KeyboardModifiers modifiers)
{
    activate(w);
    QWidget *focus = QApplication::focusWidget();
    // The key goes to the focused widget only if it belongs to `w`; otherwise `w` itself gets it.
    QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key(key), modifiers);
}

QByteArray ProgramTest::document() const
{
    return QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()),
                      qsizetype(session->document().RomBuffer().size()));
}

} // namespace ktm::test
