// The tile map window's floating block as the user works it: select mode, a rubber-band selection, Ctrl+C
// with the private entry format and the picture, Ctrl+V, dragging the block and placing it with a right
// click in one undo step; a picture from another program placed through the forced-tiles dialog, and
// cancelled there without writing anything.
#include "core/tile_map.h"
#include "session/editor_block.h"
#include "support/program_fixture.h"
#include "ui/forced_tiles_dialog.h"
#include "ui/map_view.h"
#include "ui/tile_map_window.h"
#include "ui/tiles_frame.h"
#include "ui/workspace_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QToolButton>
#include <random>

using namespace ktm;

namespace {

class MapBlockTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The first 0x1000 bytes are random tile data; the rest stays zero apart from the map
        // entries.
        std::mt19937 rng(21);
        QByteArray bytes(0x8000, '\0');
        for (int i = 0; i < 0x1000; ++i)
            bytes[i] = char(rng());
        for (int i = 0; i < 64; ++i) // map entries at 0x4000: values i, one byte each pair's low byte
            bytes[0x4000 + 2 * i] = char(i);
        open(QStringLiteral("level.sfc"), bytes);
        session->sheet().setTileType(tt2bitNES);
        form = windows->dataform.get();
        form->show();
        form->findChild<QComboBox *>(QStringLiteral("cbMapFormat"))->setCurrentIndex(mfSNES);
        form->findChild<QScrollBar *>(QStringLiteral("DataScroll"))->setValue(0x4000);
        view = form->mapView();
        // Keyboard shortcuts are sent to the form's window, which must be active to receive them.
        form->activateWindow();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    QPoint centre(int c, int r) const
    {
        const QSize cell = view->cellSize();
        return QPoint(c * cell.width() + cell.width() / 2, r * cell.height() + cell.height() / 2);
    }
    QWidget *block() { return view->findChild<QWidget *>(QStringLiteral("Block")); }
    // Each call re-activates the form and waits for it, then sends the key to the form's window
    // with Ctrl held.
    void key(Qt::Key k)
    {
        form->activateWindow();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form->windowHandle(), k, Qt::ControlModifier);
    }
    TMap &map() { return session->maps().RomMap(); }

    Tdataform *form = nullptr;
    TMapView *view = nullptr;
};

} // namespace

