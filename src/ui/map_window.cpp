// The behaviour the tile map window and the workspace share.
#include "map_window.h"
#include <QDropEvent>
#include <QFileInfo>
#include "file_drop.h"
#include <tuple>
#include <functional>
#include <QAction>
#include "command_guard.h"
#include "map_block.h"

#include "core/common.h"
#include "core/map_format.h"
#include "core/map_image.h"
#include "core/palette.h"
#include "core/tile_map.h"
#include "glyphs.h"
#include "map_view.h"
#include "session/block_map.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/map_picture.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "session/text_tables.h"
#include "status_panels.h"
#include "typed_keys.h"
#include "zoom_control.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace ktm
{

namespace
{

// Selection sizes of the list items, in entries (the tile viewer's block sizes).
const QSize kSelectionSizes[7] = {{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}, {1, 2}, {2, 1}};

// Returns the list item whose selection size equals size. Any size not in the table gives item 4,
// the 1 x 1 size.
int selectionItemFor(QSize size)
{
    for (int i = 0; i < 7; ++i)
        if (kSelectionSizes[i] == size) return i;
    return 4;
}

bool isHexDigit(QChar c)
{
    // Only capital letters count, so callers pass characters that are already upper-cased.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

// Gives how many digits of each tile number the view draws for a map format: 2 for mfSingleByte
// and mfGBC, none for mfNES, and 3 for every other format.
int mapNumberDigits(TMapFormat f)
{
    switch (f) {
    case mfSingleByte:
    case mfGBC:
        return 2;
    case mfNES:
        return 0;
    default:
        return 3;
    }
}

QToolButton *mapButton(QWidget *parent, const QString &name, const QString &hint, const QString &text,
                       bool checkable)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

TMapWindow::TMapWindow(TSession &session, const Traits &traits, QWidget *parent)
    : QWidget(parent), m_session(session), m_traits(traits)
{
}

// Builds the controls both map windows share and wires them to the session. It must run before any
// method that uses m_view, m_databox or the buttons. m_stat1 is not created here.
void TMapWindow::buildToolControls(const QString &selectionBoxName, const QString &hexedName)
{
    m_databox = new QComboBox(this);
    m_databox->setObjectName(selectionBoxName);
    m_databox->setToolTip(QStringLiteral("Размер выделения группы тайлов"));
    m_databox->addItems({QStringLiteral("x2(128x128)"), QStringLiteral("x4(64x64)"),
                         QStringLiteral("x8(32x32)"), QStringLiteral("x16(16x16)"),
                         QStringLiteral("x32(8x8)"), QStringLiteral("x32(8x16)"),
                         QStringLiteral("x32(16x8)")});
    // Item 4 is 1 x 1, the same size selectionItemFor falls back to.
    m_databox->setCurrentIndex(4);
    m_swapXY = mapButton(this, QStringLiteral("SwapXY"), QStringLiteral("Направление отрисовки карты тайлов"),
                         QStringLiteral("По горизонтали"), true);
    m_edit = mapButton(this, QStringLiteral("sbEdit"),
                       QStringLiteral("Режим редактирования выбранного тайла"), QString(), true);
    m_edit->setIcon(glyphIcon(TGlyph::Dropper));
    m_draw = mapButton(this, QStringLiteral("sbDraw"), QStringLiteral("Режим рисования выбранным тайлом"),
                       QString(), true);
    m_draw->setIcon(glyphIcon(TGlyph::Pen));
    m_type = mapButton(this, QStringLiteral("sbType"), QStringLiteral("Режим печатания тайлами"),
                       QStringLiteral("T"), true);
    m_replace = mapButton(this, QStringLiteral("sbStep"), QStringLiteral("Режим замены тайла"),
                          QStringLiteral("R"), true);
    // The four tool buttons form an exclusive group, so checking one unchecks the rest.
    auto *tools = new QButtonGroup(this);
    tools->setExclusive(true);
    for (QToolButton *b : {m_edit, m_draw, m_type, m_replace})
        tools->addButton(b);
    m_edit->setChecked(true);
    m_hexed = new QLineEdit(QStringLiteral("00"), this);
    m_hexed->setObjectName(hexedName);
    m_hexed->setMaxLength(4);
    m_hexed->setFixedWidth(48);
    // The filter applies the hex key filter and selects the whole text when the field is clicked.
    m_hexed->installEventFilter(this);
    m_grid =
        mapButton(this, QStringLiteral("DataMapGrid"), QStringLiteral("Нарисовать сетку"), QString(), true);
    m_grid->setIcon(glyphIcon(TGlyph::Grid));
    m_prt = mapButton(this, QStringLiteral("Prt"), QStringLiteral("Выставить приоритет"), QStringLiteral("P"),
                      true);
    m_flipY = mapButton(this, QStringLiteral("FlipY"), QStringLiteral("Отразить по вертикали"),
                        QStringLiteral("V"), true);
    m_flipX = mapButton(this, QStringLiteral("FlipX"), QStringLiteral("Отразить по горизонтали"),
                        QStringLiteral("H"), true);
    m_palBox = new QComboBox(this);
    m_palBox->setObjectName(QStringLiteral("PalBox"));
    m_palBox->setToolTip(QStringLiteral("Номер набора палитры"));
    m_palBox->addItem(QStringLiteral("Палитра 0"));
    m_numbers = mapButton(this, QStringLiteral("tbShowHexNums"), QStringLiteral("Показать нумерацию тайлов"),
                          QString(), true);
    m_numbers->setIcon(glyphIcon(TGlyph::Numbers));
    m_gameMode =
        mapButton(this, QStringLiteral("tbShowGameMode"),
                  QStringLiteral("Режим просмотра в полноцветной палитре"), QStringLiteral("C"), true);
    m_select = mapButton(
        this, QStringLiteral("tbSelectTiles"),
        QStringLiteral("Режим выделения группы тайлов \r\nдля копирования и вставки \r\nмежду окнами"),
        QString(), true);
    m_select->setIcon(glyphIcon(TGlyph::Select));
    // The full-colour view and the floating block are enabled by the windows that offer them.
    m_gameMode->setEnabled(false);
    m_select->setEnabled(false);

    m_view = new TMapView(m_session.sheet(), this);
    m_view->setTextTables(&m_session.textTables());
    connect(&m_session.textTables(), &TTextTables::charTablePrepared, m_view, &TMapView::redraw);
    // The view and the scroll box are filtered so that keys typed over the map reach typeText.
    m_view->installEventFilter(this);
    m_view->setBlockSource(&m_session.blockMap());
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->installEventFilter(this);
    m_scrollBox->setWidget(m_view);
    m_scrollBox->setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("DataScroll"));

    // Keys typed into the lists are ignored.
    m_noTyping << m_databox << m_palBox;
    for (QComboBox *box : {m_databox, m_palBox})
        box->installEventFilter(this);

    TMapState &maps = m_session.maps();
    m_view->setCellSize(maps.cellSize());
    // Each map window keeps its own zoom.
    const TZoomView zoomView = m_traits.target == TDrawTarget::TileMap ? zvTileMap : zvWorkspace;
    m_view->setZoom(m_session.display().Zoom(zoomView));
    new TZoomControl(m_session.display(), zoomView, this, {m_view, m_scrollBox->viewport()});
    connect(&m_session.display(), &TDisplaySettings::zoomChanged, this, [this, zoomView](TZoomView view, int zoom) {
        // A zoom change for the other window's view is ignored.
        if (view != zoomView) return;
        m_view->setZoom(zoom);
        updateFrame();
    });
    connect(m_databox, &QComboBox::currentIndexChanged, this, &TMapWindow::databoxChange);
    connect(m_edit, &QToolButton::clicked, this, [this] { toolClicked(TMapTool::Edit); });
    connect(m_draw, &QToolButton::clicked, this, [this] { toolClicked(TMapTool::Draw); });
    connect(m_type, &QToolButton::clicked, this, [this] { toolClicked(TMapTool::Type); });
    connect(m_replace, &QToolButton::clicked, this, [this] { toolClicked(TMapTool::Replace); });
    connect(m_flipX, &QToolButton::clicked, this, &TMapWindow::FlipXClick);
    connect(m_flipY, &QToolButton::clicked, this, &TMapWindow::FlipYClick);
    connect(m_prt, &QToolButton::clicked, this, &TMapWindow::PrtClick);
    connect(m_palBox, &QComboBox::activated, this, &TMapWindow::PalBoxChange);
    connect(m_hexed, &QLineEdit::textEdited, this, &TMapWindow::hexedEdited);
    connect(m_grid, &QToolButton::toggled, this, [this](bool on) { gridToggled(on); });
    connect(m_numbers, &QToolButton::toggled, this, [this](bool on) {
        m_view->setNumbers(on, mapNumberDigits(TMapFormat(m_session.maps().MapFormat())));
    });
    connect(m_view, &TMapView::pressed, this, &TMapWindow::viewPressed);
    connect(m_view, &TMapView::moved, this, &TMapWindow::viewMoved);
    connect(m_view, &TMapView::released, this, &TMapWindow::viewReleased);

    connect(&maps, &TMapState::drawRequested, this, &TMapWindow::DataMapDraw);
    connect(&maps, &TMapState::activeMapChanged, this, [this] {
        // Redraws only when the map that became active is this window's map.
        if (&m_session.maps().ActiveMap() == &map()) DataMapDraw();
    });
    connect(&maps, &TMapState::entrySelected, this, [this](TMap *selected) {
        if (selected != &map()) return;
        m_stat1->setPanelText(2, hexPos(selected->Address()) + QStringLiteral(" : ") + hexPos(m_session.sheet().Bank(), 4));
        DataMapDraw();
        showCursorEntry();
    });
    connect(&maps, &TMapState::cellSizeChanged, this, [this](QSize size) {
        m_view->setCellSize(size);
        updateFrame();
    });
    connect(&maps, &TMapState::mapFormatChanged, this, [this](int f) {
        applyFormatControls(true);
        m_view->setNumbers(m_numbers->isChecked(), mapNumberDigits(TMapFormat(f)));
    });
    connect(&maps, &TMapState::toolModeChanged, this, [this](TMapTool tool) {
        if (m_session.maps().drawTarget() != m_traits.target) return; // another map window's buttons
        QToolButton *b = tool == TMapTool::Draw      ? m_draw
                         : tool == TMapTool::Type    ? m_type
                         : tool == TMapTool::Replace ? m_replace
                                                     : m_edit;
        // The group unchecks the other tools, and the button's own signals stay quiet while it is
        // checked.
        const QSignalBlocker block(b);
        b->setChecked(true);
        updateFrame();
    });
    // The map takes its tiles from the sheet (or its blocks from the block map): a new sheet or new
    // colours redraw it.
    connect(&m_session.sheet(), &TSheetState::sheetDrawn, m_view, &TMapView::redraw);
    connect(&m_session.sheet(), &TSheetState::sheetRecoloured, m_view, &TMapView::redraw);
    connect(&m_session.blockMap(), &TBlockMapState::pictureChanged, m_view, &TMapView::redraw);
    connect(&m_session.blockMap(), &TBlockMapState::shownChanged, m_view, &TMapView::redraw);
    connect(&m_session.display(), &TDisplaySettings::dashOffsetChanged, m_view, &TMapView::setDashOffset);
    connect(&m_session.display(), &TDisplaySettings::displaySettingsChanged, this, [this] {
        m_view->setAnimation(m_session.display().Animation());
        updateFrame();
    });
}

void TMapWindow::setToolControlsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_databox, m_swapXY, m_edit, m_draw, m_type, m_replace,
                                                       m_hexed, m_grid, m_numbers, m_scroll, m_view})
        w->setEnabled(on);
    // When enabling, the flip, priority and palette controls follow the map format. When
    // disabling, they are switched off with the rest.
    if (on)
        applyFormatControls();
    else
        for (QWidget *w : std::initializer_list<QWidget *>{m_prt, m_flipX, m_flipY, m_palBox})
            w->setEnabled(false);
}

