// The tile viewer: the document shown as a sheet of tiles that the user steps through.
#include "tile_viewer.h"

#include "address_input.h"
#include "core/palette.h"
#include "session/session.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/histories.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "bookmark_form.h"
#include "bookmark_menu.h"
#include "menu_command.h"
#include "command_guard.h"
#include "core/common.h"
#include "core/color_word.h"
#include "core/error.h"
#include "core/picture_io.h"
#include "core/sheet_layout.h"
#include "core/tile_codec.h"
#include "file_dialogs.h"
#include "file_drop.h"
#include "glyphs.h"
#include "sheet_view.h"
#include "status_panels.h"
#include "zoom_control.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace ktm {

namespace {


const QString kExtraFilter = QStringLiteral(
    "Все форматы (*.nes; *.gb; *.gbc; *.gba; *.bin; *.smc; *.fig; *.chr; *.sms)|*.nes; *.gb; *.gbc; *.gba; "
    "*.bin;*.gen; *.smc; *.fig; *.chr; *.sms|NES ROM (*.nes)|*.nes|Game Boy ROM  (*.gb; *.gbc; *.gba)|*.gb; *.gbc; "
    "*.gba|SNES ROM (*.smc; *.fig)|*.smc; *.fig|Sega ROM (*.bin)|*.bin;*.gen|SMS/SGG ROM (*.sms; *.gg)|*.sms; "
    "*.gg|Все файлы (*.*)|*.*");

// Editor block sizes of the "TileEditSize" items, in tiles.
const QSize kEditSizes[7] = {{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}, {1, 2}, {2, 1}};

bool isVariableFormat(int index)
{
    return usesVariableTileSize(tileTypeFromInt(index));
}

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &hint, TGlyph glyph, bool checkable = false)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(glyphIcon(glyph));
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    return b;
}


} // namespace

// Builds the widgets first, because every connection below refers to them, and starts with the
// document controls disabled until a file opens. The closing sizeChanged() sizes the sheet view
// from the sheet state's current tile size and layout, even before any file is loaded.
Ttilemapform::Ttilemapform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Ttilemapform"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Тайлы"));
    setAcceptDrops(true);
    buildControls();
    setDocumentControlsEnabled(false);

    connect(&m_session.document(), &TDocument::fileOpened, this, &Ttilemapform::documentOpened);
    // A reload keeps the position. The address panel and the scroll range are refreshed from the
    // reloaded buffer before the sheet is redrawn, so the range matches the new size first.
    connect(&m_session.document(), &TDocument::fileReloaded, this, [this] {
        m_stat1->setPanelText(0, m_session.document().addressLine());
        MapScrollEnable(); // the file may have grown or shrunk on disk
        redrawSheet();
    });
    connect(&m_session.document(), &TDocument::fileClosed, this, &Ttilemapform::documentClosed);
    // Every change of ROMpos, whether from the scroll bar, the step buttons, a bookmark or another
    // window, comes back through romPosChanged. That one handler keeps the caption, the status
    // line and the scroll bar in step.
    connect(&m_session.sheet(), &TSheetState::romPosChanged, this, &Ttilemapform::romPosChanged);
    // The drawn image is copied into the view. The number layer is also checked again, because a
    // new position can change how far the data reaches into the sheet.
    connect(&m_session.sheet(), &TSheetState::sheetDrawn, this, [this] {
        if (!m_session.document().FileLoaded())
            return; // the sheet stays black without a file
        m_sheet->setSheetImage(m_session.sheet().sheetImage());
        drawNumbers();
    });
    // Only the colours changed, so the cached number layer stays. The floating block is redrawn
    // because its pixels are drawn with the palette too.
    connect(&m_session.sheet(), &TSheetState::sheetRecoloured, this, [this] {
        if (!m_session.document().FileLoaded())
            return;
        m_sheet->setSheetImage(m_session.sheet().sheetImage());
        if (m_blockVisible)
            showBlock(true); // the floating block shows its pixel values in the new colours too
    });
    connect(&m_session, &TSession::redrawRequested, this, &Ttilemapform::redrawSheet);
    // The buttons mirror the document's undo state. The Ctrl+Z and Ctrl+Y actions check these
    // buttons before acting.
    connect(&m_session.document(), &TDocument::undoStateChanged, this, [this](bool u, bool r) {
        m_undo->setEnabled(u);
        m_redo->setEnabled(r);
    });
    connect(&m_session.sheet(), &TSheetState::tileTypeChanged, this, [this](int type) {
        // A type past the combo's entries leaves the combo as it is. The signal blocker keeps the
        // combo from emitting currentIndexChanged back while it is set here.
        if (type < kTileTypeBoxCount && m_codecBox->currentIndex() != type) {
            const QSignalBlocker block(m_codecBox);
            m_codecBox->setCurrentIndex(type);
        }
        // Only the variable formats take a tile size.
        m_twidth->setEnabled(isVariableFormat(type) && m_session.document().FileLoaded());
        m_theight->setEnabled(isVariableFormat(type) && m_session.document().FileLoaded());
        // Without a file there is no range to recompute and nothing to draw.
        if (m_session.document().FileLoaded()) {
            MapScrollEnable();
            redrawSheet();
        }
    });
    connect(&m_session.sheet(), &TSheetState::sheetLayoutChanged, this, [this] {
        sizeChanged();
        redrawSheet();
    });
    connect(&m_session.editorBlock(), &TEditorBlock::editorBlockChanged, this, [this] {
        // The size list follows a block size chosen elsewhere (the map windows' selection size).
        const QSize size(m_session.editorBlock().EditorTilesWide(), m_session.editorBlock().EditorTilesHigh());
        for (int i = 0; i < 7; ++i)
            if (kEditSizes[i] == size && m_editSize->currentIndex() != i) {
                const QSignalBlocker block(m_editSize);
                m_editSize->setCurrentIndex(i);
            }
        updateFrame();
    });
    // A tile picked in another window is shown selected here, scrolled into view.
    connect(&m_session.sheet(), &TSheetState::slotSelected, this, [this](int slot) {
        const QPoint cell = m_session.sheet().sheetLayout().SheetSlotCell(slot);
        // A negative x means the slot has no cell in the current layout, so nothing is selected or
        // scrolled.
        if (cell.x() < 0)
            return;
        m_frameCell = cell;
        updateFrame();
        // The cell's top-left in sheet pixels is mapped into the view's widget coordinates, which
        // include the zoom, so that the scroll box can bring that point into view.
        const QPoint at = m_sheet->toWidget(QPoint(cell.x() * m_sheet->cellWidth(), cell.y() * m_sheet->cellHeight()));
        m_scrollBox->ensureVisible(at.x(), at.y());
    });
    // The dashes crawl only while animation is on; switching it off repaints the still look once.
    connect(&m_session.display(), &TDisplaySettings::dashOffsetChanged, this, [this] {
        if (m_session.display().Animation() && isVisible())
            updateFrame();
    });
    connect(&m_session.display(), &TDisplaySettings::displaySettingsChanged, this, &Ttilemapform::updateFrame);
    // The view starts at the stored zoom for the tile viewer. The zoom control is parented to this
    // window, and later zoom changes arrive through zoomChanged.
    m_sheet->setZoom(m_session.display().Zoom(zvTileViewer));
    new TZoomControl(m_session.display(), zvTileViewer, this, {m_sheet, m_scrollBox->viewport()});
    // zoomChanged is shared by several views; only changes for zvTileViewer apply here.
    connect(&m_session.display(), &TDisplaySettings::zoomChanged, this, [this](TZoomView view, int zoom) {
        if (view == zvTileViewer)
            m_sheet->setZoom(zoom);
    });
    connect(&m_session.display(), &TDisplaySettings::penModeChanged, this, &Ttilemapform::drawGrid);
    connect(&m_session.display(), &TDisplaySettings::gridColorsChanged, this, &Ttilemapform::drawGrid);
    // The extra tiles enlarge the buffer, so the range is recomputed before jumping to where they
    // start. Saving them and the relative go-to become usable only from here on; documentOpened
    // turns both off.
    connect(&m_session.document(), &TDocument::extraTilesLoaded, this, [this] {
        MapScrollEnable();
        scrollTo(m_session.document().ExtraTilesOffset());
        m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(m_session.document().ExtraTilesOffset()) +
                                     QStringLiteral(" / ") + hexPos(m_session.document().RomFileSize()));
        m_saveExtra->setEnabled(true);
        m_goToExtra->setEnabled(true);
    });
    sizeChanged();
}

