// The block (metatile) map window.
#include "block_map_window.h"
#include "map_window_layout.h"

#include "address_input.h"
#include "bookmark_form.h"
#include "bookmark_menu.h"
#include "command_guard.h"
#include "core/common.h"
#include "core/map_format.h"
#include "core/tile_map.h"
#include "glyphs.h"
#include "map_window.h"
#include "session/block_map.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/histories.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "status_panels.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace ktm
{

namespace
{

bool isHexDigit(QChar c)
{
    // Only upper-case A-F count as digits here. hexedChange therefore turns a typed lower-case
    // letter into '0'.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

QSpinBox *spinEdit(QWidget *parent, const QString &name, const QString &hint, int maximum, int value)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setToolTip(hint);
    // Sizes start at 1, so every later division by a sheet or block size has a non-zero divisor.
    s->setRange(1, maximum);
    s->setValue(value);
    // With keyboard tracking off, valueChanged fires when editing finishes or an arrow is used,
    // not on each typed digit. MapChange therefore does not rebuild the sheet for every keystroke.
    s->setKeyboardTracking(false);
    return s;
}

} // namespace

// --- the sheet view ---

TBlockSheetView::TBlockSheetView(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("MapImage"));
    setMouseTracking(true);
    // paintEvent fills its whole exposed rectangle black first, so Qt need not clear the
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resizeToSheet();
}

void TBlockSheetView::resizeToSheet()
{
    // The view is the picture at twice its size; painting draws only the exposed part of it.
    const QImage &pic = m_session.blockMap().picture();
    // The size is at least 1 by 1, even when there is no picture yet.
    setFixedSize(std::max(pic.width() * 2, 1), std::max(pic.height() * 2, 1));
    update();
}

QImage TBlockSheetView::render(const QRect &area) const
{
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // The painter is shifted so that the top-left of `area` lands at (0,0) of the image.
    p.translate(-area.topLeft());
    paintPicture(p, area);
    return out;
}

void TBlockSheetView::paintPicture(QPainter &p, const QRect &area) const
{
    // The part of the picture under `area`, in whole picture pixels, drawn at twice its size in
    // opaque screen colours.
    const QImage &pic = m_session.blockMap().picture();
    // Only 8-bit indexed pictures are drawn; anything else leaves the black background.
    if (pic.isNull() || pic.depth() != 8) return;
    // Screen coordinates are halved into picture pixels. Area (3,5)-(10,10) becomes source
    // (1,2)-(5,5), so partly exposed pixels are drawn too.
    const QRect source = QRect(QPoint(area.left() / 2, area.top() / 2), QPoint(area.right() / 2, area.bottom() / 2))
                             .intersected(pic.rect());
    if (source.isEmpty()) return;
    QImage part = pic.copy(source);
    QList<QRgb> table = pic.colorTable();
    // The table is padded to 256 black entries so that every index has a colour. Every alpha is
    // then forced opaque.
    table.resize(256, qRgb(0, 0, 0));
    for (QRgb &c : table)
        c |= 0xFF000000u;
    part.setColorTable(table);
    // Smoothing is off, so each picture pixel stays a sharp 2 by 2 square.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(source.topLeft() * 2, source.size() * 2), part);
}

void TBlockSheetView::setGrid(bool on)
{
    m_grid = on;
    update();
}

void TBlockSheetView::setNumbers(bool on)
{
    m_numbers = on;
    update();
}

void TBlockSheetView::setFrame(const QRect &frame)
{
    m_frame = frame;
    update();
}

