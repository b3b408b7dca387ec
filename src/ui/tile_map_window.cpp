// The tile map window: the map over the document, its navigation, tools and entry edits.
#include "tile_map_window.h"

#include "core/map_image.h"
#include "core/palette.h"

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

namespace
{

// Selection sizes of the "databox" items, in entries (the tile viewer's block sizes).
const QSize kSelectionSizes[7] = {{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}, {1, 2}, {2, 1}};

int selectionItemFor(QSize size)
{
    for (int i = 0; i < 7; ++i)
        if (kSelectionSizes[i] == size) return i;
    return 4;
}

QToolButton *mapButton(QWidget *parent, const QString &name, const QString &hint, const QString &text,
                       bool checkable = false)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

// Tile number digits the overlay shows in a format.
int numberDigits(TMapFormat f)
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

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

Tdataform::Tdataform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tdataform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Карта тайлов"));
    setAcceptDrops(true);
    buildControls();
    setDocumentControlsEnabled(false);

    TMapState &maps = m_session.maps();
    m_view->setMap(&maps.RomMap());
    m_view->setCellSize(maps.cellSize());
    connect(&m_session.document(), &TDocument::fileOpened, this, &Tdataform::documentOpened);
    connect(&m_session.document(), &TDocument::fileReloaded, this, [this] {
        DataScrollEnable();
        DataScrollChange(m_scroll->value());
    });
    connect(&m_session.document(), &TDocument::fileClosed, this, &Tdataform::documentClosed);
    connect(&m_session.document(), &TDocument::extraTilesLoaded, this, &Tdataform::DataScrollEnable);
    connect(&maps, &TMapState::romMapMoved, this, &Tdataform::updateCaption);
    connect(&maps, &TMapState::scrollRangeRequested, this, &Tdataform::DataScrollEnable);
    connect(&maps, &TMapState::drawRequested, this, &Tdataform::DataMapDraw);
    connect(&maps, &TMapState::activeMapChanged, this, [this] {
        if (&m_session.maps().ActiveMap() == &m_session.maps().RomMap()) DataMapDraw();
    });
    connect(&maps, &TMapState::cellSizeChanged, this, [this](QSize size) {
        m_view->setCellSize(size);
        updateFrame();
    });
    connect(&maps, &TMapState::mapFormatChanged, this, [this](int f) {
        if (m_format->currentIndex() != f && f < kListedMapFormatCount) {
            const QSignalBlocker block(m_format);
            m_format->setCurrentIndex(f);
        }
        applyFormatControls(true);
        m_view->setNumbers(m_numbers->isChecked(), numberDigits(TMapFormat(f)));
    });
    connect(&maps, &TMapState::toolModeChanged, this, [this](TMapTool tool) {
        if (m_session.maps().drawTarget() != TDrawTarget::TileMap) return; // another map window's buttons
        QToolButton *b = tool == TMapTool::Draw      ? m_draw
                         : tool == TMapTool::Type    ? m_type
                         : tool == TMapTool::Replace ? m_replace
                                                     : m_edit;
        const QSignalBlocker block(b);
        b->setChecked(true);
        updateFrame();
    });
    // The map takes its tiles from the sheet: a new sheet or new colours redraw it.
    connect(&m_session.sheet(), &TSheetState::sheetDrawn, m_view, &TMapView::redraw);
    connect(&m_session.sheet(), &TSheetState::sheetRecoloured, m_view, &TMapView::redraw);
    connect(&m_session.display(), &TDisplaySettings::dashOffsetChanged, m_view, &TMapView::setDashOffset);
    connect(&m_session.display(), &TDisplaySettings::displaySettingsChanged, this, [this] {
        m_view->setAnimation(m_session.display().Animation());
        updateFrame();
    });
    connect(&m_session.display(), &TDisplaySettings::gridColorsChanged, this, [this] {
        m_view->setGrid(m_grid->isChecked(), m_session.display().GridColor(0) & 0xFFFFFF,
                        m_session.display().GridColor(1) & 0xFFFFFF);
    });
    resize(560, 560);
}

void Tdataform::setDialogs(TInputForm *input, Tf_bookmark *bookmark)
{
    m_input = input;
    m_bookmarkDialog = bookmark;
}

