// "Экспорт в BMP..." and "Импорт из BMP..." of the "Тайлы" menu, pressed in the main window: an exported
// sheet (BMP or PNG) imports back unchanged, imports elsewhere as the same tiles in one undo step, and a
// picture smaller than a tile writes nothing.
#include "support/program_fixture.h"
#include "ui/file_dialogs.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <random>

using namespace ktm;

namespace {

class SheetBitmapTest : public test::ProgramTest
{
protected:
    void press(Qt::Key key, const QString &answer)
    {
        setFileDialogProvider([answer](const FileDialogRequest &) { return answer; });
        windows->QOR->activateWindow();
        ASSERT_TRUE(test::waitFor([&] { return QGuiApplication::focusWindow() == windows->QOR->windowHandle(); }));
        QTest::keyClick(windows->QOR->windowHandle(), key, Qt::ControlModifier);
        setFileDialogProvider({});
    }
};

TEST_F(SheetBitmapTest, ExportedSheetsImportBackAsTheSameTiles)
{
    std::mt19937 rng(4);
    QByteArray bytes(0x3000, '\0');
    for (char &c : bytes)
        c = char(rng());
    open(QStringLiteral("game.gba"), bytes);
    session->sheet().setTileType(tt4bit);
    const QByteArray original = document();
    const int tileBytes = 32;

    for (const char *name : {"sheet.bmp", "sheet.png"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QLatin1String(name));
        press(Qt::Key_E, path);
        const QImage exported(path);
        ASSERT_EQ(exported.format(), QImage::Format_Indexed8);
        ASSERT_EQ(exported.size(), session->sheet().sheetImage().size());

        // Back at the same place: nothing changes.
        press(Qt::Key_I, path);
        EXPECT_EQ(document(), original);

        // Two rows further on: the sheet's tiles come again there, as one undo step.
        const int sheetBytes = 256 * tileBytes;
        session->sheet().setROMpos(2 * 16 * tileBytes);
        press(Qt::Key_I, path);
        EXPECT_EQ(document().mid(2 * 16 * tileBytes, sheetBytes), original.left(sheetBytes));
        EXPECT_EQ(document().mid(2 * 16 * tileBytes + sheetBytes), original.mid(2 * 16 * tileBytes + sheetBytes));
        session->document().UndoEdit();
        EXPECT_EQ(document(), original);

        // A row and a half before the document's end: only the whole row is written.
        const int64_t end = original.size();
        session->sheet().setROMpos(end - 24 * tileBytes);
        press(Qt::Key_I, path);
        EXPECT_EQ(document().right(24 * tileBytes), original.left(16 * tileBytes) + original.right(8 * tileBytes));
        session->document().UndoEdit();
        EXPECT_EQ(document(), original);
        session->sheet().setROMpos(0);
    }

    // Smaller than one tile: nothing written, no undo step.
    QImage tiny(7, 8, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    const QString tinyPath = dir.filePath(QStringLiteral("tiny.png"));
    ASSERT_TRUE(tiny.save(tinyPath));
    const bool couldUndo = session->document().RomBuffer().CanUndo();
    press(Qt::Key_I, tinyPath);
    EXPECT_EQ(document(), original);
    EXPECT_EQ(session->document().RomBuffer().CanUndo(), couldUndo);
}

} // namespace