void TBlockSheetView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const TBlockMapState &blocks = m_session.blockMap();
    p.fillRect(event->rect(), Qt::black);
    paintPicture(p, event->rect());
    // One cell per block of the sheet, guarded so that neither a zero sheet size nor a narrow
    // widget gives a zero width or height.
    const int cw = std::max(width() / std::max(blocks.sheetWidth(), 1), 1);
    const int ch = std::max(height() / std::max(blocks.sheetHeight(), 1), 1);
    if (m_numbers && m_session.document().FileLoaded()) {
        // Three hex digits of each block's number at its first tile.
        const QImage &digits = hexDigitGlyphs();
        for (int k = 0; k < blocks.blockCount(); ++k) {
            const QPoint cell = blocks.blockCell(k);
            for (int d = 0; d < 3; ++d) {
                // Digits come from the top down: block 0x1A5 shows 1, A, 5. Only the low 12 bits
                // are shown.
                const int digit = (k >> (4 * (2 - d))) & 0xF;
                // The glyph strip holds the digits side by side, each 5 by 10 pixels.
                p.drawImage(QPoint(cell.x() * cw + 5 * d, cell.y() * ch), digits, QRect(digit * 5, 0, 5, 10));
            }
        }
    }
    if (m_grid) {
        // Lines every cell in the system's hot-track colour, every eight cells in sky blue.
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 draws every cell. Pass 1 draws every eighth line over it in the second
            // colour.
            const int step = pass == 0 ? 1 : 8;
            p.setPen(pass == 0 ? QApplication::palette().color(QPalette::Highlight) : QColor(166, 202, 240));
            // Counting starts at `step`, so no line is drawn on the left or top edge.
            for (int c = step; c * cw < width(); c += step)
                p.drawLine(c * cw, 0, c * cw, height() - 1);
            for (int r = step; r * ch < height(); r += step)
                p.drawLine(0, r * ch, width() - 1, r * ch);
        }
    }
    if (!m_frame.isEmpty()) {
        p.setPen(QPen(Qt::white, 1));
        // The rectangle is drawn one pixel smaller so its right and bottom edges stay inside the
        // cell. The top and left edges are then overdrawn black, giving a two-tone frame that
        // shows on any background.
        p.drawRect(m_frame.adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(m_frame.topLeft(), m_frame.topRight());
        p.drawLine(m_frame.topLeft(), m_frame.bottomLeft());
    }
}

void TBlockSheetView::mousePressEvent(QMouseEvent *event)
{
    // Only left presses are reported. Moves are reported with any button or none, since mouse
    // tracking is on.
    if (event->button() == Qt::LeftButton) emit pressed(event->position().toPoint());
}

void TBlockSheetView::mouseMoveEvent(QMouseEvent *event)
{
    emit moved(event->position().toPoint());
}

// --- the window ---

Tf_metatiles::Tf_metatiles(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tf_metatiles"));
    // The Window flag makes this a top-level window even when it has a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Карта блоков"));
    buildControls();
    // Document controls stay disabled until fileOpened enables them.
    setDocumentControlsEnabled(false);
    TBlockMapState &blocks = m_session.blockMap();
    connect(&m_session.document(), &TDocument::fileOpened, this, &Tf_metatiles::documentOpened);
    connect(&m_session.document(), &TDocument::fileClosed, this, [this] { setDocumentControlsEnabled(false); });
    connect(&blocks, &TBlockMapState::positionChanged, this, &Tf_metatiles::positionShown);
    connect(&blocks, &TBlockMapState::pictureChanged, m_sheet, &TBlockSheetView::resizeToSheet);
    // A tile size grown too large for the sheet's picture: the status says why the sheet is black.
    connect(&blocks, &TBlockMapState::pictureChanged, this,
            [this] { m_stat1->setPanelText(3, m_session.blockMap().pictureProblem()); });
    connect(&blocks, &TBlockMapState::blockSelected, this, [this](int block) {
        // A block picked here or in a map window: the frame goes there and is scrolled into view.
        if (m_session.blockMap().editing()) return;
        const QSize cell = clickCell();
        const QPoint c = m_session.blockMap().blockCell(block);
        m_sheet->setFrame(QRect(QPoint(c.x() * cell.width(), c.y() * cell.height()), cell));
        // The scroll area is found by its object name, set in buildControls.
        if (auto *box = findChild<QScrollArea *>(QStringLiteral("scrlbx1")))
            box->ensureVisible(c.x() * cell.width(), c.y() * cell.height(), cell.width(), cell.height());
    });
    connect(&blocks, &TBlockMapState::entrySelected, this, [this](int index) {
        // Indexes outside the loaded entries leave the frame where it is.
        if (!m_session.blockMap().editing() || index < 0 || index >= int(m_session.blockMap().entries().size()))
            return;
        const TBlock &e = m_session.blockMap().entries()[size_t(index)];
        const QSize cell = clickCell();
        m_sheet->setFrame(QRect(QPoint(e.X * cell.width(), e.Y * cell.height()), cell));
        UpdateTileInfo();
    });
    resize(560, 600);
}

// The dialogs are not owned here. tbGoToClick and AddBookmarkClick do nothing while they are null.
void Tf_metatiles::setDialogs(TInputForm *input, Tf_bookmark *bookmark)
{
    m_input = input;
    m_bookmarkDialog = bookmark;
}

