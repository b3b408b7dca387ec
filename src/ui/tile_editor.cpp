// The editor of the selected block of tiles: the block enlarged, drawing tools, and every change written
// straight back into the document.
#include "tile_editor.h"

#include "menu_command.h"
#include "core/palette.h"
#include "session/session.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/sheet_state.h"
#include "command_guard.h"
#include "color_dialog.h"
#include "core/bitmap_utils.h"
#include "core/color_word.h"
#include "core/common.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/tile_codec.h"
#include "file_dialogs.h"
#include "glyphs.h"
#include "palette_drawing.h"
#include "zoom_control.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ktm {

namespace {

// The filter is in the "description|pattern" form that askFileName takes, and both bitmap commands
// share it.
const QString kBitmapFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");
// These three sizes are added to the picture's size whenever the window is sized, in buildControls
// and in fitToZoom.
constexpr int kStripPanelWidth = 33;
constexpr int kToolBarWidth = 25;
constexpr int kButtonPanelHeight = 22;

// The table entry nearest to `c` by the sum of channel differences, the lowest index on ties: the entry
// an 8-bit surface stores when asked to paint colour `c`.
int nearestIndex(const QList<QRgb> &table, QRgb c)
{
    // Starting at INT_MAX lets the first entry always win over nothing; an empty table returns
    // index 0.
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < table.size(); ++i) {
        const QRgb t = table[i];
        const int d = std::abs(qRed(t) - qRed(c)) + std::abs(qGreen(t) - qGreen(c)) + std::abs(qBlue(t) - qBlue(c));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            // An exact match cannot be beaten, so the search stops there. Example: for c =
            // (10,20,30), entry 0 = (0,0,0) is 60 away and entry 1 = (12,18,30) is 4 away, so
            // entry 1 is chosen.
            if (d == 0)
                break;
        }
    }
    return best;
}

QRgb tableColor(const QList<QRgb> &table, int index)
{
    // The alpha byte is masked off so colours compare by RGB only; an index outside the table
    // reads as black (0).
    return index >= 0 && index < table.size() ? table[index] & 0xFFFFFF : 0;
}

} // namespace

// The enlarged editor picture ("Tile"); mouse input goes to the window's handlers.
class TEditorPicture : public QWidget
{
public:
    // The widget keeps a reference to the window's m_picture and only paints it; the window
    // renders into that image and calls update.
    TEditorPicture(Tteditform &form, const QImage &picture) : QWidget(&form), m_form(form), m_picture(picture)
    {
        setObjectName(QStringLiteral("Tile"));
        setCursor(Qt::CrossCursor);
        setMouseTracking(true);
        // Opaque painting is declared because paintEvent fills every exposed pixel itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const QRect exposed = event->rect();
        p.fillRect(exposed, Qt::black);
        // Only the exposed part, each picture pixel a zoom x zoom square (no smoothing).
        const QRect source = QRect(toPicture(exposed.topLeft()), toPicture(exposed.bottomRight())) & m_picture.rect();
        if (!source.isEmpty())
            p.drawImage(QRect(source.topLeft() * m_zoom, source.size() * m_zoom), m_picture, source);
    }
    // Mouse positions go to the window in picture pixels (zoom 1), so that a gesture lands on the same
    // pixel at every zoom.
    void mousePressEvent(QMouseEvent *e) override
    {
        m_form.TileMouseDown(e->button(), e->buttons(), toPicture(e->position()));
    }
    void mouseMoveEvent(QMouseEvent *e) override { m_form.TileMouseMove(e->buttons(), toPicture(e->position())); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_form.TileMouseUp(e->button(), toPicture(e->position())); }

public:
    // The display zoom (1 to 8, set through setDisplayZoom), separate from the editor's own image
    // zoom returned by zoom().
    int m_zoom = 1;
    QPoint toPicture(QPointF pos) const
    {
        // Floor keeps positions left of or above the widget negative, so trackPointer rejects them
        // instead of snapping them to pixel 0; e.g. x = -1 at zoom 2 gives -1, not 0.
        return QPoint(int(std::floor(pos.x() / m_zoom)), int(std::floor(pos.y() / m_zoom)));
    }

private:
    Tteditform &m_form;
    const QImage &m_picture;
};

// The colour strip ("c16im"): the current palette row as 16 swatches.
class TColorStripView : public QWidget
{
public:
    TColorStripView(Tteditform &form, QWidget *parent, const QImage &strip)
        : QWidget(parent), m_form(form), m_strip(strip)
    {
        setObjectName(QStringLiteral("c16im"));
        // The fixed size matches m_strip (30x256): c16imMouseDown reads each 16 pixels of height
        // as one swatch row.
        setFixedSize(30, 256);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_strip);
    }
    // A press and a double click both go to c16imMouseDown; the flag tells it to open the colour
    // dialog.
    void mousePressEvent(QMouseEvent *e) override { m_form.c16imMouseDown(e->button(), e->position().toPoint(), false); }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        m_form.c16imMouseDown(e->button(), e->position().toPoint(), true);
    }

