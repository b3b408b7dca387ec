// The workspace: a free scratch map kept apart from the document.
#include "workspace_window.h"
#include "map_window_layout.h"

#include "command_guard.h"
#include "core/common.h"
#include "core/error.h"
#include "core/tile_map.h"
#include "core/workspace_file.h"
#include "file_dialogs.h"
#include "glyphs.h"
#include "map_view.h"
#include "session/document.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "session/workspace_ops.h"
#include "status_panels.h"
#include "typed_keys.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ktm
{

namespace
{

// The filter is a list of description|pattern pairs: pair 0 is the .qor workspace map format and
// pair 1 takes any file. The open and save dialogs below both start on pair 1.
const QString kMapFilter = QStringLiteral("Korvel Tile Mapper Map (*.qor)|*.qor|Any Map(*.*)|*.*");

} // namespace

TWSForm::TWSForm(TSession &session, QWidget *parent)
    : TMapWindow(session, Traits{TDrawTarget::Workspace, true, true, false, false}, parent)
{
    setObjectName(QStringLiteral("TWSForm"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Рабочая область"));
    setAcceptDrops(true);
    // The controls must be built first, because the view setup, setDocumentControlsEnabled and the
    // connections below all reach the widgets that buildControls creates.
    buildControls();
    m_view->setObjectName(QStringLiteral("WorkSpace"));
    m_view->setMap(&map());
    // The window starts with its document-bound controls off. They are turned on by documentOpened
    // and turned off again by fileClosed.
    setDocumentControlsEnabled(false);
    connect(&m_session.document(), &TDocument::fileOpened, this, &TWSForm::documentOpened);
    connect(&m_session.document(), &TDocument::fileClosed, this, [this] { setDocumentControlsEnabled(false); });
    connect(&m_session.maps(), &TMapState::mapFormatChanged, this, [this] {
        // Entries now take another number of bytes: the stream is lengthened to hold them all (4-byte
        // NDS entries too), and the range and position follow.
        TMap &m = map();
        // The stream is only ever grown here, never shrunk. For example, a 32×30 map with 2-byte
        // entries and pattern size 1 needs 32*30*max(2,1) = 1920 bytes, so a shorter stream is set
        // to 1920.
        const int64_t needed = int64_t(m.Width()) * m.Height() * std::max(m.bytesPerEntry(), m.PatternSize());
        if (m.BitReader().size() < needed) m.BitReader().setSize(needed);
        // The scroll range depends on the stream size and the entry size, so it is recomputed
        // first. showSize then refreshes the spin edits without running seSizeChange.
        DataScrollEnable();
        showSize();
    });
    // Quitting asks before the workspace's changes are lost, as for the document's.
    m_session.maps().setWorkspaceQuery([this] { return askSaveChanges(); });
    resize(560, 560);
}

bool TWSForm::askSaveChanges()
{
    // While the window is hidden the box gets no parent, so it does not depend on a window the
    // user cannot see.
    const auto answer = QMessageBox::warning(isVisible() ? this : nullptr, programTitle(),
                                             tr("Рабочая область изменена! Сохранить?"),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        tbSaveMapClick(); // a failed save throws: the program stays
        return !m_session.maps().workspaceChanged(); // a cancelled dialog saved nothing
    }
    // Cancel, or a box closed without a choice, returns false, so the caller stops.
    return answer == QMessageBox::No;
}

TMap &TWSForm::map()
{
    return m_session.maps().WorkMap();
}

void TWSForm::buildControls()
{
    buildToolControls(QStringLiteral("cbRectSize"), QStringLiteral("Hexed"));
    m_swapXY->setText(QStringLiteral("X<>Y"));
    m_openMap = mapButton(this, QStringLiteral("tbOpenMap"),
                          QStringLiteral("Открыть раннее сохранённую\r\nрабочую область"), QString());
    m_openMap->setIcon(glyphIcon(TGlyph::OpenBitmap));
    m_saveMap =
        mapButton(this, QStringLiteral("tbSaveMap"), QStringLiteral("Сохранить рабочую область в файл"), QString());
    m_saveMap->setIcon(glyphIcon(TGlyph::SaveBitmap));
    m_saveImage = mapButton(this, QStringLiteral("SaveImage"), QStringLiteral("Сохранить рабочую область\r\nв bitmap"),
                            QStringLiteral("BMP"));
    m_minus = mapButton(this, QStringLiteral("tbTileMinus"), QString(), QStringLiteral("-"));
    m_plus = mapButton(this, QStringLiteral("tbTilePlus"), QString(), QStringLiteral("+"));
    m_rowUp = mapButton(this, QStringLiteral("tbTilesRowUp"), QString(), QStringLiteral("▲"));
    m_rowDown = mapButton(this, QStringLiteral("tbTilesRowDown"), QString(), QStringLiteral("▼"));
    m_columnLeft = mapButton(this, QStringLiteral("tbTilesColumnLeft"), QString(), QStringLiteral("◀"));
    m_columnRight = mapButton(this, QStringLiteral("tbTilesColumnRight"), QString(), QStringLiteral("▶"));
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("seWidth"));
    m_width->setToolTip(QStringLiteral("Ширина рабочей области"));
    m_height = new QSpinBox(this);
    m_height->setObjectName(QStringLiteral("seHeight"));
    m_height->setToolTip(QStringLiteral("Высота рабочей области"));
    // Both spins take sides from 1 to kMaxWorkspaceSide. With keyboard tracking off, valueChanged
    // fires on Enter, focus loss or the arrows, not on each typed digit. The event filter below
    // lets only digits be typed.
    for (QSpinBox *s : {m_width, m_height}) {
        s->setRange(1, kMaxWorkspaceSide);
        s->setKeyboardTracking(false);
        s->installEventFilter(this);
    }
    // This fills the spins from the map before their valueChanged connections are made below.
    showSize();
    m_init = mapButton(this, QStringLiteral("sbInit"), QStringLiteral("Проинициализировать рабочую\r\nобласть"),
                       QStringLiteral("Init"));
    m_clear = mapButton(this, QStringLiteral("sbClear"),
                        QStringLiteral("Проинициализировать рабочую\r\nобласть нулевым тайлом"), QStringLiteral("0"));
    // Panels 0 and 2 are rewritten by DataScrollChange, and panel 0 also by seSizeChange and
    // tbOpenMapClick. The widths 190, 100, 100, 50 and 0 follow the texts in order.
    m_stat1 = new TStatusPanels({QStringLiteral("Адрес: 000000 / 001000"), QStringLiteral("X ,Y : 000 / 000 "),
                                 QStringLiteral("000000 : 0000"), QStringLiteral("0,0"), QString()},
                                {190, 100, 100, 50, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));

    layOutMapWindow(this,
                    {m_openMap, m_saveMap, m_saveImage, m_minus, m_plus, m_rowUp, m_rowDown, m_columnLeft,
                     m_columnRight, m_width, m_height, m_init, m_clear, m_databox, m_swapXY},
                    {m_edit, m_draw, m_type, m_replace, m_hexed, m_grid, m_prt, m_flipY, m_flipX, m_palBox,
                     m_numbers, m_gameMode, m_select},
                    m_scrollBox, m_scroll, m_stat1);

    attachFloatingBlock();
    attachFullColourView();
    // The file commands, which may throw KtmError, are wrapped in guarded. The other buttons
    // connect directly.
    connect(m_openMap, &QToolButton::clicked, this, guarded([this] { tbOpenMapClick(); }));
    connect(m_saveMap, &QToolButton::clicked, this, guarded([this] { tbSaveMapClick(); }));
    connect(m_saveImage, &QToolButton::clicked, this, guarded([this] { SaveImageClick(); }));
    connect(m_init, &QToolButton::clicked, this, &TWSForm::sbInitClick);
    connect(m_clear, &QToolButton::clicked, this, &TWSForm::sbClearClick);
    connect(m_width, &QSpinBox::valueChanged, this, &TWSForm::seSizeChange);
    connect(m_height, &QSpinBox::valueChanged, this, &TWSForm::seSizeChange);
    connect(m_swapXY, &QToolButton::clicked, this, &TWSForm::SwapXYClick);
    // m_settingScroll is set while this window changes the scroll bar's range or value itself.
    // This matters because a range change can clamp the value and emit valueChanged, and the flag
    // keeps DataScrollChange from running on those emissions.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_settingScroll) DataScrollChange(v);
    });
    connect(m_minus, &QToolButton::clicked, this, [this] { stepPosition(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { stepPosition(1); });
    // One map row in the units of Position. In a horizontal map a row is Width entries, so width
    // 32 with 2-byte entries gives 64. In a vertical map entries run down the columns, so the next
    // row is a single entry, which gives 2.
    auto rowStep = [this] {
        const TMap &m = map();
        const int e = m_session.maps().entrySize();
        return qint64(m.IsVertical() ? e : m.Width() * e);
    };
    // One map column: Height entries in a vertical map (height 30 × 2 = 60), or a single entry (2)
    // in a horizontal one.
    auto columnStep = [this] {
        const TMap &m = map();
        const int e = m_session.maps().entrySize();
        return qint64(m.IsVertical() ? m.Height() * e : e);
    };
    // Up and left step back by the same amount; stepPosition clamps the result to the scroll
    // range.
    connect(m_rowUp, &QToolButton::clicked, this, [this, rowStep] { stepPosition(-rowStep()); });
    connect(m_rowDown, &QToolButton::clicked, this, [this, rowStep] { stepPosition(rowStep()); });
    connect(m_columnLeft, &QToolButton::clicked, this, [this, columnStep] { stepPosition(-columnStep()); });
    connect(m_columnRight, &QToolButton::clicked, this, [this, columnStep] { stepPosition(columnStep()); });
}

void TWSForm::setDocumentControlsEnabled(bool on)
{
    setToolControlsEnabled(on);
    // The map, its size and its files work without a document; the fills and the picture need its tiles.
    m_scroll->setEnabled(on);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_init, m_clear, m_saveImage, m_minus, m_plus, m_rowUp, m_rowDown,
                                          m_columnLeft, m_columnRight, m_select, m_gameMode})
        w->setEnabled(on);
}

