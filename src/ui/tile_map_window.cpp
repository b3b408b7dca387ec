// The tile map window: the map over the document, its navigation, tools and entry edits.
#include "tile_map_window.h"
#include "map_window_layout.h"

#include "address_input.h"
#include "bookmark_form.h"
#include "bookmark_menu.h"
#include "command_guard.h"
#include "core/common.h"
#include "core/map_format.h"
#include "core/map_image.h"
#include "core/tile_map.h"
#include "file_drop.h"
#include "glyphs.h"
#include "map_block.h"
#include "map_view.h"
#include "menu_command.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/histories.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/settings_keys.h"
#include "session/sheet_state.h"
#include "session/text_tables.h"
#include "status_panels.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <climits>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>

namespace ktm
{

// Builds the controls, then leaves every document control disabled until TDocument::fileOpened
// arrives. Opening resets the window to position 0 on the first page. Reloading keeps the bar's
// current value but recomputes its range first, since the buffer size may have changed. Closing
// disables the controls again.
Tdataform::Tdataform(TSession &session, QWidget *parent)
    : TMapWindow(session, Traits{TDrawTarget::TileMap, false, false, true, true}, parent)
{
    setObjectName(QStringLiteral("Tdataform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Карта тайлов"));
    setAcceptDrops(true);
    buildControls();
    setDocumentControlsEnabled(false);

    TMapState &maps = m_session.maps();
    // The view draws the session's ROM map object itself, so later changes to that map (size,
    // position, orientation) reach the view through the same pointer.
    m_view->setMap(&maps.RomMap());
    connect(&m_session.document(), &TDocument::fileOpened, this, &Tdataform::documentOpened);
    connect(&m_session.document(), &TDocument::fileReloaded, this, [this] {
        DataScrollEnable();
        DataScrollChange(m_scroll->value());
    });
    connect(&m_session.document(), &TDocument::fileClosed, this, &Tdataform::documentClosed);
    connect(&m_session.document(), &TDocument::extraTilesLoaded, this, &Tdataform::DataScrollEnable);
    connect(&maps, &TMapState::romMapMoved, this, &Tdataform::updateCaption);
    connect(&maps, &TMapState::scrollRangeRequested, this, &Tdataform::DataScrollEnable);
    // The combo lists only the first kListedMapFormatCount formats, so any higher format leaves it
    // on its old entry. The blocker keeps cbMapFormatChange from running again, which would reload
    // the map and rewrite the setting.
    connect(&maps, &TMapState::mapFormatChanged, this, [this](int f) {
        if (m_format->currentIndex() != f && f < kListedMapFormatCount) {
            const QSignalBlocker block(m_format);
            m_format->setCurrentIndex(f);
        }
    });
    connect(&m_session.display(), &TDisplaySettings::gridColorsChanged, this, [this] {
        // Masking with 0xFFFFFF keeps only the low 24 bits of each grid colour. Visibility follows
        // the grid button's checked state, not the stored setting.
        m_view->setGrid(m_grid->isChecked(), m_session.display().GridColor(0) & 0xFFFFFF,
                        m_session.display().GridColor(1) & 0xFFFFFF);
    });
    resize(560, 560);
}

TMap &Tdataform::map()
{
    // The same TMap the view was given in the constructor, so edits through this reference are
    // what the window shows.
    return m_session.maps().RomMap();
}

void Tdataform::setDialogs(TInputForm *input, Tf_bookmark *bookmark)
{
    m_input = input;
    m_bookmarkDialog = bookmark;
}

void Tdataform::buildControls()
{
    // The tool controls built by the base class (m_grid, m_edit, m_databox, m_hexed and the rest)
    // must exist before the layout call below, which places them.
    buildToolControls(QStringLiteral("databox"), QStringLiteral("hexed"));
    m_page = new QComboBox(this);
    m_page->setObjectName(QStringLiteral("PageSelect"));
    m_page->addItems({QStringLiteral("Карта тайлов"), QStringLiteral("Рабочая область")});
    m_left = mapButton(this, QStringLiteral("dLeftBtn"), QStringLiteral("Позиция -1"), QStringLiteral("-"));
    m_right = mapButton(this, QStringLiteral("dRightBtn"), QStringLiteral("Позиция +1"), QStringLiteral("+"));
    m_up = mapButton(this, QStringLiteral("sbUp"), QStringLiteral("Сдвинуть на строку тайлов вверх"),
                     QStringLiteral("▲"));
    m_down = mapButton(this, QStringLiteral("sbDown"), QStringLiteral("Сдвинуть на строку тайлов вниз"),
                       QStringLiteral("▼"));
    m_columnLeft = mapButton(this, QStringLiteral("sbColumnLeft"),
                             QStringLiteral("Сдвинуть на столбец тайлов назад"), QStringLiteral("◀"));
    m_columnRight = mapButton(this, QStringLiteral("sbColumnRight"),
                              QStringLiteral("Сдвинуть на столбец тайлов вперёд"), QStringLiteral("▶"));
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("WidthEdit"));
    m_width->setToolTip(QStringLiteral("Ширина карты тайлов"));
    m_height = new QSpinBox(this);
    m_height->setObjectName(QStringLiteral("HeightEdit"));
    m_height->setToolTip(QStringLiteral("Высота карты тайлов"));
    for (QSpinBox *s : {m_width, m_height}) {
        // setKeyboardTracking(false) makes valueChanged fire only when typing is finished, not on
        // every digit. Otherwise typing "128" would resize the map to 1, then 12, then 128.
        s->setRange(1, 2048);
        s->setKeyboardTracking(false);
        s->installEventFilter(this);
    }
    // These values are set before valueChanged is connected further down, so they never call
    // resizeMap.
    m_width->setValue(32);
    m_height->setValue(30);
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cbMapFormat"));
    m_format->setToolTip(QStringLiteral("Позволяет выбрать тип карты тайлов"));
    for (int f = 0; f < kListedMapFormatCount; ++f)
        m_format->addItem(mapFormatName(TMapFormat(f)));
    m_goTo =
        mapButton(this, QStringLiteral("tbGoTo"), QStringLiteral("Перейти по указанному адресу"), QString());
    m_goTo->setIcon(glyphIcon(TGlyph::GoTo));
    m_openMap = mapButton(this, QStringLiteral("tbOpenMap"), QStringLiteral("Открыть файл"), QString());
    m_openMap->setIcon(glyphIcon(TGlyph::OpenBitmap));
    m_saveMap = mapButton(this, QStringLiteral("tbSaveMap"), QStringLiteral("Сохранить файл"), QString());
    m_saveMap->setIcon(glyphIcon(TGlyph::SaveBitmap));
    m_jumpList = mapButton(this, QStringLiteral("tbJumpList"), QStringLiteral("Добавить закладку по адресу"),
                           QString());
    m_jumpList->setIcon(glyphIcon(TGlyph::Bookmark));
    m_bookmarkMenu = new TBookmarkMenu(m_session, this);
    m_bookmarkMenu->setObjectName(QStringLiteral("pmJumpList"));
    m_jumpList->setMenu(m_bookmarkMenu);
    m_jumpList->setPopupMode(QToolButton::MenuButtonPopup);
    // Both steps are replaced by DataScrollEnable once a document gives the map a range.
    m_scroll->setPageStep(960);
    m_scroll->setSingleStep(32);
    // Five panels with placeholder texts and widths in pixels. Panel 0 holds the address and file
    // size, and panel 2 holds the address and bank; both are written by updateStatus.
    m_stat1 =
        new TStatusPanels({QStringLiteral("Адрес : 000000 / 000000"), QStringLiteral("X ,Y : 000 / 000 "),
                           QStringLiteral("000000 : 0000"), QStringLiteral("0,0 "), QString()},
                          {150, 100, 100, 50, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));