private:
    Tteditform &m_form;
    const QImage &m_strip;
};

// m_image starts as an 8x8 indexed image, and the picture and strip start black; DrawTile and
// renderPicture replace them once a block is shown.
Tteditform::Tteditform(TSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_image(8, 8, QImage::Format_Indexed8),
      m_picture(256, 256, QImage::Format_RGB32), m_strip(30, 256, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("Tteditform"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Редактор выбранного тайла"));
    // The colour table is set at once, so the empty image already has colours before any file is
    // opened.
    m_image.setColorTable(m_session.Palette().BuildSetPalette());
    m_image.fill(0);
    m_picture.fill(Qt::black);
    m_strip.fill(Qt::black);
    buildControls();
    // The document tools stay disabled until fileOpened enables them.
    setDocumentControlsEnabled(false);
    RedrawPalette();

    connect(&m_session.document(), &TDocument::fileOpened, this, [this] { setDocumentControlsEnabled(true); });
    connect(&m_session.editorBlock(), &TEditorBlock::editorPictureShown, this, &Tteditform::showPicture);
    // While a picture stands in for the sheet, the editor's tools and picture are out of use.
    connect(&m_session.sheet(), &TSheetState::pictureModeChanged, this, [this](bool on) {
        // Leaving picture mode turns the tools back on only when a file is still loaded.
        setDocumentControlsEnabled(!on && m_session.document().FileLoaded());
        m_tile->setEnabled(!on);
    });
    connect(&m_session.document(), &TDocument::fileClosed, this, &Tteditform::documentClosed);
    connect(&m_session.editorBlock(), &TEditorBlock::editorTilesChanged, this, [this] {
        // A block picked in the tile viewer or a map window makes the editor live.
        if (m_session.document().FileLoaded())
            m_active = true;
        // DrawTile also runs without a file; the image is then filled with 0 and the picture stays
        // black.
        DrawTile();
    });
    connect(&m_session.sheet(), &TSheetState::sheetDrawn, this, [this] { DrawTile(); });
    connect(&m_session.sheet(), &TSheetState::sheetRecoloured, this, [this] { DrawTile(); });
    connect(&m_session.sheet(), &TSheetState::romPosChanged, this, [this] { updateCaption(); });
    connect(&m_session.sheet(), &TSheetState::bankChanged, this, [this] { updateCaption(); });
    connect(&m_session.editorBlock(), &TEditorBlock::editorBlockChanged, this, &Tteditform::updateRotateButtons);
    connect(&m_session.sheet(), &TSheetState::tileSizeChanged, this, &Tteditform::updateRotateButtons);
    connect(&m_session.display(), &TDisplaySettings::penModeChanged, this, &Tteditform::renderPicture);
    connect(&m_session.display(), &TDisplaySettings::gridColorsChanged, this, &Tteditform::renderPicture);
    connect(&m_session.Palette(), &TPaletteState::redrawPalette, this, &Tteditform::RedrawPalette);
    connect(&m_session.Palette(), &TPaletteState::paletteChanged, this, [this] {
        RedrawPalette();
        // With a file, DrawTile rebuilds the image from the block; without one only the editor
        // image's colour table is refreshed.
        if (m_session.document().FileLoaded()) {
            DrawTile();
        } else {
            m_image.setColorTable(m_session.Palette().BuildSetPalette());
        }
    });
}

void Tteditform::buildControls()
{
    // Each button of the top row takes the row's height, so the row stays kButtonPanelHeight tall.
    auto flatButton = [this](QWidget *parent, const char *name, const QString &hint, TGlyph glyph) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(glyphIcon(glyph));
        b->setAutoRaise(true);
        b->setFixedSize(23, kButtonPanelHeight);
        return b;
    };
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("geditpan"));
    panel->setFixedHeight(kButtonPanelHeight);
    auto *top = new QHBoxLayout(panel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_mvLeft = flatButton(panel, "MvLeftBtn", QStringLiteral("Сдвинуть влево"), TGlyph::ShiftLeft);
    m_mvRight = flatButton(panel, "MvRightBtn", QStringLiteral("Сдвинуть вправо"), TGlyph::ShiftRight);
    m_mvUp = flatButton(panel, "MvUpBtn", QStringLiteral("Сдвинуть вверх"), TGlyph::ShiftUp);
    m_mvDown = flatButton(panel, "MvDownBtn", QStringLiteral("Сдвинуть вниз"), TGlyph::ShiftDown);
    m_flip = flatButton(panel, "FlipBtn", QStringLiteral("Отразить горизонтально"), TGlyph::FlipHorizontal);
    m_flip2 = flatButton(panel, "Flip2Btn", QStringLiteral("Отразить вертикально"), TGlyph::FlipVertical);
    m_rotLeft = flatButton(panel, "RotLeftBtn", QStringLiteral("Повернуть налево"), TGlyph::RotateLeft);
    m_rotRight = flatButton(panel, "RotRightBtn", QStringLiteral("Повернуть направо"), TGlyph::RotateRight);
    m_clear = flatButton(panel, "ClearBtn", QStringLiteral("Очистить"), TGlyph::Clear);
    for (QToolButton *b : {m_mvLeft, m_mvRight, m_mvUp, m_mvDown, m_flip, m_flip2, m_rotLeft, m_rotRight, m_clear})
        top->addWidget(b);
    m_zoomx = new QComboBox(panel);
    m_zoomx->setObjectName(QStringLiteral("zoomx"));
    m_zoomx->setToolTip(QStringLiteral("Zoom size"));
    m_zoomx->setFixedHeight(kButtonPanelHeight);
    // One entry per 128 pixels of screen width, starting at twice 128.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Example: a 1920-pixel-wide screen gives k = 15, so entries "Zoom x2" to "Zoom x15"; with no
    // screen k = 2 gives the single entry "Zoom x2". zoomxChange turns entry index i into a view
    // of 256 + 128*i pixels, so "Zoom xn" means a view of 128*n pixels.
    const int k = screen ? screen->geometry().width() / 128 : 2;
    for (int n = 2; n <= k; ++n)
        m_zoomx->addItem(QStringLiteral("Zoom x") + QString::number(n));
    // A screen narrower than 256 pixels gives no entries, and nothing is selected.
    if (m_zoomx->count() > 0)
        m_zoomx->setCurrentIndex(0);
    top->addWidget(m_zoomx);
    top->addStretch(1);

    m_tile = new TEditorPicture(*this, m_picture);
    // The picture widget is sized here at display zoom 1; setDisplayZoom below resizes it to the
    // stored zoom.
    m_tile->setFixedSize(m_viewWidth, m_viewHeight);
    // The picture scrolls when its zoom makes it larger than the window; at zoom 1 it fits exactly.
    m_tileBox = new QScrollArea(this);
    m_tileBox->setObjectName(QStringLiteral("TileBox"));
    m_tileBox->setFrameShape(QFrame::NoFrame);
    m_tileBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tileBox->setWidget(m_tile);
    m_tileBox->setMinimumSize(m_viewWidth, m_viewHeight);

    auto *stripPanel = new QWidget(this);
    stripPanel->setObjectName(QStringLiteral("pnl1"));
    stripPanel->setFixedWidth(kStripPanelWidth);
    auto *stripLayout = new QVBoxLayout(stripPanel);
    stripLayout->setContentsMargins(1, 0, 2, 0);
    m_c16im = new TColorStripView(*this, stripPanel, m_strip);
    stripLayout->addWidget(m_c16im);
    stripLayout->addStretch(1);

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tlb1"));
    toolBar->setOrientation(Qt::Vertical);
    toolBar->setFixedWidth(kToolBarWidth);
    toolBar->setIconSize(QSize(16, 16));
    auto toolButton = [toolBar](const char *name, const QString &hint, TGlyph glyph, bool checkable) {
        auto *b = new QToolButton(toolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(glyphIcon(glyph));
        b->setAutoRaise(true);
        b->setCheckable(checkable);
        toolBar->addWidget(b);
        return b;
    };
    m_openBitmap = toolButton("tbOpenBitmap", QStringLiteral("Открыть картинку тайла для вставки"), TGlyph::OpenBitmap,
                              false);
    m_saveBitmap = toolButton("tbSaveBitmap", QStringLiteral("Сохранить редактируемый тайл в bitmap"),
                              TGlyph::SaveBitmap, false);
    m_grid = toolButton("tbShowGrid", QStringLiteral("Нарисовать сетку"), TGlyph::Grid, true);
    m_pen = toolButton("tbPen", QString(), TGlyph::Pen, true);
    m_filler = toolButton("tbFiller", QString(), TGlyph::Fill, true);
    m_filler->setText(QStringLiteral("tbFill"));
    m_dropper = toolButton("tbEditDropper", QString(), TGlyph::Dropper, false);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(m_tileBox, 1);
    middle->addWidget(stripPanel);
    middle->addWidget(toolBar);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    root->addWidget(panel);
    root->addLayout(middle, 1);
    // The first window size is the view plus the strip, the toolbar and the button row, plus the
    // root layout's spacing of 2.
    resize(m_viewWidth + kStripPanelWidth + kToolBarWidth, m_viewHeight + kButtonPanelHeight + 2);
    // The display zoom stored for the tile editor is applied at once; later changes arrive through
    // zoomChanged.
    setDisplayZoom(m_session.display().Zoom(zvTileEditor));
    new TZoomControl(m_session.display(), zvTileEditor, this, {m_tile, m_tileBox->viewport()});
    connect(&m_session.display(), &TDisplaySettings::zoomChanged, this, [this](TZoomView view, int zoom) {
        if (view == zvTileEditor)
            setDisplayZoom(zoom);
    });

    // Shift+Delete clears like the Clear button. The action is kept in m_menuActions, so
    // setDocumentControlsEnabled turns it on and off with the buttons.
    QAction *clearAction = menuCommand(this, QStringLiteral("ClearSelectedTile"), QStringLiteral("Очистить выбранный тайл"),
                                       QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    connect(clearAction, &QAction::triggered, this, &Tteditform::ClearBtnClick);
    m_menuActions << clearAction;

    connect(m_mvLeft, &QToolButton::clicked, this, [this] { shiftImage(sdLeft); });
    connect(m_mvRight, &QToolButton::clicked, this, [this] { shiftImage(sdRight); });
    connect(m_mvUp, &QToolButton::clicked, this, [this] { shiftImage(sdUp); });
    connect(m_mvDown, &QToolButton::clicked, this, [this] { shiftImage(sdDown); });
    connect(m_flip, &QToolButton::clicked, this, [this] { flipImage(true, false); });
    connect(m_flip2, &QToolButton::clicked, this, [this] { flipImage(false, true); });
    // Rotate90 gets 90 for the left turn and 270 for the right turn.
    connect(m_rotLeft, &QToolButton::clicked, this, [this] { rotateImage(90); });
    connect(m_rotRight, &QToolButton::clicked, this, [this] { rotateImage(270); });
    connect(m_clear, &QToolButton::clicked, this, &Tteditform::ClearBtnClick);
    // The two bitmap commands can throw KtmError on an unreadable or unwritable file, so they run
    // through guarded.
    connect(m_openBitmap, &QToolButton::clicked, this, guarded([this] { tbOpenBitmapClick(); }));
    connect(m_saveBitmap, &QToolButton::clicked, this, guarded([this] { tbSaveBitmapClick(); }));
    connect(m_grid, &QToolButton::clicked, this, &Tteditform::tbShowGridClick);
    connect(m_pen, &QToolButton::clicked, this, [this] { selectTool(etPen); });
    connect(m_filler, &QToolButton::clicked, this, [this] { selectTool(etFill); });
    connect(m_dropper, &QToolButton::clicked, this, [this] { selectTool(etPicker); });
    connect(m_zoomx, &QComboBox::activated, this, &Tteditform::zoomxChange);
}

void Tteditform::setDocumentControlsEnabled(bool on)
{
    // The rotate buttons are left out of this list: updateRotateButtons also checks the block's
    // shape.
    for (QWidget *w : std::initializer_list<QWidget *>{m_mvLeft, m_mvRight, m_mvUp, m_mvDown, m_flip, m_flip2, m_clear,
                                                       m_grid, m_openBitmap, m_saveBitmap, m_pen, m_dropper, m_filler,
                                                       m_zoomx})
        w->setEnabled(on);
    for (QAction *a : m_menuActions)
        a->setEnabled(on);
    // The checked state of the pen and fill buttons also depends on whether a file is loaded, so
    // it is refreshed here too.
    updateRotateButtons();
    updateToolButtons();
}

void Tteditform::updateRotateButtons()
{
    // A quarter turn of a non-square picture would squeeze it: the turns need a square block of square tiles.
    const bool square = m_session.editorBlock().EditorTilesWide() == m_session.editorBlock().EditorTilesHigh() &&
                        m_session.sheet().tileWidth() == m_session.sheet().tileHeight();
    m_rotLeft->setEnabled(m_session.document().FileLoaded() && square);
    m_rotRight->setEnabled(m_session.document().FileLoaded() && square);
}

void Tteditform::updateToolButtons()
{
    // Without a document the pen button is released too.
    const bool open = m_session.document().FileLoaded();
    m_pen->setChecked(open && m_tool == etPen);
    m_filler->setChecked(open && m_tool == etFill);
}

void Tteditform::documentClosed()
{
    setDocumentControlsEnabled(false);
    m_image.fill(0);
    m_picture.fill(Qt::black);
    // Marking the picture not rendered makes the next renderPicture draw again instead of matching
    // the stored key.
    m_pictureRendered = false;
    m_tile->update();
    updateCaption();
}

int Tteditform::zoom() const
{
    // The largest whole zoom at which the image fits the view. E.g. a 16x16 image in a 256x256
    // view gives 16, and a 16x32 image gives min(16, 8) = 8. An empty side counts as 1, and the
    // result is never below 1.
    const int w = std::max(m_image.width(), 1), h = std::max(m_image.height(), 1);
    return std::max(std::min(m_viewWidth / w, m_viewHeight / h), 1);
}

void Tteditform::updateCaption()
{
    if (!m_session.document().FileLoaded()) {
        setWindowTitle(QStringLiteral("Редактор выбранного тайла")); // no tile of a file is shown
        return;
    }
    // The tile the editor shows first (its top left cell): the selected tile, or the first tile of a
    // block picked in the block map, where the selected number is the block's.
    const TEditorBlock &block = m_session.editorBlock();
    // When the block is empty the value is -1, and the sheet's bank is used instead.
    const int shown = block.EditorTilesWide() > 0 && block.EditorTilesHigh() > 0 ? block.EditorTiles()[0][0].tile : -1;
    const int bank = shown >= 0 ? shown : m_session.sheet().Bank();
    const TTileFormat f = m_session.sheet().tileFormat();
    // The address is ROMpos plus the tile number times the bytes per tile; e.g. 8x8 tiles at 2 bpp
    // take 16 bytes, so tile 3 with ROMpos 0x100 lies at 0x130.
    const qint64 address =
        m_session.sheet().ROMpos() + qint64(bank) * f.tileWidth() * f.tileHeight() * f.bpp() / 8;
    // Only the low 16 bits of the number appear in the caption, as 4 hex digits.
    setWindowTitle(QStringLiteral("Тайл #") + hexPos(bank & 0xFFFF, 4) + QStringLiteral(" - [") +
                   hexPos(address, 8) + QStringLiteral("]"));
}

void Tteditform::DrawTile()
{
    // Each tile of the block: its sheet cell's pixel values, mirrored as the grid entry says.
    m_image = m_session.editorBlock().composeEditorImage();
    if (!m_session.document().FileLoaded())
        m_image.fill(0); // black: the sheet image may still hold a closed file's tiles
    updateCaption();
    renderPicture();
}

void Tteditform::renderPicture()
{
    // The picture follows the current view size, which zoomxChange can change.
    if (m_picture.size() != QSize(m_viewWidth, m_viewHeight))
        m_picture = QImage(m_viewWidth, m_viewHeight, QImage::Format_RGB32);
    const bool loaded = m_session.document().FileLoaded();
    const int z = zoom();
    // The picture depends on the editor image (its pixels and colours) and on these; while neither
    // changed, as when the sheet scrolls over the same bytes, it is left as it is.
    const std::array<qint64, 9> key{m_viewWidth, m_viewHeight, loaded, z, m_showGrid,
                                    m_session.display().GridColor(0), m_session.display().GridColor(1),
                                    m_session.display().PenMode(),
                                    qint64(m_session.sheet().tileWidth()) << 32 | m_session.sheet().tileHeight()};
    // The tile size is packed with the width in the high 32 bits and the height in the low bits.
    // Without a file the image is not compared, since the picture is black anyway.
    if (m_pictureRendered && key == m_renderedKey && (!loaded || m_image == m_renderedImage))
        return;
    // The key and a copy of the image are stored before drawing, so the next call with the same
    // inputs returns early.
    m_renderedKey = key;
    m_renderedImage = m_image;
    m_pictureRendered = true;
    if (!loaded) {
        m_picture.fill(Qt::black);
        m_tile->update(); // without a file the picture stays black
        return;
    }
    // Every image is drawn at the same whole zoom the mouse uses, so each view pixel maps to the
    // image pixel shown under it.
    if (m_image.width() * z < m_viewWidth || m_image.height() * z < m_viewHeight)
        m_picture.fill(Qt::black);
    // ZoomIndexed8 is tried first. If it reports failure, QPainter scales the image at the same
    // zoom without smoothing, so the grid and the mouse still line up.
    if (!ZoomIndexed8(m_image, z, z, m_picture)) {
        m_picture.fill(Qt::black);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(0, 0, m_image.width() * z, m_image.height() * z), m_image);
    }
    if (m_showGrid)
        DrawEditorGrid(m_picture, z, z, m_session.sheet().tileHeight(), m_session.sheet().tileWidth(),
                       colorWordToRgb(m_session.display().GridColor(0)), colorWordToRgb(m_session.display().GridColor(1)),
                       m_session.display().PenMode());
    m_tile->update();
}

void Tteditform::showPicture(const QImage &image, const QSize &displaySize)
{
    m_pictureRendered = false; // the tiles come back with the next redraw
    if (m_picture.size() != QSize(m_viewWidth, m_viewHeight))
        m_picture = QImage(m_viewWidth, m_viewHeight, QImage::Format_RGB32);
    // A grey fill surrounds the shown picture wherever it does not cover the view.
    m_picture.fill(QColor(0x6B, 0x6B, 0x6B));
    if (!image.isNull()) {
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The picture is drawn from the top-left corner at displaySize, without smoothing.
        p.drawImage(QRect(QPoint(0, 0), displaySize), image);
    }
    m_tile->update();
}

void Tteditform::RedrawPalette()
{
    drawColorStrip(m_strip, m_session.Palette(), font());
    if (m_c16im)
        m_c16im->update();
}

void Tteditform::takeSnapshot()
{
    // The undo snapshot covers the sheet from ROMpos (sheetSnapshotSize for MaxTilesCount tiles)
    // and is taken before each change is written.
    m_session.document().RomBuffer().CreateUndoBuffer(m_session.sheet().ROMpos(), m_session.sheet().sheetSnapshotSize(m_session.sheet().MaxTilesCount()));
}

void Tteditform::WriteEditorImage()
{
    // In picture mode the sheet shows a picture rather than the document's tiles, so nothing is
    // written.
    if (m_session.sheet().pictureMode())
        return;
    takeSnapshot();
    TBitStream &buffer = m_session.document().RomBuffer();
    const TTileFormat format = m_session.sheet().tileFormat();
    // The whole edited image is encoded back into the document's bytes at the block's tiles; the
    // sheet and the editor are then redrawn from those bytes.
    EncodeEditorImage(buffer, format, m_session.sheet().ROMpos(), m_image, m_session.editorBlock().EditorTiles());
    m_session.sheet().DrawTileMap();
    DrawTile();
}

void Tteditform::commandDone(bool redrawSheet)
{
    // Clearing needs this redraw because it writes pixel by pixel without WriteEditorImage; flips,
    // rotations and bitmap imports pass false because WriteEditorImage has already redrawn.
    if (redrawSheet) {
        m_session.sheet().DrawTileMap();
        DrawTile();
    }
    // Every command marks the document changed, whether or not it redraws.
    m_session.document().markChanged();
}

void Tteditform::shiftImage(int direction)
{
    if (!m_session.document().FileLoaded())
        return;
    ShiftBitmap(m_image, direction);
    WriteEditorImage();
    commandDone(true);
}

void Tteditform::flipImage(bool horizontal, bool vertical)
{
    if (!m_session.document().FileLoaded())
        return;
    FlipBitmap(m_image, horizontal, vertical);
    WriteEditorImage();
    commandDone(false);
}

void Tteditform::rotateImage(int angle)
{
    if (!m_session.document().FileLoaded())
        return;
    Rotate90(angle, m_image);
    WriteEditorImage();
    commandDone(false);
}

void Tteditform::ClearBtnClick()
{
    if (!m_session.document().FileLoaded())
        return;
    takeSnapshot();
    const uint8_t background = m_session.Palette().Background();
    // Only the top-left 8x8 pixels are cleared, so on a 16x16 block the other three quarters keep
    // their pixels; each cleared pixel is encoded into the document on its own.
    const int rows = std::min(m_image.height(), 8), columns = std::min(m_image.width(), 8);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            m_image.scanLine(y)[x] = background;
            EncodeEditorPixel(m_session.document().RomBuffer(), m_session.sheet().tileFormat(), m_session.sheet().ROMpos(), m_image,
                              m_session.editorBlock().EditorTiles(), x, y);
        }
    commandDone(true);
}

void Tteditform::tbOpenBitmapClick()
{
    if (!m_session.document().FileLoaded())
        return;
    const QString path = askFileName(this, {QStringLiteral("Открыть"), kBitmapFilter, QStringLiteral("bmp"), false});
    if (path.isEmpty())
        return;
    QImage loaded;
    // The throw comes before any change, so the image and the document stay as they were.
    if (!loaded.load(path))
        throw KtmError(QStringLiteral("Cannot read bitmap \"%1\".").arg(path));
    // A smaller bitmap is accepted: it fills the top-left corner, and the rest of the image keeps
    // its pixels.
    if (loaded.width() > m_image.width() || loaded.height() > m_image.height()) {
        QMessageBox::critical(this, programTitle(), QStringLiteral("Импортируемое изображение превышает допустимые пределы!"));
        return;
    }
    // Colours become the nearest entries of the editor image's palette.
    const QImage mapped = loaded.convertToFormat(QImage::Format_RGB32)
                              .convertToFormat(QImage::Format_Indexed8, m_image.colorTable(), Qt::ThresholdDither);
    for (int y = 0; y < mapped.height(); ++y)
        memcpy(m_image.scanLine(y), mapped.constScanLine(y), size_t(mapped.width()));
    WriteEditorImage();
    commandDone(false);
}

void Tteditform::tbSaveBitmapClick()
{
    if (!m_session.document().FileLoaded())
        return;
    const QString path = askFileName(this, {QStringLiteral("Сохранить"), kBitmapFilter, QStringLiteral("bmp"), true});
    if (path.isEmpty())
        return;
    // The copy is given the current set palette, so the saved colours match the palette as it is
    // now.
    QImage out = m_image;
    out.setColorTable(m_session.Palette().BuildSetPalette());
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    // The bitmap is encoded into memory first, so an encoding failure throws before any file is
    // written.
    if (!out.save(&device, "BMP"))
        throw KtmError(QStringLiteral("Cannot write file \"%1\". The bitmap could not be encoded.").arg(path));
    writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
}

void Tteditform::tbShowGridClick()
{
    m_showGrid = !m_showGrid;
    m_grid->setChecked(m_showGrid);
    // DrawTile calls renderPicture, whose key includes m_showGrid, so the picture is drawn again
    // with or without the grid.
    DrawTile();
}

void Tteditform::selectTool(TEditorTool tool)
{
    // Choosing the picker remembers the tool in use, so a pick returns to the pen or fill;
    // choosing the picker twice does not overwrite that tool with the picker.
    if (tool == etPicker && m_tool != etPicker)
        m_toolBeforePicker = m_tool;
    m_tool = tool;
    updateToolButtons();
}

void Tteditform::zoomxChange(int index)
{
    if (index < 0)
        return;
    // Index 0 gives a 256x256 view and index 2 a 512x512 view.
    m_viewWidth = m_viewHeight = 256 + 128 * index;
    m_tileBox->setMinimumSize(m_viewWidth, m_viewHeight);
    fitToZoom();
    DrawTile();
}

int Tteditform::displayZoom() const
{
    return m_tile->m_zoom;
}

void Tteditform::setDisplayZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 8);
    // The early return skips the resize only when the zoom and the widget's size both already
    // match.
    if (zoom == m_tile->m_zoom && m_tile->size() == QSize(m_viewWidth, m_viewHeight) * zoom)
        return;
    m_tile->m_zoom = zoom;
    fitToZoom();
    m_tile->update();
}