void Tf_metatiles::buildControls()
{
    m_goTo = mapButton(this, QStringLiteral("tbGoTo"), QStringLiteral("Перейти по указанному адресу"), QString());
    m_goTo->setIcon(glyphIcon(TGlyph::GoTo));
    m_showGrid = mapButton(this, QStringLiteral("tbShowGrid"), QStringLiteral("Нарисовать сетку"), QString(), true);
    m_showGrid->setIcon(glyphIcon(TGlyph::Grid));
    m_showHex =
        mapButton(this, QStringLiteral("tbShowHex"), QStringLiteral("Показать нумерацию тайлов"), QString(), true);
    m_showHex->setIcon(glyphIcon(TGlyph::Numbers));
    m_mapWidth = spinEdit(this, QStringLiteral("seMapWidth"), QStringLiteral("Ширина карты метатайлов"), 100, 16);
    m_mapHeight = spinEdit(this, QStringLiteral("seMapHeight"), QStringLiteral("Высота карты метатайлов"), 100, 16);
    m_blockWidth = spinEdit(this, QStringLiteral("seWidth"), QStringLiteral("Ширина метатайла"), 32, 1);
    m_blockHeight = spinEdit(this, QStringLiteral("seHeight"), QStringLiteral("Высота метатайла"), 32, 1);
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("cbDirection"));
    m_direction->setToolTip(QStringLiteral("Направление отрисовки метатайла"));
    m_direction->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cbMapFormat"));
    m_format->setToolTip(QStringLiteral("Позволяет выбрать тип карты тайлов"));
    // The item index is the TMapFormat value; cbMapFormatChange converts the index back the same
    // way.
    for (int f = 0; f < kListedMapFormatCount; ++f)
        m_format->addItem(mapFormatName(TMapFormat(f)));
    m_bookmark = mapButton(this, QStringLiteral("tbBookmark"), QStringLiteral("Добавить закладку по указанному адресу"),
                           QString());
    m_bookmark->setIcon(glyphIcon(TGlyph::Bookmark));
    m_bookmarkMenu = new TBookmarkMenu(m_session, this);
    m_bookmarkMenu->setObjectName(QStringLiteral("pmJumpList"));
    m_bookmark->setMenu(m_bookmarkMenu);
    // A click on the button adds a bookmark; its arrow opens the jump list.
    m_bookmark->setPopupMode(QToolButton::MenuButtonPopup);
    m_edit = mapButton(this, QStringLiteral("sbEdit"), QStringLiteral("Режим редактирования выбранного тайла"),
                       QString(), true);
    m_edit->setIcon(glyphIcon(TGlyph::Dropper));
    m_draw = mapButton(this, QStringLiteral("sbDraw"), QStringLiteral("Режим рисования выбранным тайлом"), QString(),
                       true);
    m_draw->setIcon(glyphIcon(TGlyph::Pen));
    m_type = mapButton(this, QStringLiteral("sbType"), QStringLiteral("Режим печатания тайлами"), QStringLiteral("T"),
                       true);
    m_replace = mapButton(this, QStringLiteral("sbStep"), QStringLiteral("Режим замены тайла"), QStringLiteral("R"),
                          true);
    // A QButtonGroup is exclusive by default, so exactly one of the four tools stays checked.
    auto *tools = new QButtonGroup(this);
    for (QToolButton *b : {m_edit, m_draw, m_type, m_replace})
        tools->addButton(b);
    m_edit->setChecked(true);
    m_hexed = new QLineEdit(QStringLiteral("00"), this);
    m_hexed->setObjectName(QStringLiteral("hexed"));
    // Four hex digits at most, since an entry's value is read as at most 16 bits.
    m_hexed->setMaxLength(4);
    m_hexed->setFixedWidth(48);
    m_hexed->installEventFilter(this);
    m_prt = mapButton(this, QStringLiteral("Prt"), QStringLiteral("Выставить приоритет"), QStringLiteral("P"), true);
    m_flipX = mapButton(this, QStringLiteral("FlipX"), QStringLiteral("Отразить по горизонтали"), QStringLiteral("H"),
                        true);
    m_flipY = mapButton(this, QStringLiteral("FlipY"), QStringLiteral("Отразить по вертикали"), QStringLiteral("V"),
                        true);
    m_palBox = new QComboBox(this);
    m_palBox->setObjectName(QStringLiteral("PalBox"));
    for (int i = 0; i < 4; ++i)
        m_palBox->addItem(QStringLiteral("Палитра ") + QString::number(i));
    m_palBox->installEventFilter(this);
    m_editing = new QCheckBox(QStringLiteral("Редактировать блок"), this);
    m_editing->setObjectName(QStringLiteral("CheckBox1"));
    m_sheet = new TBlockSheetView(m_session, this);
    auto *box = new QScrollArea(this);
    box->setObjectName(QStringLiteral("scrlbx1"));
    box->setWidget(m_sheet);
    box->setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("MetaScroll"));
    m_stat1 = new TStatusPanels({QStringLiteral("Адрес : 000000 / 000000"), QStringLiteral("X ,Y : 000 / 000 "),
                                 QStringLiteral("000000 : 0000"), QString()},
                                {160, 100, 100, 0}, this);
    m_stat1->setObjectName(QStringLiteral("stat1"));

    layOutMapWindow(
        this,
        {m_goTo, m_showGrid, m_showHex, m_mapWidth, m_mapHeight, m_blockWidth, m_blockHeight, m_direction,
         m_format, m_bookmark},
        {m_editing, m_edit, m_draw, m_type, m_replace, m_hexed, m_prt, m_flipX, m_flipY, m_palBox}, box,
        m_scroll, m_stat1);

    // Each spin box triggers MapChange, which reads all four values together.
    for (QSpinBox *s : {m_mapWidth, m_mapHeight, m_blockWidth, m_blockHeight})
        connect(s, &QSpinBox::valueChanged, this, &Tf_metatiles::MapChange);
    connect(m_direction, &QComboBox::currentIndexChanged, this, &Tf_metatiles::cbDirectionChange);
    connect(m_format, &QComboBox::currentIndexChanged, this, &Tf_metatiles::cbMapFormatChange);
    connect(m_editing, &QCheckBox::toggled, this, &Tf_metatiles::CheckBox1Click);
    connect(m_sheet, &TBlockSheetView::pressed, this, &Tf_metatiles::scrlbx1Click);
    connect(m_sheet, &TBlockSheetView::moved, this, &Tf_metatiles::MapImageMouseMove);
    connect(m_flipX, &QToolButton::clicked, this, &Tf_metatiles::FlipXClick);
    connect(m_flipY, &QToolButton::clicked, this, &Tf_metatiles::FlipYClick);
    connect(m_prt, &QToolButton::clicked, this, &Tf_metatiles::PrtClick);
    connect(m_palBox, &QComboBox::activated, this, &Tf_metatiles::PalBoxChange);
    connect(m_hexed, &QLineEdit::textEdited, this, &Tf_metatiles::hexedChange);
    connect(m_goTo, &QToolButton::clicked, this, guarded([this] { tbGoToClick(); }));
    connect(m_showGrid, &QToolButton::toggled, m_sheet, &TBlockSheetView::setGrid);
    connect(m_showHex, &QToolButton::toggled, m_sheet, &TBlockSheetView::setNumbers);
    // Scroll values set from code (m_settingScroll) are not passed back to the block map as a new
    // position.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_settingScroll) MetaScrollChange(v);
    });
    // These buttons set the block map's tool mode. scrlbx1Click outside editing reads the map
    // state's tool mode instead.
    auto mode = [this](TMapTool tool) { m_session.blockMap().setToolMode(tool); };
    connect(m_edit, &QToolButton::clicked, this, [mode] { mode(TMapTool::Edit); });
    connect(m_draw, &QToolButton::clicked, this, [mode] { mode(TMapTool::Draw); });
    connect(m_type, &QToolButton::clicked, this, [mode] { mode(TMapTool::Type); });
    connect(m_replace, &QToolButton::clicked, this, [mode] { mode(TMapTool::Replace); });
    connect(m_bookmark, &QToolButton::clicked, this, guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::addBookmarkRequested, this, guarded([this] { AddBookmarkClick(); }));
    connect(m_bookmarkMenu, &TBookmarkMenu::jumpRequested, this,
            [this](qint64 address) { m_session.blockMap().setDataPosition(address); });
}