    layOutMapWindow(this,
                    {m_page, m_left, m_right, m_up, m_down, m_columnLeft, m_columnRight, m_width, m_height,
                     m_databox, m_format},
                    {m_goTo, m_swapXY, m_edit, m_draw, m_type, m_replace, m_hexed, m_grid, m_prt, m_flipY,
                     m_flipX, m_palBox, m_numbers, m_gameMode, m_openMap, m_saveMap, m_select, m_jumpList},
                    m_scrollBox, m_scroll, m_stat1);

    // Keys typed into the format list are ignored too.
    m_noTyping << m_format;
    // This window's own eventFilter handles only the two size boxes. Key presses in the format
    // list therefore pass straight through to TMapWindow::eventFilter.
    m_format->installEventFilter(this);

    // Each menu action is stored in m_menuActions. That list is what the main window shows and
    // what setDocumentControlsEnabled switches on and off with the document.
    auto menuAction = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = menuCommand(this, name, text, key);
        connect(a, &QAction::triggered, this, slot);
        m_menuActions << a;
    };
    menuAction(QStringLiteral("MapGoTo"), QStringLiteral("Перейти..."), QKeySequence(Qt::CTRL | Qt::Key_T),
               guarded([this] { GoTo(); }));
    menuAction(QStringLiteral("MapByteLeft"), QStringLiteral("Сдвинуть на байт влево"),
               QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] { stepPosition(-1); });
    menuAction(QStringLiteral("MapByteRight"), QStringLiteral("Сдвинуть на байт вправо"),
               QKeySequence(Qt::SHIFT | Qt::Key_F6), [this] { stepPosition(1); });
    menuAction(QStringLiteral("MapClear"), QStringLiteral("Очистить"), QKeySequence(Qt::CTRL | Qt::Key_D),
               [] {});

    connect(m_page, &QComboBox::currentIndexChanged, this, &Tdataform::PageSelectChange);
    // m_settingScroll is raised while the range or value is set from code (setPositionQuietly,
    // DataScrollEnable). It stops those changes from moving the map a second time.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_settingScroll) DataScrollChange(v);
    });
    connect(m_left, &QToolButton::clicked, this, [this] { stepPosition(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { stepPosition(1); });
    // In a vertical map the entries run down columns. The next row therefore starts one entry
    // later, and the next column starts Height entries later. For a horizontal 32 x 30 map with
    // 2-byte entries, a row step is 32 * 2 = 64 bytes and a column step is 2.
    auto rowStep = [this] {
        const TMap &map = m_session.maps().RomMap();
        const int e = m_session.maps().entrySize();
        return qint64(map.IsVertical() ? e : map.Width() * e);
    };
    auto columnStep = [this] {
        const TMap &map = m_session.maps().RomMap();
        const int e = m_session.maps().entrySize();
        return qint64(map.IsVertical() ? map.Height() * e : e);
    };
    connect(m_up, &QToolButton::clicked, this, [this, rowStep] { stepPosition(-rowStep()); });
    connect(m_down, &QToolButton::clicked, this, [this, rowStep] { stepPosition(rowStep()); });
    connect(m_columnLeft, &QToolButton::clicked, this, [this, columnStep] { stepPosition(-columnStep()); });
    connect(m_columnRight, &QToolButton::clicked, this, [this, columnStep] { stepPosition(columnStep()); });
    connect(m_width, &QSpinBox::valueChanged, this, &Tdataform::WidthEditChange);
    connect(m_height, &QSpinBox::valueChanged, this, &Tdataform::HeightEditChange);
    connect(m_format, &QComboBox::currentIndexChanged, this, &Tdataform::cbMapFormatChange);
    connect(m_goTo, &QToolButton::clicked, this, guarded([this] { GoTo(); }));
    connect(m_swapXY, &QToolButton::clicked, this, &Tdataform::SwapXYClick);
    attachFloatingBlock();
    attachFullColourView();
    connect(m_openMap, &QToolButton::clicked, this, &Tdataform::openFileRequested);
    connect(m_saveMap, &QToolButton::clicked, this, &Tdataform::saveFileRequested);
    connect(m_jumpList, &QToolButton::clicked, this, guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::addBookmarkRequested, this,
            guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::jumpRequested, this, [this](qint64 address) {
        // The bookmark's address is clamped to the bar's range. Setting the value is not quiet, so
        // valueChanged moves the map through DataScrollChange.
        m_scroll->setValue(int(std::clamp<qint64>(address, 0, m_scroll->maximum())));
    });
}

void Tdataform::setDocumentControlsEnabled(bool on)
{
    setToolControlsEnabled(on);
    // m_openMap is left out, so a file can be opened while none is loaded. The bar and m_hexed are
    // switched by DataScrollEnable instead.
    for (QWidget *w : std::initializer_list<QWidget *>{m_page, m_left, m_right, m_up, m_down, m_columnLeft,
                                                       m_columnRight, m_width, m_height, m_format, m_goTo,
                                                       m_saveMap, m_jumpList, m_gameMode, m_select})
        w->setEnabled(on);
    for (QAction *a : m_menuActions)
        a->setEnabled(on);
}

void Tdataform::documentOpened()
{
    setDocumentControlsEnabled(true);
    {
        // The page is reset with signals blocked so PageSelectChange does not run before the range
        // is set.
        const QSignalBlocker block(m_page);
        m_page->setCurrentIndex(0);
    }
    DataScrollEnable();
    setPositionQuietly(0);
    // The quiet set just before suppresses valueChanged, and the bar may already have been at 0
    // anyway. The map therefore has to be placed explicitly.
    DataScrollChange(0);
}

void Tdataform::documentClosed()
{
    setDocumentControlsEnabled(false);
    // Only the title and the address panel go back to their placeholders; the other panels keep
    // their last texts.
    setWindowTitle(QStringLiteral("Карта тайлов"));
    m_stat1->setPanelText(0, QStringLiteral("Адрес : 000000 / 000000"));
    m_view->redraw();
}

void Tdataform::setPositionQuietly(qint64 position)
{
    // The position is clamped to the bar's range, so a caller may pass any value, including a
    // negative one.
    m_settingScroll = true;
    m_scroll->setValue(int(std::clamp<qint64>(position, 0, m_scroll->maximum())));
    m_settingScroll = false;
}

void Tdataform::updateCaption()
{
    // Shows RDatapos and the file size as 8 hex digits each.
    setWindowTitle(QStringLiteral("Карта тайлов - [") + hexPos(m_session.maps().RDatapos(), 8) +
                   QStringLiteral(" / ") + hexPos(m_session.document().RomFileSize(), 8) +
                   QStringLiteral("]"));
}

void Tdataform::DataScrollEnable()
{
    const TMap &map = m_session.maps().RomMap();
    // The largest position at which the whole map still fits in the buffer, or 0 when it does not
    // fit at all. For example, a 0x40000-byte buffer and a 1920-byte map give 262144 - 1920 =
    // 260224. The value is capped at INT_MAX because QScrollBar holds an int.
    const qint64 maximum =
        std::max<qint64>(m_session.document().RomBuffer().size() - m_session.maps().romMapBytes(), 0);
    m_settingScroll = true;
    m_scroll->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
    // The page step is the entry count masked to its low 16 bits, with at least 1. A 32 x 30 map
    // gives 960. The largest map, 2048 x 2048 = 0x400000, masks to 0 and so falls back to 1.
    m_scroll->setPageStep(std::max((map.Width() * map.Height()) & 0xFFFF, 1));
    m_scroll->setSingleStep(std::max(map.Width(), 1));
    m_settingScroll = false;
    const bool open = m_session.document().FileLoaded();
    for (QWidget *w : std::initializer_list<QWidget *>{m_scroll, m_left, m_right, m_hexed})
        w->setEnabled(open);
}

void Tdataform::stepPosition(qint64 delta)
{
    if (!m_session.document().FileLoaded()) return;
    // The step starts from RDatapos, not from the bar's value. The target is clamped to the range,
    // and the map only moves through valueChanged when the value actually differs.
    const qint64 target = std::clamp<qint64>(m_session.maps().RDatapos() + delta, 0, m_scroll->maximum());
    if (target != m_scroll->value()) m_scroll->setValue(int(target));
}

void Tdataform::DataScrollChange(int position)
{
    if (!m_session.document().FileLoaded()) return;
    TMapState &maps = m_session.maps();
    TMap &map = maps.RomMap();
    // The first page places the map in the data, taking ExtraTilesOffset into account. The second
    // page places it in the scratch area, measured against the file size.
    if (m_page->currentIndex() == 0)
        map.setDataPosition(position, m_session.document().ExtraTilesOffset());
    else
        map.setWorksSpacePosition(position, m_session.document().RomFileSize());
    maps.setRDatapos(position);
    // While the map tool is Draw, the sheet's bank stays where it is; otherwise it follows the
    // entry index at the new position.
    if (maps.toolMode() != TMapTool::Draw) m_session.sheet().setBank(map.Index());
    updateStatus();
    // The tile editor is reloaded after every move, so it always shows the block under the
    // selection at the current position.
    loadEditorFromSelection();
}

void Tdataform::updateStatus()
{
    const TMap &map = m_session.maps().RomMap();
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(map.Address()) + QStringLiteral(" / ") +
                                 hexPos(m_session.document().RomFileSize()));
    // Panel 2 shows the map address and the sheet's bank as 4 hex digits.
    m_stat1->setPanelText(2, hexPos(map.Address()) + QStringLiteral(" : ") +
                                 hexPos(m_session.sheet().Bank(), 4));
}