// The order matters: enable the controls, then set the range from the loaded stream, then read and
// draw the map.
void TWSForm::documentOpened()
{
    setDocumentControlsEnabled(true);
    DataScrollEnable();
    reload();
}

void TWSForm::showSize()
{
    // The blockers keep these setValue calls from emitting valueChanged, so seSizeChange does not
    // run on them.
    const QSignalBlocker bw(m_width), bh(m_height);
    m_width->setValue(map().Width());
    m_height->setValue(map().Height());
}

void TWSForm::DataScrollEnable()
{
    const TMap &m = map();
    // The last start position that still leaves one whole map in the stream, and never below 0.
    // For example, a 4096-long stream with a 32×30 map of pattern size 2 gives 4096 − 1920 = 2176.
    // The value is clamped to INT_MAX because QScrollBar takes an int.
    const qint64 maximum =
        std::max<qint64>(m.BitReader().size() - qint64(m.Width()) * m.Height() * m.PatternSize(), 0);
    m_settingScroll = true;
    m_scroll->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
    // The page step is the cell count masked to its low 16 bits, but at least 1. A 32×30 map gives
    // 960; a 256×256 map gives 65536, which masks to 0 and so becomes 1.
    m_scroll->setPageStep(std::max((m.Width() * m.Height()) & 0xFFFF, 1));
    m_scroll->setSingleStep(std::max(m.Width(), 1));
    m_settingScroll = false;
    // If setRange clamped the value while the flag blocked DataScrollChange, the map would still
    // sit at its old position. This brings the map to the bar's value.
    if (m_scroll->value() != map().Position()) DataScrollChange(m_scroll->value());
}