// Either dialog may be null. askAddress and AddBookmarkClick then return without doing anything.
void Ttilemapform::setDialogs(TInputForm *input, Tf_bookmark *bookmark)
{
    m_input = input;
    m_bookmarkDialog = bookmark;
}

void Ttilemapform::buildControls()
{
    m_showHex = toolButton(this, QStringLiteral("tbShowHex"), QStringLiteral("Показать нумерацию тайлов"), TGlyph::Numbers, true);
    m_grid = toolButton(this, QStringLiteral("TileMapGrid"), QStringLiteral("Нарисовать сетку"), TGlyph::Grid, true);
    m_select = toolButton(this, QStringLiteral("tbSelectTiles"),
                          QStringLiteral("Режим выделения группы тайлов\r\nдля копирования и вставки\r\nмежду окнами"),
                          TGlyph::Select, true);
    m_openPicture = toolButton(this, QStringLiteral("tbOpenPicture"), QStringLiteral("Открыть картинку"), TGlyph::OpenPicture);
    m_removePicture = toolButton(this, QStringLiteral("tbRemovePicture"), QStringLiteral("Убрать картинку"),
                                 TGlyph::RemovePicture);
    m_undo = toolButton(this, QStringLiteral("tbUndo"), QStringLiteral("Отменить (Ctrl+Z)"), TGlyph::Undo);
    m_redo = toolButton(this, QStringLiteral("tbRedo"), QStringLiteral("Повторить (Ctrl+Y)"), TGlyph::Redo);
    m_openExtra = toolButton(this, QStringLiteral("tbOpenExtraTiles"), QStringLiteral("Загрузить экстратайлы"), TGlyph::OpenExtra);
    m_saveExtra = toolButton(this, QStringLiteral("tbSaveExtraTiles"), QStringLiteral("Сохранить экстратайлы"), TGlyph::SaveExtra);
    m_goToExtra = toolButton(this, QStringLiteral("tbGoToExtraTiles"),
                             QStringLiteral("Ввод адреса относительно начала адреса экстратйлов"), TGlyph::GoToExtra);
    m_addBookmark = toolButton(this, QStringLiteral("tbAddBookmark"), QStringLiteral("Добавит закладку по адресу"),
                               TGlyph::Bookmark);
    // With MenuButtonPopup, a click on the button adds a bookmark and the arrow opens the bookmark
    // menu.
    m_bookmarkMenu = new TBookmarkMenu(m_session, m_addBookmark);
    m_addBookmark->setMenu(m_bookmarkMenu);
    m_addBookmark->setPopupMode(QToolButton::MenuButtonPopup);

    m_editSize = new QComboBox(this);
    m_editSize->setObjectName(QStringLiteral("TileEditSize"));
    m_editSize->addItems({QStringLiteral("x2(128x128)"), QStringLiteral("x4(64x64)"), QStringLiteral("x8(32x32)"),
                          QStringLiteral("x16(16x16)"), QStringLiteral("x32(8x8)"), QStringLiteral("x32(8x16)"),
                          QStringLiteral("x32(16x8)")});
    // Index 4 is the 1×1 entry of kEditSizes, so the editor starts with a single tile.
    m_editSize->setCurrentIndex(4);
    m_codecBox = new QComboBox(this);
    m_codecBox->setObjectName(QStringLiteral("Codecbox"));
    m_codecBox->addItems(tileTypeBoxTexts());
    // The codec combo's index is the tile type value itself; the tileTypeChanged handler sets the
    // combo with setCurrentIndex(type).
    m_codecBox->setCurrentIndex(tt2bitNES);

    m_sheet = new TSheetView(this);
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setWidget(m_sheet);
    // A window larger than the sheet at its zoom shows the sheet in the middle.
    m_scrollBox->setAlignment(Qt::AlignCenter);
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setMinimumSize(258, 258);
    // Wheel and arrow steps of the scroll box move 16 pixels at a time.
    m_scrollBox->verticalScrollBar()->setSingleStep(16);
    m_scrollBox->horizontalScrollBar()->setSingleStep(16);
    // This bar's value is the byte position in the document (ROMpos), not a pixel offset. Its
    // range is set by applyScrollRange.
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("TMapScroll"));
    m_scroll->setPageStep(16);

    struct StepDef {
        const char *name;
        const char *caption;
        const char *hint;
    };
    // The order must match the Step values: button i calls step(Step(i)) for i below 10. The
    // eleventh entry, index 10, is the go-to button.
    static const StepDef steps[] = {
        {"tbStart", "|<<<", "Перейти в начало файла"},        {"tb256Back", "<<<", "Перейти на 256 тайлов назад"},
        {"tb16Back", "<<", "Перейти на 16 тайлов назад"},      {"tbBack", "<", "Перейти на тайл назад"},
        {"tbByteBack", "-", "Перейти на байт назад"},          {"tbByteForward", "+", "Перейти на байт вперёд"},
        {"tbForward", ">", "Перейти на тайл вперёд"},          {"tb16Forward", ">>", "Перейти на 16 тайлов вперёд"},
        {"tb256Forward", ">>>", "Перей на 256 тайлов вперёд"}, {"tbEnd", ">>>|", "Перейти в конец файла"},
        {"tbGoTo", "00", "Перейти на указанный адрес"}};
    auto *stepColumn = new QVBoxLayout;
    stepColumn->setSpacing(1);
    for (int i = 0; i < 11; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(steps[i].name));
        b->setText(QString::fromUtf8(steps[i].caption));
        b->setToolTip(QString::fromUtf8(steps[i].hint));
        b->setMinimumWidth(34);
        // Buttons 1 to 8 repeat while held. Start (0), end (9) and go-to (10) fire once per click.
        b->setAutoRepeat(i != 0 && i < 9);
        stepColumn->addWidget(b);
        m_stepButtons << b;
        if (i < 10)
            connect(b, &QToolButton::clicked, this, [this, i] { step(Step(i)); });
        else
            connect(b, &QToolButton::clicked, this, &Ttilemapform::GoTo);
    }
    // The end button has no caption in the step column: its picture is the end mark.
    m_stepButtons[StepEnd]->setText(QString());
    m_stepButtons[StepEnd]->setIcon(glyphIcon(TGlyph::GoTo));
    stepColumn->addStretch(1);

    // Every spin box built here is limited to 1..16. The tile boxes start at 8 pixels and the
    // metatile boxes at 1 tile.
    auto spin = [this](const QString &name, const QString &hint, int value) {
        auto *s = new QSpinBox(this);
        s->setObjectName(name);
        s->setToolTip(hint);
        s->setRange(1, 16);
        s->setValue(value);
        return s;
    };
    m_twidth = spin(QStringLiteral("twidth"), QStringLiteral("Ширина тайла в пикселях"), 8);
    m_theight = spin(QStringLiteral("theight"), QStringLiteral("Высота тайла в пикселях"), 8);
    m_tlwidth = spin(QStringLiteral("tlwidth"), QStringLiteral("Ширина метатайла"), 1);
    m_tlheight = spin(QStringLiteral("tlheight"), QStringLiteral("Высота метатайла"), 1);
    // Index 1, "V", asks for vertical metatile drawing; the metatile lambda compares
    // currentIndex() with 1.
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("cbHV"));
    m_direction->setToolTip(QStringLiteral("Направление отрисовки метатайла"));
    m_direction->addItems({QStringLiteral("H"), QStringLiteral("V")});

    auto *tileGroup = new QGroupBox(QStringLiteral("Параметры тайла"), this);
    auto *tg = new QHBoxLayout(tileGroup);
    tg->addWidget(m_twidth);
    tg->addWidget(m_theight);
    auto *metaGroup = new QGroupBox(QStringLiteral("Параметры  метатайла"), this);
    auto *mg = new QHBoxLayout(metaGroup);
    mg->addWidget(m_tlwidth);
    mg->addWidget(m_tlheight);
    mg->addWidget(m_direction);

    // Two status panels: the address line with a width of 150, and the tile under the mouse with a
    // width of 0.
    m_stat1 = new TStatusPanels({QStringLiteral("Адрес : 000000 / 000000"), QStringLiteral("Тайл : ")}, {150, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));

    auto *tools1 = new QHBoxLayout;
    tools1->setSpacing(1);
    for (QToolButton *b : {m_showHex, m_grid, m_select, m_openPicture, m_removePicture})
        tools1->addWidget(b);
    tools1->addWidget(m_editSize);
    tools1->addWidget(m_codecBox, 1);
    auto *tools2 = new QHBoxLayout;
    tools2->setSpacing(1);
    for (QToolButton *b : {m_undo, m_redo, m_openExtra, m_saveExtra, m_goToExtra, m_addBookmark})
        tools2->addWidget(b);
    tools2->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(2);
    middle->addLayout(stepColumn);
    middle->addWidget(m_scrollBox, 1);
    middle->addWidget(m_scroll);
    auto *groups = new QHBoxLayout;
    groups->addWidget(tileGroup);
    groups->addWidget(metaGroup);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 0);
    root->setSpacing(2);
    root->addLayout(tools1);
    root->addLayout(tools2);
    root->addLayout(middle, 1);
    root->addLayout(groups);
    root->addWidget(m_stat1);

    // Menu commands of the main window's "Тайлы" menu.
    auto menuAction = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = menuCommand(this, name, text, key);
        connect(a, &QAction::triggered, this, slot);
        m_menuActions << a;
    };
    menuAction(QStringLiteral("GoToAddress"), QStringLiteral("Перейти..."), QKeySequence(Qt::CTRL | Qt::Key_G),
               &Ttilemapform::GoTo);
    menuAction(QStringLiteral("TileLeft"), QStringLiteral("Сдвинуть на тайл влево"), QKeySequence(Qt::SHIFT | Qt::Key_F7),
               [this] { step(StepBack); });
    menuAction(QStringLiteral("TileRight"), QStringLiteral("Сдвинуть на тайл вправо"),
               QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { step(StepForward); });
    menuAction(QStringLiteral("ByteLeft"), QStringLiteral("Сдвинуть на байт влево"), QKeySequence(Qt::SHIFT | Qt::Key_F11),
               [this] { step(StepByteBack); });
    menuAction(QStringLiteral("ByteRight"), QStringLiteral("Сдвинуть на байт вправо"),
               QKeySequence(Qt::SHIFT | Qt::Key_F12), [this] { step(StepByteForward); });

    // Import and export run through guarded and are kept apart in m_bitmapActions.
    // setDocumentControlsEnabled handles both lists together.
    for (const auto &[name, text, key, slot] :
         {std::tuple{QStringLiteral("ImportBitmap"), QStringLiteral("Импорт из BMP..."), QKeySequence(Qt::CTRL | Qt::Key_I),
                     &Ttilemapform::ImportBitmap},
          std::tuple{QStringLiteral("ExportBitmap"), QStringLiteral("Экспорт в BMP..."), QKeySequence(Qt::CTRL | Qt::Key_E),
                     &Ttilemapform::ExportBitmap}}) {
        QAction *a = menuCommand(this, name, text, key);
        // The init-capture copies the pointer-to-member into the lambda. The tuples it comes from
        // exist only for the length of the loop.
        connect(a, &QAction::triggered, this, guarded([this, slot = slot] { (this->*slot)(); }));
        m_bitmapActions << a;
    }

    // Window-local commands.
    auto local = [this](const QString &name, const QKeySequence &key, auto slot) {
        auto *a = new QAction(this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    local(QStringLiteral("BlockCopy"), QKeySequence(Qt::CTRL | Qt::Key_C), &Ttilemapform::BlockCopy);
    local(QStringLiteral("BlockPaste"), QKeySequence(Qt::CTRL | Qt::Key_V), &Ttilemapform::BlockPaste);
    local(QStringLiteral("BlockSelectAll"), QKeySequence(Qt::CTRL | Qt::Key_A), &Ttilemapform::BlockSelectAll);
    // Undo and redo are the document's: the windows that edit it share these two actions.
    m_undoActions << local(QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
        // The button state follows the document's undoStateChanged, so pressing Ctrl+Z with
        // nothing to undo does nothing.
        if (m_undo->isEnabled())
            m_session.document().UndoEdit();
    });
    m_undoActions << local(QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        if (m_redo->isEnabled())
            m_session.document().RedoEdit();
    });
    // Leaving select mode hides any floating block. The selection frame, which updateFrame hides
    // in select mode, comes back.
    connect(m_select, &QToolButton::toggled, this, [this](bool on) {
        m_sheet->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
        if (!on)
            showBlock(false);
        updateFrame();
    });
    connect(m_openPicture, &QToolButton::clicked, this, guarded([this] { OpenPictureClick(); }));
    connect(m_removePicture, &QToolButton::clicked, this, &Ttilemapform::RemovePictureClick);
    connect(&m_session.sheet(), &TSheetState::pictureModeChanged, this, [this](bool on) { m_removePicture->setEnabled(on); });

    // m_settingScroll is true while this window sets the bar itself. A value forced by setRange or
    // setValue then is not written back as a new position; only moves by the user reach setROMpos.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_settingScroll)
            m_session.sheet().setROMpos(v);
    });
    connect(m_codecBox, &QComboBox::activated, this, &Ttilemapform::CodecboxChange);
    // Values changed without a file are not passed on. sizeChanged sets these boxes under signal
    // blockers, so syncing them from the sheet state does not loop back here.
    connect(m_twidth, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_session.document().FileLoaded())
            m_session.sheet().setTileWidth(v);
    });
    connect(m_theight, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_session.document().FileLoaded())
            m_session.sheet().setTileHeight(v);
    });
    connect(&m_session.sheet(), &TSheetState::tileSizeChanged, this, &Ttilemapform::sizeChanged);
    // Each of the three controls resends all three metatile values, so a change to any one of them
    // applies the full current set.
    auto metatile = [this] {
        m_session.sheet().setMetatile(m_tlwidth->value(), m_tlheight->value(), m_direction->currentIndex() == 1);
    };
    connect(m_tlwidth, &QSpinBox::valueChanged, this, metatile);
    connect(m_tlheight, &QSpinBox::valueChanged, this, metatile);
    connect(m_direction, &QComboBox::currentIndexChanged, this, metatile);
    // The cell holding the current Bank slot anchors the resized block, or (0, 0) when that slot
    // has no cell in the layout.
    connect(m_editSize, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < 7) {
            m_session.editorBlock().setEditorBlock(kEditSizes[i].width(), kEditSizes[i].height());
            const QPoint slotCell = m_session.sheet().sheetLayout().SheetSlotCell(m_session.sheet().Bank());
            const QPoint cell = slotCell.x() >= 0 ? slotCell : QPoint(0, 0);
            // The block wraps within the sheet's rows, and the frame takes the new size at that cell.
            m_session.editorBlock().fillEditorTilesFromSheet(cell, TEditorBlock::EditorFill::WrapColumns);
            m_frameCell = cell;
            updateFrame();
        }
    });
    connect(m_showHex, &QToolButton::toggled, this, &Ttilemapform::drawNumbers);
    connect(m_grid, &QToolButton::toggled, this, &Ttilemapform::drawGrid);
    connect(m_undo, &QToolButton::clicked, &m_session.document(), &TDocument::UndoEdit);
    connect(m_redo, &QToolButton::clicked, &m_session.document(), &TDocument::RedoEdit);
    connect(m_openExtra, &QToolButton::clicked, this, guarded([this] { OpenExtraTilesClick(); }));
    connect(m_saveExtra, &QToolButton::clicked, this, guarded([this] { SaveExtraTilesClick(); }));
    connect(m_goToExtra, &QToolButton::clicked, this, guarded([this] { GoToExtraTilesClick(); }));
    connect(m_addBookmark, &QToolButton::clicked, this, guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::addBookmarkRequested, this, guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::jumpRequested, this, &Ttilemapform::scrollTo);
    connect(m_sheet, &TSheetView::pressed, this, &Ttilemapform::sheetPressed);
    connect(m_sheet, &TSheetView::moved, this, &Ttilemapform::sheetMoved);
    connect(m_sheet, &TSheetView::released, this, &Ttilemapform::sheetReleased);
}

