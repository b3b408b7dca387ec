// The tiles frame: the tiles of a tile set drawn twice their size, scrolled by rows, marks outlined.
#include "tiles_frame.h"

#include "core/fixed_tile.h"
#include "core/tile_list.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

namespace ktm {

namespace {

// The drawing tools all frames share.
const QBrush &greenBrush()
{
    // Alpha 0x60 keeps the fill translucent, so the tiles under the used marks stay visible.
    static const QBrush b(QColor(0, 255, 0, 0x60));
    return b;
}
const QBrush &blackBrush()
{
    // The same translucency for the chosen marks, which are drawn after the used ones.
    static const QBrush b(QColor(0, 0, 0, 0x60));
    return b;
}
QPen dashedBlackPen()
{
    QPen p(Qt::black, 1);
    // Drawn over a solid white stroke, these 4-pixel dashes give alternating black and white
    // segments that show on both light and dark tiles.
    p.setDashPattern({4, 4});
    p.setDashOffset(0);
    return p;
}

} // namespace

TSpecialImage::TSpecialImage(QWidget *parent) : QWidget(parent)
{
    // Without tracking, mouseMove would only be emitted while a button is held.
    setMouseTracking(true);
    // paintEvent fills the whole rect itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSpecialImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TSpecialImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    if (!m_picture.isNull())
        p.drawImage(0, 0, m_picture);
}

void TSpecialImage::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(event->position().toPoint(), event->button(), event->modifiers());
}

void TSpecialImage::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
}

void TSpecialImage::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    emit mouseUp(pos, event->button(), event->modifiers());
    // mouseUp is emitted for every release, but clicked only when the release lands inside the
    // widget.
    if (rect().contains(pos))
        emit clicked();
}

TTilesFrame::TTilesFrame(QWidget *parent) : QWidget(parent)
{
    m_image = new TSpecialImage(this);
    m_image->setObjectName(QStringLiteral("Image"));
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("ScrollBar"));
    m_scroll->setEnabled(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_image, 1);
    layout->addWidget(m_scroll);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        // m_settingScroll is raised around programmatic setValue and setRange calls, so they do
        // not trigger a second redraw.
        if (!m_settingScroll)
            ScrollBarScroll(v);
    });
}

void TTilesFrame::setTileList(TTileList *list)
{
    FTileList = list;
    // Each tile takes 16 screen pixels, its 8 pixels doubled, so a 130-pixel-wide image holds 8
    // tiles per line.
    FTilesOnLine = m_image->width() / 16;
    FTilesInCol = m_image->height() / 16;
    Refresh();
}

void TTilesFrame::Refresh()
{
    // Refresh always returns to the top line before rebuilding the scroll range.
    FTopLine = 0;
    FFirstTile = 0;
    {
        m_settingScroll = true;
        m_scroll->setValue(0);
        m_settingScroll = false;
    }
    if (FTileList) {
        UpdateScroll();
        Redraw();
    } else {
        m_scroll->setEnabled(false);
        m_image->setPicture(QImage());
    }
}

void TTilesFrame::UpdateScroll()
{
    if (!FTileList || FTilesOnLine <= 0) {
        FLines = 0;
        m_scroll->setEnabled(false);
        return;
    }
    // Ceiling division: 100 tiles at 8 per line give 13 lines, the last one partly filled.
    FLines = (FTileList->TilesCount() + FTilesOnLine - 1) / FTilesOnLine;
    m_settingScroll = true;
    // When every line fits, the view is pinned to the top and the bar is disabled.
    if (FTilesInCol >= FLines) {
        FTopLine = 0;
        FFirstTile = 0;
        m_scroll->setRange(0, 0);
        m_scroll->setEnabled(false);
    } else {
        m_scroll->setPageStep(FTilesInCol);
        // The maximum keeps the last page full: 13 lines with 5 visible give values 0 to 8.
        m_scroll->setRange(0, FLines - FTilesInCol);
        // After a resize shrinks the range, the old top line is clamped so the view does not run
        // past the end.
        FTopLine = std::min(FTopLine, m_scroll->maximum());
        FFirstTile = FTopLine * FTilesOnLine;
        m_scroll->setValue(FTopLine);
        m_scroll->setEnabled(true);
    }
    m_settingScroll = false;
}

void TTilesFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

void TTilesFrame::FrameResize()
{
    const int inRow = m_image->width() / 16, inCol = m_image->height() / 16;
    // Resizes that do not change the whole-tile counts skip the rebuild.
    if (inRow == FTilesOnLine && inCol == FTilesInCol)
        return;
    FTilesOnLine = inRow;
    FTilesInCol = inCol;
    if (FTileList) {
        UpdateScroll();
        Redraw();
    }
}

void TTilesFrame::ScrollBarScroll(int position)
{
    FTopLine = position;
    // The first tile shown is always a whole line's start.
    FFirstTile = FTopLine * FTilesOnLine;
    Redraw();
}

void TTilesFrame::Redraw()
{
    if (FLines == 0 || !FTileList || FTilesOnLine <= 0) {
        m_image->setPicture(QImage());
        return;
    }
    // A short table draws only its own lines, not the full visible height.
    const int rows = std::min(FLines, FTilesInCol);
    QImage tiles(FTilesOnLine * 8, rows * 8, QImage::Format_Indexed8);
    QVector<QRgb> colors = FPalette;
    if (colors.isEmpty())
        for (int i = 0; i < 256; ++i)
            colors << qRgb(i, i, i);
    // Short or empty palettes are padded to the 256 entries an 8-bit index may reach.
    colors.resize(256, qRgb(0, 0, 0));
    tiles.setColorTable(colors);
    tiles.fill(0);
    const QColor face = m_image->palette().button().color();
    QImage picture(tiles.width() * 2, tiles.height() * 2, QImage::Format_RGB32);
    picture.fill(face);

    const TTileItems &items = FTileList->FastTiles();
    // Tiles of other sizes are not drawn, so every cell then shows the button face.
    const bool drawable = FTileList->TileWidth() == 8 && FTileList->TileHeight() == 8;
    int drawn = 0;
    for (int i = FFirstTile; drawable && i < int(items.size()) && drawn < rows * FTilesOnLine; ++i, ++drawn) {
        TCustomTile *tile = items[size_t(i)];
        tile->setFirstColor(FFirstColor);
        const int col = drawn % FTilesOnLine, row = drawn / FTilesOnLine;
        // Each tile writes 8 rows of bytes starting at its cell's top-left, stepping by the
        // image's line stride.
        tile->BufDraw(tiles.scanLine(row * 8) + col * 8, tiles.bytesPerLine());
    }
    QPainter p(&picture);
    // Stretching the 8-bit image into a rectangle twice its size gives the doubled tiles.
    p.drawImage(QRect(0, 0, picture.width(), picture.height()), tiles);
    // Cells past the end of the table show the button face.
    for (int k = drawn; k < rows * FTilesOnLine; ++k)
        p.fillRect((k % FTilesOnLine) * 16, (k / FTilesOnLine) * 16, 16, 16, face);

    // The outlines: each mark array's cells joined into polygons, filled by the even-odd rule.
    p.setRenderHint(QPainter::Antialiasing, false);
    const struct {
        const TTileMarks *marks;
        const QBrush &brush;
    } layers[] = {{m_used, greenBrush()}, {m_chosen, blackBrush()}};
    for (const auto &layer : layers) {
        if (!layer.marks)
            continue;
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const QPolygon &poly : JoinEdges(MarkedCellEdges(*layer.marks, FTopLine, 16, 16)))
            if (poly.size() > 2)
                path.addPolygon(QPolygonF(poly));
        if (path.isEmpty())
            continue;
        p.fillPath(path, layer.brush);
        p.strokePath(path, QPen(Qt::white, 1));
        p.strokePath(path, dashedBlackPen());
    }
    p.end();
    m_image->setPicture(picture);
}

} // namespace ktm
