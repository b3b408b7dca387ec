// Zoom of the tile viewer's sheet, the tile editor and both map windows: Ctrl+plus / Ctrl+= /
// Ctrl+minus and Ctrl+wheel in the focused window, clicks landing on the same cell or pixel at every
// zoom, and each view's zoom kept in the settings file across a restart.
#include "core/ini_file.h"
#include "core/tile_map.h"
#include "session/map_state.h"
#include "support/program_fixture.h"
#include "ui/map_view.h"
#include "ui/sheet_view.h"
#include "ui/tile_editor.h"
#include "ui/tile_map_window.h"
#include "ui/tile_viewer.h"
#include "ui/workspace_window.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

using namespace ktm;

namespace
{

class ZoomTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        for (QWidget *w : windowsOf())
            w->show();
    }
    std::vector<QWidget *> windowsOf() const
    {
        return {windows->tilemapform.get(), windows->teditform.get(), windows->dataform.get(), windows->WSForm.get()};
    }
    TSheetView *sheet() const { return windows->tilemapform->findChild<TSheetView *>(QStringLiteral("TileMap")); }
    QWidget *editorPicture() const { return windows->teditform->findChild<QWidget *>(QStringLiteral("Tile")); }
    // The widget whose picture zooms in each view's window.
    QWidget *viewOf(TZoomView v) const
    {
        switch (v) {
        case zvTileViewer: return sheet();
        case zvTileEditor: return editorPicture();
        case zvTileMap: return windows->dataform->mapView();
        case zvWorkspace: return windows->WSForm->mapView();
        }
        return nullptr;
    }
    QWidget *windowOf(TZoomView v) const { return windowsOf()[size_t(v)]; }
    // One wheel notch (up = towards zoom in) over `widget`'s top-left area, delivered to its top-level
    // window as the window system delivers it: the window finds the widget under the pointer.
    void wheel(QWidget *widget, int notches, Qt::KeyboardModifiers modifiers)
    {
        QWidget *top = widget->window();
        ASSERT_NE(top->windowHandle(), nullptr);
        // A point of the widget that the window shows (the scroll box may show only part of it).
        const QPoint local = widget->visibleRegion().boundingRect().topLeft() + QPoint(3, 3);
        const QPointF inWindow = widget->mapTo(top, QPointF(local));
        QWheelEvent e(inWindow, top->mapToGlobal(inWindow), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(top->windowHandle(), &e);
    }
    int zoom(TZoomView v) const { return session->display().Zoom(v); }
};

const TZoomView kViews[] = {zvTileViewer, zvTileEditor, zvTileMap, zvWorkspace};

} // namespace

TEST_F(ZoomTest, KeysAndCtrlWheelStepEachViewsZoomWithinOneToEight)
{
    open(QStringLiteral("zoom.nes"), QByteArray(0x4000, '\x3c'));
    for (TZoomView v : kViews) {
        SCOPED_TRACE(int(v));
        QWidget *w = windowOf(v), *view = viewOf(v);
        const QSize atOne = view->size();
        EXPECT_EQ(zoom(v), 1);
        typeInto(w, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 2);
        EXPECT_EQ(view->size(), atOne * 2);
        typeInto(w, Qt::Key_Equal, Qt::ControlModifier); // Ctrl+= as keyboards send Ctrl and the "+" key
        EXPECT_EQ(zoom(v), 3);
        EXPECT_EQ(view->size(), atOne * 3);
        typeInto(w, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 2);
        // The other views keep their zoom.
        for (TZoomView other : kViews)
            if (other != v)
                EXPECT_EQ(zoom(other), 1) << int(other);
        wheel(view, 1, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 3);
        wheel(view, 1, Qt::NoModifier); // a plain wheel scrolls, never zooms
        EXPECT_EQ(zoom(v), 3);
        wheel(view, 9, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 8);
        EXPECT_EQ(view->size(), atOne * 8);
        typeInto(w, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 8);
        wheel(view, -2, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 6);
        for (int i = 0; i < 7; ++i)
            typeInto(w, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(zoom(v), 1);
        EXPECT_EQ(view->size(), atOne);
        // Left at zoom 1 so that the next view's check of the others holds.
    }
}

TEST_F(ZoomTest, SheetClicksPickTheSameTileAtEveryZoom)
{
    open(QStringLiteral("pick.nes"), QByteArray(0x4000, '\x5a'));
    TSheetView *s = sheet();
    const int cw = s->cellWidth(), ch = s->cellHeight();
    struct Case { int col, row; bool lastPixel; };
    for (const Case c : {Case{0, 0, false}, Case{5, 2, true}, Case{15, 7, true}, Case{9, 15, false}})
        for (int z : {1, 3, 8}) {
            SCOPED_TRACE(QStringLiteral("cell %1,%2 zoom %3").arg(c.col).arg(c.row).arg(z).toStdString());
            session->display().setZoom(zvTileViewer, z);
            session->sheet().setBank(0);
            // The last screen pixel of the cell as shown at this zoom, or one past its first (QTest
            // takes the point 0, 0 for the widget's centre).
            const QPoint at = c.lastPixel ? QPoint((c.col + 1) * cw * z - 1, (c.row + 1) * ch * z - 1)
                                          : QPoint(c.col * cw * z + 1, c.row * ch * z + 1);
            QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, at);
            EXPECT_EQ(session->sheet().Bank(), c.row * 16 + c.col);
        }
}