TEST_F(MapBlockTest, SelectCopyPasteMoveAndPlaceEntries)
{
    QToolButton *select = form->findChild<QToolButton *>(QStringLiteral("tbSelectTiles"));
    ASSERT_TRUE(select->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton);
    ASSERT_TRUE(select->isChecked());
    EXPECT_FALSE(view->frameVisible()); // the cursor frame hides while selecting

    // A 3 x 2 selection from cell (1, 0) to cell (3, 1).
    QTest::mousePress(view, Qt::LeftButton, {}, centre(1, 0));
    QTest::mouseMove(view, centre(3, 1));
    // A move carrying the held left button is sent directly, so the view sees a drag to cell (3,
    // 1).
    QMouseEvent move(QEvent::MouseMove, QPointF(centre(3, 1)), QPointF(view->mapToGlobal(centre(3, 1))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre(3, 1));
    ASSERT_TRUE(block() && block()->isVisible());
    // The selection covers 1 to 3 in row 0 and 32 + 1 to 32 + 3 in row 1.
    EXPECT_EQ(session->editorBlock().blockEntries(), (QList<uint16_t>{1, 2, 3, 33, 34, 35}));

    key(Qt::Key_C);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(TEditorBlock::clipboardFormat()));
    // The six entries are written as 16-bit little-endian words, so 33 becomes 0x21, 0x00.
    EXPECT_EQ(mime->data(TEditorBlock::clipboardFormat()), QByteArray("\x01\0\x02\0\x03\0\x21\0\x22\0\x23\0", 12));
    // The picture is 3 cells of 8 pixels wide by 2 cells high.
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(24, 16));
    // Copying also hides the floating block.
    EXPECT_FALSE(block()->isVisible());

    // Pasted at the top left, dragged two cells right and three down, placed with a right click.
    const QByteArray before = document();
    key(Qt::Key_V);
    ASSERT_TRUE(block()->isVisible());
    EXPECT_EQ(block()->pos(), QPoint(0, 0));
    const QSize cell = view->cellSize();
    QTest::mousePress(block(), Qt::LeftButton, {}, QPoint(cell.width() / 2, cell.height() / 2));
    // The block is pressed at the centre of its first cell and moved two cells right and three
    // down, to 2.5 and 3.5 cells.
    QMouseEvent drag(QEvent::MouseMove, QPointF(cell.width() * 2.5, cell.height() * 3.5),
                     QPointF(block()->mapToGlobal(QPoint(cell.width() * 2, cell.height() * 3))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(block(), &drag);
    QTest::mouseRelease(block(), Qt::LeftButton, {}, QPoint(cell.width() * 2, cell.height() * 3));
    // The block snaps to whole cells at (2, 3).
    EXPECT_EQ(block()->pos(), QPoint(2 * cell.width(), 3 * cell.height()));
    QTest::mouseClick(block(), Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_FALSE(block()->isVisible());
    // The block's top left lands at (2, 3), so the first entry goes there and the last one at (2 +
    // 2, 3 + 1) = (4, 4).
    EXPECT_EQ(map().GetBlock(2, 3)->Value(), 1);
    EXPECT_EQ(map().GetBlock(4, 4)->Value(), 35);
    // Entry (4, 4) is entry 4 × 32 + 4 = 132, and its low byte lies at 0x4000 + 264.
    EXPECT_EQ(uint8_t(document()[0x4000 + 2 * (4 * 32 + 4)]), 35);

    // A single undo brings back all six entries, so the placement was one undo step.
    session->document().UndoEdit();
    EXPECT_EQ(document(), before);
    // Esc pastes the block again in this window.
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(block()->isVisible());
}

TEST_F(MapBlockTest, APictureFromAnotherProgramBecomesTilesOrNothing)
{
    // A picture of two cells the sheet does not have.
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int x = 0; x < 16; x += 3)
        picture.setPixel(x, x % 8, qRgb(255, 255, 255));
    picture.setPixel(10, 0, qRgb(255, 255, 255)); // the second cell is no mirror of the first
    QApplication::clipboard()->setImage(picture);
    const QByteArray before = document();

    // Cancel comes first, so the OK pass starts from the unchanged document with the same
    // clipboard picture.
    for (const char *answer : {"btCancel", "OKButton"}) {
        SCOPED_TRACE(answer);
        key(Qt::Key_V);
        ASSERT_TRUE(block()->isVisible());
        // The pasted block holds a picture and no entries.
        EXPECT_TRUE(session->editorBlock().blockEntries().isEmpty());
        bool asked = false;
        // The single shot fires inside the forced-tiles dialog opened by the right click below.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TForcedTilesDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            asked = true;
            // Places 250 and 251 for the two new tiles.
            QWidget *image = d->TilesFrame()->Image();
            // Tile 250 lies in sheet row 15 at column 10 (15 × 16 + 10), and 251 sits beside it at
            // column 11. The row is counted from the first visible row.
            const int visibleRow = 250 / 16 - d->TilesFrame()->FirstTile() / 16;
            QTest::mousePress(image, Qt::LeftButton, {}, QPoint(10 * 16 + 8, visibleRow * 16 + 8));
            QMouseEvent m(QEvent::MouseMove, QPointF(11 * 16 + 8, visibleRow * 16 + 8), QPointF(), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(image, &m);
            QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(11 * 16 + 8, visibleRow * 16 + 8));
            QTest::mouseClick(d->findChild<QPushButton *>(QString::fromLatin1(answer)), Qt::LeftButton);
        });
        // Placing the picture block opens the dialog.
        QTest::mouseClick(block(), Qt::RightButton, {}, QPoint(2, 2));
        EXPECT_TRUE(asked);
        EXPECT_FALSE(block()->isVisible());
        if (QLatin1String(answer) == QLatin1String("btCancel")) {
            EXPECT_EQ(document(), before);
        } else {
            // The low 10 bits of an entry hold the tile number.
            EXPECT_EQ(map().GetBlock(0, 0)->Value() & 0x3FF, 250);
            EXPECT_EQ(map().GetBlock(1, 0)->Value() & 0x3FF, 251);
            // NES 2-bit tiles are 16 bytes each, so these 32 bytes are tiles 250 and 251.
            EXPECT_NE(document().mid(250 * 16, 32), before.mid(250 * 16, 32));
            // Nothing before tile 250 is written.
            EXPECT_EQ(document().left(250 * 16), before.left(250 * 16));
            session->document().UndoEdit();
            EXPECT_EQ(document(), before);
        }
    }
}