void TMapWindow::markChanged()
{
    if (m_traits.documentMap) m_session.document().markChanged();
}

void TMapWindow::applyFormatControls(bool refillPalettes)
{
    const TMapFormat f = TMapFormat(m_session.maps().MapFormat());
    const bool open = m_session.document().FileLoaded();
    // A format with no horizontal flip bit keeps the flip and priority buttons disabled.
    const bool flips = mapFormatLayout(f).hFlipBit >= 0;
    const int palettes = mapFormatPaletteCount(f);
    for (QToolButton *b : {m_flipX, m_flipY, m_prt})
        b->setEnabled(open && flips);
    m_palBox->setEnabled(open && palettes > 0);
    // The list is refilled only on request. Its signals are blocked, so resetting the index to 0
    // edits no entry.
    if (palettes > 0 && refillPalettes) {
        const QSignalBlocker block(m_palBox);
        m_palBox->clear();
        for (int i = 0; i < palettes; ++i)
            m_palBox->addItem(QStringLiteral("Палитра ") + QString::number(i));
        m_palBox->setCurrentIndex(0);
    }
}

void TMapWindow::toolClicked(TMapTool mode)
{
    m_session.maps().setToolMode(mode);
    // In block mode, the selection keeps its size.
    if (mode != TMapTool::Edit && !m_session.blockMap().shown()) {
        // The selection takes the tile viewer's block size.
        const int item = selectionItemFor(
            QSize(m_session.editorBlock().EditorTilesWide(), m_session.editorBlock().EditorTilesHigh()));
        // setCurrentIndex emits nothing when the item is already current, so databoxChange is
        // called directly in that case.
        if (m_databox->currentIndex() != item)
            m_databox->setCurrentIndex(item);
        else
            databoxChange(item);
    }
}