void Tteditform::fitToZoom()
{
    const int z = m_tile->m_zoom;
    m_tile->setFixedSize(m_viewWidth * z, m_viewHeight * z);
    // The window grows to show the whole picture where the screen has room; beyond that it scrolls.
    QSize want(m_viewWidth * z + kStripPanelWidth + kToolBarWidth, m_viewHeight * z + kButtonPanelHeight + 2);
    // The window's own screen is used, or else the primary screen.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(16, 48); // the window frame
        // The size is capped by the screen's room but never falls below the layout's minimum.
        want = want.boundedTo(room).expandedTo(minimumSizeHint());
    }
    resize(want);
}

bool Tteditform::trackPointer(QPoint pos)
{
    const int z = zoom();
    // pos is in widget pixels at display zoom 1, while the image is drawn at zoom() per pixel, so
    // the image pixel is pos / z; e.g. at zoom 16, (35, 3) is pixel (2, 0).
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= m_image.width() * z || pos.y() >= m_image.height() * z)
        return false;
    m_pointer = QPoint(pos.x() / z, pos.y() / z);
    return true;
}

void Tteditform::paintPointerPixel()
{
    // The pixel goes into m_image and the document at once. No snapshot is taken here:
    // TileMouseDown takes one when the pen stroke starts.
    m_image.scanLine(m_pointer.y())[m_pointer.x()] = m_session.Palette().Foreground();
    EncodeEditorPixel(m_session.document().RomBuffer(), m_session.sheet().tileFormat(), m_session.sheet().ROMpos(), m_image,
                      m_session.editorBlock().EditorTiles(), m_pointer.x(), m_pointer.y());
    renderPicture();
}

