// The tile viewer: the document shown as a sheet of tiles that the user steps through.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>

class QAction;
class QComboBox;
class QScrollArea;
class QScrollBar;
class QSpinBox;
class QToolButton;

namespace ktm {

class TSession;
class TStatusPanels;
class TSheetView;
class TBookmarkMenu;
class TInputForm;
class Tf_bookmark;

class Ttilemapform : public QWidget
{
    Q_OBJECT
public:
    explicit Ttilemapform(TSession &session, QWidget *parent = nullptr);
    TStatusPanels *statusPanels() const { return m_stat1; }
    // The shared dialogs this window asks with.
    void setDialogs(TInputForm *input, Tf_bookmark *bookmark);

    // Commands of the window and of the main window's "Тайлы" menu.
    enum Step { StepStart, Step256Back, Step16Back, StepBack, StepByteBack, StepByteForward, StepForward,
                Step16Forward, Step256Forward, StepEnd };
    void step(Step which);
    void GoTo();                 // "Перейти...": ask for an address, scroll there
    void scrollTo(qint64 position);
    void MapScrollEnable();      // the scroll range after opening, extra tiles or a format change
    void CodecboxChange(int index);
    void AddBookmarkClick();
    void OpenExtraTilesClick();
    void SaveExtraTilesClick();
    void GoToExtraTilesClick();
    // Select mode, the floating block and the clipboard.
    void BlockCopy();
    void BlockPaste();
    void BlockSelectAll();
    void OpenPictureClick();
    void ShowClipBoardImage();
    void RemovePictureClick();
    bool blockVisible() const { return m_blockVisible; }
    QRect blockCells() const { return m_blockCells; }
    // "Импорт из BMP..." and "Экспорт в BMP...": a picture (BMP or PNG) into the sheet's tiles in sheet
    // order, and the sheet image out as an 8-bit picture with the set palette.
    void ImportBitmap();
    void ExportBitmap();
    // The actions the main window's "Тайлы" menu shows; the picture commands come last in the menu.
    QList<QAction *> menuActions() const { return m_menuActions; }
    QList<QAction *> bitmapMenuActions() const { return m_bitmapActions; }
    // Ctrl+Z and Ctrl+Y of the document; other editing windows add them to take the keys too.
    QList<QAction *> undoActions() const { return m_undoActions; }

signals:
    // A plain left press on the sheet (a tile picked) was let go outside the sheet, at `globalPos`:
    // the tile editor places the picked tile into the map when that is over its picture.
    void pickReleasedOutside(QPoint globalPos);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void documentOpened();
    void documentClosed();
    void setDocumentControlsEnabled(bool on);
    void romPosChanged(qint64 position);
    void redrawSheet();
    void drawNumbers();
    void drawGrid();
    void updateFrame();
    void sizeChanged();
    void applyScrollRange(qint64 maximum, qint64 smallStep, qint64 largeStep);
    void TileMapClick(QPoint cell);
    void sheetPressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void sheetMoved(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void sheetReleased(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    QString positionCaption() const;
    // Asks for an address with the shared address input; -1 when cancelled or invalid.
    qint64 askAddress();
    void showBlock(bool visible);
    void placeBlock();
    QRect visibleCells() const;

    TSession &m_session;
    TInputForm *m_input = nullptr;
    Tf_bookmark *m_bookmarkDialog = nullptr;

    TStatusPanels *m_stat1;
    TSheetView *m_sheet;
    QScrollArea *m_scrollBox;
    QScrollBar *m_scroll;
    QToolButton *m_showHex, *m_grid, *m_select, *m_openPicture, *m_removePicture;
    QToolButton *m_undo, *m_redo, *m_openExtra, *m_saveExtra, *m_goToExtra, *m_addBookmark;
    QComboBox *m_codecBox, *m_editSize, *m_direction;
    QSpinBox *m_twidth, *m_theight, *m_tlwidth, *m_tlheight;
    QList<QToolButton *> m_stepButtons;
    TBookmarkMenu *m_bookmarkMenu;
    QList<QAction *> m_menuActions;
    QList<QAction *> m_bitmapActions;
    QList<QAction *> m_undoActions;

    QPoint m_frameCell;    // the selection frame's top-left cell
    QPoint m_pressCell;    // where a copy or swap drag started
    QPoint m_frameGrab;    // the grabbed cell's offset within the frame during that drag
    enum class Drag { None, Copy, Swap } m_drag = Drag::None;
    bool m_picking = false; // a plain left press picked a tile and is still held
    bool m_settingScroll = false;
    bool m_selecting = false;
    QPoint m_bandAnchor;
    QRect m_band;
    bool m_blockVisible = false;
    QRect m_blockCells;
    bool m_draggingBlock = false;
    QPoint m_grab;
    // What the tile-number layer was last drawn for (sizes, layout, map format, how far the data
    // reaches): scrolling within the data keeps the layer, which is drawn again only when this changes.
    std::array<qint64, 14> m_numberLayerKey{};
    bool m_numberLayerDrawn = false;
};

} // namespace ktm
