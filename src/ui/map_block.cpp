// The floating tile block of a map window: selection, clipboard, moving and placing.
#include "map_block.h"

#include "core/error.h"
#include "core/map_image.h"
#include "core/palette.h"
#include "core/picture_io.h"
#include "core/tile_map.h"
#include "forced_tiles_dialog.h"
#include "map_view.h"
#include "session/block_placement.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

namespace ktm {

TBlockImage::TBlockImage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Block"));
    setCursor(Qt::SizeAllCursor);
    hide();
}

// The picture is stretched to the block's size, darkened with a half-transparent black overlay and
// framed in white; when the block is animated, black dashes shifted by the dash offset run over
// the frame.
void TBlockImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawImage(rect(), m_picture);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_animated) {
        QPen dashes(Qt::black, 1);
        dashes.setDashPattern({3, 3});
        dashes.setDashOffset(m_dash);
        p.setPen(dashes);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

TMapBlock::TMapBlock(TSession &session, TMapView *view, std::function<TMap &()> map, QObject *parent)
    : QObject(parent), m_session(session), m_view(view), m_map(std::move(map))
{
    // The block image and the rubber band are children of the view, so all their geometry is in
    // the view's pixels.
    m_block = new TBlockImage(view);
    m_band = new QRubberBand(QRubberBand::Rectangle, view);
    // Both filters feed eventFilter: presses on the view draw the selection, and presses on the
    // block move or place it.
    m_view->installEventFilter(this);
    m_block->installEventFilter(this);
    connect(&m_session.display(), &TDisplaySettings::dashOffsetChanged, m_block,
            [this](int offset) { m_block->setDashOffset(offset, m_session.display().Animation()); });
    // The block and the band are placed in the view's pixels: a new zoom of this view lets them go.
    connect(&m_session.display(), &TDisplaySettings::zoomChanged, this, [this, seen = m_view->zoom()]() mutable {
        // The zoom signal comes from the shared display settings, so the block is hidden only when
        // this view's own zoom differs from the one last seen.
        if (m_view->zoom() == seen) return;
        seen = m_view->zoom();
        hideBlock();
    });
}

QSize TMapBlock::tileSize() const { return QSize(m_session.sheet().tileWidth(), m_session.sheet().tileHeight()); }

bool TMapBlock::blockVisible() const { return m_block->isVisible(); }

// The block is placed and sized in whole cells, so the divisions are exact: with 16-pixel cells, a
// block at (32, 16) that is 48 by 32 pixels covers cells from (2, 1), 3 wide and 2 high.
QRect TMapBlock::blockCells() const
{
    const QSize cell = m_view->cellSize();
    return QRect(m_block->x() / cell.width(), m_block->y() / cell.height(), m_block->width() / cell.width(),
                 m_block->height() / cell.height());
}

void TMapBlock::setSelectMode(bool on)
{
    m_selectMode = on;
    m_view->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    m_view->setFrameVisible(!on);
    if (!on)
        hideBlock();
}

void TMapBlock::hideBlock()
{
    m_block->hide();
    m_band->hide();
    m_selecting = m_dragging = false;
}

bool TMapBlock::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    // With no file loaded, mouse events pass on to the view unchanged.
    if (!m_session.document().FileLoaded())
        return false;
    auto *e = static_cast<QMouseEvent *>(event);
    const QSize cell = m_view->cellSize();
    if (watched == m_block) {
        // The position is mapped into the view's pixels so it can be compared with the block's own
        // position.
        const QPoint pos = m_block->mapToParent(e->position().toPoint());
        if (t == QEvent::MouseButtonPress && e->button() == Qt::RightButton) {
            placeBlock(pos);
        } else if (t == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            m_dragging = true;
            // The grab offset keeps the same point of the block under the pointer while it is
            // dragged.
            m_grab = pos - m_block->pos();
        } else if (t == QEvent::MouseMove && m_dragging) {
            // Snapped to cells, and only while the block stays inside the map.
            QPoint to = pos - m_grab;
            // Rounds down to whole cells: with 16-pixel cells, a target x of 37 becomes 32.
            to = QPoint(cell.width() * (to.x() / cell.width()), cell.height() * (to.y() / cell.height()));
            // Each axis is checked separately, so the block can still slide along an edge it is
            // touching.
            if (to.x() >= 0 && to.x() + m_block->width() <= m_view->width())
                m_block->move(to.x(), m_block->y());
            if (to.y() >= 0 && to.y() + m_block->height() <= m_view->height())
                m_block->move(m_block->x(), to.y());
        } else if (t == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
        // Every mouse event on the block is consumed here.
        return true;
    }
    // Outside select mode the view keeps its own mouse handling.
    if (watched != m_view || !m_selectMode)
        return false;
    const QPoint pos = e->position().toPoint();
    if (t == QEvent::MouseButtonPress && e->button() == Qt::RightButton) {
        hideBlock();
    } else if (t == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
        // The anchor is the top-left corner of the cell that was pressed.
        m_anchor = QPoint(pos.x() / cell.width() * cell.width(), pos.y() / cell.height() * cell.height());
        m_corner = m_anchor;
        m_block->hide();
        m_selecting = true;
        m_band->setGeometry(QRect(m_anchor, QSize(1, 1)));
        m_band->show();
    } else if (t == QEvent::MouseMove && m_selecting) {
        // The pointer is clamped to the view, and the corner becomes the far edge of the cell
        // under it: x = 37 with 16-pixel cells gives (2 + 1) * 16 = 48. normalized() lets the band
        // grow left or up from the anchor.
        const QPoint p(std::clamp(pos.x(), 0, m_view->width() - 1), std::clamp(pos.y(), 0, m_view->height() - 1));
        m_corner = QPoint((p.x() / cell.width() + 1) * cell.width(), (p.y() / cell.height() + 1) * cell.height());
        m_band->setGeometry(QRect(m_anchor, m_corner).normalized());
    } else if (t == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton && m_selecting) {
        finishSelection();
    }
    return true;
}

void TMapBlock::finishSelection()
{
    m_selecting = false;
    m_band->hide();
    const QSize cell = m_view->cellSize(), tile = tileSize();
    const QPoint topLeft(std::min(m_anchor.x(), m_corner.x()), std::min(m_anchor.y(), m_corner.y()));
    // Each side is at least one cell, so a click without a move selects the pressed cell; an
    // anchor of (32, 0) and a corner of (80, 32) with 16-pixel cells give 3 by 2 cells.
    const int w = std::max(std::abs(m_corner.x() - m_anchor.x()) / cell.width(), 1);
    const int h = std::max(std::abs(m_corner.y() - m_anchor.y()) / cell.height(), 1);
    const QRect pixels(topLeft, QSize(w * cell.width(), h * cell.height()));
    // The cells as the window shows them, at tile resolution in the full colour table's values.
    const QImage shown = m_view->render(pixels).scaled(w * tile.width(), h * tile.height(), Qt::IgnoreAspectRatio,
                                                       Qt::FastTransformation);
    TEditorBlock &block = m_session.editorBlock();
    // The block picture is the rendered cells reduced to the full colour table, so it shows what
    // was on screen.
    block.blockImage() = reduceToPalette(shown, m_session.Palette().BuildFullPalette());
    BlockArr entries;
    const QPoint c(topLeft.x() / cell.width(), topLeft.y() / cell.height());
    // Copies w by h entries starting at cell c; only their values are kept, at most w * h of them.
    m_map().CopyRect(QRect(0, 0, w, h), entries, c.x(), c.y());
    block.blockEntries().clear();
    for (int i = 0; i < w * h && i < int(entries.size()); ++i)
        block.blockEntries() << entries[size_t(i)].Value();
    // The block covers exactly the selected cells and is raised above the view's other children.
    m_block->setGeometry(pixels);
    m_block->setPicture(block.blockImage());
    m_block->show();
    m_block->raise();
}

void TMapBlock::BlockSelectAll()
{
    if (!m_selectMode || !m_session.document().FileLoaded())
        return;
    m_anchor = QPoint(0, 0);
    const QSize cell = m_view->cellSize();
    // The corner is rounded up to whole cells: a view 100 pixels wide with 16-pixel cells gives
    // (99 / 16 + 1) * 16 = 112, so a partly shown last cell is included.
    m_corner = QPoint(((m_view->width() - 1) / cell.width() + 1) * cell.width(),
                      ((m_view->height() - 1) / cell.height() + 1) * cell.height());
    finishSelection();
}

void TMapBlock::BlockCopy()
{
    if (!blockVisible())
        return;
    auto *mime = new QMimeData;
    // The entries go to the clipboard in the program's own format, next to the picture.
    mime->setData(TEditorBlock::clipboardFormat(), TEditorBlock::encodeBlockEntries(m_session.editorBlock().blockEntries()));
    QImage picture = m_session.editorBlock().blockImage();
    // The colour table is set so that the indexed picture keeps its colours on the clipboard.
    picture.setColorTable(m_session.Palette().BuildFullPalette());
    mime->setImageData(picture);
    QApplication::clipboard()->setMimeData(mime);
    // Copying ends the block: it is hidden, not placed.
    hideBlock();
}

void TMapBlock::showPictureBlock(const QImage &picture, const QPoint &atCell)
{
    const QSize tile = tileSize(), cell = m_view->cellSize();
    // The picture is cut to whole tiles: with 8-pixel tiles, 70 by 40 pixels keeps 64 by 40, which
    // is 8 by 5 tiles. A picture smaller than one tile shows nothing.
    const int w = picture.width() / tile.width(), h = picture.height() / tile.height();
    if (w <= 0 || h <= 0)
        return;
    QImage raster = picture.copy(0, 0, w * tile.width(), h * tile.height());
    const QVector<QRgb> full = m_session.Palette().BuildFullPalette();
    // An indexed picture keeps its indices and only gets the full colour table; any other picture
    // is reduced to that table first.
    raster = raster.format() == QImage::Format_Indexed8 ? raster : reduceToPalette(raster, full);
    raster.setColorTable(full);
    m_session.editorBlock().blockImage() = raster;
    if (!m_selectMode) {
        m_selectMode = true;
        // Select mode is switched on here directly, without setSelectMode's cursor change, and
        // announced through the signal.
        emit selectModeRequested();
    }
    m_block->setGeometry(atCell.x() * cell.width(), atCell.y() * cell.height(), w * cell.width(), h * cell.height());
    m_block->setPicture(raster);
    m_block->show();
    m_block->raise();
}

bool TMapBlock::BlockPaste()
{
    if (!m_session.document().FileLoaded())
        return false;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        return false;
    const QSize cell = m_view->cellSize();
    const QPoint visible = m_view->visibleRegion().boundingRect().topLeft();
    // The block appears at the top-left cell of the view's visible part.
    showPictureBlock(image, QPoint(visible.x() / cell.width(), visible.y() / cell.height()));
    TEditorBlock &block = m_session.editorBlock();
    block.blockEntries().clear();
    // Entries come only from the program's own clipboard format; without it the list stays empty,
    // and placeBlock then treats the block as a picture.
    if (mime->hasFormat(TEditorBlock::clipboardFormat()))
        block.blockEntries() = TEditorBlock::decodeBlockEntries(mime->data(TEditorBlock::clipboardFormat()));
    return true;
}

void TMapBlock::dropPicture(const QString &fileName)
{
    const QImage image = readPictureFile(fileName);
    const QSize cell = m_view->cellSize();
    const QPoint visible = m_view->visibleRegion().boundingRect().topLeft();
    showPictureBlock(image, QPoint(visible.x() / cell.width(), visible.y() / cell.height()));
    // With the entries cleared, placeBlock places the dropped file through the picture path.
    m_session.editorBlock().blockEntries().clear();
}

void TMapBlock::placeBlock(QPoint at)
{
    if (!blockVisible())
        return;
    const QRect cells = blockCells();
    TMap &map = m_map();
    TEditorBlock &block = m_session.editorBlock();
    // The entries are drawn as they are only when their count matches the block's cells, 6 for a
    // block of 3 by 2; any other count, including none, sends the picture through
    // placePictureBlock.
    if (block.blockEntries().size() == cells.width() * cells.height()) {
        BlockArr entries;
        for (uint16_t v : block.blockEntries()) {
            entries.emplace_back(map.context());
            entries.back().setValue(v);
        }
        // The snapshot is taken before Draw changes the cells.
        m_session.maps().snapshot(map, cells);
        map.Draw(cells.x(), cells.y(), entries, QRect(0, 0, cells.width(), cells.height()));
        // The workspace's map is not the document: only the tile map's entries change the document.
        if (&map == &m_session.maps().RomMap()) m_session.document().markChanged();
    } else {
        TForcedTilesState &state = block.forcedTiles();
        const TPlacementResult r = placePictureBlock(
            m_session, state, map, cells.x(), cells.y(), block.blockImage(), m_session.Palette().BuildFullPalette(),
            [&](TMapImage &converter, uint8_t first, int needed) {
                // The callback opens the forced-tiles dialog over the converter's tile list and
                // colours, and only OK counts as agreement.
                return ChooseForcedTiles(state, converter.colorTable(), first, &converter.TileList(), 0, needed,
                                         m_view->window()) == 1;
            });
        // When placement is refused, the block is hidden and both the sheet redraw and the placed
        // signal are skipped.
        if (!r.placed) {
            hideBlock();
            return;
        }
    }
    hideBlock();
    // The tile sheet is redrawn after either kind of placement.
    m_session.sheet().DrawTileMap();
    emit placed(at);
}

} // namespace ktm