void Tdataform::buildControls()
{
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
        s->setRange(1, 2048);
        s->setKeyboardTracking(false);
        s->installEventFilter(this);
    }
    m_width->setValue(32);
    m_height->setValue(30);
    m_databox = new QComboBox(this);
    m_databox->setObjectName(QStringLiteral("databox"));
    m_databox->setToolTip(QStringLiteral("Размер выделения группы тайлов"));
    m_databox->addItems({QStringLiteral("x2(128x128)"), QStringLiteral("x4(64x64)"),
                         QStringLiteral("x8(32x32)"), QStringLiteral("x16(16x16)"),
                         QStringLiteral("x32(8x8)"), QStringLiteral("x32(8x16)"),
                         QStringLiteral("x32(16x8)")});
    m_databox->setCurrentIndex(4);
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cbMapFormat"));
    m_format->setToolTip(QStringLiteral("Позволяет выбрать тип карты тайлов"));
    for (int f = 0; f < kListedMapFormatCount; ++f)
        m_format->addItem(mapFormatName(TMapFormat(f)));
    m_goTo =
        mapButton(this, QStringLiteral("tbGoTo"), QStringLiteral("Перейти по указанному адресу"), QString());
    m_goTo->setIcon(glyphIcon(TGlyph::GoTo));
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
    auto *tools = new QButtonGroup(this);
    tools->setExclusive(true);
    for (QToolButton *b : {m_edit, m_draw, m_type, m_replace})
        tools->addButton(b);
    m_edit->setChecked(true);
    m_hexed = new QLineEdit(QStringLiteral("00"), this);
    m_hexed->setObjectName(QStringLiteral("hexed"));
    m_hexed->setMaxLength(4);
    m_hexed->setFixedWidth(48);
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
    m_openMap = mapButton(this, QStringLiteral("tbOpenMap"), QStringLiteral("Открыть файл"), QString());
    m_openMap->setIcon(glyphIcon(TGlyph::OpenBitmap));
    m_saveMap = mapButton(this, QStringLiteral("tbSaveMap"), QStringLiteral("Сохранить файл"), QString());
    m_saveMap->setIcon(glyphIcon(TGlyph::SaveBitmap));
    m_select = mapButton(
        this, QStringLiteral("tbSelectTiles"),
        QStringLiteral("Режим выделения группы тайлов \r\nдля копирования и вставки \r\nмежду окнами"),
        QString(), true);
    m_select->setIcon(glyphIcon(TGlyph::Select));
    m_jumpList = mapButton(this, QStringLiteral("tbJumpList"), QStringLiteral("Добавить закладку по адресу"),
                           QString());
    m_jumpList->setIcon(glyphIcon(TGlyph::Bookmark));
    m_bookmarkMenu = new TBookmarkMenu(m_session, this);
    m_bookmarkMenu->setObjectName(QStringLiteral("pmJumpList"));
    m_jumpList->setMenu(m_bookmarkMenu);
    m_jumpList->setPopupMode(QToolButton::MenuButtonPopup);

    m_view = new TMapView(m_session.sheet(), this);
    m_view->setTextTables(&m_session.textTables());
    connect(&m_session.textTables(), &TTextTables::charTablePrepared, m_view, &TMapView::redraw);
    m_view->installEventFilter(this);
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->installEventFilter(this);
    m_scrollBox->setWidget(m_view);
    m_scrollBox->setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("DataScroll"));
    m_scroll->setPageStep(960);
    m_scroll->setSingleStep(32);
    m_stat1 =
        new TStatusPanels({QStringLiteral("Адрес : 000000 / 000000"), QStringLiteral("X ,Y : 000 / 000 "),
                           QStringLiteral("000000 : 0000"), QStringLiteral("0,0 "), QString()},
                          {150, 100, 100, 50, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));

    auto *row1 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_page, m_left, m_right, m_up, m_down, m_columnLeft,
                                                       m_columnRight, m_width, m_height, m_databox, m_format})
        row1->addWidget(w);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_goTo, m_swapXY, m_edit, m_draw, m_type, m_replace, m_hexed, m_grid, m_prt, m_flipY, m_flipX,
             m_palBox, m_numbers, m_gameMode, m_openMap, m_saveMap, m_select, m_jumpList})
        row2->addWidget(w);
    row2->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_scrollBox, 1);
    middle->addWidget(m_scroll);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 0);
    root->setSpacing(2);
    root->addLayout(row1);
    root->addLayout(row2);
    root->addLayout(middle, 1);
    root->addWidget(m_stat1);

    // Keys typed into the three lists are ignored.
    for (QComboBox *box : {m_databox, m_format, m_palBox})
        box->installEventFilter(this);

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
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_settingScroll) DataScrollChange(v);
    });
    connect(m_left, &QToolButton::clicked, this, [this] { stepPosition(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { stepPosition(1); });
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
    connect(m_databox, &QComboBox::currentIndexChanged, this, &Tdataform::databoxChange);
    connect(m_format, &QComboBox::currentIndexChanged, this, &Tdataform::cbMapFormatChange);
    connect(m_goTo, &QToolButton::clicked, this, guarded([this] { GoTo(); }));
    connect(m_swapXY, &QToolButton::clicked, this, &Tdataform::SwapXYClick);
    auto tool = [this](TMapTool mode) {
        m_session.maps().setToolMode(mode);
        if (mode != TMapTool::Edit) {
            // The selection takes the tile viewer's block size.
            const int item = selectionItemFor(
                QSize(m_session.editorBlock().EditorTilesWide(), m_session.editorBlock().EditorTilesHigh()));
            if (m_databox->currentIndex() != item)
                m_databox->setCurrentIndex(item);
            else
                databoxChange(item);
        }
    };
    connect(m_edit, &QToolButton::clicked, this, [tool] { tool(TMapTool::Edit); });
    connect(m_draw, &QToolButton::clicked, this, [tool] { tool(TMapTool::Draw); });
    connect(m_type, &QToolButton::clicked, this, [tool] { tool(TMapTool::Type); });
    connect(m_replace, &QToolButton::clicked, this, [tool] { tool(TMapTool::Replace); });
    connect(m_flipX, &QToolButton::clicked, this, &Tdataform::FlipXClick);
    connect(m_flipY, &QToolButton::clicked, this, &Tdataform::FlipYClick);
    connect(m_prt, &QToolButton::clicked, this, &Tdataform::PrtClick);
    connect(m_palBox, &QComboBox::activated, this, &Tdataform::PalBoxChange);
    connect(m_hexed, &QLineEdit::textEdited, this, &Tdataform::hexedEdited);
    connect(m_grid, &QToolButton::toggled, this, [this](bool on) {
        m_session.Config().writeBool(cfg::kMain, QStringLiteral("Data Form Grid Visible"), on);
        m_view->setGrid(on, m_session.display().GridColor(0) & 0xFFFFFF,
                        m_session.display().GridColor(1) & 0xFFFFFF);
    });
    connect(m_numbers, &QToolButton::toggled, this, [this](bool on) {
        m_view->setNumbers(on, numberDigits(TMapFormat(m_session.maps().MapFormat())));
    });
    // The floating block: select mode, Ctrl+C / Ctrl+V / Ctrl+A, moved by dragging, placed by a right click.
    auto *block = new TMapBlock(m_session, m_view, [this]() -> TMap & { return m_session.maps().RomMap(); }, this);
    block->setObjectName(QStringLiteral("MapBlock"));
    connect(m_select, &QToolButton::toggled, block, &TMapBlock::setSelectMode);
    connect(block, &TMapBlock::selectModeRequested, m_select, [this] { m_select->setChecked(true); });
    connect(block, &TMapBlock::placed, this, [this] {
        m_session.maps().RomMap().setModified(true);
        DataMapDraw();
    });
    for (const auto &[name, key, slot] :
         {std::tuple{QStringLiteral("BlockCopy"), QKeySequence(Qt::CTRL | Qt::Key_C), std::function<void()>([block] { block->BlockCopy(); })},
          std::tuple{QStringLiteral("BlockPaste"), QKeySequence(Qt::CTRL | Qt::Key_V), std::function<void()>([block] { block->BlockPaste(); })},
          std::tuple{QStringLiteral("BlockSelectAll"), QKeySequence(Qt::CTRL | Qt::Key_A),
                     std::function<void()>([block] { block->BlockSelectAll(); })}}) {
        auto *a = new QAction(this);
        a->setObjectName(name);
        a->setShortcut(key);
        if (name == QLatin1String("BlockPaste")) a->setShortcuts({key, QKeySequence(Qt::Key_Escape)}); // Esc pastes too
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, guarded(slot));
        addAction(a);
    }
    // The full-colour view: the map's entries drawn with the tiles at the viewer's position in the
    // colours of the whole palette (each entry's sub-palette), for 8 x 8 tiles.
    connect(m_gameMode, &QToolButton::toggled, this, [this](bool on) {
        if (!on) {
            m_view->setFullColourSource({});
            return;
        }
        m_view->setFullColourSource([this](const QRect &cells) {
            const TSheetState &sheet = m_session.sheet();
            const TBitStream &buffer = m_session.document().RomBuffer();
            const int64_t want = int64_t(sheet.MaxTilesCount()) * 8 * sheet.bitsPerPixel();
            const int64_t have = std::clamp<int64_t>(buffer.size() - sheet.ROMpos(), 0, want);
            return RenderMapFullColour(m_session.maps().RomMap(), cells.x(), cells.y(), cells.width(), cells.height(),
                                       TMapFormat(m_session.maps().MapFormat()), TTileType(sheet.TileType()),
                                       buffer.constBytes() + std::min(sheet.ROMpos(), buffer.size()), have,
                                       m_session.Palette().BuildFullPalette());
        });
    });
    connect(m_openMap, &QToolButton::clicked, this, &Tdataform::openFileRequested);
    connect(m_saveMap, &QToolButton::clicked, this, &Tdataform::saveFileRequested);
    connect(m_jumpList, &QToolButton::clicked, this, guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::addBookmarkRequested, this,
            guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::jumpRequested, this, [this](qint64 address) {
        m_scroll->setValue(int(std::clamp<qint64>(address, 0, m_scroll->maximum())));
    });
    connect(m_view, &TMapView::pressed, this, &Tdataform::viewPressed);
    connect(m_view, &TMapView::moved, this, &Tdataform::viewMoved);
    connect(m_view, &TMapView::released, this, &Tdataform::viewReleased);
}

