// The tile sheet picture and its layers.
#include "sheet_view.h"

#include "core/bitmap_utils.h"
#include "core/raster_modes.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ktm {

// Starts with the default 16 x 16 cells and 16 rows at zoom 1, so the widget is 256 x 256. Mouse
// tracking lets moved() fire with no button held. Opaque painting holds because paintEvent covers
// every exposed pixel from m_base, whose size times the zoom is the widget's fixed size.
TSheetView::TSheetView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TileMap"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(pictureSize());
}

void TSheetView::setZoom(int zoom)
{
    // Out-of-range zooms are clamped, so 0 becomes 1 and 12 becomes 8. An unchanged zoom returns
    // before resizing. The base is not recomposed, since it stays at picture size and only the
    // scale of the copy in paintEvent changes.
    zoom = std::clamp(zoom, 1, 8);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    setFixedSize(pictureSize() * m_zoom);
    update();
}

QPoint TSheetView::toPicture(const QPointF &widgetPos) const
{
    // Floor division, so that points left of or above the picture stay outside it.
    return QPoint(int(std::floor(widgetPos.x() / m_zoom)), int(std::floor(widgetPos.y() / m_zoom)));
}

void TSheetView::setGeometryCells(int cellWidth, int cellHeight, int rows)
{
    // cellAt divides by these sizes, so they are expected to be positive. The widget is resized to
    // the new picture times the zoom, and the base is marked stale because its size changes.
    m_cellW = cellWidth;
    m_cellH = cellHeight;
    m_rows = rows;
    setFixedSize(pictureSize() * m_zoom);
    invalidateBase();
}

void TSheetView::setSheetImage(const QImage &image)
{
    // The sheet, number and grid setters change what composeBase draws, so they invalidate the
    // base. The frame, block and band setters below only repaint over the kept base.
    m_sheet = image;
    invalidateBase();
}

void TSheetView::setNumberLayer(const QImage &layer)
{
    m_numbers = layer;
    invalidateBase();
}

void TSheetView::setGrid(bool visible, const QSize &fine, const QSize &coarse, QRgb color1, QRgb color2, int penMode)
{
    m_gridVisible = visible;
    m_gridFine = fine;
    m_gridCoarse = coarse;
    m_gridColor1 = color1;
    m_gridColor2 = color2;
    m_penMode = penMode;
    invalidateBase();
}

void TSheetView::setSelectionFrame(const QRect &cells, bool visible, bool animation, int dashOffset)
{
    // This setter and setFloatingBlock share m_animation and m_dashOffset, so whichever is called
    // last sets the dash state for both frames.
    m_frame = cells;
    m_frameVisible = visible;
    m_animation = animation;
    m_dashOffset = dashOffset;
    update();
}

void TSheetView::setCopyFrame(bool visible)
{
    m_copyFrame = visible;
    update();
}

void TSheetView::setFloatingBlock(const QImage &image, const QRect &cells, bool visible, bool animation, int dashOffset)
{
    m_block = image;
    m_blockCells = cells;
    m_blockVisible = visible;
    m_animation = animation;
    m_dashOffset = dashOffset;
    update();
}

void TSheetView::setRubberBand(const QRect &cells, bool visible)
{
    m_band = cells;
    m_bandVisible = visible;
    update();
}

QRect TSheetView::cellsToPixels(const QRect &cells) const
{
    // Cells to widget pixels: cells (2,1,3,2) with 16 x 16 cells at zoom 2 give the rectangle
    // (64,32,96,64).
    return QRect(cells.x() * m_cellW * m_zoom, cells.y() * m_cellH * m_zoom, cells.width() * m_cellW * m_zoom,
                 cells.height() * m_cellH * m_zoom);
}

QPoint TSheetView::cellAt(const QPoint &pos) const
{
    // Takes picture pixels and clamps them into the picture first, so points outside land on edge
    // cells: with a 256 x 256 picture of 16-pixel cells, (-5,300) gives cell (0,15).
    const int x = std::clamp(pos.x(), 0, pictureSize().width() - 1);
    const int y = std::clamp(pos.y(), 0, pictureSize().height() - 1);
    return QPoint(x / m_cellW, y / m_cellH);
}