void Tf_metatiles::setDocumentControlsEnabled(bool on)
{
    // Controls that need only an open document.
    for (QWidget *w : std::initializer_list<QWidget *>{m_mapWidth, m_mapHeight, m_blockWidth, m_blockHeight,
                                                       m_direction, m_format, m_scroll, m_goTo, m_bookmark, m_editing})
        w->setEnabled(on);
    // The block tools also need "Редактировать блок" checked.
    const bool editing = on && m_editing->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_edit, m_draw, m_type, m_replace, m_hexed})
        w->setEnabled(editing);
    // Flip, priority and palette controls also depend on the map format.
    if (on)
        applyFormatControls();
    else
        for (QWidget *w : std::initializer_list<QWidget *>{m_prt, m_flipX, m_flipY, m_palBox})
            w->setEnabled(false);
}

void Tf_metatiles::documentOpened()
{
    setDocumentControlsEnabled(true);
    MetaScrollEnable();
    TBlockMapState &blocks = m_session.blockMap();
    // The position is set before the frame signal, so the frame is placed against the new data.
    blocks.setDataPosition(0);
    // The frame marks the selected block (or tile cell) from the start.
    if (blocks.editing())
        emit blocks.entrySelected(blocks.selectedEntry());
    else
        emit blocks.blockSelected(blocks.selectedBlock());
}