// Enabling leaves save-extra, go-to-extra, undo, redo, remove-picture and the step buttons to
// their own handlers. Disabling turns all of them off, except remove-picture.
void Ttilemapform::setDocumentControlsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_grid, m_twidth, m_theight, m_tlwidth, m_tlheight, m_direction,
                                                       m_editSize, m_addBookmark, m_openPicture, m_openExtra})
        w->setEnabled(on);
    if (!on) {
        for (QWidget *w : std::initializer_list<QWidget *>{m_saveExtra, m_goToExtra, m_undo, m_redo})
            w->setEnabled(false);
        // A picture shown in place of the sheet can still be taken away without a file: it blocks the
        // sheet of the next file until then.
        m_removePicture->setEnabled(m_session.sheet().pictureMode());
        for (QToolButton *b : m_stepButtons)
            b->setEnabled(false);
    }
    // Both the menu and the bitmap actions follow the file state.
    for (QAction *a : m_menuActions + m_bitmapActions)
        a->setEnabled(on);
}

// The order matters. The range is set before the position, so that position 0 lies within it. The
// bar is reset under a blocker, and setROMpos(0) is then called once directly; it emits
// romPosChanged, which sets the caption and draws the sheet.
void Ttilemapform::documentOpened()
{
    setDocumentControlsEnabled(true);
    m_twidth->setEnabled(isVariableFormat(m_session.sheet().TileType()));
    m_theight->setEnabled(isVariableFormat(m_session.sheet().TileType()));
    m_saveExtra->setEnabled(false);
    m_goToExtra->setEnabled(false);
    m_stat1->setPanelText(0, m_session.document().addressLine());
    updateFrame();
    MapScrollEnable();
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(0);
    }
    m_session.sheet().setROMpos(0);
}

