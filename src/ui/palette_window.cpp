// The palette window: the colour table picture, its mouse handling and the palette file buttons.
#include "palette_window.h"

#include "core/palette.h"
#include "session/session.h"
#include "session/document.h"
#include "color_dialog.h"
#include "command_guard.h"
#include "palette_commands.h"
#include "palette_drawing.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace ktm {

// The 256 x 256 picture; presses go to the window's FormMouseDown.
class TPalImage : public QWidget
{
public:
    // Keeps a reference to the form's m_picture rather than a copy, so each repaint shows whatever
    // RedrawPalette last drew there; the form owns both the picture and this child widget.
    TPalImage(TPalForm &form, const QImage &picture) : QWidget(&form), m_form(form), m_picture(picture)
    {
        setObjectName(QStringLiteral("PalImage"));
        // The fixed 256 x 256 matches the picture; inside the 127-high window the scroll area can
        // show only part of the 16 rows, so it scrolls vertically.
        setFixedSize(256, 256);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_picture);
    }
    // The picture is drawn at (0, 0), so widget coordinates are picture coordinates here.
    void mousePressEvent(QMouseEvent *e) override { m_form.FormMouseDown(e->button(), e->position().toPoint(), false); }
    // Qt sends a press before the double click, so a left double click first runs FormMouseDown as
    // a plain press that sets Foreground, then again with doubleClick true to edit the colour.
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        m_form.FormMouseDown(e->button(), e->position().toPoint(), true);
    }

private:
    TPalForm &m_form;
    const QImage &m_picture;
};

TPalForm::TPalForm(TSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_picture(256, 256, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("TPalForm"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Палитра"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("scrlbx1"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always on so the width computed below can count it; a single step of 16 scrolls
    // exactly one 16-pixel row.
    m_scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollBox->verticalScrollBar()->setSingleStep(16);
    m_image = new TPalImage(*this, m_picture);
    m_scrollBox->setWidget(m_image);
    layout->addWidget(m_scrollBox, 1);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tlb1"));
    m_toolBar->setOrientation(Qt::Vertical);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto addButton = [this](const char *name, const QString &caption, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(m_toolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        m_toolBar->addWidget(b);
        return b;
    };
    connect(addButton("tbOpenaPal", QStringLiteral("Открыть..."), QStyle::SP_DialogOpenButton),
            &QToolButton::clicked, this, guarded([this] { tbOpenaPalClick(); }));
    connect(addButton("tbSavePal", QStringLiteral("Загрузить..."), QStyle::SP_DialogSaveButton),
            &QToolButton::clicked, this, guarded([this] { tbSavePalClick(); }));
    layout->addWidget(m_toolBar);

    // The window is as wide as its picture needs: all 16 columns (and the markers in the last one) show
    // beside the vertical scroll bar and the tool bar, with no horizontal scrolling; 127 high.
    ensurePolished();
    // Read after ensurePolished so the style's final metrics apply; with a 16-pixel bar the scroll
    // area is 256 + 16 = 272 wide.
    int scrollBarWidth = m_scrollBox->verticalScrollBar()->sizeHint().width();
    // In styles that frame only the contents, a gap separates the bar from the viewport; without
    // adding it the last column and its markers would be cut off.
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, m_scrollBox))
        scrollBarWidth += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, m_scrollBox);
    m_scrollBox->setFixedWidth(m_image->width() + scrollBarWidth);
    setFixedSize(m_scrollBox->width() + m_toolBar->sizeHint().width(), 127);

    // Both signals lead to the same full redraw of the picture.
    connect(&m_session.Palette(), &TPaletteState::redrawPalette, this, &TPalForm::RedrawPalette);
    connect(&m_session.Palette(), &TPaletteState::paletteChanged, this, &TPalForm::RedrawPalette);
    // Paints the picture once, so it is never shown blank before the first signal.
    RedrawPalette();
}

void TPalForm::RedrawPalette()
{
    // Uses the window's font so the marker letters match the rest of the window.
    drawPalettePicture(m_picture, m_session.Palette(), font());
    m_image->update();
}

void TPalForm::FormMouseDown(Qt::MouseButton button, QPoint pos, bool doubleClick)
{
    if (!m_session.document().FileLoaded())
        return;
    TPaletteState &pal = m_session.Palette();
    // Presses beyond the picture's edge count as its last row or column.
    const int x = std::clamp(pos.x(), 0, 255);
    const int y = std::clamp(pos.y(), 0, 255);
    // Kept to tell afterwards whether the row changed and the tile views need drawing again.
    const int oldRow = pal.BigPalSet();
    pal.setBigPalSet(y / 16);
    // The entry under the press, e.g. a press at (100, 40) gives row 2 and column 6, so a = 2 * 16
    // + 6 = 38.
    const int a = pal.BigPalSet() * 16 + x / 16;
    const int n = pal.colorCount();
    if (button != Qt::LeftButton) {
        // The pixel value is the entry taken mod N, e.g. with N = 4, entry 38 gives Background 2.
        pal.setBackground(a % n);
    } else {
        if (doubleClick) {
            // A cancelled colour dialog gives no value and leaves the entry as it was.
            if (const auto c = askColor(this, QColor::fromRgb(toQRgb(pal.GetColor(a))))) {
                pal.SetColor(a, colorWordFromQRgb(c->rgb()));
                pal.requestTileViewsRedraw();
            }
        }
        // Foreground is set even when the colour dialog was cancelled.
        pal.setForeground(a % n);
    }
    // A row change asks for one more redraw, which can follow the one requested after a colour
    // edit.
    if (pal.BigPalSet() != oldRow)
        pal.requestTileViewsRedraw();
}

void TPalForm::tbOpenaPalClick()
{
    LoadPaletteFromFileClick(this, m_session);
}

void TPalForm::tbSavePalClick()
{
    SavePaletteToFileClick(this, m_session);
}

} // namespace ktm