void Tdataform::setDocumentControlsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_page,    m_left,    m_right,  m_up,      m_down,    m_columnLeft, m_columnRight, m_width,
             m_height,  m_databox, m_format, m_goTo,    m_swapXY,  m_edit,       m_draw,        m_type,
             m_replace, m_hexed,   m_grid,   m_numbers, m_saveMap, m_jumpList,   m_scroll,      m_view,
             m_gameMode, m_select})
        w->setEnabled(on);
    for (QAction *a : m_menuActions)
        a->setEnabled(on);
    if (on)
        applyFormatControls();
    else
        for (QWidget *w : std::initializer_list<QWidget *>{m_prt, m_flipX, m_flipY, m_palBox})
            w->setEnabled(false);
}

void Tdataform::documentOpened()
{
    setDocumentControlsEnabled(true);
    {
        const QSignalBlocker block(m_page);
        m_page->setCurrentIndex(0);
    }
    DataScrollEnable();
    setPositionQuietly(0);
    DataScrollChange(0);
}

void Tdataform::documentClosed()
{
    setDocumentControlsEnabled(false);
    setWindowTitle(QStringLiteral("Карта тайлов"));
    m_stat1->setPanelText(0, QStringLiteral("Адрес : 000000 / 000000"));
    m_view->redraw();
}