void Ttilemapform::documentClosed()
{
    // Nothing of the closed file stays: a black sheet with no numbers, frames, block or band, the
    // caption and the status line as they are before any file is opened.
    setDocumentControlsEnabled(false);
    m_drag = Drag::None;
    m_selecting = false;
    m_draggingBlock = false;
    m_sheet->setRubberBand(QRect(), false);
    showBlock(false);
    m_session.sheet().setCopyAll(false);
    m_sheet->setCopyFrame(false);
    m_frameCell = QPoint(0, 0);
    updateFrame();
    m_sheet->setSheetImage(QImage());
    // Clearing the flag makes the next drawNumbers build the layer again, even when its key
    // matches the one cached before the close.
    m_numberLayerDrawn = false;
    m_sheet->setNumberLayer(QImage());
    setWindowTitle(QStringLiteral("Тайлы"));
    m_stat1->setPanelText(0, QStringLiteral("Адрес : 000000 / 000000"));
    m_stat1->setPanelText(1, QStringLiteral("Тайл : "));
}

QString Ttilemapform::positionCaption() const
{
    // The caption is "Тайлы " followed by the position in hex. The copy and swap modes restore it
    // from here.
    return QStringLiteral("Тайлы ") + hexPos(m_session.sheet().ROMpos());
}

void Ttilemapform::romPosChanged(qint64 position)
{
    setWindowTitle(positionCaption());
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(position) + QStringLiteral(" / ") +
                                 hexPos(m_session.document().RomFileSize()));
    if (m_scroll->value() != position) {
        m_settingScroll = true;
        // The bar holds int values, so the position is limited to the bar's maximum. The flag
        // keeps this setValue from calling setROMpos again.
        m_scroll->setValue(int(std::min<qint64>(position, m_scroll->maximum())));
        m_settingScroll = false;
    }
    redrawSheet();
}

void Ttilemapform::redrawSheet()
{
    // Without a file the view keeps its black sheet.
    if (m_session.document().FileLoaded())
        m_session.sheet().DrawTileMap();
}

// The qint64 values are clamped into the bar's int range, with steps of at least 1. For example, a
// maximum of −5 becomes a range of 0..0. A ROMpos beyond the new maximum is pulled back to it,
// which fires romPosChanged and a redraw.
void Ttilemapform::applyScrollRange(qint64 maximum, qint64 smallStep, qint64 largeStep)
{
    m_settingScroll = true;
    m_scroll->setRange(0, int(std::clamp<qint64>(maximum, 0, INT_MAX)));
    m_scroll->setSingleStep(int(std::clamp<qint64>(smallStep, 1, INT_MAX)));
    m_scroll->setPageStep(int(std::clamp<qint64>(largeStep, 1, INT_MAX)));
    m_settingScroll = false;
    if (m_session.sheet().ROMpos() > m_scroll->maximum())
        m_session.sheet().setROMpos(m_scroll->maximum());
    // The step buttons are enabled here only while a file is loaded.
    for (QToolButton *b : m_stepButtons)
        b->setEnabled(m_session.document().FileLoaded());
}