void Tdataform::PageSelectChange(int page)
{
    if (!m_session.document().FileLoaded()) return;
    TMap &map = m_session.maps().RomMap();
    const qint64 fileSize = m_session.document().RomFileSize();
    // An empty file has no scratch-area position of its own: its page starts at the scratch area.
    const qint64 position =
        page == 0 ? map.DataPosition() : fileSize + (fileSize > 0 ? map.WorksSpacePosition() % fileSize : 0);
    const qint64 clamped = std::clamp<qint64>(position, 0, m_scroll->maximum());
    // setValue emits nothing when the value does not change. The map would then stay on the old
    // page, so DataScrollChange is called directly.
    if (clamped != m_scroll->value())
        m_scroll->setValue(int(clamped));
    else
        DataScrollChange(int(clamped));
}

void Tdataform::WidthEditChange(int value)
{
    // Each size box passes the other dimension from the map, not from the other box. The two boxes
    // can only differ from the map while a change is being refused.
    resizeMap(value, m_session.maps().RomMap().Height());
}

void Tdataform::HeightEditChange(int value)
{
    resizeMap(m_session.maps().RomMap().Width(), value);
}

void Tdataform::resizeMap(int width, int height)
{
    TMapState &maps = m_session.maps();
    TMap &map = maps.RomMap();
    // Never smaller than the selection.
    width = std::max(width, maps.selectionSize().width());
    height = std::max(height, maps.selectionSize().height());
    // Only whether the width changed decides which old length to step back by. A change to both
    // dimensions counts as a width change.
    const bool wider = width != map.Width();
    auto showSize = [this, &map] {
        // The blockers keep these setValue calls from coming back into WidthEditChange or
        // HeightEditChange.
        const QSignalBlocker bw(m_width), bh(m_height);
        m_width->setValue(map.Width());
        m_height->setValue(map.Height());
    };
    if (width == map.Width() && height == map.Height()) {
        showSize();
        return;
    }
    const int64_t bytes = int64_t(width) * height * map.PatternSize();
    const int64_t size = m_session.document().RomBuffer().size();
    int64_t position = map.Position();
    // Worked example with a 0x1000-byte buffer, the map at 0xF00, pattern size 1 and a new size of
    // 32 x 30 = 0x3C0 bytes. Because 0xF00 + 0x3C0 passes the end, the map steps back one old row
    // of 32 to 0xEE0, and then to min(0xEE0, 0x1000 - 0x3C0) = 0xC40.
    if (position + bytes > size) {
        // One old row (or column) back; further back if that is not enough, so that the map stays
        // inside the document; refused when the whole document is smaller than the map.
        position -= int64_t(wider ? map.Width() : map.Height()) * map.PatternSize();
        position = std::min(position, size - bytes);
        if (position < 0) {
            showSize();
            return;
        }
    }
    map.setWidth(width);
    map.setHeight(height);
    showSize();
    // The view is handed the map again so it picks up the new dimensions.
    m_view->setMap(&map);
    if (m_session.document().FileLoaded()) {
        DataScrollEnable();
        // The range is recomputed first, because the new size changes the maximum. The position is
        // then set quietly and applied once, explicitly.
        setPositionQuietly(position);
        DataScrollChange(int(position));
    }
}