QSize TMapWindow::applySelectionItem(int index)
{
    const TMap &m = map();
    QSize size = kSelectionSizes[index];
    // The size is halved only once. 16 x 16 on a 12-wide map becomes 8 x 8, and so does 16 x 16 on
    // a 6-wide map. The list then shows item 1.
    if (size.width() > m.Width() || size.height() > m.Height()) {
        // Too large for the map: halved once, and the list shows the next item.
        size = QSize(std::max(size.width() / 2, 1), std::max(size.height() / 2, 1));
        if (index + 1 < 7) {
            // Blocked so that moving the list does not run databoxChange again.
            const QSignalBlocker block(m_databox);
            m_databox->setCurrentIndex(index + 1);
        }
    }
    m_session.maps().setSelectionSize(size);
    return size;
}

void TMapWindow::databoxChange(int index)
{
    // Index -1, as sent when the list is cleared, is ignored.
    if (index < 0 || index >= 7) return;
    const QSize size = applySelectionItem(index);
    TEditorBlock &block = m_session.editorBlock();
    block.setEditorBlock(size.width(), size.height());
    const QPoint cell = m_session.sheet().sheetLayout().SheetSlotCell(m_session.sheet().Bank());
    // The tile editor is filled from the sheet at the cell of the current bank's slot, or at (0,
    // 0) when that slot has no cell.
    block.fillEditorTilesFromSheet(cell.x() >= 0 ? cell : QPoint(0, 0), TEditorBlock::EditorFill::WrapColumns);
    updateFrame();
}