void TWSForm::updateCaption()
{
    const TMap &m = map();
    setWindowTitle(QStringLiteral("Рабочая область - [") + hexPos(m.Position(), 8) + QStringLiteral(" / ") +
                   hexPos(m.count(), 8) + QStringLiteral("]"));
}

void TWSForm::reload()
{
    TMap &m = map();
    // Reads the cells again from the map's current position, with no change of position.
    m.LoadMapFromPosition(m.Position());
    m_view->setMap(&m);
    updateCaption();
    DataMapDraw();
    updateFrame();
}

void TWSForm::DataScrollChange(int position)
{
    TMapState &maps = m_session.maps();
    TMap &m = map();
    // Keeps the position within 0 and the scroll maximum, even when a caller passes a value
    // outside that range.
    m.setPosition(std::clamp<qint64>(position, 0, m_scroll->maximum()));
    m.LoadMapFromPosition(m.Position());
    // With a document loaded and outside Draw mode, the sheet's bank follows the map's index.
    if (m_session.document().FileLoaded() && maps.toolMode() != TMapTool::Draw) m_session.sheet().setBank(m.Index());
    updateCaption();
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(m.Address()) + QStringLiteral(" / ") +
                                 hexPos(m.BitReader().size()));
    m_stat1->setPanelText(2, hexPos(m.Address()) + QStringLiteral(" : ") + hexPos(m_session.sheet().Bank(), 4));
    // The editor is loaded from the selection only while the workspace is the active map.
    if (m_session.document().FileLoaded() && &maps.ActiveMap() == &m) loadEditorFromSelection();
    DataMapDraw();
}