void TSheetView::composeBase()
{
    const QSize size = pictureSize();
    // Reallocates only when the size or format differs, so repeated composes reuse the same image.
    if (m_base.size() != size || m_base.format() != QImage::Format_RGB32)
        m_base = QImage(size, QImage::Format_RGB32);
    // Marked valid before the null check, so a null base is not recomposed on every paint.
    m_baseValid = true;
    if (m_base.isNull())
        return;
    // The sheet at twice its size (nearest neighbour) straight through its colour table; other
    // pictures (those shown in place of the sheet) are left to the painter.
    const bool exact = !m_sheet.isNull() && m_sheet.width() * 2 == size.width() &&
                       m_sheet.height() * 2 == size.height() && ZoomIndexed8(m_sheet, 2, 2, m_base);
    // The black fill shows wherever the stretched sheet is transparent, and across the whole
    // picture when there is no sheet.
    if (!exact) {
        m_base.fill(Qt::black);
        if (!m_sheet.isNull()) {
            QPainter p(&m_base);
            p.drawImage(QRect(QPoint(0, 0), size), m_sheet); // nearest-neighbour: no smoothing hint
        }
    }
    if (!m_numbers.isNull()) {
        QPainter p(&m_base);
        // Drawn at 0,0 unscaled over the sheet, so the number layer is expected at picture size.
        p.drawImage(0, 0, m_numbers);
    }
    if (m_gridVisible) {
        // Lines start at the first multiple, not at 0, and cross the whole picture.
        const TGridLines sets[] = {{m_gridFine.width(), m_gridFine.height(), m_gridColor1},
                                   {m_gridCoarse.width(), m_gridCoarse.height(), m_gridColor2}};
        // The fine set is drawn first and the coarse set after it, so coarse lines lie over fine
        // ones where they meet.
        DrawGridLines(m_base, sets, m_penMode);
    }
}

void TSheetView::paintEvent(QPaintEvent *event)
{
    // Composing lazily means several setter calls between two paints cost one compose.
    if (!m_baseValid)
        composeBase();
    QPainter p(this);
    if (m_zoom == 1) {
        p.drawImage(0, 0, m_base);
    } else {
        // Only the exposed part, each picture pixel a zoom x zoom square (no smoothing).
        const QRect exposed = event->rect();
        // At zoom 4, an exposed rect (10,10)-(49,49) maps to picture (2,2)-(12,12), an 11 x 11
        // source drawn at (8,8) as 44 x 44. That covers the exposed area, and the intersection
        // keeps the source inside m_base.
        const QRect source = QRect(toPicture(exposed.topLeft()), toPicture(exposed.bottomRight())) & m_base.rect();
        p.drawImage(QRect(source.topLeft() * m_zoom, source.size() * m_zoom), m_base, source);
    }
    if (m_blockVisible && !m_block.isNull()) {
        // The block is stretched into its cells and darkened with 50% black. The translation lets
        // paintSelectionFrame draw from the origin, and resetTransform returns the later layers to
        // widget coordinates.
        const QRect r = cellsToPixels(m_blockCells);
        p.drawImage(r, m_block);
        p.fillRect(r, QColor(0, 0, 0, 128));
        p.translate(r.topLeft());
        paintSelectionFrame(p, r.size(), m_animation, m_dashOffset);
        p.resetTransform();
    }
    if (m_frameVisible && !m_frame.isEmpty()) {
        const QRect r = cellsToPixels(m_frame);
        p.translate(r.topLeft());
        paintSelectionFrame(p, r.size(), m_animation, m_dashOffset);
        p.resetTransform();
    }
    if (m_bandVisible && !m_band.isEmpty()) {
        QPen pen(Qt::black, 1, Qt::DashDotLine);
        p.setPen(pen);
        // The inverting raster op keeps the dashed band visible on any colour. The -1 adjustment
        // keeps the right and bottom edges inside the cells. The composition mode is restored so
        // the copy frame draws normally.
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        p.drawRect(cellsToPixels(m_band).adjusted(0, 0, -1, -1));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_copyFrame) {
        p.setPen(QPen(Qt::cyan, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2-pixel pen stays inside the widget.
        p.drawRect(QRect(QPoint(1, 1), size() - QSize(2, 2)));
    }
}

void TSheetView::mousePressEvent(QMouseEvent *event)
{
    // Press and release report the single button that changed, while move reports all held
    // buttons; all positions are in picture pixels.
    emit pressed(toPicture(event->position()), event->button(), event->modifiers());
}

void TSheetView::mouseMoveEvent(QMouseEvent *event)
{
    emit moved(toPicture(event->position()), event->buttons(), event->modifiers());
}

void TSheetView::mouseReleaseEvent(QMouseEvent *event)
{
    emit released(toPicture(event->position()), event->button(), event->modifiers());
}

} // namespace ktm