void Tdataform::cbMapFormatChange(int index)
{
    // The combo reports -1 when it has no current item; nothing changes in that case.
    if (index < 0) return;
    TMapState &maps = m_session.maps();
    maps.setMapFormat(index);
    // The map is reloaded at its current position, so the new entry format reads the same bytes
    // differently.
    maps.RomMap().LoadMapFromPosition(maps.RomMap().Position());
    applyFormatControls(true);
    // The chosen format is kept in the settings under "Map Format".
    m_session.Config().writeInteger(cfg::kMainAlt, QStringLiteral("Map Format"), index);
    if (m_session.document().FileLoaded()) {
        maps.DataMapRedraw();
        // A longer entry can put the old position past the new scroll range: the map follows the bar.
        if (maps.RDatapos() != m_scroll->value()) DataScrollChange(m_scroll->value());
    }
}

void Tdataform::SwapXYClick()
{
    TMap &map = m_session.maps().RomMap();
    // Orientation decides how the row and column buttons step and how entries fill the map; the
    // button text names the new orientation.
    map.setIsVertical(!map.IsVertical());
    m_swapXY->setText(map.IsVertical() ? QStringLiteral("По вертикали") : QStringLiteral("По горизонтали"));
    DataMapDraw();
}

void Tdataform::GoTo()
{
    if (!m_session.document().FileLoaded() || !m_input) return;
    const qint64 v = m_input->InputBx(programTitle(), QStringLiteral("Перейти на позицию:"), 10,
                                      TInputForm::addressCharmap());
    // A negative result from the input box returns without moving.
    if (v < 0) return;
    // An address inside the buffer but past the bar's maximum lands at the maximum, so the map
    // stays whole. An address at or past the buffer size is rejected with an error box.
    if (v < m_session.document().RomBuffer().size())
        m_scroll->setValue(int(std::min<qint64>(v, m_scroll->maximum())));
    else
        QMessageBox::critical(this, programTitle(), QStringLiteral("Некорректный адрес"));
}