void Tteditform::TileMouseMove(Qt::MouseButtons buttons, QPoint pos)
{
    // m_active is set only once a block has been picked. Moves outside the image are ignored, so a
    // drag that leaves the image paints again when it comes back.
    if (!m_active || !trackPointer(pos))
        return;
    if (!m_session.document().FileLoaded() || !(buttons & Qt::LeftButton))
        return;
    // A left drag paints with the pen whatever tool is chosen.
    paintPointerPixel();
}

void Tteditform::TileMouseDown(Qt::MouseButton, Qt::MouseButtons buttons, QPoint pos)
{
    if (!m_active)
        return;
    if (!trackPointer(pos) || !m_session.document().FileLoaded())
        return;
    switch (m_tool) {
    case etPen:
        // One snapshot covers a whole pen stroke, taken before its first pixel; the press itself
        // paints through TileMouseMove.
        takeSnapshot();
        TileMouseMove(buttons, pos);
        break;
    case etFill:
        // The fill changes only m_image; WriteEditorImage then takes its own snapshot and encodes
        // the image.
        floodFill(m_pointer);
        WriteEditorImage();
        break;
    case etPicker:
        // The pixel's value becomes the foreground index, and the tool used before the picker
        // comes back.
        m_session.Palette().setForeground(m_image.constScanLine(m_pointer.y())[m_pointer.x()]);
        selectTool(m_toolBeforePicker);
        break;
    }
}

