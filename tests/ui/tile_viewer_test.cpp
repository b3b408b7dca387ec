// The tile viewer driven offscreen: stepping, go-to, scroll limits, copy and swap drags with undo.
#include "app/main_window.h"
#include "app/program_windows.h"
#include "app/session.h"
#include "support/test_support.h"
#include "ui/address_input.h"
#include "ui/sheet_view.h"
#include "ui/status_panels.h"
#include "ui/tile_viewer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

class TileViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k.ini")));
        windows = std::make_unique<TProgramWindows>(*session);
        windows->QOR->show();
        viewer = windows->tilemapform.get();
    }
    void TearDown() override
    {
        windows.reset();
        session.reset();
    }
    void open(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        session->OpenFile(p);
    }
    QToolButton *button(const char *name) { return viewer->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // Answers the address input with `text`.
    void answerInput(const QString &text)
    {
        QTimer::singleShot(0, [this, text] {
            auto *input = windows->InputForm.get();
            auto *edit = input->findChild<QComboBox *>(QStringLiteral("addrlist"))->lineEdit();
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TProgramWindows> windows;
    Ttilemapform *viewer = nullptr;
};

} // namespace

TEST_F(TileViewerTest, OpeningEnablesTheControlsAndShowsPositionZero)
{
    EXPECT_FALSE(button("TileMapGrid")->isEnabled());
    EXPECT_FALSE(button("tbForward")->isEnabled());
    open(QStringLiteral("small.nes"), QByteArray(1000, '\x55'));
    EXPECT_TRUE(button("TileMapGrid")->isEnabled());
    EXPECT_TRUE(button("tbForward")->isEnabled());
    EXPECT_FALSE(button("tbSaveExtraTiles")->isEnabled());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы 000000"));
    EXPECT_EQ(viewer->statusPanels()->panelText(0), QStringLiteral("Адрес : 000000 / 0003E8"));
    // The workspace area follows the file, so the whole sheet has data.
    EXPECT_EQ(session->MaxTileIndex(), 255);
    auto *scroll = viewer->findChild<QScrollBar *>(QStringLiteral("TMapScroll"));
    EXPECT_EQ(scroll->maximum(), 1000 + 0x10000 - 256);
}

TEST_F(TileViewerTest, StepsStayInsideTheFile)
{
    open(QStringLiteral("steps.nes"), QByteArray(4096, 0));
    button("tbForward")->click();
    EXPECT_EQ(session->ROMpos(), 16);
    button("tb16Forward")->click();
    EXPECT_EQ(session->ROMpos(), 16 + 256);
    button("tbByteBack")->click();
    EXPECT_EQ(session->ROMpos(), 16 + 255);
    button("tbStart")->click();
    EXPECT_EQ(session->ROMpos(), 0);
    button("tbByteBack")->click(); // never below 0
    EXPECT_EQ(session->ROMpos(), 0);
    button("tbEnd")->click();
    EXPECT_EQ(session->ROMpos(), session->RomBuffer().size() - 256);
    button("tb256Forward")->click(); // never past the maximum
    EXPECT_EQ(session->ROMpos(), session->RomBuffer().size() - 256);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы ") + hexPos(session->ROMpos()));
}

TEST_F(TileViewerTest, MsxStepsFollowGroupsOfFourTiles)
{
    open(QStringLiteral("msx.nes"), QByteArray(4096, 0));
    auto *box = viewer->findChild<QComboBox *>(QStringLiteral("Codecbox"));
    box->setCurrentIndex(tt2bitMSX);
    viewer->CodecboxChange(tt2bitMSX);
    viewer->scrollTo(8);
    button("tbBack")->click();
    EXPECT_EQ(session->ROMpos(), 0);
    viewer->scrollTo(64);
    button("tbBack")->click();
    EXPECT_EQ(session->ROMpos(), 24);
    button("tbForward")->click();
    EXPECT_EQ(session->ROMpos(), 64);
}

TEST_F(TileViewerTest, GoToRejectsAddressesPastTheEnd)
{
    open(QStringLiteral("goto.nes"), QByteArray(4096, 0));
    answerInput(QStringLiteral("H100"));
    button("tbGoTo")->click();
    EXPECT_EQ(session->ROMpos(), 0x100);
    const QStringList boxes = test::answerMessageBoxes(
        [&] {
            answerInput(QStringLiteral("H") + QString::number(session->RomBuffer().size(), 16));
            button("tbGoTo")->click();
        },
        {QString()});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Некорректный адрес")});
    EXPECT_EQ(session->ROMpos(), 0x100);
}

TEST_F(TileViewerTest, CopyAndSwapDragsTakeAnUndoSnapshot)
{
    QByteArray rom(4096, 0);
    for (int t = 0; t < 4; ++t)
        rom.replace(t * 16, 16, QByteArray(16, char(t + 1))); // tiles 0..3 filled with 1..4
    open(QStringLiteral("drag.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    const int cw = sheet->cellWidth(), ch = sheet->cellHeight();
    auto cellPos = [&](int col, int row) { return QPoint(col * cw + cw / 2, row * ch + ch / 2); };

    // Shift-drag of tile 0 one cell right copies it over tile 1.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(0, 0));
    QTest::mousePress(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(0, 0));
    QTest::mouseMove(sheet, cellPos(1, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(1, 0));
    EXPECT_EQ(session->RomBuffer().constBytes()[16], 1);
    EXPECT_EQ(session->RomBuffer().constBytes()[0], 1);

    // Ctrl-drag from tile 2 to tile 3 exchanges them.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(2, 0));
    QTest::mousePress(sheet, Qt::LeftButton, Qt::ControlModifier, cellPos(2, 0));
    QTest::mouseMove(sheet, cellPos(3, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::ControlModifier, cellPos(3, 0));
    EXPECT_EQ(session->RomBuffer().constBytes()[32], 4);
    EXPECT_EQ(session->RomBuffer().constBytes()[48], 3);

    // Undo twice restores every byte.
    session->tmr1Timer();
    button("tbUndo")->click();
    button("tbUndo")->click();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(session->RomBuffer().constBytes()), 4096), rom);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы 000000"));
}

TEST_F(TileViewerTest, ClickSelectsTheSlotUnderTheMetatileLayout)
{
    open(QStringLiteral("meta.nes"), QByteArray(4096, 0));
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    session->setMetatile(2, 2, true);
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(sheet->cellWidth() / 2, sheet->cellHeight() * 3 / 2));
    EXPECT_EQ(session->Bank(), 1); // "V": slot 1 is below slot 0
    QTest::mouseMove(sheet, QPoint(sheet->cellWidth() * 3 / 2, sheet->cellHeight() / 2));
    EXPECT_EQ(viewer->statusPanels()->panelText(1), QStringLiteral("Тайл : 0002 = 2"));
}