void Tdataform::scrollToPosition(qint64 offset)
{
    if (!m_session.document().FileLoaded()) return;
    // Clamped to the bar's range. Setting the value moves the map through valueChanged unless it
    // is already there.
    m_scroll->setValue(int(std::clamp<qint64>(offset, m_scroll->minimum(), m_scroll->maximum())));
}

void Tdataform::showSearchHit(qint64 offset)
{
    if (!m_session.document().FileLoaded()) return;
    // The bar takes focus so the arrow and page keys step on from the hit.
    m_scroll->setFocus();
    scrollToPosition(offset);
    TMapState &maps = m_session.maps();
    TMap &map = maps.RomMap();
    // The cursor goes to the entry holding the hit's first byte: the first entry when the map could
    // start there (an offset outside the map is ignored).
    const qint64 entry = (offset - map.Position()) / std::max(map.bytesPerEntry(), 1);
    // -1 marks a hit that lies before the map's position; larger values are capped at INT_MAX to
    // fit the int argument.
    map.setCDPos(int(std::clamp<qint64>(offset < map.Position() ? -1 : entry, -1, INT_MAX)));
    // The byte under the cursor just set (the workspace's cursor, when that map is active, says nothing
    // here).
    m_session.sheet().setBank(m_session.document().RomBuffer().byteAt(map.Address()));
    DataMapDraw();
    showCursorEntry();
    // Every panel and the tile editor follow the cursor's new place.
    updateStatus();
    // The tile editor is reloaded only when this ROM map is the session's active map.
    if (&maps.ActiveMap() == &map) loadEditorFromSelection();
}

