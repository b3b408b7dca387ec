// The session's palette: it follows the tile format, and opening a file loads the palette beside it.
#include "core/palette.h"
#include "session/session.h"
#include "session/document.h"
#include "session/sheet_state.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// Each test runs in its own temporary folder, made the current folder, with a session whose
// settings file lives there. Companion palettes and settings therefore stay inside that folder.
class CompanionPaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // bookmark files are looked up in the current folder
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("ktm.ini")));
    }
    void TearDown() override
    {
        session.reset();
        QDir::setCurrent(previousCwd);
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    // A palette file whose first entry is (red, 0, 0).
    QByteArray act(int red)
    {
        // 768 bytes hold 256 colours of three bytes each; the same bytes serve as the .pal files
        // in these tests.
        QByteArray a(768, '\0');
        a[0] = char(red);
        return a;
    }

    QTemporaryDir dir;
    QString previousCwd;
    std::unique_ptr<TSession> session;
};

} // namespace

TEST_F(CompanionPaletteTest, ActIsPreferredToPal)
{
    const QString rom = file(QStringLiteral("game.nes"), QByteArray(16, '\1'));
    // Only the .pal exists on the first open, so its red 20 is loaded. Once a .act sits beside it,
    // the second open takes red 10 from the .act instead.
    file(QStringLiteral("game.pal"), act(20));
    session->OpenFile(rom);
    EXPECT_EQ(session->Palette().GetColor(0), colorWord(20, 0, 0));
    file(QStringLiteral("game.act"), act(10));
    session->OpenFile(rom);
    EXPECT_EQ(session->Palette().GetColor(0), colorWord(10, 0, 0));
}

TEST_F(CompanionPaletteTest, BaseNameReplacesOnlyTheLastExtension)
{
    // The dot in the folder name is not taken for an extension: game.tar.gb looks for
    // game.tar.act, and a file without an extension gets .act appended.
    QDir(dir.path()).mkdir(QStringLiteral("v1.2"));
    file(QStringLiteral("v1.2/game.tar.act"), act(30));
    file(QStringLiteral("v1.2/noext.act"), act(40));
    session->OpenFile(file(QStringLiteral("v1.2/game.tar.gb"), QByteArray(16, '\1')));
    EXPECT_EQ(session->Palette().GetColor(0), colorWord(30, 0, 0));
    session->OpenFile(file(QStringLiteral("v1.2/noext"), QByteArray(16, '\1')));
    EXPECT_EQ(session->Palette().GetColor(0), colorWord(40, 0, 0));
}

TEST_F(CompanionPaletteTest, OnlyDialogOpensLoadIt)
{
    const QString rom = file(QStringLiteral("game.nes"), QByteArray(16, '\1'));
    file(QStringLiteral("game.act"), act(10));
    const auto before = session->Palette().FPalette();
    // Neither a drop nor a command-line open reads the companion, so the whole colour table still
    // equals the one taken before.
    session->DragOpenFile(rom);
    session->CommandLineOpen(rom);
    EXPECT_EQ(session->Palette().FPalette(), before);

    // A folder with the companion's name is no palette: the ".pal" is taken instead.
    const QString other = file(QStringLiteral("other.nes"), QByteArray(16, '\1'));
    QDir(dir.path()).mkdir(QStringLiteral("other.act"));
    file(QStringLiteral("other.pal"), act(50));
    session->OpenFile(other);
    EXPECT_TRUE(session->document().FileLoaded());
    EXPECT_EQ(session->Palette().GetColor(0), colorWord(50, 0, 0));

    // No companion: the table stays.
    session->Palette().SetColor(0, colorWord(1, 1, 1));
    session->OpenFile(file(QStringLiteral("lonely.gba"), QByteArray(16, '\1')));
    EXPECT_EQ(session->Palette().GetColor(0), colorWord(1, 1, 1));
}

TEST_F(CompanionPaletteTest, PaletteFollowsTheSessionsTileType)
{
    TPaletteState &pal = session->Palette();
    // A big palette set of 9 is chosen first, so the checks below show the small set and
    // foreground that each tile format gives.
    pal.setBigPalSet(9);
    session->sheet().setTileType(tt1bit);
    EXPECT_EQ(pal.tileType(), tt1bit);
    EXPECT_EQ(pal.SmallPalSet(), 4);
    EXPECT_EQ(pal.Foreground(), 1);
    session->sheet().setTileType(tt8bit);
    EXPECT_EQ(pal.colorCount(), 256);
    EXPECT_EQ(pal.SmallPalSet(), 0);
    EXPECT_EQ(pal.Foreground(), 15);
    // Opening a file selects the format of its extension, and the palette with it.
    session->OpenFile(file(QStringLiteral("x.gba"), QByteArray(16, '\1')));
    // .gba selects tt4bit for dialog opens, as in the extension table, and the palette's tile type
    // follows the sheet's.
    EXPECT_EQ(pal.tileType(), tt4bit);
}