void TMapWindow::editSelection(const std::function<void(TMap &)> &edit)
{
    if (!m_session.document().FileLoaded()) return;
    TMap &m = map();
    // The selection rectangle at the cursor is snapshotted before the edit changes it.
    m_session.maps().snapshot(m, QRect(QPoint(m.CDPosX(), m.CDPosY()), m_session.maps().selectionSize()));
    edit(m);
    m.setModified(true);
    markChanged();
    showHexValue(); // the buttons keep the state the user gave them
    DataMapDraw();
}

void TMapWindow::FlipXClick()
{
    const QSize s = m_session.maps().selectionSize();
    editSelection([s](TMap &m) { m.FlipRect(s.width(), s.height(), true, false); });
}

void TMapWindow::FlipYClick()
{
    const QSize s = m_session.maps().selectionSize();
    editSelection([s](TMap &m) { m.FlipRect(s.width(), s.height(), false, true); });
}

void TMapWindow::PrtClick()
{
    const QSize s = m_session.maps().selectionSize();
    const bool on = m_prt->isChecked();
    editSelection([s, on](TMap &m) { m.ChangePrt(s.width(), s.height(), on); });
}

void TMapWindow::PalBoxChange(int index)
{
    const QSize s = m_session.maps().selectionSize();
    editSelection([s, index](TMap &m) { m.ChangePal(s.width(), s.height(), uint8_t(index)); });
}

QString TMapWindow::addressPanelText()
{
    return QStringLiteral("Адрес : ") + hexPos(map().Address()) + QStringLiteral(" / ") +
           hexPos(m_session.document().RomFileSize());
}

void TMapWindow::showCursorEntry()
{
    // What the program shows of the cursor entry is not an edit: nothing is written.
    showHexValue();
    // While m_showingEntry is set, hexedEdited ignores changes made to the field.
    m_showingEntry = true;
    const TMap &m = map();
    m_flipX->setChecked(m.HFLip());
    m_flipY->setChecked(m.VFlip());
    // Priority shows as checked only when every present entry in the rectangle has it. Cells off
    // the map do not count, and an empty map shows it unchecked.
    bool allPriority = m.count() > 0;
    const QSize s = m_traits.prtCursorOnly ? QSize(1, 1) : m_session.maps().selectionSize();
    // The break leaves only the inner loop; the outer loop stops because allPriority is now false.
    for (int i = 0; i < s.height() && allPriority; ++i)
        for (int j = 0; j < s.width(); ++j)
            if (const TBlock *e = m.GetBlock(m.CDPosX() + j, m.CDPosY() + i); e && !e->P()) {
                allPriority = false;
                break;
            }
    m_prt->setChecked(allPriority);
    // A palette number past the end of the list leaves the list unchanged.
    if (m.Pal() < m_palBox->count()) {
        const QSignalBlocker block(m_palBox);
        m_palBox->setCurrentIndex(m.Pal());
    }
    m_showingEntry = false;
    updateFrame();
    m_stat1->setPanelText(0, addressPanelText());
}

void TMapWindow::showHexValue()
{
    m_showingEntry = true;
    // The value as 4 hex digits, cut to the entry size: a 1-byte entry with value 0x012F shows 2F.
    m_hexed->setText(hexPos(map().Value(), 4).right(2 * m_session.maps().entrySize()));
    m_showingEntry = false;
}