void Ttilemapform::MapScrollEnable()
{
    // This range takes the metatile size into account. The sizeScrollRange in sizeChanged uses the
    // tile width and height instead.
    const TScrollRange r = formatScrollRange(m_session.document().RomBuffer().size(), m_session.sheet().bitsPerPixel(),
                                             m_session.sheet().tileHeight(), m_session.sheet().MetatileWidth(),
                                             m_session.sheet().MetatileHeight());
    applyScrollRange(r.maximum, r.smallStep, r.largeStep);
}

// The view's cells are twice the tile size: 8×8 tiles give 16×16 cells, the size updateFrame and
// the pickers use when turning mouse positions into cells.
void Ttilemapform::sizeChanged()
{
    if (m_blockVisible)
        showBlock(false); // a floating block does not survive a new sheet shape
    {
        const QSignalBlocker bw(m_twidth), bh(m_theight);
        m_twidth->setValue(m_session.sheet().tileFormat().width);
        m_theight->setValue(m_session.sheet().tileFormat().height);
    }
    const int rows = m_session.sheet().sheetLayout().rows();
    m_sheet->setGeometryCells(2 * m_session.sheet().tileWidth(), 2 * m_session.sheet().tileHeight(), rows);
    if (m_session.document().FileLoaded()) {
        const TScrollRange r = sizeScrollRange(m_session.document().RomBuffer().size(), m_session.sheet().bitsPerPixel(),
                                               m_session.sheet().tileWidth(), m_session.sheet().tileHeight());
        applyScrollRange(r.maximum, r.smallStep, r.largeStep);
        redrawSheet();
    }
    drawGrid();
    updateFrame();
}

void Ttilemapform::step(Step which)
{
    if (!m_session.document().FileLoaded())
        return;
    // The target comes from the position, the pixel depth and whether the type is tt2bitMSX.
    // scrollTo then limits it to the bar's range.
    const qint64 target = sheetStepTarget(TSheetStep(which), m_session.sheet().ROMpos(), m_session.sheet().bitsPerPixel(),
                                          m_session.sheet().TileType() == tt2bitMSX, m_session.document().RomBuffer().size());
    scrollTo(target);
}

void Ttilemapform::scrollTo(qint64 position)
{
    if (!m_session.document().FileLoaded())
        return;
    // Clamping to the bar's maximum keeps the position within the range from applyScrollRange. An
    // unchanged position is not set again, which avoids a needless redraw.
    const qint64 clamped = std::clamp<qint64>(position, 0, m_scroll->maximum());
    if (clamped != m_session.sheet().ROMpos())
        m_session.sheet().setROMpos(clamped);
}

qint64 Ttilemapform::askAddress()
{
    // Callers treat any negative result as nothing to do. The same is returned when there is no
    // file or no input dialog.
    if (!m_session.document().FileLoaded() || !m_input)
        return -1;
    return m_input->InputBx(programTitle(), QStringLiteral("Перейти на позицию:"), 10, TInputForm::addressCharmap());
}

void Ttilemapform::GoTo()
{
    const qint64 v = askAddress();
    if (v < 0)
        return;
    // Only addresses inside the buffer are accepted. With a 0x10000-byte buffer, 0xFFFF is taken
    // and 0x10000 gets the error box.
    if (v < m_session.document().RomBuffer().size())
        scrollTo(v);
    else
        QMessageBox::critical(this, programTitle(), QStringLiteral("Некорректный адрес"));
}

void Ttilemapform::CodecboxChange(int index)
{
    if (index < 0)
        return;
    const bool variable = isVariableFormat(index);
    // Fixed formats go back to 8×8. This happens both in the spin boxes, blocked so their handlers
    // stay quiet, and in the sheet state directly.
    if (!variable) {
        const QSignalBlocker bw(m_twidth), bh(m_theight);
        m_twidth->setValue(8);
        m_theight->setValue(8);
        m_session.sheet().setTileWidth(8);
        m_session.sheet().setTileHeight(8);
    }
    m_twidth->setEnabled(variable && m_session.document().FileLoaded());
    m_theight->setEnabled(variable && m_session.document().FileLoaded());
    if (index != m_session.sheet().TileType())
        m_session.sheet().setTileType(index);
    // The chosen type is stored in the settings even when no file is open.
    m_session.Config().writeInteger(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("Tile Type"), index);
    if (m_session.document().FileLoaded())
        MapScrollEnable();
}

// The digits and placeholder marks are drawn on a transparent layer above the sheet. They are
// redrawn only when one of the fourteen key values differs from the cached key.
void Ttilemapform::drawNumbers()
{
    const QSize size = m_sheet->pictureSize();
    if (!m_session.document().FileLoaded() || size.isEmpty()) {
        m_numberLayerDrawn = false;
        m_sheet->setNumberLayer(QImage());
        return;
    }
    const TSheetFill fill = m_session.sheet().sheetFillNow();
    const TSheetState &sheet = m_session.sheet();
    // How far the data reaches matters only while it ends inside the sheet.
    const std::array<qint64, 14> key{size.width(), size.height(), m_sheet->cellWidth(), m_sheet->cellHeight(),
                                     m_showHex->isChecked(), m_session.maps().MapFormat(), sheet.MetatileWidth(),
                                     sheet.MetatileHeight(), sheet.MetatileVertical(), sheet.MaxTilesCount(),
                                     sheet.sheetLayout().rows(), fill.incomplete, fill.incomplete ? fill.tiles : 0,
                                     fill.incomplete ? fill.rowsWithData : 0};
    if (m_numberLayerDrawn && key == m_numberLayerKey)
        return;
    m_numberLayerKey = key;
    m_numberLayerDrawn = true;
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    const TSheetLayout &layout = m_session.sheet().sheetLayout();
    const int cw = m_sheet->cellWidth(), ch = m_sheet->cellHeight();
    if (m_showHex->isChecked()) {
        // Only full rows with data get numbers. If the data covers three rows and part of a
        // fourth, three rows are numbered.
        const int rowsShown = fill.incomplete ? std::min(fill.tiles / kSheetColumns, layout.rows()) : layout.rows();
        for (int k = 0; k < kMaxSheetSlots; ++k) {
            const QPoint cell = layout.SheetSlotCell(k);
            if (cell.x() < 0 || cell.y() >= rowsShown)
                continue;
            const QString text = tileNumberText(k, TMapFormat(m_session.maps().MapFormat()));
            for (int d = 0; d < text.size(); ++d) {
                const char c = text[d].toLatin1();
                // Each character becomes a value from 0 to 15 that picks a 5-pixel-wide strip of
                // the digit image. For example, 'B' gives 11, the strip at x = 55.
                const int digit = c >= 'A' ? c - 'A' + 10 : c >= 'a' ? c - 'a' + 10 : c - '0';
                // Digit d of a number is drawn d × 5 pixels right of the cell's left edge, at the
                // cell's top.
                p.drawImage(QPoint(cell.x() * cw + d * 5, cell.y() * ch), hexDigitGlyphs(), QRect(digit * 5, 0, 5, 10));
            }
        }
    }
    // Slots with no data get the placeholder mark, unless the data ends inside their row.
    if (fill.incomplete && fill.rowsWithData < layout.rows()) {
        const QPixmap mark = glyphPixmap(TGlyph::Placeholder, std::min(cw, ch));
        // The row of the last tile with data gets no marks. With no tiles at all, the row is −1,
        // so every empty slot with a cell is marked.
        const int lastDataRow = fill.tiles > 0 ? layout.SheetSlotCell(fill.tiles - 1).y() : -1;
        for (int k = std::max(fill.tiles, 0); k < m_session.sheet().MaxTilesCount(); ++k) {
            const QPoint cell = layout.SheetSlotCell(k);
            if (cell.x() >= 0 && cell.y() != lastDataRow)
                p.drawPixmap(cell.x() * cw, cell.y() * ch, mark);
        }
    }
    p.end();
    m_sheet->setNumberLayer(layer);
}

