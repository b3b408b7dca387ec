// A scrollable sheet of the tiles of a tile set at twice their size, with the marked tile numbers
// outlined (reused ones in green, chosen ones dark), and the picture control that reports every button.
#pragma once

#include "core/outline.h"

#include <QImage>
#include <QRgb>
#include <QVector>
#include <QWidget>

class QScrollBar;

namespace ktm {

class TTileList;

// The picture of the frame: shows an image at its own size and reports presses, moves and releases of
// any button (the right one included) with the position in the picture.
class TSpecialImage : public QWidget
{
    Q_OBJECT
public:
    explicit TSpecialImage(QWidget *parent = nullptr);
    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);

signals:
    void mouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseMove(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mouseUp(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

class TTilesFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TTilesFrame(QWidget *parent = nullptr);

    TSpecialImage *Image() const { return m_image; }
    QScrollBar *ScrollBar() const { return m_scroll; }
    int TopLine() const { return FTopLine; }
    int FirstTile() const { return FFirstTile; }
    int TilesInRow() const { return FTilesOnLine; }
    int TilesInCol() const { return FTilesInCol; }
    int Lines() const { return FLines; }
    uint8_t FirstColor() const { return FFirstColor; }
    void setFirstColor(uint8_t value) { FFirstColor = value; }
    // The colour table of the tiles' pixel values (256 entries); empty: a grey ramp.
    void setPalette(const QVector<QRgb> &colors) { FPalette = colors; }
    // The two mark arrays drawn over the tiles (not owned; may be nil).
    void setMarks(const TTileMarks *used, const TTileMarks *chosen)
    {
        m_used = used;
        m_chosen = chosen;
    }

    TTileList *TileList() const { return FTileList; }
    void setTileList(TTileList *list);
    void Refresh();
    void UpdateScroll();
    void Redraw();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FrameResize();
    void ScrollBarScroll(int position);

    TSpecialImage *m_image;
    QScrollBar *m_scroll;
    int FTopLine = 0;
    TTileList *FTileList = nullptr;
    QVector<QRgb> FPalette;
    int FTilesOnLine = 0;
    int FTilesInCol = 0;
    int FLines = 0;
    uint8_t FFirstColor = 0;
    int FFirstTile = 0;
    const TTileMarks *m_used = nullptr;
    const TTileMarks *m_chosen = nullptr;
    bool m_settingScroll = false;
};

} // namespace ktm