void TMapWindow::hexedEdited(const QString &typed)
{
    // Edits made while the program itself fills the field are ignored.
    if (m_showingEntry || !m_session.document().FileLoaded()) return;
    const int digits = 2 * m_session.maps().entrySize();
    // Typed letters arrive in capitals where keys are filtered; anything else becomes 0.
    QString text = typed.left(digits);
    for (QChar &c : text)
        if (!isHexDigit(m_traits.hexKeyFilter ? c : c.toUpper())) c = QLatin1Char('0');
    if (text != typed) {
        // The cursor is kept where it was, cut to the new length.
        const int cursor = std::min(m_hexed->cursorPosition(), int(text.size()));
        m_hexed->setText(text);
        m_hexed->setCursorPosition(cursor);
    }
    // Nothing is written until every digit is present: 2 for 1-byte entries, 4 for 2-byte entries.
    if (text.size() != digits) return;
    TMap &m = map();
    m_session.maps().snapshot(m, QRect(m.CDPosX(), m.CDPosY(), 1, 1));
    m.WriteValue(uint16_t(text.toUInt(nullptr, 16)), false);
    markChanged();
    // The sheet's bank follows the tile of the entry just written.
    m_session.sheet().setBank(m.Index());
    m_stat1->setPanelText(2, hexPos(m.Address()) + QStringLiteral(" : ") + hexPos(m_session.sheet().Bank(), 4));
    DataMapDraw();
    // The text is selected so that the next typing replaces it.
    m_hexed->selectAll();
}

void TMapWindow::loadEditorFromSelection()
{
    // The tile editor shows the entries of the selection rectangle at the cursor.
    TMap &m = map();
    const QSize sel = m_session.maps().selectionSize();
    TEditorBlock &block = m_session.editorBlock();
    block.setEditorBlock(sel.width(), sel.height());
    TEditorGrid &grid = block.EditorTilesRef();
    for (int i = 0; i < sel.height(); ++i)
        for (int j = 0; j < sel.width(); ++j) {
            const TBlock *entry = m.GetBlock(m.CDPosX() + j, m.CDPosY() + i);
            // Cells off the map become tile -1 in the editor grid.
            grid[size_t(i)][size_t(j)] =
                entry ? TEditorCell{entry->Index(), entry->H(), entry->V(), entry->Value()} : TEditorCell{-1};
        }
    block.requestEditorRedraw();
}

void TMapWindow::updateFrame()
{
    const TMap &m = map();
    const QSize s = m_session.maps().selectionSize();
    QRect frame(m.CDPosX(), m.CDPosY(), s.width(), s.height());
    // A drag shows the frame at the drag position. In Draw mode, the hover cell is used once the
    // pointer has moved over the map.
    if (m_drag != Drag::None)
        frame.moveTopLeft(m_dragCell);
    else if (m_session.maps().toolMode() == TMapTool::Draw && m_hoverCell.x() >= 0)
        frame.moveTopLeft(m_hoverCell);
    // While copying, swapping or drawing the frame previews the tile editor's picture.
    const bool preview = m_drag != Drag::None || m_session.maps().toolMode() == TMapTool::Draw;
    // The preview picture is built only when animation or tile-image drawing is on; otherwise the
    // frame is drawn empty.
    const bool show = preview && (m_session.display().Animation() || m_session.display().DrawTileImage());
    QImage picture;
    if (show && m_session.document().FileLoaded()) picture = m_session.editorBlock().composeEditorImage();
    m_view->setFrame(frame, picture);
}

void TMapWindow::DataMapDraw()
{
    // Only the window whose target is the session's current draw target redraws.
    if (!m_session.document().FileLoaded() || m_session.maps().drawTarget() != m_traits.target) return;
    m_view->redraw();
    updateFrame();
}