void TWSForm::stepPosition(qint64 delta)
{
    // For example, position 10 stepped by −64 clamps to 0. setValue then emits valueChanged with
    // the flag clear, which runs DataScrollChange. If the value does not change, nothing is
    // called.
    const qint64 target = std::clamp<qint64>(map().Position() + delta, 0, m_scroll->maximum());
    if (target != m_scroll->value()) m_scroll->setValue(int(target));
}

void TWSForm::SwapXYClick()
{
    TMap &m = map();
    m.setIsVertical(!m.IsVertical()); // the caption stays "X<>Y"
    // The view is redrawn for the swapped direction before the map is drawn again.
    m_view->redraw();
    DataMapDraw();
}

QString TWSForm::addressPanelText()
{
    const TMap &m = map();
    // The map's size in bytes, in decimal: a 32×30 map with 2-byte entries shows "1920 байт".
    return QStringLiteral("Адрес : ") + hexPos(m.Address()) + QStringLiteral(" / ") +
           QString::number(qint64(m.Width()) * m.Height() * m_session.maps().entrySize()) + QStringLiteral(" байт");
}

void TWSForm::gridToggled(bool on)
{
    // The workspace's own grid: the system's hot-track colour every cell, sky blue every 8 cells.
    const QColor fine = QApplication::palette().color(QPalette::Highlight);
    // Both colours have their alpha bits masked off, leaving 24-bit RGB.
    m_view->setGrid(on, fine.rgb() & 0xFFFFFF, qRgb(166, 202, 240) & 0xFFFFFF);
}

void TWSForm::seSizeChange()
{
    TMapState &maps = m_session.maps();
    TMap &m = map();
    // Never smaller than the map selection.
    const int w = std::max(m_width->value(), maps.selectionSize().width());
    const int h = std::max(m_height->value(), maps.selectionSize().height());
    // The map changes only when a side really differs. showSize always runs, so a spin raised to
    // the selection's size shows the size actually used: typing 2 with a 4-wide selection shows 4.
    if (w != m.Width() || h != m.Height()) {
        m.setWidth(w);
        m.setHeight(h);
        afterResize();
    }
    showSize();
    m_stat1->setPanelText(0, addressPanelText());
}

void TWSForm::afterResize()
{
    // The view takes the resized map first. Then the scroll range is recomputed, and only then is
    // the map read and drawn.
    m_view->setMap(&map());
    DataScrollEnable();
    reload();
}

void TWSForm::sbInitClick()
{
    // Without a document this does nothing; the button is also disabled then.
    if (!m_session.document().FileLoaded()) return;
    fillWorkspaceFromSheet(m_session.maps(), m_session.sheet());
    DataMapDraw();
}