TEST_F(MapBlockTest, ADroppedPictureFileBecomesAPictureBlock)
{
    QImage picture(20, 13, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(picture.save(path));
    TWSForm *ws = windows->WSForm.get();
    ws->show();
    // Both map windows take it.
    for (TMapWindow *target : {static_cast<TMapWindow *>(form), static_cast<TMapWindow *>(ws)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        // Entries are put in the block first, so the test shows that the drop clears them.
        session->editorBlock().blockEntries() = {1, 2};
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The drag has to be accepted on entry before the drop is sent.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QWidget *shown = target->mapView()->findChild<QWidget *>(QStringLiteral("Block"));
        ASSERT_TRUE(shown && shown->isVisible());
        EXPECT_TRUE(target->findChild<QToolButton *>(QStringLiteral("tbSelectTiles"))->isChecked());
        EXPECT_TRUE(session->editorBlock().blockEntries().isEmpty());
        // A 20 × 13 picture keeps only whole 8-pixel cells: 2 across and 1 down, so 16 × 8.
        EXPECT_EQ(session->editorBlock().blockImage().size(), QSize(16, 8)); // whole cells of the picture
        EXPECT_EQ(shown->size(), QSize(2 * view->cellSize().width(), view->cellSize().height()));
    }
}

// The workspace has the same block: entries copied from the tile map window are placed into the
// workspace map with a right click.
TEST_F(MapBlockTest, TheWorkspaceTakesTheSameBlock)
{
    QToolButton *select = form->findChild<QToolButton *>(QStringLiteral("tbSelectTiles"));
    QTest::mouseClick(select, Qt::LeftButton);
    // The selection runs from cell (1, 0) to cell (2, 0), which holds entries 1 and 2.
    QTest::mousePress(view, Qt::LeftButton, {}, centre(1, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(centre(2, 0)), QPointF(view->mapToGlobal(centre(2, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre(2, 0));
    key(Qt::Key_C);
    ASSERT_EQ(session->editorBlock().blockEntries(), (QList<uint16_t>{1, 2}));

    TWSForm *ws = windows->WSForm.get();
    ws->show();
    ws->activateWindow();
    QApplication::setActiveWindow(ws);
    ASSERT_TRUE(QTest::qWaitForWindowActive(ws));
    QToolButton *wsSelect = ws->findChild<QToolButton *>(QStringLiteral("tbSelectTiles"));
    ASSERT_TRUE(wsSelect->isEnabled());
    QTest::keyClick(ws->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    auto *wsBlock = ws->mapView()->findChild<QWidget *>(QStringLiteral("Block"));
    ASSERT_TRUE(wsBlock && wsBlock->isVisible());
    // The pasted block sits at the workspace's top left, so the right click places entries 1 and 2
    // at (0, 0) and (1, 0).
    QTest::mouseClick(wsBlock, Qt::RightButton, {}, QPoint(2, 2));
    TMap &work = session->maps().WorkMap();
    EXPECT_EQ(work.GetBlock(0, 0)->Index(), 1);
    EXPECT_EQ(work.GetBlock(1, 0)->Index(), 2);
}