void TMapWindow::DataMapClick(QPoint pos)
{
    if (!m_session.document().FileLoaded()) return;
    TMapState &maps = m_session.maps();
    TMap &m = map();
    m_session.sheet().setCopyAll(false);
    m_scrollBox->setFocus();
    const QSize sel = maps.selectionSize();
    const QSize cell = m_view->cellSize(); // as shown, at the view's zoom
    // The selection stays inside the picture.
    pos.setX(std::min(pos.x(), m_view->width() - sel.width() * cell.width()));
    pos.setY(std::min(pos.y(), m_view->height() - sel.height() * cell.height()));
    // A selection wider than the map makes the point negative, so it is raised to 0.
    const QPoint at = m_view->cellAt(QPoint(std::max(pos.x(), 0), std::max(pos.y(), 0)));
    m.setCDPosX(at.x());
    m.setCDPosY(at.y());
    m_stat1->setPanelText(2, hexPos(m.Address()) + QStringLiteral(" : ") + hexPos(m_session.sheet().Bank(), 4));
    TBlockMapState &blocks = m_session.blockMap();
    switch (maps.toolMode()) {
    case TMapTool::Draw: {
        // In block mode, only the cursor entry is written, with the bank number as its whole
        // value.
        if (blocks.shown()) {
            // Entries are block numbers: the cursor entry takes the selected one.
            maps.snapshot(m, QRect(m.CDPosX(), m.CDPosY(), 1, 1));
            if (TBlock *entry = m.GetBlock(m.CDPosX(), m.CDPosY()))
                entry->setValue(uint16_t(m_session.sheet().Bank()));
        } else {
            const TEditorBlock &block = m_session.editorBlock();
            // The snapshot covers the editor block's size at the cursor, which can differ from the
            // selection size.
            maps.snapshot(m, QRect(m.CDPosX(), m.CDPosY(), block.EditorTilesWide(), block.EditorTilesHigh()));
            const TEditorGrid &grid = block.EditorTiles();
            for (int i = 0; i < block.EditorTilesHigh(); ++i)
                for (int j = 0; j < block.EditorTilesWide(); ++j) {
                    const TEditorCell &c = grid[size_t(i)][size_t(j)];
                    TBlock *entry = m.GetBlock(m.CDPosX() + j, m.CDPosY() + i);
                    // Cells off the map, and editor cells with tile -1, are skipped.
                    if (!entry || c.tile < 0) continue;
                    if (m_traits.drawKeepsFlags)
                        entry->setIndex(uint16_t(c.tile)); // its flags and palette stay
                    else
                        entry->setValue(uint16_t(c.value >= 0 ? c.value : c.tile)); // the whole value
                }
        }
        m.setModified(true);
        markChanged();
        DataMapDraw();
        break;
    }
    case TMapTool::Edit:
        if (blocks.shown()) {
            // The entry names a block: the block map selects it and the tile editor shows it.
            m_session.sheet().setBank(m.Index());
            blocks.pickBlock(m.Index());
        } else {
            m_session.sheet().selectSlot(m.Index());
            loadEditorFromSelection();
        }
        break;
    case TMapTool::Type:
    case TMapTool::Replace:
        DataMapDraw();
        break;
    }
    if (maps.toolMode() != TMapTool::Edit)
        m_session.editorBlock().requestEditorRedraw(); // a click on a map makes the tile editor active
    showCursorEntry();
}

void TMapWindow::viewPressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (!m_session.document().FileLoaded() || button != Qt::LeftButton) return;
    const QPoint cell = m_view->cellAt(pos);
    // A Shift or Control press inside the frame starts a drag in place of a click: Shift copies
    // and Control swaps, with Shift winning when both are held. m_dragGrab keeps the grabbed
    // cell's offset within the frame.
    if (m_view->frame().contains(cell) && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_drag = (modifiers & Qt::ShiftModifier) ? Drag::Copy : Drag::Swap;
        m_dragStart = m_view->frame().topLeft();
        m_dragCell = m_dragStart;
        m_dragGrab = cell - m_dragStart;
        updateFrame();
        return;
    }
    m_drag = Drag::None;
    // Ordinary clicks record the point and go through DataMapClick.
    m_session.maps().setLastMouse(pos);
    DataMapClick(pos);
}

void TMapWindow::viewMoved(QPoint pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    if (!m_session.document().FileLoaded()) return;
    // The pointer is clamped to the view, so moves outside it still give edge cells.
    const QPoint clamped(std::clamp(pos.x(), 0, m_view->width() - 1), std::clamp(pos.y(), 0, m_view->height() - 1));
    m_session.maps().setLastMouse(clamped);
    const TMap &m = map();
    const QPoint cell = m_view->cellAt(clamped);
    const QSize sel = m_session.maps().selectionSize();
    if (m_drag != Drag::None) {
        // The frame follows the pointer by the cell it was grabbed at, kept inside the map.
        const QPoint to = cell - m_dragGrab;
        // If the frame was grabbed at offset (1, 0) and the pointer is at column 0, the corner
        // would be -1, so it is clamped to 0.
        m_dragCell = QPoint(std::clamp(to.x(), 0, std::max(m.Width() - sel.width(), 0)),
                            std::clamp(to.y(), 0, std::max(m.Height() - sel.height(), 0)));
        updateFrame();
    } else if (m_session.maps().toolMode() == TMapTool::Draw) {
        // In Draw mode the frame shows where a click would draw.
        m_hoverCell = QPoint(std::min(cell.x(), std::max(m.Width() - sel.width(), 0)),
                             std::min(cell.y(), std::max(m.Height() - sel.height(), 0)));
        updateFrame();
    }
    if (const TBlock *entry = m.GetBlock(cell.x(), cell.y()))
        m_stat1->setPanelText(2, hexPos(entry->Address()) + QStringLiteral(" : ") + hexPos(entry->Index(), 4));
    m_stat1->setPanelText(1, QStringLiteral("X, Y : ") + hexPos(cell.x(), 3) + QStringLiteral(" / ") +
                                 hexPos(cell.y(), 3));
}