void Tdataform::setPositionQuietly(qint64 position)
{
    m_settingScroll = true;
    m_scroll->setValue(int(std::clamp<qint64>(position, 0, m_scroll->maximum())));
    m_settingScroll = false;
}

void Tdataform::updateCaption()
{
    setWindowTitle(QStringLiteral("Карта тайлов - [") + hexPos(m_session.maps().RDatapos(), 8) +
                   QStringLiteral(" / ") + hexPos(m_session.document().RomFileSize(), 8) +
                   QStringLiteral("]"));
}

void Tdataform::DataScrollEnable()
{
    const TMap &map = m_session.maps().RomMap();
    const qint64 maximum =
        std::max<qint64>(m_session.document().RomBuffer().size() - m_session.maps().romMapBytes(), 0);
    m_settingScroll = true;
    m_scroll->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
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
    const qint64 target = std::clamp<qint64>(m_session.maps().RDatapos() + delta, 0, m_scroll->maximum());
    if (target != m_scroll->value()) m_scroll->setValue(int(target));
}

void Tdataform::DataScrollChange(int position)
{
    if (!m_session.document().FileLoaded()) return;
    TMapState &maps = m_session.maps();
    TMap &map = maps.RomMap();
    if (m_page->currentIndex() == 0)
        map.setDataPosition(position, m_session.document().ExtraTilesOffset());
    else
        map.setWorksSpacePosition(position, m_session.document().RomFileSize());
    maps.setRDatapos(position);
    if (maps.toolMode() != TMapTool::Draw) m_session.sheet().setBank(map.Index());
    updateStatus();
    loadEditorFromSelection();
}

void Tdataform::updateStatus()
{
    const TMap &map = m_session.maps().RomMap();
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(map.Address()) + QStringLiteral(" / ") +
                                 hexPos(m_session.document().RomFileSize()));
    m_stat1->setPanelText(2, hexPos(map.Address()) + QStringLiteral(" : ") +
                                 hexPos(m_session.sheet().Bank(), 4));
}

void Tdataform::loadEditorFromSelection()
{
    // The tile editor shows the entries of the selection rectangle at the cursor.
    TMap &map = m_session.maps().RomMap();
    const QSize sel = m_session.maps().selectionSize();
    TEditorBlock &block = m_session.editorBlock();
    block.setEditorBlock(sel.width(), sel.height());
    TEditorGrid &grid = block.EditorTilesRef();
    for (int i = 0; i < sel.height(); ++i)
        for (int j = 0; j < sel.width(); ++j) {
            const TBlock *entry = map.GetBlock(map.CDPosX() + j, map.CDPosY() + i);
            grid[size_t(i)][size_t(j)] =
                entry ? TEditorCell{entry->Index(), entry->H(), entry->V(), entry->Value()} : TEditorCell{-1};
        }
    block.requestEditorRedraw();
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
    if (clamped != m_scroll->value())
        m_scroll->setValue(int(clamped));
    else
        DataScrollChange(int(clamped));
}