QSize Tf_metatiles::clickCell() const
{
    const TBlockMapState &blocks = m_session.blockMap();
    // Cells are twice the tile size because the view doubles the picture. With 8x8 tiles and 2x2
    // blocks, a block cell is 32 by 32 pixels, and 16 by 16 while editing.
    const int tw = 2 * m_session.sheet().tileWidth(), th = 2 * m_session.sheet().tileHeight();
    if (blocks.editing()) return QSize(tw, th);
    return QSize(tw * blocks.blockWidth(), th * blocks.blockHeight());
}

void Tf_metatiles::MetaScrollEnable()
{
    const TBlockMapState &blocks = m_session.blockMap();
    m_settingScroll = true;
    // QScrollBar takes int, so the maximum is cut to INT_MAX. m_settingScroll keeps these settings
    // from moving the data position.
    m_scroll->setRange(0, int(std::min<qint64>(blocks.scrollMaximum(), INT_MAX)));
    m_scroll->setPageStep(blocks.largeStep());
    m_scroll->setSingleStep(1);
    m_scroll->setValue(int(std::min<qint64>(blocks.DataPosition(), m_scroll->maximum())));
    m_settingScroll = false;
    m_scroll->setEnabled(m_session.document().FileLoaded());
}

// Connected to positionChanged. It moves the scroll bar without feedback and shows the position
// against the file size.
void Tf_metatiles::positionShown(qint64 position)
{
    m_settingScroll = true;
    m_scroll->setValue(int(std::min<qint64>(position, m_scroll->maximum())));
    m_settingScroll = false;
    setWindowTitle(QStringLiteral("Карта блоков ") + hexPos(position));
    m_stat1->setPanelText(0, QStringLiteral("Адрес : ") + hexPos(position) + QStringLiteral(" / ") +
                                 hexPos(m_session.document().RomFileSize()));
}

void Tf_metatiles::MetaScrollChange(int position)
{
    // Position changes are ignored while no file is loaded.
    if (!m_session.document().FileLoaded()) return;
    m_session.blockMap().setDataPosition(position);
}

void Tf_metatiles::MapChange()
{
    TBlockMapState &blocks = m_session.blockMap();
    const QSize sheet(m_mapWidth->value(), m_mapHeight->value());
    const QSize block(m_blockWidth->value(), m_blockHeight->value());
    // setSizes refuses sizes whose picture cannot be made.
    if (!blocks.setSizes(sheet, block)) {
        // A sheet whose picture cannot be made: said, and the fields show the sizes that stay.
        const QString why = TBlockMapState::pictureSizeProblem(
            sheet, block, QSize(m_session.sheet().tileWidth(), m_session.sheet().tileHeight()));
        const std::pair<QSpinBox *, int> shown[] = {{m_mapWidth, blocks.sheetWidth()},
                                                    {m_mapHeight, blocks.sheetHeight()},
                                                    {m_blockWidth, blocks.blockWidth()},
                                                    {m_blockHeight, blocks.blockHeight()}};
        for (const auto &[edit, value] : shown) {
            // Signals are blocked while the spin boxes are restored, so restoring them does not
            // run MapChange again.
            const QSignalBlocker quiet(edit);
            edit->setValue(value);
        }
        QMessageBox::warning(this, programTitle(), why);
        return;
    }
    // The new sizes change the scroll range, the view size and the block frame, in that order.
    MetaScrollEnable();
    m_sheet->resizeToSheet();
    if (!blocks.editing()) emit blocks.blockSelected(blocks.selectedBlock());
}