TEST_F(ZoomTest, EditorPenPaintsTheSamePixelAtEveryZoom)
{
    open(QStringLiteral("paint.nes"), QByteArray(0x4000, 0));
    TSheetView *s = sheet();
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(2 * s->cellWidth() + 1, 1)); // tile 2
    Tteditform *editor = windows->teditform.get();
    ASSERT_TRUE(editor->editorActive());
    session->Palette().setForeground(3);
    session->Palette().setBackground(1);
    const int fg = session->Palette().Foreground(), bg = session->Palette().Background();
    ASSERT_NE(fg, bg);
    QWidget *picture = editorPicture();
    const int imageZoom = editor->zoom(); // view pixels per image pixel at display zoom 1
    for (const QPoint pixel : {QPoint(1, 2), QPoint(7, 7), QPoint(0, 5), QPoint(6, 0)})
        for (int z : {1, 3}) {
            SCOPED_TRACE(QStringLiteral("pixel %1,%2 zoom %3").arg(pixel.x()).arg(pixel.y()).arg(z).toStdString());
            session->display().setZoom(zvTileEditor, z);
            ASSERT_EQ(editor->displayZoom(), z);
            ASSERT_EQ(editor->zoom(), imageZoom); // the display zoom does not change the image's
            // Clear the block, then paint one pixel through the last screen pixel showing it.
            editor->ClearBtnClick();
            const int step = imageZoom * z;
            QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier,
                              QPoint((pixel.x() + 1) * step - 1, (pixel.y() + 1) * step - 1));
            const QImage &img = editor->editorImage();
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ASSERT_EQ(img.pixelIndex(x, y), QPoint(x, y) == pixel ? fg : bg) << x << "," << y;
        }
}

TEST_F(ZoomTest, MapClicksPutTheCursorOnTheSameCellAtEveryZoom)
{
    open(QStringLiteral("maps.nes"), QByteArray(0x4000, '\x01'));
    struct Case { int col, row; bool lastPixel; };
    for (TZoomView v : {zvTileMap, zvWorkspace}) {
        TMapView *view = v == zvTileMap ? windows->dataform->mapView() : windows->WSForm->mapView();
        TMap &map = v == zvTileMap ? session->maps().RomMap() : session->maps().WorkMap();
        const QSize cell = session->maps().cellSize();
        for (const Case c : {Case{0, 0, false}, Case{3, 2, true}, Case{17, 9, false}, Case{31, 29, true}})
            for (int z : {1, 3}) {
                SCOPED_TRACE(QStringLiteral("view %1 cell %2,%3 zoom %4").arg(int(v)).arg(c.col).arg(c.row).arg(z)
                                 .toStdString());
                session->display().setZoom(v, z);
                map.setCDPosX(c.col == 0 ? 1 : 0);
                map.setCDPosY(0);
                const QPoint at = c.lastPixel
                                      ? QPoint((c.col + 1) * cell.width() * z - 1, (c.row + 1) * cell.height() * z - 1)
                                      : QPoint(c.col * cell.width() * z + 1, c.row * cell.height() * z + 1);
                QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
                EXPECT_EQ(QPoint(map.CDPosX(), map.CDPosY()), QPoint(c.col, c.row));
            }
        // A 3 x 2 selection clicked at the last cell stays inside the map at every zoom.
        session->maps().setSelectionSize(QSize(3, 2));
        for (int z : {1, 3, 8}) {
            SCOPED_TRACE(QStringLiteral("view %1 selection at zoom %2").arg(int(v)).arg(z).toStdString());
            session->display().setZoom(v, z);
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                              QPoint(view->width() - 2, view->height() - 2));
            EXPECT_EQ(QPoint(map.CDPosX(), map.CDPosY()), QPoint(map.Width() - 3, map.Height() - 2));
        }
        session->maps().setSelectionSize(QSize(1, 1));
    }
}