void TMapWindow::viewReleased(QPoint, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    // Releases that end no drag do nothing here.
    if (button != Qt::LeftButton || m_drag == Drag::None) return;
    const bool swap = m_drag == Drag::Swap;
    m_drag = Drag::None;
    const QPoint from = m_dragStart, to = m_dragCell;
    if (from != to && m_session.document().FileLoaded()) {
        TMap &m = map();
        const QSize sel = m_session.maps().selectionSize();
        const QRect rect(QPoint(0, 0), sel);
        // Both rectangles are snapshotted before either is written.
        m_session.maps().snapshot(m, QRect(from, sel), QRect(to, sel));
        BlockArr source, target;
        // The source is copied before anything is drawn, and for a swap the target too, so
        // overlapping rectangles are read with their old contents.
        m.CopyRect(rect, source, from.x(), from.y());
        if (swap) m.CopyRect(rect, target, to.x(), to.y());
        m.setCDPosX(to.x());
        m.setCDPosY(to.y());
        // For a swap, the target's old entries are drawn at the source place first, then the
        // source's at the target; where the two overlap, the source's entries win.
        if (swap) m.Draw(from.x(), from.y(), target, rect);
        m.Draw(to.x(), to.y(), source, rect);
        m.setModified(true);
        markChanged();
    }
    // Runs even when the frame ended where it started, so the controls are refreshed.
    showCursorEntry();
    DataMapDraw();
}

bool TMapWindow::typeText(QKeyEvent *key)
{
    TTextTables &text = m_session.textTables();
    if (!m_session.document().FileLoaded() || !text.prepared()) return false;
    // Keys held with Control, Alt or Meta are left for shortcuts.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    TMap &m = map();
    bool used = false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        used = text.typeLineCode(m, false);
    } else if (key->key() == Qt::Key_End) {
        used = text.typeLineCode(m, true);
    } else if (!key->text().isEmpty() && text.charTable().inCharSet(key->text().at(0).unicode())) {
        text.typeCharacter(m, key->text().at(0));
        used = true; // a character of the table is taken even when no single entry stands for it
    }
    if (used) showCursorEntry();
    return used;
}

void TMapWindow::keyPressEvent(QKeyEvent *event)
{
    if (typeText(event)) return;
    // Alt+H and Alt+V toggle their button but flip only when turning it on. Alt+P writes the
    // priority both ways.
    if (event->modifiers() & Qt::AltModifier) {
        const QSize s = m_session.maps().selectionSize();
        switch (event->key()) {
        case Qt::Key_H:
            m_flipX->setChecked(!m_flipX->isChecked());
            if (m_flipX->isChecked())
                editSelection([s](TMap &m) { m.FlipRect(s.width(), s.height(), true, false); });
            return;
        case Qt::Key_V:
            m_flipY->setChecked(!m_flipY->isChecked());
            if (m_flipY->isChecked())
                editSelection([s](TMap &m) { m.FlipRect(s.width(), s.height(), false, true); });
            return;
        case Qt::Key_P: {
            const bool on = !m_prt->isChecked();
            m_prt->setChecked(on);
            editSelection([s, on](TMap &m) { m.ChangePrt(s.width(), s.height(), on); });
            return;
        }
        default:
            break;
        }
    }
    // The panel names the drag mode the held key would start; keyReleaseEvent resets it.
    if (event->modifiers() & Qt::ShiftModifier)
        m_stat1->setPanelText(4, QStringLiteral("Режим копирования!"));
    else if (event->modifiers() & Qt::ControlModifier)
        m_stat1->setPanelText(4, QStringLiteral("Режим обмена тайлами!"));
    QWidget::keyPressEvent(event);
}

void TMapWindow::keyReleaseEvent(QKeyEvent *event)
{
    m_stat1->setPanelText(4, QStringLiteral("-"));
    QWidget::keyReleaseEvent(event);
}

bool TMapWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Alt+H / V / P reach the window from any of its controls.
        if (key->modifiers() & Qt::AltModifier) {
            keyPressEvent(key);
            return true;
        }
        if (m_noTyping.contains(qobject_cast<QWidget *>(watched)))
            return !key->text().isEmpty(); // typing into the lists does nothing
        // Keys over the map are offered to text typing first.
        if ((watched == m_scrollBox || watched == m_view) && typeText(key)) return true;
        // With the key filter on, non-hex keys in the hex field are swallowed, and lower-case
        // letters are resent as capitals in place of the original key.
        if (m_traits.hexKeyFilter && watched == m_hexed && !typedText(key).isEmpty()) {
            const QChar c = key->text().at(0).toUpper();
            if (!isHexDigit(c)) return true;
            if (c != key->text().at(0)) {
                // Lower-case letters are typed as capitals.
                QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), QString(c));
                QCoreApplication::sendEvent(m_hexed, &upper);
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == m_hexed && m_hexed->isEnabled()) {
        // The select-all is deferred to the next event loop turn, after the line edit has handled
        // the press itself.
        QTimer::singleShot(0, m_hexed, &QLineEdit::selectAll);
    }
    return QWidget::eventFilter(watched, event);
}

void TMapWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only gaining activation matters; losing it changes nothing.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // This window becomes the one the map commands work on.
    TMapState &maps = m_session.maps();
    maps.setDrawTarget(m_traits.target);
    maps.setActiveMap(map());
    // The session's tool follows this window's checked button.
    const TMapTool tool = m_draw->isChecked()      ? TMapTool::Draw
                          : m_type->isChecked()    ? TMapTool::Type
                          : m_replace->isChecked() ? TMapTool::Replace
                                                   : TMapTool::Edit;
    if (maps.toolMode() != tool) maps.setToolMode(tool);
    // Only items 0..4 are applied again on activation.
    if (m_databox->currentIndex() < 5) applySelectionItem(m_databox->currentIndex());
    activated();
}

void TMapWindow::attachFullColourView()
{
    // The map's entries drawn with the tiles at the viewer's position in the colours of the whole
    // palette (each entry's sub-palette), for 8 x 8 tiles.
    connect(m_gameMode, &QToolButton::toggled, this, [this](bool on) {
        // Unchecking drops the source, so the view draws from the sheet again.
        if (!on) {
            m_view->setFullColourSource({});
            return;
        }
        m_view->setFullColourSource([this](const QRect &cells) {
            // map() is read on each draw, so the picture follows page changes.
            return renderMapFullColour(map(), cells, m_session.maps(), m_session.sheet(),
                                       m_session.document().RomBuffer(), m_session.Palette());
        });
    });
}

void TMapWindow::attachFloatingBlock()
{
    // The map is given as a function, so the block always works on the window's current map.
    auto *block = new TMapBlock(m_session, m_view, [this]() -> TMap & { return map(); }, this);
    block->setObjectName(QStringLiteral("MapBlock"));
    connect(m_select, &QToolButton::toggled, block, &TMapBlock::setSelectMode);
    connect(block, &TMapBlock::selectModeRequested, m_select, [this] { m_select->setChecked(true); });
    connect(block, &TMapBlock::placed, this, [this](QPoint at) {
        // Placing ends as a click on the map where the block was placed.
        map().setModified(true);
        m_session.maps().setLastMouse(at);
        DataMapClick(at);
        DataMapDraw();
    });
    // Each action gets a name, a shortcut and the block method it runs.
    for (const auto &[name, key, slot] :
         {std::tuple{QStringLiteral("BlockCopy"), QKeySequence(Qt::CTRL | Qt::Key_C), std::function<void()>([block] { block->BlockCopy(); })},
          std::tuple{QStringLiteral("BlockPaste"), QKeySequence(Qt::CTRL | Qt::Key_V), std::function<void()>([block] { block->BlockPaste(); })},
          std::tuple{QStringLiteral("BlockSelectAll"), QKeySequence(Qt::CTRL | Qt::Key_A),
                     std::function<void()>([block] { block->BlockSelectAll(); })}}) {
        auto *a = new QAction(this);
        a->setObjectName(name);
        a->setShortcut(key);
        // Esc pastes too, in the tile map window only.
        if (name == QLatin1String("BlockPaste") && m_traits.target == TDrawTarget::TileMap)
            a->setShortcuts({key, QKeySequence(Qt::Key_Escape)});
        // The shortcuts work only while focus is inside this window.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // guarded() wraps each action's slot.
        connect(a, &QAction::triggered, this, guarded(slot));
        addAction(a);
    }
}

namespace
{

bool isPictureFileName(const QString &path)
{
    // The suffix is compared in capitals, so .png and .PNG both count as pictures.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return suffix == QLatin1String("BMP") || suffix == QLatin1String("PNG");
}

} // namespace

void TMapWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // The workspace takes pictures only (while a file is open); the tile map window any file.
    if (m_traits.target != TDrawTarget::TileMap) {
        const QString path = firstDroppedFile(event);
        if (path.isEmpty() || !m_session.document().FileLoaded() || !isPictureFileName(path)) {
            event->ignore();
            return;
        }
    }
    acceptFileDrag(event);
}

void TMapWindow::dropEvent(QDropEvent *event)
{
    const QString path = firstDroppedFile(event);
    if (path.isEmpty())
        return;
    // The block is found by the object name attachFloatingBlock gives it; a window without one has
    // none.
    auto *block = findChild<TMapBlock *>(QStringLiteral("MapBlock"));
    // A drop counts as a picture only while a file is open, a block exists and the suffix is BMP
    // or PNG.
    const bool picture = m_session.document().FileLoaded() && block && isPictureFileName(path);
    // Any other file opens as the document from the tile map window; the workspace ignores it.
    if (!picture && m_traits.target != TDrawTarget::TileMap) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (picture) {
        emit m_session.alertRequested();
        // dropPicture throws KtmError for an unreadable file, so it runs inside runGuarded.
        runGuarded([&] { block->dropPicture(path); });
        return;
    }
    // From the tile map window, any other file is handed to the session to open.
    runGuarded([&] { m_session.dropFile(path); });
}

} // namespace ktm
