// The editor of the selected block of tiles: the block enlarged, drawing tools, and every change written
// straight back into the document.
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QWidget>
#include <array>

class QAction;
class QComboBox;
class QScrollArea;
class QToolButton;

namespace ktm {

class TSession;
class TEditorPicture;
class TColorStripView;

class Tteditform : public QWidget
{
    Q_OBJECT
public:
    enum TEditorTool { etPen = 0, etFill = 1, etPicker = 2 };

    explicit Tteditform(TSession &session, QWidget *parent = nullptr);

    // --- state ---
    // The composed block: raw pixel values with the set palette.
    const QImage &editorImage() const { return m_image; }
    // The enlarged picture as shown (view width x view height).
    const QImage &picture() const { return m_picture; }
    QSize viewSize() const { return {m_viewWidth, m_viewHeight}; }
    // min(view width div image width, view height div image height).
    int zoom() const;
    // How many screen pixels (1..8 in each direction) show one pixel of the picture; kept in the
    // settings and changed with Ctrl+wheel and Ctrl+plus / Ctrl+minus.
    int displayZoom() const;
    void setDisplayZoom(int zoom);
    TEditorTool currentTool() const { return m_tool; }
    // Becomes true when a block of tiles is first picked; mouse input on the picture waits for it.
    bool editorActive() const { return m_active; }
    bool showGrid() const { return m_showGrid; }
    QPoint pointerPixel() const { return m_pointer; }
    // The actions the main window's "Тайлы" menu shows ("Очистить выбранный тайл").
    QList<QAction *> menuActions() const { return m_menuActions; }

    // --- drawing ---
    // Composes the editor image from the editor grid and the sheet image and redraws.
    void DrawTile();
    // Writes every pixel of the editor image into the document after an undo snapshot of the sheet.
    void WriteEditorImage();

    // --- commands (each does nothing while no file is open) ---
    void shiftImage(int direction); // TShiftDirection
    void flipImage(bool horizontal, bool vertical);
    void rotateImage(int angle);    // 90 turns left, 270 right
    void ClearBtnClick();
    void tbOpenBitmapClick();
    void tbSaveBitmapClick();
    void tbShowGridClick();
    void selectTool(TEditorTool tool);
    void zoomxChange(int index);

    // --- mouse on the picture and on the colour strip (positions in widget pixels) ---
    void TileMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos);
    void TileMouseMove(Qt::MouseButtons buttons, QPoint pos);
    void TileMouseUp(Qt::MouseButton button, QPoint pos);
    // A tile picked in the tile viewer was let go at `globalPos`: over the picture, the tile goes into
    // the active map at its cursor plus the editor tile under the pointer. Returns whether it was placed.
    bool placePickedTile(QPoint globalPos);
    void c16imMouseDown(Qt::MouseButton button, QPoint pos, bool doubleClick);

    // Fills the picture with grey and draws `image` at `displaySize` at its top left (the clipboard's
    // picture); the tiles come back with the next redraw.
    void showPicture(const QImage &image, const QSize &displaySize);

private:
    void buildControls();
    void setDocumentControlsEnabled(bool on);
    void updateRotateButtons();
    void updateToolButtons();
    void documentClosed();
    void updateCaption();
    void fitToZoom(); // the picture's size at the display zoom and the window to show it
    void renderPicture();
    void RedrawPalette();
    bool trackPointer(QPoint pos); // updates the pointer pixel; false when pos is off the image
    void paintPointerPixel();
    void takeSnapshot();
    void commandDone(bool redrawSheet);
    void floodFill(QPoint from);

    TSession &m_session;
    QImage m_image;   // the editor image (Indexed8)
    QImage m_picture; // the zoomed picture (RGB32)
    QImage m_strip;   // the colour strip (RGB32, 30 x 256)
    // What the picture was last rendered from: the editor image and the view settings.
    QImage m_renderedImage;
    std::array<qint64, 9> m_renderedKey{};
    bool m_pictureRendered = false;
    int m_viewWidth = 256;
    int m_viewHeight = 256;
    bool m_active = false;
    bool m_showGrid = false;
    TEditorTool m_tool = etPen;
    TEditorTool m_toolBeforePicker = etPen;
    QPoint m_pointer{-1, -1};

    TEditorPicture *m_tile = nullptr;
    QScrollArea *m_tileBox = nullptr;
    TColorStripView *m_c16im = nullptr;
    QToolButton *m_mvLeft, *m_mvRight, *m_mvUp, *m_mvDown, *m_flip, *m_flip2, *m_rotLeft, *m_rotRight, *m_clear;
    QToolButton *m_openBitmap, *m_saveBitmap, *m_grid, *m_pen, *m_filler, *m_dropper;
    QComboBox *m_zoomx = nullptr;
    QList<QAction *> m_menuActions;
};

} // namespace ktm
