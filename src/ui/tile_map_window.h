// The tile map window ("Карта тайлов"): the map over the document read from a byte position, drawn
// from the tile sheet, with navigation, size, format, the four tool modes, mirroring, priority,
// palette and raw value edits, and the main window's "Карта тайлов" menu.
#pragma once

#include "map_window.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QWidget>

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

class Tdataform : public TMapWindow
{
    Q_OBJECT
public:
    explicit Tdataform(TSession &session, QWidget *parent = nullptr);
    TMap &map() override;
    void setDialogs(TInputForm *input, Tf_bookmark *bookmark);
    // The actions the main window's "Карта тайлов" menu shows.
    QList<QAction *> menuActions() const { return m_menuActions; }

    // Commands.
    void GoTo(); // "Перейти...": ask for an address, move there
    void stepPosition(qint64 delta);
    void DataScrollEnable();
    void PageSelectChange(int page);
    void DataScrollChange(int position);
    void cbMapFormatChange(int index);
    void WidthEditChange(int value);
    void HeightEditChange(int value);
    void SwapXYClick();
    void AddBookmarkClick();
    // The map moved to start at `offset` (the scroll bar's range limits it).
    void scrollToPosition(qint64 offset);
    // A search hit at `offset` (a search or "Перейти" in the search results): the scroll bar takes the
    // focus and moves there, the cursor goes to the hit's first entry, the selected tile is the byte
    // under it, and the status panels and the tile editor show that entry.
    void showSearchHit(qint64 offset);

signals:
    // "Открыть файл" and "Сохранить файл": the main window's open and save commands.
    void openFileRequested();
    void saveFileRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void activated() override;
    void gridToggled(bool on) override;
    // A dropped picture file (.bmp, .png) becomes the floating block while a file is open; any other
    // file is opened as the document.

private:
    void buildControls();
    void documentOpened();
    void documentClosed();
    void setDocumentControlsEnabled(bool on);
    void updateCaption();
    void updateStatus();
    void setPositionQuietly(qint64 position);
    // The map's new size, kept inside the document (see WidthEditChange).
    void resizeMap(int width, int height);

    TInputForm *m_input = nullptr;
    Tf_bookmark *m_bookmarkDialog = nullptr;
    QComboBox *m_page, *m_format;
    QSpinBox *m_width, *m_height;
    QToolButton *m_left, *m_right, *m_up, *m_down, *m_columnLeft, *m_columnRight, *m_goTo;
    QToolButton *m_openMap, *m_saveMap, *m_jumpList;
    TBookmarkMenu *m_bookmarkMenu;
    QList<QAction *> m_menuActions;
    bool m_settingScroll = false;
};

} // namespace ktm
