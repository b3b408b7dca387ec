// The tile sheet picture: the sheet image at twice its size with the number, grid, floating block,
// selection frame and copy frame layers over it, shown at a whole zoom (1..8) of that size.
#pragma once

#include <QImage>
#include <QWidget>

namespace ktm {

class TSheetView : public QWidget
{
    Q_OBJECT
public:
    explicit TSheetView(QWidget *parent = nullptr);

    // The cell size in display pixels (twice the tile size) and the number of rows.
    void setGeometryCells(int cellWidth, int cellHeight, int rows);
    int cellWidth() const { return m_cellW; }
    int cellHeight() const { return m_cellH; }
    int rows() const { return m_rows; }
    QSize pictureSize() const { return QSize(16 * m_cellW, m_rows * m_cellH); }
    // The picture is shown `zoom` times its size; positions of the mouse signals and of cellAt() stay
    // in picture pixels (zoom 1), so a gesture lands on the same cell at every zoom.
    void setZoom(int zoom);
    int zoom() const { return m_zoom; }
    // A picture position in widget pixels (its top left pixel at this zoom).
    QPoint toWidget(const QPoint &picturePos) const { return picturePos * m_zoom; }

    // Layers; each is drawn on the next paint.
    void setSheetImage(const QImage &image);             // drawn stretched to the picture
    void setNumberLayer(const QImage &layer);            // transparent where nothing is drawn
    // Grid lines every `fine` display pixels in colour 1 and every `coarse` in colour 2, drawn over
    // the sheet in the given raster mode.
    void setGrid(bool visible, const QSize &fine, const QSize &coarse, QRgb color1, QRgb color2, int penMode);
    bool gridVisible() const { return m_gridVisible; }
    void setSelectionFrame(const QRect &cells, bool visible, bool animation, int dashOffset);
    void setCopyFrame(bool visible);
    void setFloatingBlock(const QImage &image, const QRect &cells, bool visible, bool animation, int dashOffset);
    void setRubberBand(const QRect &cells, bool visible);

    QPoint cellAt(const QPoint &pos) const;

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
    QRect cellsToPixels(const QRect &cells) const; // widget pixels, at the zoom
    QPoint toPicture(const QPointF &widgetPos) const;
    // Composes the picture's lower layers (black, the stretched sheet, numbers, grid) into m_base.
    void composeBase();
    void invalidateBase()
    {
        m_baseValid = false;
        update();
    }

    int m_cellW = 16, m_cellH = 16, m_rows = 16;
    int m_zoom = 1;
    QImage m_sheet, m_numbers, m_block;
    // The lower layers as last composed (RGB32, the picture's size); painted again as they are until
    // one of them changes, so that frames, the floating block and repaints cost no more than a copy.
    QImage m_base;
    bool m_baseValid = false;
    bool m_gridVisible = false;
    QSize m_gridFine{16, 16}, m_gridCoarse{128, 128};
    QRgb m_gridColor1 = 0, m_gridColor2 = 0;
    int m_penMode = 4;
    QRect m_frame;
    bool m_frameVisible = true;
    bool m_animation = false;
    int m_dashOffset = 0;
    bool m_copyFrame = false;
    QRect m_blockCells;
    bool m_blockVisible = false;
    QRect m_band;
    bool m_bandVisible = false;
};

} // namespace ktm