void Ttilemapform::drawGrid()
{
    const int w = m_session.sheet().tileWidth(), h = m_session.sheet().tileHeight();
    // There are two grid spacings, in view pixels: the editor block's size and sixteen tiles. For
    // example, a 2×2 block of 8-pixel tiles gives a 32-pixel grid.
    m_sheet->setGrid(m_grid->isChecked(), QSize(m_session.editorBlock().EditorTilesWide() * 2 * w, m_session.editorBlock().EditorTilesHigh() * 2 * h),
                     QSize(16 * w, 16 * h), colorWordToRgb(m_session.display().GridColor(0)),
                     colorWordToRgb(m_session.display().GridColor(1)), m_session.display().PenMode());
}

void Ttilemapform::updateFrame()
{
    const int fw = m_session.editorBlock().EditorTilesWide(), fh = m_session.editorBlock().EditorTilesHigh();
    QPoint at = m_frameCell;
    // The frame's top-left is clamped so the whole frame stays inside the sheet. A frame wider or
    // taller than the sheet is pinned to 0. The clamped cell is stored back.
    at.setX(std::clamp(at.x(), 0, std::max(kSheetColumns - fw, 0)));
    at.setY(std::clamp(at.y(), 0, std::max(m_session.sheet().sheetLayout().rows() - fh, 0)));
    m_frameCell = at;
    // The frame marks a tile of the open file: none shows without one.
    m_sheet->setSelectionFrame(QRect(at, QSize(fw, fh)), m_session.document().FileLoaded() && !m_select->isChecked(),
                               m_session.display().Animation(), m_session.display().dashOffset());
    if (m_blockVisible)
        showBlock(true);
    drawGrid();
}

void Ttilemapform::showBlock(bool visible)
{
    // A block without a picture is never shown, whatever the caller asks for.
    m_blockVisible = visible && !m_session.editorBlock().blockImage().isNull();
    m_sheet->setFloatingBlock(m_session.editorBlock().blockImage(), m_blockCells, m_blockVisible, m_session.display().Animation(),
                              m_session.display().dashOffset());
}

QRect Ttilemapform::visibleCells() const
{
    const int z = m_sheet->zoom();
    // The scroll box's values are in zoomed pixels, so dividing by the zoom gives the sheet pixel
    // at the view's top-left. Its cell is returned as a 1×1 rectangle.
    const QPoint topLeft(m_scrollBox->horizontalScrollBar()->value() / z, m_scrollBox->verticalScrollBar()->value() / z);
    return QRect(m_sheet->cellAt(topLeft), QSize(1, 1));
}

void Ttilemapform::placeBlock()
{
    // Each cell's tile receives the block's pixels as the nearest values of the current sub-palette.
    QImage picture = m_session.editorBlock().blockImage();
    picture.setColorTable(m_session.Palette().BuildSetPalette());
    // The block is written into the cells it covers, and the floating copy is then dropped.
    m_session.sheet().writePictureToSheet(picture, m_blockCells, m_session.sheet().MaxTilesCount());
    showBlock(false);
}

void Ttilemapform::BlockSelectAll()
{
    if (!m_session.document().FileLoaded())
        return;
    // In select mode, select-all acts as a band over the whole sheet followed by a release, which
    // turns the band into the floating block.
    if (m_select->isChecked()) {
        m_bandAnchor = QPoint(0, 0);
        m_band = QRect(0, 0, kSheetColumns, m_session.sheet().sheetLayout().rows());
        m_selecting = true;
        sheetReleased(QPoint(), Qt::LeftButton, Qt::NoModifier);
        return;
    }
    // Outside select mode it turns on "copy all", so the whole sheet is what BlockCopy takes.
    m_session.sheet().setCopyAll(true);
    m_sheet->setCopyFrame(true);
    ShowClipBoardImage();
}

void Ttilemapform::ShowClipBoardImage()
{
    // The clipboard's bitmap goes into the block raster and is shown at twice its size in the editor.
    const QImage image = QApplication::clipboard()->image();
    if (!image.isNull()) {
        // The clipboard picture becomes 8-bit indexed against the palette set, so the block raster
        // holds pixel values rather than colours. Without a clipboard image, the raster is left as
        // it was.
        m_session.editorBlock().blockImage() = image.convertToFormat(QImage::Format_RGB32)
                                     .convertToFormat(QImage::Format_Indexed8, m_session.Palette().BuildSetPalette(),
                                                      Qt::ThresholdDither);
    }
    m_session.editorBlock().showEditorPicture(image, image.size() * 2);
}

void Ttilemapform::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // While "copy all" is on, the clipboard is shown again each time the window becomes active,
    // since it may have been changed elsewhere in the meantime.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_session.sheet().CopyAll())
        ShowClipBoardImage();
}

void Ttilemapform::BlockCopy()
{
    if (!m_session.document().FileLoaded())
        return;
    auto *mime = new QMimeData;
    QImage picture;
    const bool block = m_blockVisible;
    if (block) {
        picture = m_session.editorBlock().blockImage();
        // A floating block also carries its slot entries in the program's own clipboard format.
        // BlockPaste restores them from it. The block is hidden once it is copied.
        mime->setData(TEditorBlock::clipboardFormat(), TEditorBlock::encodeBlockEntries(m_session.editorBlock().blockEntries()));
        showBlock(false);
    } else if (m_session.sheet().CopyAll()) {
        picture = m_session.sheet().sheetImage();
    } else {
        // The tile editor's picture: the tiles of its grid, mirrored as it shows them.
        picture = m_session.editorBlock().composeEditorImage();
    }
    // The picture's colour table is replaced with the palette set, so the clipboard holds the
    // colours of the current palette.
    picture.setColorTable(m_session.Palette().BuildSetPalette());
    mime->setImageData(picture);
    QApplication::clipboard()->setMimeData(mime);
    // A copied sheet or editor block is shown in the tile editor.
    if (!block)
        m_session.editorBlock().showEditorPicture(picture, m_session.sheet().CopyAll() ? QSize(256, 256) : picture.size() * 2);
}