void Tf_metatiles::cbDirectionChange(int index)
{
    // Index 1 is "Vertical".
    m_session.blockMap().setVertical(index == 1);
}

void Tf_metatiles::applyFormatControls()
{
    const TMapFormat f = m_session.blockMap().MapFormat();
    const bool open = m_session.document().FileLoaded();
    const int palettes = mapFormatPaletteCount(f);
    for (QToolButton *b : {m_flipX, m_flipY, m_prt})
        b->setEnabled(open && mapFormatLayout(f).hFlipBit >= 0);
    m_palBox->setEnabled(open && palettes > 0);
}

void Tf_metatiles::cbMapFormatChange(int index)
{
    // An index of -1 arrives when the list has no current item; it is ignored.
    if (index < 0) return;
    const TMapFormat f = TMapFormat(index);
    const int palettes = mapFormatPaletteCount(f);
    {
        const QSignalBlocker block(m_palBox);
        m_palBox->clear();
        // The palette list keeps at least one item, so it is never empty. It is rebuilt with
        // signals blocked.
        for (int i = 0; i < std::max(palettes, 1); ++i)
            m_palBox->addItem(QStringLiteral("Палитра ") + QString::number(i));
        m_palBox->setCurrentIndex(0);
    }
    // The format is stored before the controls are refreshed, because applyFormatControls and
    // UpdateTileInfo read it back from the block map.
    m_session.blockMap().setMapFormat(f);
    applyFormatControls();
    MetaScrollEnable();
    UpdateTileInfo();
}

void Tf_metatiles::CheckBox1Click(bool on)
{
    TBlockMapState &blocks = m_session.blockMap();
    blocks.setEditing(on);
    // The tools also need a loaded file.
    for (QWidget *w : std::initializer_list<QWidget *>{m_edit, m_draw, m_type, m_replace, m_hexed})
        w->setEnabled(on && m_session.document().FileLoaded());
    // The frame marks a tile cell while editing, a block otherwise.
    if (on)
        emit blocks.entrySelected(blocks.selectedEntry());
    else
        emit blocks.blockSelected(blocks.selectedBlock());
}

void Tf_metatiles::scrlbx1Click(QPoint pos)
{
    if (!m_session.document().FileLoaded()) return;
    // Focus goes to the scroll area so that later keys go there.
    if (auto *box = findChild<QScrollArea *>(QStringLiteral("scrlbx1"))) box->setFocus();
    TBlockMapState &blocks = m_session.blockMap();
    const QSize cell = clickCell();
    // The cell under the pointer, pulled back inside the sheet.
    const int x = std::clamp(pos.x(), 0, std::max(m_sheet->width() - cell.width(), 0));
    const int y = std::clamp(pos.y(), 0, std::max(m_sheet->height() - cell.height(), 0));
    const QSize block(2 * m_session.sheet().tileWidth() * blocks.blockWidth(),
                      2 * m_session.sheet().tileHeight() * blocks.blockHeight());
    const int blockNumber = blocks.blockAt(QPoint(x / block.width(), y / block.height()));
    // Editing: the clicked tile cell becomes the selected entry and the editor's single cell.
    if (blocks.editing()) {
        const int c = x / cell.width(), r = y / cell.height();
        const int index = blocks.GetTilePos(c, r);
        blocks.setSelectedEntry(index);
        const TBlockMapState::EntryInfo info = blocks.entryInfo(index);
        TEditorBlock &editor = m_session.editorBlock();
        editor.setEditorBlock(1, 1);
        editor.EditorTilesRef()[0][0] = TEditorCell{info.index, info.h, info.v, info.value};
        switch (blocks.toolMode()) {
        // Draw writes the sheet's current bank as the entry's tile index.
        case TMapTool::Draw: {
            const int bank = m_session.sheet().Bank();
            m_stat1->setPanelText(2, hexPos(info.address) + QStringLiteral(" : ") + hexPos(bank, 4));
            blocks.editEntry(index, [bank](TBlock &e) { e.setIndex(uint16_t(bank)); });
            break;
        }
        case TMapTool::Edit:
            // Edit selects the entry's tile on the sheet and asks the editor to redraw.
            m_session.sheet().selectSlot(info.index);
            editor.requestEditorRedraw();
            break;
        default:
            m_session.maps().DataMapDraw();
            break;
        }
        UpdateTileInfo();
        return;
    }
    // A negative block number means the point holds no block.
    if (blockNumber < 0) return;
    m_session.sheet().setBank(blockNumber);
    TMapState &maps = m_session.maps();
    const TMapTool tool = maps.toolMode();
    // Replace and Type use the map state's tool mode, not the block map's.
    if (tool == TMapTool::Replace || tool == TMapTool::Type) {
        // The active map's cursor entry takes the block number, written at once.
        TMap &map = maps.ActiveMap();
        // A snapshot of the one cursor cell is taken before it is written.
        maps.snapshot(map, QRect(map.CDPosX(), map.CDPosY(), 1, 1));
        map.WriteIndex(uint16_t(blockNumber), tool == TMapTool::Type);
        // Only writes to the ROM map mark the document changed.
        if (&map == &maps.RomMap()) m_session.document().markChanged();
        // After a Type write, the bank follows the map's current index.
        if (tool == TMapTool::Type) m_session.sheet().setBank(map.Index());
        maps.DataMapDraw();
    }
    blocks.pickBlock(blockNumber);
}

