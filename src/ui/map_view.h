// The picture of a tile map: each entry drawn as the tile it names, taken from the tile sheet and
// mirrored as its flags say, at the map cell size; an optional grid, tile numbers and the cursor frame.
// Only the part on screen is drawn, so maps of any size cost the same.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

namespace ktm
{

class TCustomMap;
class TSheetState;
class TBlockMapState;
class TTextTables;

class TMapView : public QWidget
{
    Q_OBJECT
public:
    TMapView(const TSheetState &sheet, QWidget *parent = nullptr);

    void setMap(const TCustomMap *map);
    // While set and shown, entries are block numbers drawn from the block map's picture, one block per
    // cell; otherwise tile numbers drawn from the tile sheet.
    void setBlockSource(const TBlockMapState *blocks);
    // The map cell size at zoom 1; the view shows every cell `zoom` (1..8) times that size. Positions
    // of the mouse signals, cellAt(), render() and cellSize() are in widget pixels at the zoom.
    void setCellSize(QSize size);
    void setZoom(int zoom);
    int zoom() const { return m_zoom; }
    QSize cellSize() const { return m_cell; }
    // The cursor frame in cells; `preview` is drawn stretched inside it when not null.
    void setFrame(const QRect &cells, const QImage &preview = {});
    QRect frame() const { return m_frame; }
    // The cursor frame is hidden while the floating block's select mode is on.
    void setFrameVisible(bool on)
    {
        m_frameVisible = on;
        update();
    }
    bool frameVisible() const { return m_frameVisible; }
    void setGrid(bool on, QRgb fine, QRgb coarse);
    void setNumbers(bool on, int digits);
    void setDashOffset(int offset);
    void setAnimation(bool on)
    {
        m_animation = on;
        update();
    }
    // The full-colour view: while a source is set, the cells are drawn from the picture it gives for a
    // rectangle of cells (one 8 x 8 block per cell, any colours) instead of from the tile sheet; a null
    // picture falls back to the sheet.
    using FullColourSource = std::function<QImage(const QRect &cells)>;
    void setFullColourSource(FullColourSource source)
    {
        m_fullColour = std::move(source);
        update();
    }
    bool fullColour() const { return bool(m_fullColour); }
    // Text maps: entries holding the character table's line-break or end code are drawn as marks, and
    // entries are drawn with the tile the tile table gives, while those tables are in force.
    void setTextTables(const TTextTables *tables)
    {
        m_text = tables;
        update();
    }
    // The cell under a point of the picture, clamped to the map.
    QPoint cellAt(QPoint pos) const;
    // Draws again (the sheet or the entries changed).
    void redraw() { update(); }
    // The picture of the part of the map shown in `area` (widget pixels), as drawn on screen.
    QImage render(const QRect &area) const;

signals:
    void pressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void moved(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void released(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void resizeToMap();
    void paintArea(QPainter &p, const QRect &area) const;
    void paintSheetCells(QPainter &p, const QRect &target, int c0, int r0, int c1, int r1) const;
    void paintOverlays(QPainter &p, const QRect &target, int c0, int r0, int c1, int r1) const;

    const TSheetState &m_sheet;
    const TCustomMap *m_map = nullptr;
    const TBlockMapState *m_blocks = nullptr;
    const TTextTables *m_text = nullptr;
    QSize m_baseCell{16, 16};
    int m_zoom = 1;
    QSize m_cell{16, 16}; // the cell as shown: m_baseCell times m_zoom
    QRect m_frame{0, 0, 1, 1};
    bool m_frameVisible = true;
    QImage m_preview;
    bool m_grid = false;
    QRgb m_fine = 0, m_coarse = 0;
    bool m_numbers = false;
    int m_digits = 2;
    int m_dash = 0;
    bool m_animation = false;
    FullColourSource m_fullColour;
};

} // namespace ktm