void Ttilemapform::BlockPaste()
{
    if (!m_session.document().FileLoaded())
        return;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        return;
    const int w = m_session.sheet().tileWidth(), h = m_session.sheet().tileHeight();
    // In select mode the picture becomes a floating block. Otherwise it is written straight into
    // the sheet at the frame.
    if (m_select->isChecked()) {
        // The block must fit the sheet at tile size (the picture on screen is twice as large).
        const QSize picture(kSheetColumns * w, m_session.sheet().sheetLayout().rows() * h);
        if (image.width() > picture.width() || image.height() > picture.height()) {
            QMessageBox::critical(this, programTitle(), QStringLiteral("Вставляемое изображение превышает размеры области"));
            return;
        }
        const QSize cells(std::max(image.width() / w, 1), std::max(image.height() / h, 1));
        QPoint at = visibleCells().topLeft();
        // The block starts at the first visible cell, moved back as far as needed to fit inside
        // the sheet.
        at.setX(std::clamp(at.x(), 0, std::max(kSheetColumns - cells.width(), 0)));
        at.setY(std::clamp(at.y(), 0, std::max(m_session.sheet().sheetLayout().rows() - cells.height(), 0)));
        m_blockCells = QRect(at, cells);
        // The block raster holds the picture at tile size, in the sheet's pixel values.
        QImage raster = image.convertToFormat(QImage::Format_RGB32)
                            .convertToFormat(QImage::Format_Indexed8, m_session.Palette().BuildSetPalette(),
                                             Qt::ThresholdDither);
        m_session.editorBlock().blockImage() = raster.copy(0, 0, cells.width() * w, cells.height() * h);
        // Slot entries come only from this program's own clipboard format. Without it, the entries
        // of the previous block stay.
        if (mime->hasFormat(TEditorBlock::clipboardFormat()))
            m_session.editorBlock().blockEntries() = TEditorBlock::decodeBlockEntries(mime->data(TEditorBlock::clipboardFormat()));
        showBlock(true);
        return;
    }
    const int rows = m_session.sheet().sheetLayout().rows();
    // The picture is cropped to whole tiles that fit right of and below the frame. For example,
    // with 8-pixel tiles, two columns left and a 64-pixel-wide picture, min(64, 16) / 8 = 2
    // columns.
    const int cols = std::min(image.width(), (kSheetColumns - m_frameCell.x()) * w) / w;
    const int rowCount = std::min(image.height(), (rows - m_frameCell.y()) * h) / h;
    if (cols <= 0 || rowCount <= 0)
        return;
    m_session.sheet().writePictureToSheet(image, QRect(m_frameCell, QSize(cols, rowCount)), m_session.sheet().MaxTileIndex() + 1);
}

void Ttilemapform::OpenPictureClick()
{
    const QString path = askFileName(this, {QStringLiteral("Открыть картинку"),
                                            QStringLiteral("Картинки (*.bmp; *.png)|*.bmp;*.png|Все файлы (*.*)|*.*"),
                                            QStringLiteral("bmp"), false});
    if (path.isEmpty())
        return;
    const QImage picture(path);
    // The thrown error goes up through the guarded wrapper the button is connected with.
    if (picture.isNull())
        throw KtmError(QStringLiteral("Cannot read picture \"%1\".").arg(path));
    m_session.sheet().showPicture(picture);
}

void Ttilemapform::ImportBitmap()
{
    if (!m_session.document().FileLoaded())
        return;
    const QString path = askFileName(this, {QStringLiteral("Импорт из BMP"),
                                            QStringLiteral("Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|Картинки (*.bmp; *.png)|*.bmp;*.png"),
                                            QStringLiteral("bmp"), false, 2, QString()});
    if (path.isEmpty())
        return;
    // readPictureFile reads the chosen file, and the sheet state imports it into the tiles.
    m_session.sheet().importSheetPicture(readPictureFile(path));
}

void Ttilemapform::ExportBitmap()
{
    if (!m_session.document().FileLoaded())
        return;
    const QString path = askFileName(this, {QStringLiteral("Экспорт в BMP"),
                                            QStringLiteral("Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png"),
                                            QStringLiteral("bmp"), true, 0, QString()});
    if (path.isEmpty())
        return;
    QImage sheet = m_session.sheet().sheetImage();
    // The export carries the current palette as its colour table, since the sheet image holds
    // pixel values.
    sheet.setColorTable(m_session.Palette().BuildSetPalette());
    savePictureFile(path, sheet);
}

void Ttilemapform::RemovePictureClick()
{
    m_session.sheet().removePicture();
}

void Ttilemapform::TileMapClick(QPoint cell)
{
    // A negative slot means an empty cell of the metatile layout.
    const int slot = m_session.sheet().sheetLayout().SheetCellSlot(cell.x(), cell.y());
    if (slot < 0)
        return; // an empty cell of the metatile layout
    m_session.sheet().setBank(slot);
    const QPoint slotCell = m_session.sheet().sheetLayout().SheetSlotCell(slot);
    // In the map windows' typing mode the frame stays at the clicked cell itself.
    const bool typing = m_session.maps().toolMode() == TMapTool::Type;
    // Outside typing mode the frame snaps to the slot's own cell. In typing mode it stays on the
    // clicked cell.
    m_frameCell = slotCell.x() >= 0 && !typing ? slotCell : cell;
    updateFrame();
    // The editor is filled from the clicked cell. The focus then moves to the position bar, so
    // keys scroll the document.
    m_session.editorBlock().fillEditorTilesFromSheet(cell);
    m_scroll->setFocus();
    // In Replace and Type modes the picked tiles go into the active map at its cursor.
    m_session.placePickedTilesInActiveMap();
}

void Ttilemapform::sheetPressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (!m_session.document().FileLoaded())
        return;
    const QPoint cell = m_sheet->cellAt(pos);
    // In select mode, a right click on the block writes it into the sheet, and anywhere else drops
    // it. A left click on the block grabs it; elsewhere it starts a new band.
    if (m_select->isChecked()) {
        if (button == Qt::RightButton) {
            if (m_blockVisible && m_blockCells.contains(cell))
                placeBlock();
            else
                showBlock(false);
        } else if (button == Qt::LeftButton) {
            if (m_blockVisible && m_blockCells.contains(cell)) {
                m_draggingBlock = true;
                m_grab = cell - m_blockCells.topLeft();
            } else {
                showBlock(false);
                m_selecting = true;
                m_bandAnchor = cell;
                m_band = QRect(cell, QSize(1, 1));
                m_sheet->setRubberBand(m_band, true);
            }
        }
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (m_session.sheet().CopyAll()) {
        // A click on the copy frame ends "copy all" and acts as a click there.
        m_session.sheet().setCopyAll(false);
        m_sheet->setCopyFrame(false);
    }
    const QRect frame(m_frameCell, QSize(m_session.editorBlock().EditorTilesWide(), m_session.editorBlock().EditorTilesHigh()));
    if (frame.contains(cell) && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // Shift with the mouse on the frame copies tiles, and Ctrl swaps them; with both held,
        // Shift wins. The start cell is kept so the release can tell whether the frame moved.
        m_drag = (modifiers & Qt::ShiftModifier) ? Drag::Copy : Drag::Swap;
        m_pressCell = m_frameCell;
        m_frameGrab = cell - m_frameCell; // the frame keeps the cell it was grabbed by under the mouse
        setWindowTitle(m_drag == Drag::Copy ? QStringLiteral("Режим копирования тайлов")
                                            : QStringLiteral("Режим обмена тайлами"));
        return;
    }
    m_drag = Drag::None;
    TileMapClick(cell);
    // m_picking lets the release check whether the mouse was let go outside the view.
    m_picking = true;
}

