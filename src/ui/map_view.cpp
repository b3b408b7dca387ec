// The picture of a tile map, drawn cell by cell for the visible part only.
#include "map_view.h"

#include "session/text_tables.h"

#include "core/bitmap_utils.h"
#include "core/tile_map.h"
#include "glyphs.h"
#include "session/block_map.h"
#include "session/sheet_state.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace ktm
{

TMapView::TMapView(const TSheetState &sheet, QWidget *parent) : QWidget(parent), m_sheet(sheet)
{
    setObjectName(QStringLiteral("DataMap"));
    // Mouse tracking makes moved() fire with no button held, so the window's Draw-mode hover frame
    // can follow the pointer.
    setMouseTracking(true);
    // paintArea fills its whole area black before drawing anything, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With no map set yet, the widget takes the size of 32 x 30 cells.
    resizeToMap();
}

void TMapView::setMap(const TCustomMap *map)
{
    m_map = map;
    resizeToMap();
    update();
}

void TMapView::setBlockSource(const TBlockMapState *blocks)
{
    m_blocks = blocks;
    update();
}

void TMapView::setCellSize(QSize size)
{
    m_baseCell = size;
    // The shown cell is the base cell times the zoom: 8 x 8 at zoom 3 gives 24 x 24 widget pixels
    // per cell.
    m_cell = m_baseCell * m_zoom;
    resizeToMap();
    update();
}

void TMapView::setZoom(int zoom)
{
    // The zoom is clamped to 1..8, and setCellSize then recomputes m_cell from the unchanged base
    // size and resizes the widget.
    m_zoom = std::clamp(zoom, 1, 8);
    setCellSize(m_baseCell);
}

void TMapView::resizeToMap()
{
    // max(1, ...) keeps the widget from having a zero size when the map is empty.
    const int w = m_map ? m_map->Width() : 32, h = m_map ? m_map->Height() : 30;
    setFixedSize(std::max(1, w * m_cell.width()), std::max(1, h * m_cell.height()));
}

void TMapView::setFrame(const QRect &cells, const QImage &preview)
{
    m_frame = cells;
    m_preview = preview;
    update();
}

void TMapView::setGrid(bool on, QRgb fine, QRgb coarse)
{
    m_grid = on;
    m_fine = fine;
    m_coarse = coarse;
    update();
}

void TMapView::setNumbers(bool on, int digits)
{
    m_numbers = on;
    m_digits = digits;
    update();
}

void TMapView::setDashOffset(int offset)
{
    m_dash = offset;
    // Only the animated frame uses the dash offset, so a still frame does not repaint on every
    // tick.
    if (m_animation) update();
}

QPoint TMapView::cellAt(QPoint pos) const
{
    const int w = m_map ? m_map->Width() : 1, h = m_map ? m_map->Height() : 1;
    // Integer division picks the cell, and the result is clamped to the map, so a point past the
    // picture gives the last row or column. With 16-pixel cells, x 50 is column 3; max(..., 1)
    // guards a zero cell size.
    return QPoint(std::clamp(pos.x() / std::max(m_cell.width(), 1), 0, std::max(w - 1, 0)),
                  std::clamp(pos.y() / std::max(m_cell.height(), 1), 0, std::max(h - 1, 0)));
}

void TMapView::paintArea(QPainter &p, const QRect &area) const
{
    p.fillRect(area, Qt::black);
    // Everything outside the map's cells stays black, and an empty map draws nothing more.
    if (!m_map || m_map->count() == 0) return;
    const int cw = m_cell.width(), ch = m_cell.height();
    // These are the columns and rows the exposed area touches, cut to the map. QRect::right() is
    // inclusive, so x 0..31 with 16-pixel cells covers columns 0 and 1.
    const int c0 = std::max(area.left() / cw, 0), c1 = std::min(area.right() / cw, m_map->Width() - 1);
    const int r0 = std::max(area.top() / ch, 0), r1 = std::min(area.bottom() / ch, m_map->Height() - 1);
    if (c1 < c0 || r1 < r0) return;
    // target is made of whole cells, so it can reach past area; the painter clips the overhang.
    const QRect target(c0 * cw, r0 * ch, (c1 - c0 + 1) * cw, (r1 - r0 + 1) * ch);
    QImage full;
    // Cells that are whole blocks are drawn from the block map, never in full colour.
    if (m_fullColour && !(m_blocks && m_blocks->shown()))
        full = m_fullColour(QRect(c0, r0, c1 - c0 + 1, r1 - r0 + 1));
    if (!full.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, full);
    } else {
        paintSheetCells(p, target, c0, r0, c1, r1);
    }
    // Numbers and the grid are drawn over the cells whichever source drew them.
    paintOverlays(p, target, c0, r0, c1, r1);
}