void Tdataform::WidthEditChange(int value)
{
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
    const bool wider = width != map.Width();
    auto showSize = [this, &map] {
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
    m_view->setMap(&map);
    if (m_session.document().FileLoaded()) {
        DataScrollEnable();
        setPositionQuietly(position);
        DataScrollChange(int(position));
    }
}

QSize Tdataform::applySelectionItem(int index)
{
    const TMap &map = m_session.maps().RomMap();
    QSize size = kSelectionSizes[index];
    if (size.width() > map.Width() || size.height() > map.Height()) {
        // Too large for the map: halved once, and the list shows the next item.
        size = QSize(std::max(size.width() / 2, 1), std::max(size.height() / 2, 1));
        if (index + 1 < 7) {
            const QSignalBlocker block(m_databox);
            m_databox->setCurrentIndex(index + 1);
        }
    }
    m_session.maps().setSelectionSize(size);
    return size;
}

void Tdataform::databoxChange(int index)
{
    if (index < 0 || index >= 7) return;
    const QSize size = applySelectionItem(index);
    TEditorBlock &block = m_session.editorBlock();
    block.setEditorBlock(size.width(), size.height());
    const QPoint cell = m_session.sheet().sheetLayout().SheetSlotCell(m_session.sheet().Bank());
    block.fillEditorTilesFromSheet(cell.x() >= 0 ? cell : QPoint(0, 0),
                                   TEditorBlock::EditorFill::WrapColumns);
    updateFrame();
}

void Tdataform::applyFormatControls(bool refillPalettes)
{
    const TMapFormat f = TMapFormat(m_session.maps().MapFormat());
    const bool open = m_session.document().FileLoaded();
    const bool flips = mapFormatLayout(f).hFlipBit >= 0;
    const int palettes = mapFormatPaletteCount(f);
    for (QToolButton *b : {m_flipX, m_flipY, m_prt})
        b->setEnabled(open && flips);
    m_palBox->setEnabled(open && palettes > 0);
    if (palettes > 0 && refillPalettes) {
        const QSignalBlocker block(m_palBox);
        m_palBox->clear();
        for (int i = 0; i < palettes; ++i)
            m_palBox->addItem(QStringLiteral("Палитра ") + QString::number(i));
        m_palBox->setCurrentIndex(0);
    }
}

void Tdataform::cbMapFormatChange(int index)
{
    if (index < 0) return;
    TMapState &maps = m_session.maps();
    maps.setMapFormat(index);
    maps.RomMap().LoadMapFromPosition(maps.RomMap().Position());
    applyFormatControls(true);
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
    map.setIsVertical(!map.IsVertical());
    m_swapXY->setText(map.IsVertical() ? QStringLiteral("По вертикали") : QStringLiteral("По горизонтали"));
    DataMapDraw();
}

void Tdataform::editSelection(const std::function<void(TMap &)> &edit)
{
    if (!m_session.document().FileLoaded()) return;
    TMap &map = m_session.maps().RomMap();
    m_session.maps().snapshot(map,
                              QRect(QPoint(map.CDPosX(), map.CDPosY()), m_session.maps().selectionSize()));
    edit(map);
    map.setModified(true);
    m_session.document().markChanged();
    showHexValue(); // the buttons keep the state the user gave them
    DataMapDraw();
}

void Tdataform::FlipXClick()
{
    const QSize s = m_session.maps().selectionSize();
    editSelection([s](TMap &map) { map.FlipRect(s.width(), s.height(), true, false); });
}

void Tdataform::FlipYClick()
{
    const QSize s = m_session.maps().selectionSize();
    editSelection([s](TMap &map) { map.FlipRect(s.width(), s.height(), false, true); });
}

void Tdataform::PrtClick()
{
    const QSize s = m_session.maps().selectionSize();
    const bool on = m_prt->isChecked();
    editSelection([s, on](TMap &map) { map.ChangePrt(s.width(), s.height(), on); });
}

void Tdataform::PalBoxChange(int index)
{
    const QSize s = m_session.maps().selectionSize();
    editSelection([s, index](TMap &map) { map.ChangePal(s.width(), s.height(), uint8_t(index)); });
}

void Tdataform::showCursorEntry()
{
    // What the program shows of the cursor entry is not an edit: nothing is written.
    showHexValue();
    m_showingEntry = true;
    const TMap &map = m_session.maps().RomMap();
    m_flipX->setChecked(map.HFLip());
    m_flipY->setChecked(map.VFlip());
    bool allPriority = map.count() > 0;
    const QSize s = m_session.maps().selectionSize();
    for (int i = 0; i < s.height() && allPriority; ++i)
        for (int j = 0; j < s.width(); ++j)
            if (const TBlock *e = map.GetBlock(map.CDPosX() + j, map.CDPosY() + i); e && !e->P()) {
                allPriority = false;
                break;
            }
    m_prt->setChecked(allPriority);
    if (map.Pal() < m_palBox->count()) {
        const QSignalBlocker block(m_palBox);
        m_palBox->setCurrentIndex(map.Pal());
    }
    m_showingEntry = false;
    updateFrame();
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(map.Address()) + QStringLiteral(" / ") +
                                 hexPos(m_session.document().RomFileSize()));
}