bool Tteditform::placePickedTile(QPoint globalPos)
{
    // Returns true only when the session placed the bank; the global position is turned into a
    // tile cell offset within the block.
    if (!isVisible() || !m_session.document().FileLoaded())
        return false;
    // Only where the picture itself is under the pointer (not another window over it).
    const QWidget *under = QApplication::widgetAt(globalPos);
    if (under != m_tile && !m_tile->isAncestorOf(under)) return false;
    const QPoint pos = m_tile->toPicture(m_tile->mapFromGlobal(QPointF(globalPos)));
    const int z = zoom();
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= m_image.width() * z || pos.y() >= m_image.height() * z)
        return false; // beside the image
    // Example: at zoom() 16 with 8x8 tiles, picture pixel (200, 40) is image pixel (12, 2), which
    // lies in cell (1, 0).
    const QPoint offset(pos.x() / z / m_session.sheet().tileWidth(),
                        pos.y() / z / m_session.sheet().tileHeight());
    return m_session.placeBankAtCursorOffset(offset);
}

void Tteditform::TileMouseUp(Qt::MouseButton, QPoint)
{
    if (!m_active || !m_session.document().FileLoaded())
        return;
    // A release marks the document changed and redraws the sheet once for the whole stroke, rather
    // than once per painted pixel; fill and picker clicks pass through here too.
    m_session.document().markChanged();
    m_session.sheet().DrawTileMap();
    DrawTile();
}