void TMapView::paintSheetCells(QPainter &p, const QRect &target, int c0, int r0, int c1, int r1) const
{
    // The source of the cells' pictures: tiles of the tile sheet, or whole blocks of the block map
    // (unless a tile table names the tiles).
    const bool blocks = m_blocks && m_blocks->shown() && !(m_text && m_text->TileTableLoaded());
    const QImage &sheet = blocks ? m_blocks->picture() : m_sheet.sheetImage();
    // A block is blockWidth x blockHeight tiles, so in block mode each source cell is that many
    // tiles of the sheet in pixels.
    const int tw = m_sheet.tileWidth() * (blocks ? m_blocks->blockWidth() : 1);
    const int th = m_sheet.tileHeight() * (blocks ? m_blocks->blockHeight() : 1);
    // The visible cells at tile resolution, in the sheet's raw pixel values and colours.
    QImage tiles((c1 - c0 + 1) * tw, (r1 - r0 + 1) * th, QImage::Format_Indexed8);
    // Without a sheet, the colour table is 256 blacks, so the fill with index 0 below draws black.
    tiles.setColorTable(sheet.isNull() ? QList<QRgb>(256, qRgb(0, 0, 0)) : sheet.colorTable());
    // Index 0 stays in cells that have no entry, a mark, or no place in the sheet.
    tiles.fill(0);
    // memcpy copies one byte per pixel, so the sheet must be 8-bit and at least one cell big;
    // otherwise the loop below never runs and every cell stays at index 0.
    const bool haveSheet =
        !sheet.isNull() && sheet.depth() == 8 && sheet.width() >= tw && sheet.height() >= th;
    const TSheetLayout &layout = m_sheet.sheetLayout();
    QImage scratch(tw, th, QImage::Format_Indexed8);
    // Text marks and the tile table.
    const bool textMode = m_text && m_text->CharTableLoaded();
    const int newLine = textMode ? m_text->charTable().NewLineCode() : -1;
    const int end = textMode ? m_text->charTable().EndCode() : -1;
    const bool throughTable = m_text && m_text->TileTableLoaded();
    auto marked = [&](const TBlock *entry) { return entry->Index() == newLine || entry->Index() == end; };
    QList<QPair<QPoint, bool>> marks;
    for (int r = r0; r <= r1 && haveSheet; ++r)
        for (int c = c0; c <= c1; ++c) {
            const TBlock *entry = m_map->GetBlock(c, r);
            if (!entry) continue;
            // Line-break and end entries are not drawn as tiles; they are collected and their
            // glyphs are drawn after all the tiles.
            if (textMode && marked(entry)) {
                marks.append({QPoint(c, r), entry->Index() == end});
                continue;
            }
            // A tile table turns the entry's number into a sheet slot, and the layout gives that
            // slot's cell in the sheet. In block mode, the block map gives the cell straight from
            // the entry's number.
            const int slot = throughTable ? m_text->tileTable().tileFor(entry->Index()) : entry->Index();
            const QPoint cell = blocks ? m_blocks->blockCell(entry->Index()) : layout.SheetSlotCell(slot);
            // A negative column means there is no place in the sheet, so the cell keeps index 0.
            if (cell.x() < 0) continue;
            // The source corner is clamped so that a cell past the sheet's edge reads the last
            // whole tile and not out of bounds. For example, on a 128-wide sheet with 8-wide
            // tiles, column 20 reads from x 120.
            const int sx = std::min(cell.x() * tw, sheet.width() - tw);
            const int sy = std::min(cell.y() * th, sheet.height() - th);
            // The tile goes through scratch so it can be mirrored by the entry's H and V flags
            // without touching the sheet.
            for (int y = 0; y < th; ++y)
                std::memcpy(scratch.scanLine(y), sheet.constScanLine(sy + y) + sx, size_t(tw));
            FlipBitmap(scratch, entry->H(), entry->V());
            for (int y = 0; y < th; ++y)
                std::memcpy(tiles.scanLine((r - r0) * th + y) + (c - c0) * tw, scratch.constScanLine(y),
                            size_t(tw));
        }
    // Smooth scaling is off so that zoomed pixels stay sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, tiles);
    if (!marks.isEmpty()) {
        const int cw = m_cell.width(), ch = m_cell.height();
        // The line-break mark is tested first, as for a table whose two codes are equal.
        // Drawn once: this is the paint path.
        static const QImage lineBreak = glyphPixmap(TGlyph::LineBreak).toImage(),
                            textEnd = glyphPixmap(TGlyph::TextEnd).toImage();
        for (const auto &[cell, isEnd] : marks) {
            // When the two codes are equal, every mark is drawn as the line-break glyph.
            const bool endMark = isEnd && m_text->charTable().NewLineCode() != m_text->charTable().EndCode();
            // Glyphs are drawn at their own size at the cell's top-left corner, not stretched to
            // the cell.
            p.drawImage(cell.x() * cw, cell.y() * ch, endMark ? textEnd : lineBreak);
        }
    }
}