void Tdataform::showHexValue()
{
    m_showingEntry = true;
    const TMap &map = m_session.maps().RomMap();
    m_hexed->setText(hexPos(map.Value(), 4).right(2 * m_session.maps().entrySize()));
    m_showingEntry = false;
}

void Tdataform::hexedEdited(const QString &typed)
{
    if (m_showingEntry || !m_session.document().FileLoaded()) return;
    const int digits = 2 * m_session.maps().entrySize();
    QString text = typed.left(digits); // typed letters arrive in capitals; anything else becomes 0
    for (QChar &c : text)
        if (!isHexDigit(c)) c = QLatin1Char('0');
    if (text != typed) {
        const int cursor = std::min(m_hexed->cursorPosition(), int(text.size()));
        m_hexed->setText(text);
        m_hexed->setCursorPosition(cursor);
    }
    if (text.size() != digits) return;
    TMap &map = m_session.maps().RomMap();
    m_session.maps().snapshot(map, QRect(map.CDPosX(), map.CDPosY(), 1, 1));
    map.WriteValue(uint16_t(text.toUInt(nullptr, 16)), false);
    m_session.document().markChanged();
    m_session.sheet().setBank(map.Index());
    m_stat1->setPanelText(2, hexPos(map.Address()) + QStringLiteral(" : ") +
                                 hexPos(m_session.sheet().Bank(), 4));
    DataMapDraw();
    m_hexed->selectAll();
}

void Tdataform::updateFrame()
{
    const TMap &map = m_session.maps().RomMap();
    const QSize s = m_session.maps().selectionSize();
    QRect frame(map.CDPosX(), map.CDPosY(), s.width(), s.height());
    if (m_drag != Drag::None)
        frame.moveTopLeft(m_dragCell);
    else if (m_session.maps().toolMode() == TMapTool::Draw && m_hoverCell.x() >= 0)
        frame.moveTopLeft(m_hoverCell);
    // While copying, swapping or drawing the frame previews the tile editor's picture.
    const bool preview = m_drag != Drag::None || m_session.maps().toolMode() == TMapTool::Draw;
    const bool show = preview && (m_session.display().Animation() || m_session.display().DrawTileImage());
    QImage picture;
    if (show && m_session.document().FileLoaded()) picture = m_session.editorBlock().composeEditorImage();
    m_view->setFrame(frame, picture);
}

void Tdataform::DataMapDraw()
{
    if (!m_session.document().FileLoaded() || m_session.maps().drawTarget() != TDrawTarget::TileMap) return;
    m_view->redraw();
    updateFrame();
}

void Tdataform::GoTo()
{
    if (!m_session.document().FileLoaded() || !m_input) return;
    const qint64 v = m_input->InputBx(programTitle(), QStringLiteral("Перейти на позицию:"), 10,
                                      TInputForm::addressCharmap());
    if (v < 0) return;
    if (v < m_session.document().RomBuffer().size())
        m_scroll->setValue(int(std::min<qint64>(v, m_scroll->maximum())));
    else
        QMessageBox::critical(this, programTitle(), QStringLiteral("Некорректный адрес"));
}

void Tdataform::scrollToPosition(qint64 offset)
{
    if (!m_session.document().FileLoaded()) return;
    m_scroll->setValue(int(std::clamp<qint64>(offset, m_scroll->minimum(), m_scroll->maximum())));
}

void Tdataform::showSearchHit(qint64 offset)
{
    if (!m_session.document().FileLoaded()) return;
    m_scroll->setFocus();
    scrollToPosition(offset);
    TMapState &maps = m_session.maps();
    TMap &map = maps.RomMap();
    map.setCDPos(int(std::clamp<qint64>(offset - map.Position(), -1, INT_MAX))); // outside the map: ignored
    m_session.sheet().setBank(
        m_session.document().RomBuffer().byteAt(map.Position() + maps.ActiveMap().CDPos()));
    DataMapDraw();
    showCursorEntry();
}

void Tdataform::AddBookmarkClick()
{
    if (!m_session.document().FileLoaded() || !m_bookmarkDialog) return;
    const qint64 position = m_session.maps().RDatapos();
    bool ok = false;
    const QString name =
        m_bookmarkDialog->GetBookmark(QFileInfo(m_session.document().CurrentFileName()).fileName() +
                                          QStringLiteral(" [") + hexPos(position) + QStringLiteral("]"),
                                      &ok);
    if (ok) m_session.histories().addBookmark(name, position);
}