void TWSForm::sbClearClick()
{
    if (!m_session.document().FileLoaded()) return;
    clearWorkspace(m_session.maps());
    DataMapDraw();
}

void TWSForm::tbOpenMapClick()
{
    const QString path = askFileName(
        this, {QStringLiteral("Открыть"), kMapFilter, QStringLiteral("map"), false, /*selectedFilter=*/1});
    if (path.isEmpty()) return;
    QSize size;
    try {
        // The selection's size is passed to the loader. A KtmError leaves the map and the controls
        // untouched.
        size = loadWorkspaceFile(m_session.maps(), path, m_session.maps().selectionSize());
    } catch (const KtmError &e) {
        // A file that is not a workspace of its kind: the workspace stays as it was.
        QMessageBox::critical(this, programTitle(), e.message());
        return;
    }
    Q_UNUSED(size);
    // The spins take the loaded size first, and afterResize then sets the range and reloads. The
    // bar is then set to 0 silently, and DataScrollChange(0) is called explicitly, so it runs even
    // when the bar was already at 0.
    showSize();
    afterResize();
    {
        m_settingScroll = true;
        m_scroll->setValue(0);
        m_settingScroll = false;
    }
    DataScrollChange(0);
    m_stat1->setPanelText(0, addressPanelText());
}

void TWSForm::tbSaveMapClick()
{
    int filter = 1;
    FileDialogRequest request{QStringLiteral("Сохранить"), kMapFilter, QStringLiteral("map"), true, 1};
    // askFileName writes the picked filter index here; it stays 1 if none is written.
    request.chosenFilter = &filter;
    const QString path = askFileName(this, request);
    if (path.isEmpty()) return;
    // The last argument is true when filter 0 (the .qor one) was picked or the name passes
    // isQorFileName.
    saveWorkspaceFile(m_session.maps(), path, filter == 0 || isQorFileName(path));
}

void TWSForm::SaveImageClick()
{
    if (!m_session.document().FileLoaded()) return;
    // The picture is rendered from the sheet, the palette and the ROM buffer, so it needs an open
    // document.
    const QString path = askFileName(
        this, {QStringLiteral("Сохранить Bitmap"), QStringLiteral("Bitmap (*.bmp)|*.bmp"), QStringLiteral("bmp"), true});
    if (path.isEmpty()) return;
    savePicture(renderWorkspacePicture(m_session.maps(), m_session.sheet(), m_session.Palette(),
                                       m_session.document().RomBuffer()),
                path);
}

bool TWSForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_width || watched == m_height)) {
        // The size edits take typed digits only (editing and moving keys pass).
        auto *key = static_cast<QKeyEvent *>(event);
        const QString t = typedText(key);
        // Returning true swallows the key. "5" passes, "a" is swallowed, and keys held with Alt
        // pass. Backspace and the arrows have empty typed text, so they pass as well.
        if (!t.isEmpty() && !(t.size() == 1 && t.at(0).isDigit()) && !(key->modifiers() & Qt::AltModifier))
            return true;
    }
    return TMapWindow::eventFilter(watched, event);
}

void TWSForm::showEvent(QShowEvent *event)
{
    // The placement happens only on the first show; later shows keep wherever the user moved the
    // window.
    if (!m_placed) {
        m_placed = true;
        // First placement: beside the main window, below its title and menu bar, never over them.
        if (m_anchor) {
            const QRect frame = m_anchor->frameGeometry();
            // This places the window 40 pixels right of the anchor's frame left and 8 pixels below
            // its frame bottom. An anchor frame with left 100 and bottom 700 puts the window at
            // (140, 708).
            move(frame.left() + 40, frame.bottom() + 8);
        }
    }
    QWidget::showEvent(event);
    TMap &m = map();
    m_view->setMap(&m);
    // Every show resets the map and the bar to position 0 silently. Reading and drawing happen
    // only with a document loaded.
    m.setPosition(0);
    {
        m_settingScroll = true;
        m_scroll->setValue(0);
        m_settingScroll = false;
    }
    if (m_session.document().FileLoaded()) {
        DataScrollEnable();
        reload();
    }
}

} // namespace ktm