void TMapView::paintOverlays(QPainter &p, const QRect &target, int c0, int r0, int c1, int r1) const
{
    const int cw = m_cell.width(), ch = m_cell.height();
    const bool textMode = m_text && m_text->CharTableLoaded();
    const int newLine = textMode ? m_text->charTable().NewLineCode() : -1;
    const int end = textMode ? m_text->charTable().EndCode() : -1;
    auto marked = [&](const TBlock *entry) { return entry->Index() == newLine || entry->Index() == end; };
    if (m_numbers) {
        const QImage &digits = hexDigitGlyphs();
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (const TBlock *entry = m_map->GetBlock(c, r); entry && !(textMode && marked(entry)))
                    for (int d = 0; d < m_digits; ++d) {
                        // This picks digit d counted from the left. For 2 digits and index 0x3A, d
                        // 0 gives 3 and d 1 gives A. With m_digits 0, no digit is drawn.
                        const int digit = (entry->Index() >> (4 * (m_digits - 1 - d))) & 0xF;
                        // Each digit is a 5 x 10 slice of the glyph strip, placed 4 pixels apart.
                        p.drawImage(QPoint(c * cw + 4 * d, r * ch), digits, QRect(digit * 5, 0, 5, 10));
                    }
    }
    if (m_grid) {
        // Lines every cell in the fine colour, every eight cells in the coarse one.
        for (int pass = 0; pass < 2; ++pass) {
            // The coarse pass runs second, so its lines cover the fine ones where they meet.
            const int step = pass == 0 ? 1 : 8;
            p.setPen(QColor(pass == 0 ? m_fine : m_coarse));
            // Lines start at the first multiple of step after c0 and run up to the right edge of
            // c1. With c0 5 and step 8, the first coarse line is at column 8. The line at column 0
            // is never drawn.
            for (int c = (c0 / step + 1) * step; c <= c1 + 1; c += step)
                p.drawLine(c * cw, target.top(), c * cw, target.bottom());
            for (int r = (r0 / step + 1) * step; r <= r1 + 1; r += step)
                p.drawLine(target.left(), r * ch, target.right(), r * ch);
        }
    }
}

QImage TMapView::render(const QRect &area) const
{
    // The painter is shifted so area's corner lands at (0, 0). The cursor frame is drawn only in
    // paintEvent, so it never appears in this picture.
    QImage out(area.size(), QImage::Format_RGB32);
    QPainter p(&out);
    p.translate(-area.topLeft());
    paintArea(p, area);
    return out;
}

void TMapView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paintArea(p, event->rect());
    if (!m_frameVisible) return;
    // The cursor frame: the preview stretched over it, then the outline.
    const QRect f(m_frame.x() * m_cell.width(), m_frame.y() * m_cell.height(),
                  m_frame.width() * m_cell.width(), m_frame.height() * m_cell.height());
    if (!m_preview.isNull()) p.drawImage(f, m_preview);
    if (m_animation) {
        // A white rectangle under black dashes that crawl with the heartbeat.
        p.setPen(QPen(Qt::white, 1));
        // A 1-pixel drawRect covers width + 1 pixels, so the rectangle is shrunk by one to stay
        // inside the frame.
        p.drawRect(f.adjusted(0, 0, -1, -1));
        QPen dashes(Qt::black, 1);
        dashes.setDashPattern({3, 3});
        dashes.setDashOffset(m_dash);
        p.setPen(dashes);
        p.drawRect(f.adjusted(0, 0, -1, -1));
    } else {
        // Still: a white rectangle inset by half the pen, black lines along the left and top edges.
        const int w = std::max(std::min(f.width() / 16, 2), 1);
        p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // Insetting by half the pen keeps the whole stroke inside the frame.
        p.drawRect(QRectF(f).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
    }
}

void TMapView::mousePressEvent(QMouseEvent *event)
{
    // Positions are in widget pixels at the zoom; the window turns them into cells with cellAt().
    emit pressed(event->position().toPoint(), event->button(), event->modifiers());
}

void TMapView::mouseMoveEvent(QMouseEvent *event)
{
    emit moved(event->position().toPoint(), event->buttons(), event->modifiers());
}

void TMapView::mouseReleaseEvent(QMouseEvent *event)
{
    emit released(event->position().toPoint(), event->button(), event->modifiers());
}

} // namespace ktm