void Tdataform::DataMapClick(QPoint pos)
{
    if (!m_session.document().FileLoaded()) return;
    TMapState &maps = m_session.maps();
    TMap &map = maps.RomMap();
    m_session.sheet().setCopyAll(false);
    m_scrollBox->setFocus();
    const QSize sel = maps.selectionSize();
    const QSize cell = maps.cellSize();
    // The selection stays inside the picture.
    pos.setX(std::min(pos.x(), m_view->width() - sel.width() * cell.width()));
    pos.setY(std::min(pos.y(), m_view->height() - sel.height() * cell.height()));
    const QPoint at = m_view->cellAt(QPoint(std::max(pos.x(), 0), std::max(pos.y(), 0)));
    map.setCDPosX(at.x());
    map.setCDPosY(at.y());
    m_stat1->setPanelText(2, hexPos(map.Address()) + QStringLiteral(" : ") +
                                 hexPos(m_session.sheet().Bank(), 4));
    switch (maps.toolMode()) {
    case TMapTool::Draw: {
        const TEditorBlock &block = m_session.editorBlock();
        maps.snapshot(map,
                      QRect(map.CDPosX(), map.CDPosY(), block.EditorTilesWide(), block.EditorTilesHigh()));
        const TEditorGrid &grid = block.EditorTiles();
        for (int i = 0; i < block.EditorTilesHigh(); ++i)
            for (int j = 0; j < block.EditorTilesWide(); ++j) {
                const TEditorCell &c = grid[size_t(i)][size_t(j)];
                TBlock *entry = map.GetBlock(map.CDPosX() + j, map.CDPosY() + i);
                if (!entry || c.tile < 0) continue;
                entry->setValue(uint16_t(c.value >= 0 ? c.value : c.tile)); // the whole value
            }
        map.setModified(true);
        m_session.document().markChanged();
        DataMapDraw();
        break;
    }
    case TMapTool::Edit:
        m_session.sheet().selectSlot(map.Index());
        loadEditorFromSelection();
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

void Tdataform::viewPressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (!m_session.document().FileLoaded() || button != Qt::LeftButton) return;
    const QPoint cell = m_view->cellAt(pos);
    if (m_view->frame().contains(cell) && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_drag = (modifiers & Qt::ShiftModifier) ? Drag::Copy : Drag::Swap;
        m_dragStart = m_view->frame().topLeft();
        m_dragCell = m_dragStart;
        m_dragGrab = cell - m_dragStart;
        updateFrame();
        return;
    }
    m_drag = Drag::None;
    m_session.maps().setLastMouse(pos);
    DataMapClick(pos);
}

void Tdataform::viewMoved(QPoint pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    if (!m_session.document().FileLoaded()) return;
    const QPoint clamped(std::clamp(pos.x(), 0, m_view->width() - 1),
                         std::clamp(pos.y(), 0, m_view->height() - 1));
    m_session.maps().setLastMouse(clamped);
    const TMap &map = m_session.maps().RomMap();
    const QPoint cell = m_view->cellAt(clamped);
    const QSize sel = m_session.maps().selectionSize();
    if (m_drag != Drag::None) {
        // The frame follows the pointer by the cell it was grabbed at, kept inside the map.
        const QPoint to = cell - m_dragGrab;
        m_dragCell = QPoint(std::clamp(to.x(), 0, std::max(map.Width() - sel.width(), 0)),
                            std::clamp(to.y(), 0, std::max(map.Height() - sel.height(), 0)));
        updateFrame();
    } else if (m_session.maps().toolMode() == TMapTool::Draw) {
        // In Draw mode the frame shows where a click would draw.
        m_hoverCell = QPoint(std::min(cell.x(), std::max(map.Width() - sel.width(), 0)),
                             std::min(cell.y(), std::max(map.Height() - sel.height(), 0)));
        updateFrame();
    }
    if (const TBlock *entry = map.GetBlock(cell.x(), cell.y()))
        m_stat1->setPanelText(2,
                              hexPos(entry->Address()) + QStringLiteral(" : ") + hexPos(entry->Index(), 4));
    m_stat1->setPanelText(1, QStringLiteral("X, Y : ") + hexPos(cell.x(), 3) + QStringLiteral(" / ") +
                                 hexPos(cell.y(), 3));
}

void Tdataform::viewReleased(QPoint, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    if (button != Qt::LeftButton || m_drag == Drag::None) return;
    const bool swap = m_drag == Drag::Swap;
    m_drag = Drag::None;
    const QPoint from = m_dragStart, to = m_dragCell;
    if (from != to && m_session.document().FileLoaded()) {
        TMap &map = m_session.maps().RomMap();
        const QSize sel = m_session.maps().selectionSize();
        const QRect rect(QPoint(0, 0), sel);
        m_session.maps().snapshot(map, QRect(from, sel), QRect(to, sel));
        BlockArr source, target;
        map.CopyRect(rect, source, from.x(), from.y());
        if (swap) map.CopyRect(rect, target, to.x(), to.y());
        map.setCDPosX(to.x());
        map.setCDPosY(to.y());
        if (swap) map.Draw(from.x(), from.y(), target, rect);
        map.Draw(to.x(), to.y(), source, rect);
        map.setModified(true);
        m_session.document().markChanged();
    }
    showCursorEntry();
    DataMapDraw();
}

bool Tdataform::typeText(QKeyEvent *key)
{
    TTextTables &text = m_session.textTables();
    if (!m_session.document().FileLoaded() || !text.prepared()) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    TMap &map = m_session.maps().RomMap();
    bool used = false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        used = text.typeLineCode(map, false);
    } else if (key->key() == Qt::Key_End) {
        used = text.typeLineCode(map, true);
    } else if (!key->text().isEmpty() && text.charTable().inCharSet(key->text().at(0).unicode())) {
        text.typeCharacter(map, key->text().at(0));
        used = true; // a character of the table is taken even when no single entry stands for it
    }
    if (used) showCursorEntry();
    return used;
}

