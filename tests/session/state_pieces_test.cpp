// The state pieces on their own (no session, no windows) and the effects the session wires between them.
#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/palette.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/histories.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "support/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

namespace
{

class StatePiecesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // bookmark files live in the current folder
    }
    void TearDown() override { QDir::setCurrent(previousCwd); }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    QTemporaryDir dir;
    QString previousCwd;
};

} // namespace

TEST_F(StatePiecesTest, SheetAndEditorBlockWorkOverADocumentAlone)
{
    TDocument document;
    TPaletteState palette;
    TSheetState sheet(document, palette);
    TEditorBlock block(sheet, palette);
    QByteArray rom(4096, 0);
    rom.replace(5 * 16, 16, QByteArray(16, char(0xFF))); // NES tile 5: every pixel value 3
    document.open(readWholeFile(file(QStringLiteral("a.nes"), rom), TDocument::kWorkspaceAreaSize),
                  dir.filePath(QStringLiteral("a.nes")));
    QSignalSpy drawn(&sheet, &TSheetState::sheetDrawn);
    sheet.DrawTileMap();
    EXPECT_EQ(drawn.size(), 1);
    EXPECT_EQ(sheet.MaxTileIndex(), 255);
    EXPECT_EQ(sheet.sheetImage().pixelIndex(5 * 8 + 3, 4), 3);

    // A 2 x 1 block picked at slot 4 shows tiles 4 and 5 side by side.
    block.setEditorBlock(2, 1);
    block.fillEditorTilesFromSheet(QPoint(4, 0));
    const QImage picture = block.composeEditorImage();
    ASSERT_EQ(picture.size(), QSize(16, 8));
    EXPECT_EQ(picture.pixelIndex(3, 3), 0);
    EXPECT_EQ(picture.pixelIndex(8 + 3, 3), 3);
    // The block wraps within the row when asked to: slots 15 and 0.
    block.fillEditorTilesFromSheet(QPoint(15, 0), TEditorBlock::EditorFill::WrapColumns);
    EXPECT_EQ(block.EditorTiles()[0][1].tile, 0);
    // The private clipboard words round-trip; a trailing odd byte is dropped.
    const QList<uint16_t> words{1, 0x1234, 0xFFFF};
    QByteArray bytes = TEditorBlock::encodeBlockEntries(words);
    EXPECT_EQ(TEditorBlock::decodeBlockEntries(bytes + QByteArray(1, 'x')), words);
}

TEST_F(StatePiecesTest, DisplaySettingsAndHistoriesKeepToTheirSettingsFile)
{
    const QString ini = dir.filePath(QStringLiteral("k.ini"));
    {
        IniFile config(ini);
        TDisplaySettings display(config);
        display.setAnimation(true);
        display.setPenMode(99); // out of range: ignored
        EXPECT_EQ(display.PenMode(), 4);
        THistories histories(config);
        histories.addToFileHistory(QStringLiteral("/roms/a.nes"));
        histories.addOffsetHistory(QStringLiteral("H10"));
    }
    IniFile config(ini);
    TDisplaySettings display(config);
    display.loadDisplaySettings();
    EXPECT_TRUE(display.Animation());
    THistories histories(config);
    histories.loadHistories();
    EXPECT_EQ(histories.FileHistory(), QStringList{QStringLiteral("/roms/a.nes")});
    EXPECT_EQ(histories.OffsetHistory(), QStringList{QStringLiteral("H10")});
}

TEST_F(StatePiecesTest, TheSessionWiresTheEffectsThatCrossPieces)
{
    TSession s(dir.filePath(QStringLiteral("k.ini")));
    test::writeFile(dir.filePath(QStringLiteral("b.nes.jumplist")), "start :000010\r\n");
    s.OpenFile(file(QStringLiteral("b.nes"), QByteArray(4096, 0)));
    // Opening reads the file's bookmarks and puts the map over the document at its start.
    EXPECT_EQ(s.histories().JumpList(), QStringList{QStringLiteral("start :000010")});
    EXPECT_EQ(s.maps().RomMap().Position(), 0);
    // The sheet's last drawn tile bounds the tile indexes maps read.
    s.sheet().DrawTileMap();
    EXPECT_EQ(s.maps().MaxTileIndex(), s.sheet().MaxTileIndex());
    // A format change moves the palette's selectors; a map format change the sheet's slot count.
    s.sheet().setTileType(tt4bit);
    EXPECT_EQ(s.Palette().colorCount(), 16);
    s.maps().setMapFormat(2); // GBA map: 1024 tiles
    EXPECT_EQ(s.sheet().MaxTilesCount(), 1024);
    // A palette change recolours the sheet and the floating block without decoding.
    s.editorBlock().blockImage() = QImage(8, 8, QImage::Format_Indexed8);
    s.editorBlock().blockImage().setColorTable(QList<QRgb>(256, 0));
    QSignalSpy recoloured(&s.sheet(), &TSheetState::sheetRecoloured);
    s.Palette().SetColor(0, 0x0000FF); // red in the low byte
    EXPECT_EQ(recoloured.size(), 1);
    EXPECT_EQ(s.sheet().sheetImage().colorTable(), s.Palette().BuildSetPalette());
    EXPECT_EQ(s.editorBlock().blockImage().colorTable(), s.Palette().BuildSetPalette());
    // Closing forgets the bookmarks.
    s.document().CloseFile();
    EXPECT_TRUE(s.histories().JumpList().isEmpty());
}