void Tf_metatiles::MapImageMouseMove(QPoint pos)
{
    if (!m_session.document().FileLoaded()) return;
    const TBlockMapState &blocks = m_session.blockMap();
    const QSize cell = clickCell();
    // The pointer is clamped to the last pixel inside the sheet, not to the last full cell as on a
    // click.
    const int x = std::clamp(pos.x(), 0, std::max(m_sheet->width() - 1, 0));
    const int y = std::clamp(pos.y(), 0, std::max(m_sheet->height() - 1, 0));
    const int c = x / cell.width(), r = y / cell.height();
    if (blocks.editing()) {
        // While editing, the frame follows the pointer only with the Draw tool; outside editing it
        // follows in every tool except Draw.
        if (blocks.toolMode() == TMapTool::Draw)
            m_sheet->setFrame(QRect(QPoint(c * cell.width(), r * cell.height()), cell));
        const TBlockMapState::EntryInfo info = blocks.entryInfo(blocks.GetTilePos(c, r));
        m_stat1->setPanelText(2, hexPos(info.address) + QStringLiteral(" : ") + hexPos(info.index, 4));
        m_stat1->setPanelText(1, QStringLiteral("X, Y : ") + hexPos(c, 3) + QStringLiteral(" / ") + hexPos(r, 3));
        return;
    }
    if (m_session.maps().toolMode() != TMapTool::Draw)
        m_sheet->setFrame(QRect(QPoint(c * cell.width(), r * cell.height()), cell));
    const int block = blocks.blockAt(QPoint(c, r));
    if (block >= 0) {
        // A block's first entry is its number times the entries per block: block 3 with 4 entries
        // starts at entry 12.
        const int first = block * blocks.entriesPerBlock();
        const int64_t address =
            first < int(blocks.entries().size()) ? blocks.entries()[size_t(first)].Address() : blocks.DataPosition();
        m_stat1->setPanelText(2, hexPos(address) + QStringLiteral(" : ") + hexPos(block, 4));
    }
    m_stat1->setPanelText(1, QStringLiteral("X, Y : ") + hexPos(c, 3) + QStringLiteral(" / ") + hexPos(r, 3));
}

void Tf_metatiles::UpdateTileInfo()
{
    const TBlockMapState &blocks = m_session.blockMap();
    const TBlockMapState::EntryInfo info = blocks.entryInfo(blocks.selectedEntry());
    // hexedChange ignores edits while this flag is set.
    m_showingEntry = true;
    // Only the entry's own digits are shown: a one-byte entry with value 0x0123 shows "23".
    m_hexed->setText(hexPos(info.value, 4).right(2 * blocks.entrySize()));
    m_flipX->setChecked(info.h);
    m_flipY->setChecked(info.v);
    m_prt->setChecked(info.p);
    // A palette number outside the list is not shown. The palette is set with signals blocked.
    if (info.pal < m_palBox->count()) {
        const QSignalBlocker block(m_palBox);
        m_palBox->setCurrentIndex(info.pal);
    }
    m_showingEntry = false;
}

void Tf_metatiles::FlipXClick()
{
    const bool on = m_flipX->isChecked();
    // After each edit the controls are read back from the stored entry, so they show what was
    // actually kept.
    m_session.blockMap().editEntry(m_session.blockMap().selectedEntry(), [on](TBlock &e) { e.setH(on); });
    UpdateTileInfo();
}