void Tdataform::keyPressEvent(QKeyEvent *event)
{
    if (typeText(event)) return;
    if (event->modifiers() & Qt::AltModifier) {
        const QSize s = m_session.maps().selectionSize();
        switch (event->key()) {
        case Qt::Key_H:
            m_flipX->setChecked(!m_flipX->isChecked());
            if (m_flipX->isChecked())
                editSelection([s](TMap &map) { map.FlipRect(s.width(), s.height(), true, false); });
            return;
        case Qt::Key_V:
            m_flipY->setChecked(!m_flipY->isChecked());
            if (m_flipY->isChecked())
                editSelection([s](TMap &map) { map.FlipRect(s.width(), s.height(), false, true); });
            return;
        case Qt::Key_P: {
            const bool on = !m_prt->isChecked();
            m_prt->setChecked(on);
            editSelection([s, on](TMap &map) { map.ChangePrt(s.width(), s.height(), on); });
            return;
        }
        default:
            break;
        }
    }
    if (event->modifiers() & Qt::ShiftModifier)
        m_stat1->setPanelText(4, QStringLiteral("Режим копирования!"));
    else if (event->modifiers() & Qt::ControlModifier)
        m_stat1->setPanelText(4, QStringLiteral("Режим обмена тайлами!"));
    QWidget::keyPressEvent(event);
}

void Tdataform::keyReleaseEvent(QKeyEvent *event)
{
    m_stat1->setPanelText(4, QStringLiteral("-"));
    QWidget::keyReleaseEvent(event);
}

bool Tdataform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Alt+H / V / P and the mode keys reach the window from any of its controls.
        if (key->modifiers() & Qt::AltModifier) {
            keyPressEvent(key);
            return true;
        }
        if (watched == m_databox || watched == m_format || watched == m_palBox)
            return !key->text().isEmpty(); // typing into the lists does nothing
        if ((watched == m_scrollBox || watched == m_view) && typeText(key)) return true;
        if ((watched == m_width || watched == m_height) && key->text().size() == 1 &&
            QStringLiteral("+,-.=").contains(key->text()))
            return true;
        if (watched == m_hexed && !key->text().isEmpty() && key->key() != Qt::Key_Backspace) {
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
        QTimer::singleShot(0, m_hexed, &QLineEdit::selectAll);
    }
    return QWidget::eventFilter(watched, event);
}

void Tdataform::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // This window becomes the one the map commands work on.
    TMapState &maps = m_session.maps();
    maps.setDrawTarget(TDrawTarget::TileMap);
    maps.setActiveMap(maps.RomMap());
    const TMapTool tool = m_draw->isChecked()      ? TMapTool::Draw
                          : m_type->isChecked()    ? TMapTool::Type
                          : m_replace->isChecked() ? TMapTool::Replace
                                                   : TMapTool::Edit;
    if (maps.toolMode() != tool) maps.setToolMode(tool);
    if (m_databox->currentIndex() < 5) applySelectionItem(m_databox->currentIndex());
    DataMapDraw();
}

void Tdataform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    DataMapDraw();
}

void Tdataform::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void Tdataform::dropEvent(QDropEvent *event)
{
    const QString path = firstDroppedFile(event);
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    const QString suffix = QFileInfo(path).suffix().toUpper();
    auto *block = findChild<TMapBlock *>(QStringLiteral("MapBlock"));
    if (m_session.document().FileLoaded() && block && (suffix == QLatin1String("BMP") || suffix == QLatin1String("PNG"))) {
        emit m_session.alertRequested();
        runGuarded([&] { block->dropPicture(path); });
        return;
    }
    runGuarded([&] { m_session.dropFile(path); });
}

} // namespace ktm