void Ttilemapform::sheetMoved(QPoint pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    if (!m_session.document().FileLoaded())
        return;
    const QPoint cell = m_sheet->cellAt(pos);
    if (m_selecting) {
        // The band always spans from the anchor to the current cell, normalized so that it can be
        // dragged in any direction.
        m_band = QRect(m_bandAnchor, cell).normalized();
        m_sheet->setRubberBand(m_band, true);
    } else if (m_draggingBlock) {
        QPoint at = cell - m_grab;
        // The dragged block keeps the grabbed cell under the mouse and is clamped so it stays
        // inside the sheet.
        at.setX(std::clamp(at.x(), 0, std::max(kSheetColumns - m_blockCells.width(), 0)));
        at.setY(std::clamp(at.y(), 0, std::max(m_session.sheet().sheetLayout().rows() - m_blockCells.height(), 0)));
        m_blockCells.moveTopLeft(at);
        showBlock(true);
    }
    if (m_drag != Drag::None) {
        // The frame follows the mouse, snapped to cells and kept inside the sheet.
        m_frameCell = cell - m_frameGrab;
        updateFrame();
    }
    const int slot = m_session.sheet().sheetLayout().SheetCellSlot(cell.x(), cell.y());
    if (slot < 0)
        return;
    // TileAddress's result is divided by 8 to give the byte address of the slot under the mouse
    // shown in the status line.
    const qint64 address = TileAddress(m_session.sheet().tileFormat(), m_session.sheet().ROMpos(), slot) / 8;
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(address) + QStringLiteral(" / ") +
                                 hexPos(m_session.document().RomFileSize()));
    m_stat1->setPanelText(1, QStringLiteral("Тайл : ") + hexPos(slot, 4) + QStringLiteral(" = ") + QString::number(slot));
}

void Ttilemapform::sheetReleased(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    // The branches run in order: a tile pick, then a block drag, a band, and finally a frame copy
    // or swap. Each returns on its own.
    if (button == Qt::LeftButton && m_picking) {
        m_picking = false;
        // Let go beyond the part of the sheet the scroll box shows: another window may take the tile.
        QWidget *shown = m_scrollBox->viewport();
        const QPoint global = m_sheet->mapToGlobal(m_sheet->toWidget(pos));
        // A release outside the scroll box's viewport emits the global point, so another window
        // can take the picked tile.
        if (!shown->rect().contains(shown->mapFromGlobal(global))) emit pickReleasedOutside(global);
        return;
    }
    if (button == Qt::LeftButton && m_draggingBlock) {
        m_draggingBlock = false;
        return;
    }
    if (button == Qt::LeftButton && m_selecting) {
        // The band becomes the floating block: its picture at tile size and the slots of its cells.
        m_selecting = false;
        m_sheet->setRubberBand(QRect(), false);
        m_blockCells = m_band;
        const int w = m_session.sheet().tileWidth(), h = m_session.sheet().tileHeight();
        // The block raster is cut from the sheet image at tile size, w × h per cell; the view
        // shows the sheet at twice that size.
        m_session.editorBlock().blockImage() = m_session.sheet().sheetImage().copy(m_band.x() * w, m_band.y() * h, m_band.width() * w,
                                                             m_band.height() * h);
        QList<uint16_t> &entries = m_session.editorBlock().blockEntries();
        entries.clear();
        for (int y = m_band.top(); y <= m_band.bottom(); ++y)
            for (int x = m_band.left(); x <= m_band.right(); ++x)
                entries << uint16_t(std::max(m_session.sheet().sheetLayout().SheetCellSlot(x, y), 0));
        showBlock(true);
        return;
    }
    if (button != Qt::LeftButton || m_drag == Drag::None)
        return;
    const bool swap = m_drag == Drag::Swap;
    m_drag = Drag::None;
    setWindowTitle(positionCaption());
    // A frame let go at its start cell moves nothing.
    if (m_frameCell == m_pressCell)
        return;
    // The frame's tiles at the start are copied, or swapped, to the cells under the frame now.
    m_session.sheet().moveSheetTiles(QRect(m_pressCell, QSize(m_session.editorBlock().EditorTilesWide(), m_session.editorBlock().EditorTilesHigh())),
                             m_frameCell, swap);
    redrawSheet();
}

void Ttilemapform::keyPressEvent(QKeyEvent *event)
{
    // The caption shows which drag mode Shift or Ctrl will start. keyReleaseEvent puts back the
    // position caption.
    if (event->key() == Qt::Key_Shift)
        setWindowTitle(QStringLiteral("Режим копирования!"));
    else if (event->key() == Qt::Key_Control)
        setWindowTitle(QStringLiteral("Режим обмена тайлами!"));
    QWidget::keyPressEvent(event);
}

void Ttilemapform::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
        setWindowTitle(positionCaption());
    QWidget::keyReleaseEvent(event);
}

void Ttilemapform::AddBookmarkClick()
{
    if (!m_session.document().FileLoaded() || !m_bookmarkDialog)
        return;
    // The suggested name is the file's name followed by the position in hex in brackets. The
    // bookmark is stored at ROMpos.
    const QString a = hexPos(m_session.sheet().ROMpos());
    bool ok = false;
    const QString name = m_bookmarkDialog->GetBookmark(
        QFileInfo(m_session.document().CurrentFileName()).fileName() + QStringLiteral(" [") + a + QStringLiteral("]"), &ok);
    if (ok)
        m_session.histories().addBookmark(name, m_session.sheet().ROMpos());
}

void Ttilemapform::OpenExtraTilesClick()
{
    const QString path = askFileName(this, {QStringLiteral("Загрузка ROMа"), kExtraFilter, QStringLiteral("chr"), false});
    if (!path.isEmpty())
        m_session.document().OpenExtraTiles(path);
}

void Ttilemapform::SaveExtraTilesClick()
{
    const QString path = askFileName(this, {QStringLiteral("Сохранение"), kExtraFilter, QStringLiteral("chr"), true});
    if (!path.isEmpty())
        m_session.document().SaveExtraTiles(path);
}

void Ttilemapform::GoToExtraTilesClick()
{
    const qint64 v = askAddress();
    if (v < 0)
        return;
    // The address is taken relative to the start of the extra tiles, and one whole tile after it
    // must end strictly before the buffer's end. For example, with offset 0x8000, v = 0x10,
    // 16-byte tiles and a 0x9000-byte buffer: 0x8020 < 0x9000, so the move goes to 0x8010.
    if (m_session.document().ExtraTilesOffset() + v + m_session.sheet().tileBytes() < m_session.document().RomBuffer().size())
        scrollTo(m_session.document().ExtraTilesOffset() + v);
    else
        QMessageBox::critical(this, programTitle(), QStringLiteral("Некорректный адрес"));
}

void Ttilemapform::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void Ttilemapform::dropEvent(QDropEvent *event)
{
    const QString path = firstDroppedFile(event);
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The session decides what the dropped file becomes. Errors are handled inside runGuarded, not
    // here.
    runGuarded([&] { m_session.dropFile(path); });
}

} // namespace ktm