void Tteditform::floodFill(QPoint from)
{
    // The connected area (4-neighbours) of pixels showing the colour of the start pixel is painted with
    // the table entry nearest to the foreground colour; values that look alike count as one area.
    const QList<QRgb> table = m_image.colorTable();
    // The foreground colour is masked to RGB, and the fill value is its nearest table entry, the
    // lowest index on ties.
    const QRgb fill = toQRgb(m_session.Palette().GetCol(m_session.Palette().Foreground())) & 0xFFFFFF;
    const uint8_t value = uint8_t(nearestIndex(table, fill));
    const int w = m_image.width(), h = m_image.height();
    // The area is matched by table colour rather than index, so indices with equal colours join
    // it; an index beyond the table reads as black.
    const QRgb target = tableColor(table, m_image.constScanLine(from.y())[from.x()]);
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<QPoint> stack{from};
    // A pixel is marked when pushed, so each is pushed at most once, and the loop ends even when
    // the fill colour equals the area's colour.
    seen[size_t(from.y()) * size_t(w) + size_t(from.x())] = 1;
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        m_image.scanLine(p.y())[p.x()] = value;
        const QPoint next[4] = {{p.x() - 1, p.y()}, {p.x() + 1, p.y()}, {p.x(), p.y() - 1}, {p.x(), p.y() + 1}};
        for (const QPoint &n : next) {
            if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h)
                continue;
            uint8_t &s = seen[size_t(n.y()) * size_t(w) + size_t(n.x())];
            if (s || tableColor(table, m_image.constScanLine(n.y())[n.x()]) != target)
                continue;
            s = 1;
            stack.push_back(n);
        }
    }
}

void Tteditform::c16imMouseDown(Qt::MouseButton button, QPoint pos, bool doubleClick)
{
    TPaletteState &pal = m_session.Palette();
    // y is clamped to 0..255 and each 16 pixels make one row, so rows run 0..15. Example with
    // colorCount 4: y = 100 gives row 6, so entry 2 of small palette set 1.
    const int row = std::clamp(pos.y(), 0, 255) / 16;
    const int n = pal.colorCount();
    const int v = row % n;
    pal.setSmallPalSet(row / n);
    // Any button other than the left one picks the background colour.
    if (button != Qt::LeftButton) {
        pal.setBackground(v);
        return;
    }
    if (doubleClick) {
        // A double click opens the colour dialog on entry v. If the dialog gives no colour,
        // nothing is changed, but v still becomes the foreground below.
        if (const auto c = askColor(this, QColor::fromRgb(toQRgb(pal.GetCol(v))))) {
            pal.SetCol(v, colorWordFromQRgb(c->rgb()));
            if (m_session.document().FileLoaded())
                m_session.sheet().DrawTileMap();
        }
    }
    // The foreground is set last, so a double click both edits entry v and selects it.
    pal.setForeground(v);
}

} // namespace ktm
