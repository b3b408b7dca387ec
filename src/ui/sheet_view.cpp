// The tile sheet picture and its layers.
#include "sheet_view.h"

#include "core/raster_modes.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ktm {

TSheetView::TSheetView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TileMap"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(pictureSize());
}

void TSheetView::setGeometryCells(int cellWidth, int cellHeight, int rows)
{
    m_cellW = cellWidth;
    m_cellH = cellHeight;
    m_rows = rows;
    setFixedSize(pictureSize());
    update();
}

void TSheetView::setSheetImage(const QImage &image)
{
    m_sheet = image;
    update();
}

void TSheetView::setNumberLayer(const QImage &layer)
{
    m_numbers = layer;
    update();
}

void TSheetView::setGrid(bool visible, const QSize &fine, const QSize &coarse, QRgb color1, QRgb color2, int penMode)
{
    m_gridVisible = visible;
    m_gridFine = fine;
    m_gridCoarse = coarse;
    m_gridColor1 = color1;
    m_gridColor2 = color2;
    m_penMode = penMode;
    update();
}

void TSheetView::setSelectionFrame(const QRect &cells, bool visible, bool animation, int dashOffset)
{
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
    return QRect(cells.x() * m_cellW, cells.y() * m_cellH, cells.width() * m_cellW, cells.height() * m_cellH);
}

QPoint TSheetView::cellAt(const QPoint &pos) const
{
    const int x = std::clamp(pos.x(), 0, pictureSize().width() - 1);
    const int y = std::clamp(pos.y(), 0, pictureSize().height() - 1);
    return QPoint(x / m_cellW, y / m_cellH);
}

void TSheetView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_sheet.isNull())
        p.drawImage(QRect(QPoint(0, 0), pictureSize()), m_sheet); // nearest-neighbour: no smoothing hint
    if (!m_numbers.isNull())
        p.drawImage(0, 0, m_numbers);
    if (m_gridVisible) {
        // Lines start at the first multiple, not at 0, and cross the whole picture.
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(penModeComposition(m_penMode));
        const QSize size = pictureSize();
        auto lines = [&](const QSize &step, QRgb color) {
            p.setPen(QPen(QColor(color), 1));
            for (int x = step.width(); step.width() > 0 && x < size.width(); x += step.width())
                p.drawLine(x, 0, x, size.height() - 1);
            for (int y = step.height(); step.height() > 0 && y < size.height(); y += step.height())
                p.drawLine(0, y, size.width() - 1, y);
        };
        lines(m_gridFine, m_gridColor1);
        lines(m_gridCoarse, m_gridColor2);
        p.restore();
    }
    if (m_blockVisible && !m_block.isNull()) {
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
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        p.drawRect(cellsToPixels(m_band).adjusted(0, 0, -1, -1));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_copyFrame) {
        p.setPen(QPen(Qt::cyan, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(1, 1), pictureSize() - QSize(2, 2)));
    }
}

void TSheetView::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->position().toPoint(), event->button(), event->modifiers());
}

void TSheetView::mouseMoveEvent(QMouseEvent *event)
{
    emit moved(event->position().toPoint(), event->buttons(), event->modifiers());
}

void TSheetView::mouseReleaseEvent(QMouseEvent *event)
{
    emit released(event->position().toPoint(), event->button(), event->modifiers());
}

} // namespace ktm