void Tdataform::AddBookmarkClick()
{
    if (!m_session.document().FileLoaded() || !m_bookmarkDialog) return;
    const qint64 position = m_session.maps().RDatapos();
    bool ok = false;
    // The offered name is the file's name followed by the position in hex, in brackets. The
    // bookmark is stored only when the dialog sets ok.
    const QString name =
        m_bookmarkDialog->GetBookmark(QFileInfo(m_session.document().CurrentFileName()).fileName() +
                                          QStringLiteral(" [") + hexPos(position) + QStringLiteral("]"),
                                      &ok);
    if (ok) m_session.histories().addBookmark(name, position);
}

bool Tdataform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_width || watched == m_height)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A single typed '+', ',', '-', '.' or '=' in either size box is swallowed. Every other
        // key, and every other watched object, goes on to the base class filter.
        if (key->text().size() == 1 && QStringLiteral("+,-.=").contains(key->text())) return true;
    }
    return TMapWindow::eventFilter(watched, event);
}

void Tdataform::activated()
{
    // The map is redrawn whenever the window is activated.
    DataMapDraw();
}

void Tdataform::gridToggled(bool on)
{
    // The grid state is saved as "Data Form Grid Visible" each time it is toggled, and the view is
    // updated with the same 24-bit colours the constructor's handler uses.
    m_session.Config().writeBool(cfg::kMain, QStringLiteral("Data Form Grid Visible"), on);
    m_view->setGrid(on, m_session.display().GridColor(0) & 0xFFFFFF, m_session.display().GridColor(1) & 0xFFFFFF);
}

void Tdataform::showEvent(QShowEvent *event)
{
    // The base show handling runs first, then the map is drawn, so it is current each time the
    // window appears.
    QWidget::showEvent(event);
    DataMapDraw();
}

} // namespace ktm