void Tf_metatiles::FlipYClick()
{
    const bool on = m_flipY->isChecked();
    m_session.blockMap().editEntry(m_session.blockMap().selectedEntry(), [on](TBlock &e) { e.setV(on); });
    UpdateTileInfo();
}

void Tf_metatiles::PrtClick()
{
    const bool on = m_prt->isChecked();
    m_session.blockMap().editEntry(m_session.blockMap().selectedEntry(), [on](TBlock &e) { e.setP(on); });
    UpdateTileInfo();
}

void Tf_metatiles::PalBoxChange(int index)
{
    // The palette is the list index, since the list holds palettes 0, 1 and so on in order.
    m_session.blockMap().editEntry(m_session.blockMap().selectedEntry(),
                                   [index](TBlock &e) { e.setPal(uint8_t(index)); });
    UpdateTileInfo();
}

void Tf_metatiles::hexedChange(const QString &typed)
{
    if (m_showingEntry || !m_session.document().FileLoaded()) return;
    TBlockMapState &blocks = m_session.blockMap();
    const int digits = 2 * blocks.entrySize();
    // The text is cut to the entry's digit count and any non-digit becomes '0' ("1G" becomes
    // "10"). The cursor stays where it was, within the new length.
    QString text = typed.left(digits);
    for (QChar &c : text)
        if (!isHexDigit(c)) c = QLatin1Char('0');
    if (text != typed) {
        const int cursor = std::min(m_hexed->cursorPosition(), int(text.size()));
        m_hexed->setText(text);
        m_hexed->setCursorPosition(cursor);
    }
    // Nothing is written until every digit is present; a two-byte entry needs four.
    if (text.size() != digits) return;
    const uint16_t value = uint16_t(text.toUInt(nullptr, 16));
    const int index = blocks.selectedEntry();
    // Only the tile index is replaced.
    blocks.editEntry(index, [value](TBlock &e) { e.setIndex(value); });
    const TBlockMapState::EntryInfo info = blocks.entryInfo(index);
    m_stat1->setPanelText(2, hexPos(info.address) + QStringLiteral(" : ") + hexPos(info.value, 4));
    // All the text is selected, so the next digits typed replace the value.
    m_hexed->selectAll();
}

void Tf_metatiles::tbGoToClick()
{
    if (!m_session.document().FileLoaded() || !m_input) return;
    const qint64 v = m_input->InputBx(programTitle(), QStringLiteral("Перейти на позицию в файле:"), 10,
                                      TInputForm::addressCharmap());
    // InputBx returns -1 when cancelled or invalid.
    if (v < 0) return;
    m_session.blockMap().setDataPosition(v);
}

void Tf_metatiles::AddBookmarkClick()
{
    if (!m_session.document().FileLoaded() || !m_bookmarkDialog) return;
    const qint64 position = m_session.blockMap().DataPosition();
    bool ok = false;
    // The suggested name is the file name followed by the position in brackets.
    const QString name = m_bookmarkDialog->GetBookmark(
        QFileInfo(m_session.document().CurrentFileName()).fileName() + QStringLiteral(" [") + hexPos(position) +
            QStringLiteral("]"),
        &ok);
    if (ok) m_session.histories().addBookmark(name, position);
}

bool Tf_metatiles::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_palBox)
        return !static_cast<QKeyEvent *>(event)->text().isEmpty(); // typing into the list does nothing
    if (event->type() == QEvent::MouseButtonPress && watched == m_hexed && m_hexed->isEnabled())
        QTimer::singleShot(0, m_hexed, &QLineEdit::selectAll);
    return QWidget::eventFilter(watched, event);
}

void Tf_metatiles::showEvent(QShowEvent *event)
{
    // The window is placed only on its first showing; later showings keep wherever the user put
    // it.
    if (!m_placed) {
        m_placed = true;
        if (m_anchor) {
            // First placement: beside the main window, never over its title and menu bar.
            const QRect frame = m_anchor->frameGeometry();
            move(frame.right() + 8, frame.top());
        }
    }
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system.
    if (event->spontaneous()) return; // restored from a minimised state: nothing changes
    m_session.blockMap().setShown(true);
    m_sheet->resizeToSheet();
}

void Tf_metatiles::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) return; // minimised: the window is still shown
    // Only a hide made by code marks the block map as no longer shown.
    m_session.blockMap().setShown(false);
}

} // namespace ktm
