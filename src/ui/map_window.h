// What the two map windows (the tile map window and the workspace) share: the map picture with its
// cursor frame, the four tool modes, the selection size list, mirroring, priority and palette of the
// selection, the raw value field, the grid and number overlays, dragging the cursor frame with Shift
// (copy) or Ctrl (swap), Alt+H/V/P, and becoming the window the map commands work on. Each window
// adds its own navigation, sizes and files, and says where it differs.
#pragma once

#include "session/map_state.h"

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QToolButton;

namespace ktm
{

class TSession;
class TStatusPanels;
class TMapView;
class TMap;

class TMapWindow : public QWidget
{
    Q_OBJECT
public:
    TStatusPanels *statusPanels() const { return m_stat1; }
    TMapView *mapView() const { return m_view; }
    // The map this window shows and edits.
    virtual TMap &map() = 0;

    void DataMapDraw();
    // A click on the map at a picture position (the tool mode decides what it does).
    void DataMapClick(QPoint pos);
    void FlipXClick();
    void FlipYClick();
    void PrtClick();
    void PalBoxChange(int index);
    void hexedEdited(const QString &text);
    // The selection size list ("databox", "cbRectSize") changed.
    void databoxChange(int index);

protected:
    // A dropped BMP or PNG file becomes the floating block (while a document is open); any other file
    // opens as the document from the tile map window and is ignored by the workspace.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The floating block over this window's map: select mode, Ctrl+C / Ctrl+V (and Esc in the tile
    // map window) / Ctrl+A, moved by dragging, placed by a right click, which then acts as a click on
    // the map there. Its object is named "MapBlock".
    void attachFloatingBlock();
    // Makes tbShowGameMode switch the view to the full-colour drawing of this window's map.
    void attachFullColourView();
    // How the windows differ where they share a behaviour.
    struct Traits {
        TDrawTarget target;
        // Draw mode: the tile map window writes whole entry values, the workspace only tile indexes.
        bool drawKeepsFlags;
        // "P" shows the cursor entry's priority (workspace) or whether the whole selection has it.
        bool prtCursorOnly;
        // The raw value field filters keys (capitals only) or takes any text and mends it.
        bool hexKeyFilter;
        // Edits change the document (title mark); the workspace's own stream is not the document.
        bool documentMap;
    };
    TMapWindow(TSession &session, const Traits &traits, QWidget *parent);

    // Creates the shared controls with their names (the selection list and raw value field are named
    // by the window) and connects them; the window lays them out.
    void buildToolControls(const QString &selectionBoxName, const QString &hexedName);
    // Enables the shared controls with an open file; the flip, priority and palette controls follow the
    // format.
    void setToolControlsEnabled(bool on);
    // Enables the flip, priority and palette controls the format has; `refillPalettes` lists its
    // palettes afresh with the first selected (a format change).
    void applyFormatControls(bool refillPalettes = false);
    // Status panel 0 after a click or a frame move.
    virtual QString addressPanelText();
    // After activation (the tile map window draws; the workspace does not).
    virtual void activated() {}
    // The grid button was toggled.
    virtual void gridToggled(bool on) = 0;

    void showCursorEntry();
    void showHexValue();
    // Text typed into the map through the character table; true when the key was used.
    bool typeText(QKeyEvent *key);
    void loadEditorFromSelection();
    void updateFrame();
    // The selection size of a list item, halved once (and the next item shown) when too large for
    // the map.
    QSize applySelectionItem(int index);
    void editSelection(const std::function<void(TMap &)> &edit);
    void toolClicked(TMapTool mode);
    void viewPressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void viewMoved(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void viewReleased(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Marks the document changed when this window's map is the document's.
    void markChanged();

    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TSession &m_session;
    const Traits m_traits;
    TStatusPanels *m_stat1 = nullptr;
    TMapView *m_view = nullptr;
    QScrollArea *m_scrollBox = nullptr;
    QScrollBar *m_scroll = nullptr;
    QComboBox *m_databox = nullptr, *m_palBox = nullptr;
    QToolButton *m_swapXY = nullptr, *m_edit = nullptr, *m_draw = nullptr, *m_type = nullptr, *m_replace = nullptr;
    QToolButton *m_grid = nullptr, *m_prt = nullptr, *m_flipY = nullptr, *m_flipX = nullptr, *m_numbers = nullptr;
    QToolButton *m_gameMode = nullptr, *m_select = nullptr;
    QLineEdit *m_hexed = nullptr;
    // Lists whose typed keys are ignored.
    QList<QWidget *> m_noTyping;
    bool m_showingEntry = false;
    // Dragging the cursor frame with Shift (copy) or Ctrl (swap).
    enum class Drag { None, Copy, Swap } m_drag = Drag::None;
    QPoint m_dragStart, m_dragCell, m_dragGrab;
    QPoint m_hoverCell{-1, -1}; // Draw mode: the cell under the pointer
};

// Tile number digits the overlay shows in a format.
int mapNumberDigits(TMapFormat f);
// A tool button of a map window.
QToolButton *mapButton(QWidget *parent, const QString &name, const QString &hint, const QString &text,
                       bool checkable = false);

} // namespace ktm
