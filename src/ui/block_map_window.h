// The block (metatile) map window ("Карта блоков"): the definition table read from a byte position of
// the document shown as a sheet of blocks, picking blocks for the map windows, and editing the
// definitions' entries in the file.
#pragma once

#include <QImage>
#include <QWidget>

class QCheckBox;
class QPainter;
class QComboBox;
class QLineEdit;
class QScrollBar;
class QSpinBox;
class QToolButton;

namespace ktm
{

class TSession;
class TStatusPanels;
class TBookmarkMenu;
class TInputForm;
class Tf_bookmark;
class TBlockSheetView;

class Tf_metatiles : public QWidget
{
    Q_OBJECT
public:
    explicit Tf_metatiles(TSession &session, QWidget *parent = nullptr);
    void setDialogs(TInputForm *input, Tf_bookmark *bookmark);
    // The first time it is shown the window opens beside this one (the main window).
    void setPlacementAnchor(QWidget *anchor) { m_anchor = anchor; }
    TBlockSheetView *sheetView() const { return m_sheet; }
    TStatusPanels *statusPanels() const { return m_stat1; }

    // Handlers.
    void MapChange();
    void cbDirectionChange(int index);
    void cbMapFormatChange(int index);
    void CheckBox1Click(bool on);
    // A click on the sheet at a picture position.
    void scrlbx1Click(QPoint pos);
    void MapImageMouseMove(QPoint pos);
    void FlipXClick();
    void FlipYClick();
    void PrtClick();
    void PalBoxChange(int index);
    void hexedChange(const QString &text);
    void tbGoToClick();
    void MetaScrollChange(int position);
    void AddBookmarkClick();
    // Shows the selected definition entry in the raw value field, the flip and priority buttons and
    // the palette list.
    void UpdateTileInfo();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void documentOpened();
    void setDocumentControlsEnabled(bool on);
    void MetaScrollEnable();
    void positionShown(qint64 position);
    void applyFormatControls();
    // The pixel size of one clickable cell: a tile at twice its size while editing, else a block.
    QSize clickCell() const;

    TSession &m_session;
    TInputForm *m_input = nullptr;
    Tf_bookmark *m_bookmarkDialog = nullptr;
    QWidget *m_anchor = nullptr;
    bool m_placed = false;
    bool m_settingScroll = false;
    bool m_showingEntry = false;
    TBlockSheetView *m_sheet;
    QScrollBar *m_scroll;
    TStatusPanels *m_stat1;
    QToolButton *m_goTo, *m_showGrid, *m_showHex, *m_bookmark, *m_edit, *m_draw, *m_type, *m_replace;
    QToolButton *m_prt, *m_flipX, *m_flipY;
    QSpinBox *m_mapWidth, *m_mapHeight, *m_blockWidth, *m_blockHeight;
    QComboBox *m_direction, *m_format, *m_palBox;
    QLineEdit *m_hexed;
    QCheckBox *m_editing;
    TBookmarkMenu *m_bookmarkMenu;
};

// The block sheet at twice the tile size, with its grid, block numbers and the frame of the selected
// block (or, while editing, of the selected tile cell).
class TBlockSheetView : public QWidget
{
    Q_OBJECT
public:
    TBlockSheetView(TSession &session, QWidget *parent = nullptr);
    void setGrid(bool on);
    void setNumbers(bool on);
    // The frame in pixels of the sheet picture shown.
    void setFrame(const QRect &frame);
    QRect frame() const { return m_frame; }
    // Takes the block map's picture again (it changed).
    void resizeToSheet();
    // The part `area` of the picture as shown (twice the sheet picture's size, in screen colours),
    // without the overlays.
    QImage render(const QRect &area) const;

signals:
    void pressed(QPoint pos);
    void moved(QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void paintPicture(QPainter &p, const QRect &area) const;

    TSession &m_session;
    bool m_grid = false, m_numbers = false;
    QRect m_frame;
};

} // namespace ktm