TEST_F(ZoomTest, EachViewsZoomSurvivesARestart)
{
    const int zooms[] = {2, 5, 3, 8};
    for (TZoomView v : kViews)
        for (int i = 1; i < zooms[v]; ++i)
            typeInto(windowOf(v), Qt::Key_Plus, Qt::ControlModifier);
    const QSize sheetAtOne = sheet()->size() / zooms[zvTileViewer];
    windows.reset();
    session.reset();

    // The file holds each zoom under its own key.
    IniFile ini(dir.filePath(QStringLiteral("k.ini")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Tile Editor Zoom"), 0), 5);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("workspace zoom"), 0), 8);

    ProgramTest::SetUp();
    for (TZoomView v : kViews)
        EXPECT_EQ(zoom(v), zooms[v]) << int(v);
    EXPECT_EQ(sheet()->zoom(), 2);
    EXPECT_EQ(sheet()->size(), sheetAtOne * 2);
    EXPECT_EQ(windows->teditform->displayZoom(), 5);
    EXPECT_EQ(windows->dataform->mapView()->zoom(), 3);
    EXPECT_EQ(windows->WSForm->mapView()->zoom(), 8);
    EXPECT_EQ(windows->WSForm->mapView()->cellSize(), session->maps().cellSize() * 8);
}

TEST_F(ZoomTest, StoredZoomsOutsideTheRangeAreClamped)
{
    windows.reset();
    session.reset();
    {
        IniFile ini(dir.filePath(QStringLiteral("k.ini")));
        ini.writeInteger(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Tile Viewer Zoom"), 40);
        ini.writeInteger(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Tile Map Zoom"), -3);
        ini.writeString(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Tile Editor Zoom"), QStringLiteral("big"));
    }
    ProgramTest::SetUp();
    EXPECT_EQ(zoom(zvTileViewer), 8);
    EXPECT_EQ(sheet()->zoom(), 8);
    EXPECT_EQ(zoom(zvTileMap), 1);
    EXPECT_EQ(zoom(zvTileEditor), 1);
}

TEST_F(ZoomTest, MapShiftDragCopiesByTheGrabbedCellAtZoomFour)
{
    QByteArray rom(0x4000, 0);
    rom[1 * 32 + 2] = 9;
    rom[1 * 32 + 3] = 8;
    open(QStringLiteral("drag.nes"), rom);
    session->display().setZoom(zvTileMap, 4);
    TMapView *view = windows->dataform->mapView();
    windows->dataform->findChild<QComboBox *>(QStringLiteral("databox"))->setCurrentIndex(6); // 2 x 1
    const QSize cell = session->maps().cellSize() * 4;
    auto inside = [cell](int col, int row) { return QPoint(col * cell.width() + cell.width() - 3, row * cell.height() + 2); };
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, inside(2, 1));
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, inside(3, 1)); // the frame's second cell
    QTest::mouseMove(view, inside(8, 5));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, inside(8, 5));
    const uint8_t *bytes = session->document().RomBuffer().constBytes();
    EXPECT_EQ(bytes[5 * 32 + 7], 9);
    EXPECT_EQ(bytes[5 * 32 + 8], 8);
    EXPECT_EQ(bytes[1 * 32 + 2], 9); // a copy leaves the source
    EXPECT_EQ(session->maps().RomMap().CDPosX(), 7);
    EXPECT_EQ(session->maps().RomMap().CDPosY(), 5);
}

TEST_F(ZoomTest, SheetShiftDragCopiesTheTileUnderThePointerAtZoomThree)
{
    QByteArray rom(0x4000, 0);
    rom.replace((2 * 16 + 5) * 16, 16, QByteArray(16, char(7))); // tile 0x25 filled with 7
    open(QStringLiteral("sheetdrag.nes"), rom);
    session->display().setZoom(zvTileViewer, 3);
    TSheetView *s = sheet();
    const int cw = s->cellWidth() * 3, ch = s->cellHeight() * 3;
    auto inside = [&](int col, int row) { return QPoint(col * cw + cw - 2, row * ch + 2); };
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, inside(5, 2));
    QTest::mousePress(s, Qt::LeftButton, Qt::ShiftModifier, inside(5, 2));
    QTest::mouseMove(s, inside(11, 6));
    QTest::mouseRelease(s, Qt::LeftButton, Qt::ShiftModifier, inside(11, 6));
    const QByteArray doc = document();
    EXPECT_EQ(doc.mid((6 * 16 + 11) * 16, 16), QByteArray(16, char(7)));
    EXPECT_EQ(doc.mid((2 * 16 + 5) * 16, 16), QByteArray(16, char(7))); // a copy leaves the source
    EXPECT_EQ(doc.mid((6 * 16 + 10) * 16, 16), QByteArray(16, char(0)));
}
