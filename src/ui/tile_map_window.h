// The tile map window ("Карта тайлов"): the map over the document read from a byte position, drawn
// from the tile sheet, with navigation, size, format, the four tool modes, mirroring, priority,
// palette and raw value edits, and the main window's "Карта тайлов" menu.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QSpinBox;
class QToolButton;

namespace ktm
{

class TSession;
class TStatusPanels;
class TMapView;
class TBookmarkMenu;
class TInputForm;
class Tf_bookmark;
class TMap;

class Tdataform : public QWidget
{
    Q_OBJECT
public:
    explicit Tdataform(TSession &session, QWidget *parent = nullptr);
    TStatusPanels *statusPanels() const { return m_stat1; }
    void setDialogs(TInputForm *input, Tf_bookmark *bookmark);
    // The actions the main window's "Карта тайлов" menu shows.
    QList<QAction *> menuActions() const { return m_menuActions; }
    TMapView *mapView() const { return m_view; }

    // Commands.
    void GoTo(); // "Перейти...": ask for an address, move there
    void stepPosition(qint64 delta);
    void DataScrollEnable();
    void DataMapDraw();
    void PageSelectChange(int page);
    void DataScrollChange(int position);
    void databoxChange(int index);
    void cbMapFormatChange(int index);
    void WidthEditChange(int value);
    void HeightEditChange(int value);
    void SwapXYClick();
    void FlipXClick();
    void FlipYClick();
    void PrtClick();
    void PalBoxChange(int index);
    void hexedEdited(const QString &text);
    void AddBookmarkClick();
    // The map moved to start at `offset` (the scroll bar's range limits it).
    void scrollToPosition(qint64 offset);
    // A search hit at `offset`: the scroll bar takes the focus and moves there, the cursor goes to the
    // hit's entry, and the selected tile is the byte under the active map's cursor.
    void showSearchHit(qint64 offset);
    // A click on the map at a picture position (the tool mode decides what it does).
    void DataMapClick(QPoint pos);

signals:
    // "Открыть файл" and "Сохранить файл": the main window's open and save commands.
    void openFileRequested();
    void saveFileRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A dropped picture file (.bmp, .png) becomes the floating block while a file is open; any other
    // file is opened as the document.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildControls();
    void documentOpened();
    void documentClosed();
    void setDocumentControlsEnabled(bool on);
    void updateCaption();
    void updateStatus();
    void showCursorEntry();
    void loadEditorFromSelection();
    void updateFrame();
    // Enables the flip, priority and palette controls the format has; `refillPalettes` lists its
    // palettes afresh with the first selected (a format change).
    void applyFormatControls(bool refillPalettes = false);
    // The selection size of a "databox" item, halved once (and the next item shown) when too large.
    QSize applySelectionItem(int index);
    void showHexValue();
    // Text typed into the map through the character table; true when the key was used.
    bool typeText(QKeyEvent *key);
    void editSelection(const std::function<void(TMap &)> &edit);
    void viewPressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void viewMoved(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void viewReleased(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void setPositionQuietly(qint64 position);
    // The map's new size, kept inside the document (see WidthEditChange).
    void resizeMap(int width, int height);

    TSession &m_session;
    TInputForm *m_input = nullptr;
    Tf_bookmark *m_bookmarkDialog = nullptr;
    TStatusPanels *m_stat1;
    TMapView *m_view;
    QScrollArea *m_scrollBox;
    QScrollBar *m_scroll;
    QComboBox *m_page, *m_databox, *m_format, *m_palBox;
    QSpinBox *m_width, *m_height;
    QToolButton *m_left, *m_right, *m_up, *m_down, *m_columnLeft, *m_columnRight, *m_goTo, *m_swapXY;
    QToolButton *m_edit, *m_draw, *m_type, *m_replace, *m_grid, *m_prt, *m_flipY, *m_flipX, *m_numbers;
    QToolButton *m_gameMode, *m_openMap, *m_saveMap, *m_select, *m_jumpList;
    QLineEdit *m_hexed;
    TBookmarkMenu *m_bookmarkMenu;
    QList<QAction *> m_menuActions;
    bool m_settingScroll = false;
    bool m_showingEntry = false;
    // Dragging the cursor frame with Shift (copy) or Ctrl (swap).
    enum class Drag { None, Copy, Swap } m_drag = Drag::None;
    QPoint m_dragStart, m_dragCell, m_dragGrab;
    QPoint m_hoverCell{-1, -1}; // Draw mode: the cell under the pointer
};

} // namespace ktm
