// TfmPrinting: the hex editor's print window.
#include "print_window.h"

#include "dialog_placement.h"
#include "hex_editor.h"
#include "hex_print.h"
#include "print_progress_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace ktm {

// The constructor builds the whole window: a top row with the page and zoom spin boxes and the
// Setup, Print and Close buttons, then a left column of range, margin and option controls beside a
// scrolling preview picture. The widgets are filled from the editor's print options later, in
// showEvent, not here. The connections made at the end write the user's edits back into those
// options.
TfmPrinting::TfmPrinting(THexEditor *editor, QPrinter *printer, QAction *setup, bool automatic, QWidget *parent)
    : QDialog(parent), m_editor(editor), m_printer(printer), m_setup(setup), m_automatic(automatic)
{
    setObjectName(QStringLiteral("fmPrinting"));
    setWindowTitle(QStringLiteral("Print"));
    setMinimumSize(600, 470);
    setSizeGripEnabled(true);
    auto *root = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    m_pageLabel = new QLabel(QStringLiteral("Page:"), this);
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("udPage"));
    // refreshControls sets the maximum to the job's page count, so the spin box offers only pages
    // the job has.
    m_page->setMinimum(1);
    m_pageNum = new QLabel(this);
    m_pageNum->setObjectName(QStringLiteral("lbPageNum"));
    m_zoom = new QSpinBox(this);
    m_zoom->setObjectName(QStringLiteral("udZoom"));
    // Zoom runs from 50 to 500 percent in steps of 50. previewSize multiplies the fitted size by
    // this percentage.
    m_zoom->setRange(50, 500);
    m_zoom->setSingleStep(50);
    m_zoom->setValue(100);
    // The button takes the action's text and icon when an action is given, and a fixed label
    // otherwise. With no action, clicking it only refreshes the window.
    auto *btnSetup = new QPushButton(setup ? setup->text() : QStringLiteral("Print Setup..."), this);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    if (setup) btnSetup->setIcon(setup->icon());
    auto *btnPrint = new QPushButton(QStringLiteral("Print"), this);
    btnPrint->setObjectName(QStringLiteral("Button1"));
    btnPrint->setDefault(true);
    auto *btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("Button2"));
    top->addWidget(m_pageLabel);
    top->addWidget(m_page);
    top->addWidget(m_pageNum);
    top->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    top->addWidget(m_zoom);
    top->addStretch();
    top->addWidget(btnSetup);
    top->addWidget(btnPrint);
    top->addWidget(btnClose);
    root->addLayout(top);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *range = new QGroupBox(QStringLiteral("Print:"), this);
    auto *rangeLayout = new QVBoxLayout(range);
    m_all = new QRadioButton(QStringLiteral("All pages"), range);
    m_all->setObjectName(QStringLiteral("rbAll"));
    m_current = new QRadioButton(QStringLiteral("Current page"), range);
    m_current->setObjectName(QStringLiteral("rbCurrent"));
    m_selection = new QRadioButton(QStringLiteral("Selection"), range);
    m_selection->setObjectName(QStringLiteral("rbSelection"));
    m_view = new QRadioButton(QStringLiteral("Editor view"), range);
    m_view->setObjectName(QStringLiteral("rbView"));
    for (QRadioButton *r : {m_all, m_current, m_selection, m_view}) rangeLayout->addWidget(r);
    m_all->setChecked(true);
    left->addWidget(range);
    auto *margins = new QGroupBox(QStringLiteral("Margins (Millimeters):"), this);
    auto *mGrid = new QFormLayout(margins);
    // The name and label arrays use the order top, left, right, bottom. m_margins and the fields
    // that marginsChanged writes use the same order.
    const char *names[4] = {"edMarginTop", "edMarginLeft", "edMarginRight", "edMarginBottom"};
    const char *labels[4] = {"Top:", "Left:", "Right:", "Bottom:"};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new QLineEdit(margins);
        m_margins[i]->setObjectName(QString::fromLatin1(names[i]));
        mGrid->addRow(QString::fromLatin1(labels[i]), m_margins[i]);
    }
    left->addWidget(margins);
    m_colors = new QCheckBox(QStringLiteral("Print colors"), this);
    m_colors->setObjectName(QStringLiteral("cbColors"));
    m_background = new QCheckBox(QStringLiteral("Use background color"), this);
    m_background->setObjectName(QStringLiteral("cbBackground"));
    m_bold = new QCheckBox(QStringLiteral("Highlight selection"), this);
    m_bold->setObjectName(QStringLiteral("cbBold"));
    m_ruler = new QCheckBox(QStringLiteral("Print ruler"), this);
    m_ruler->setObjectName(QStringLiteral("cbRuler"));
    for (QCheckBox *c : {m_colors, m_background, m_bold, m_ruler}) left->addWidget(c);
    auto *btnFont = new QPushButton(QStringLiteral("Font..."), this);
    btnFont->setObjectName(QStringLiteral("Button3"));
    left->addWidget(btnFont);
    left->addWidget(new QLabel(QStringLiteral("Page Header:"), this));
    m_header = new QLineEdit(this);
    m_header->setObjectName(QStringLiteral("edHeader"));
    left->addWidget(m_header);
    left->addWidget(new QLabel(QStringLiteral("Page Footer:"), this));
    m_footer = new QLineEdit(this);
    m_footer->setObjectName(QStringLiteral("edFooter"));
    left->addWidget(m_footer);
    left->addStretch();
    body->addLayout(left);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignCenter);
    // The label is created without a parent; setWidget hands it to the scroll area, which then
    // owns it.
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("imgPreview"));
    m_scroll->setWidget(m_picture);
    body->addWidget(m_scroll, 1);
    root->addLayout(body, 1);

    connect(btnPrint, &QPushButton::clicked, this, &TfmPrinting::Button1Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The printer setup can change the page layout or resolution, so the page count and the
    // preview are rebuilt afterwards.
    connect(btnSetup, &QPushButton::clicked, this, [this] {
        if (m_setup) m_setup->trigger();
        refreshAll();
    });
    connect(btnFont, &QPushButton::clicked, this, [this] {
        // The dialog opens on the editor's font while the options still follow it. Choosing a font
        // stores it and stops following the editor's font. Cancelling leaves the options as they
        // were.
        THexPrintOptions &o = m_editor->printOptions();
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, o.UseEditorFont ? m_editor->editorFont() : o.Font, this, QString(),
                                             QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
        if (!ok) return;
        o.Font = f;
        o.UseEditorFont = false;
        refreshAll();
    });
    // Only the button being switched on reacts. A change of range therefore calls optionsChanged
    // once, not a second time for the button switching off.
    for (QRadioButton *r : {m_all, m_current, m_selection, m_view})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) optionsChanged();
        });
    for (QCheckBox *c : {m_colors, m_background, m_bold, m_ruler})
        connect(c, &QCheckBox::toggled, this, &TfmPrinting::optionsChanged);
    connect(m_header, &QLineEdit::textChanged, this, &TfmPrinting::optionsChanged);
    connect(m_footer, &QLineEdit::textChanged, this, &TfmPrinting::optionsChanged);
    // textEdited fires only when the user types, not for setText in refreshControls. An emptied
    // field is ignored, so a margin that is being retyped does not go through the checks
    // half-typed.
    for (QLineEdit *m : m_margins)
        connect(m, &QLineEdit::textEdited, this, [this, m] {
            if (!m->text().isEmpty()) marginsChanged();
        });
    // Page changes made while refreshControls runs, such as clamping to a new maximum, are
    // skipped. refreshAll rebuilds the preview right after anyway.
    connect(m_page, &QSpinBox::valueChanged, this, [this] {
        if (m_refreshing) return;
        buildPreview();
        drawPreview();
    });
    // Zoom only rescales the preview image that already exists; no new page image is built.
    connect(m_zoom, &QSpinBox::valueChanged, this, [this] { drawPreview(); });
    resize(760, 560);
    centerOnMainWindow(this);
}

TfmPrinting::~TfmPrinting() = default;

QString TfmPrinting::printAutomatically(THexEditor *editor, QPrinter *printer, QAction *setup, QWidget *parent)
{
    // Clearing both flags makes the automatic run cover every page. exec returns once the timer
    // started in showEvent has printed and closed the window.
    editor->printOptions().set(pfSelectionOnly, false);
    editor->printOptions().set(pfCurrentViewOnly, false);
    TfmPrinting window(editor, printer, setup, true, parent);
    window.exec();
    return window.problem();
}

void TfmPrinting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The radio buttons are set under m_refreshing so that their toggled signals do not write back
    // into the options while the controls are still being filled. Selection is offered only when
    // the editor has one. Otherwise All pages stays checked unless the view-only flag is set.
    const THexPrintOptions &o = m_editor->printOptions();
    m_refreshing = true;
    m_selection->setEnabled(m_editor->hasSelection());
    if (m_selection->isEnabled() && o.has(pfSelectionOnly)) m_selection->setChecked(true);
    else if (o.has(pfCurrentViewOnly)) m_view->setChecked(true);
    m_refreshing = false;
    refreshAll();
    // The zero-delay timer lets the window finish showing before printing starts. An empty problem
    // from Button1Click accepts the window and anything else rejects it; printAutomatically then
    // returns m_problem.
    if (m_automatic)
        QTimer::singleShot(0, this, [this] {
            if (Button1Click().isEmpty()) accept();
            else reject();
        });
}

void TfmPrinting::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    drawPreview();
}

void TfmPrinting::refreshControls()
{
    // The widgets are filled under m_refreshing so that these setChecked and setText calls do not
    // feed back through optionsChanged. The options are also corrected here: the ruler flag is
    // cleared when the editor shows no ruler.
    m_refreshing = true;
    THexPrintOptions &o = m_editor->printOptions();
    m_colors->setChecked(!o.has(pfMonochrome));
    // Background colour only matters when colours are printed, and bold selection is unavailable
    // when only the selection is printed. A disabled box shows unchecked, but the stored flag is
    // kept, because optionsChanged skips disabled boxes.
    m_background->setEnabled(m_colors->isChecked());
    m_background->setChecked(m_background->isEnabled() && o.has(pfUseBackgroundColor));
    m_bold->setEnabled(!m_selection->isChecked());
    m_bold->setChecked(m_bold->isEnabled() && o.has(pfSelectionBold));
    m_ruler->setEnabled(m_editor->ShowRuler());
    if (!m_ruler->isEnabled()) o.set(pfIncludeRuler, false);
    m_ruler->setChecked(o.has(pfIncludeRuler));
    m_margins[0]->setText(QString::number(o.MarginTop));
    m_margins[1]->setText(QString::number(o.MarginLeft));
    m_margins[2]->setText(QString::number(o.MarginRight));
    m_margins[3]->setText(QString::number(o.MarginBottom));
    // Any exception while paginating, for example from margins that leave no room on the page,
    // falls back to one page so the spin box keeps a valid range.
    try {
        m_pages = THexPrintJob(*m_editor, o, m_printer->pageLayout(), m_printer->resolution()).pageCount();
    } catch (...) {
        m_pages = 1;
    }
    m_page->setMaximum(m_pages);
    // Example: if the user is on page 4 of 5 and a change leaves 3 pages, the spin box moves to 3.
    if (m_page->value() > m_pages) m_page->setValue(m_pages);
    const bool many = m_pages > 1;
    for (QWidget *w : std::initializer_list<QWidget *>{m_pageLabel, m_page, m_pageNum}) w->setEnabled(many);
    m_pageNum->setText(QStringLiteral("of %1").arg(m_pages));
    // The text is replaced only when it differs. optionsChanged copies the field into the options
    // on each keystroke, so during typing the two match and the field being edited is left alone.
    if (m_header->text() != o.PageHeader) m_header->setText(o.PageHeader);
    if (m_footer->text() != o.PageFooter) m_footer->setText(o.PageFooter);
    m_refreshing = false;
}

void TfmPrinting::buildPreview()
{
    // A fresh job is built from the current options and the printer's layout each time. preview
    // takes the spin box's 1-based page number. Exceptions pass to the caller.
    THexPrintJob job(*m_editor, m_editor->printOptions(), m_printer->pageLayout(), m_printer->resolution());
    m_preview = job.preview(m_page->value());
}

// Fits a page of the given width-to-height proportion into room. It tries the full width first; if
// the height then overflows, it uses the full height and scales the width to match. The result is
// then multiplied by zoom percent. Example: proportion 0.7 and room 700×500 give a height of 1000,
// which is more than 500, so the size becomes 350×500; at 200 percent it is 700×1000.
QSize TfmPrinting::previewSize(float proportion, QSize room, int zoom)
{
    int width = room.width();
    int height = int(std::nearbyint(float(width) / proportion));
    if (height > room.height()) {
        height = room.height();
        width = int(std::nearbyint(proportion * float(height)));
    }
    return QSize(width * zoom / 100, height * zoom / 100);
}

void TfmPrinting::drawPreview()
{
    // Nothing is drawn when there is no preview image, as after buildPreview has failed in
    // refreshAll.
    if (m_preview.isNull()) return;
    const QSizeF mm = m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    const float proportion = float(mm.width()) / float(mm.height());
    // 16 pixels are kept free in each direction. An empty size, as in a tiny viewport, leaves the
    // previous picture in place.
    const QSize room = m_scroll->viewport()->size() - QSize(16, 16);
    m_drawn = previewSize(proportion, room, m_zoom->value());
    if (m_drawn.isEmpty()) return;
    // The proportion comes from the paper size in millimetres, so stretching the image to m_drawn
    // keeps the page's shape.
    m_picture->setPixmap(QPixmap::fromImage(m_preview.scaled(m_drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_picture->resize(m_drawn);
}

void TfmPrinting::refreshAll()
{
    refreshControls();
    // If the preview cannot be built, it is emptied so drawPreview draws nothing, and the
    // exception's message is shown.
    try {
        buildPreview();
    } catch (const std::exception &e) {
        m_preview = QImage();
        QMessageBox::critical(this, QStringLiteral("Print"), QString::fromUtf8(e.what()));
    }
    drawPreview();
}

void TfmPrinting::optionsChanged()
{
    // Signals raised while the controls are being filled are ignored. A flag whose box is disabled
    // keeps its stored value, so switching colours back on restores the earlier background choice.
    if (m_refreshing) return;
    THexPrintOptions &o = m_editor->printOptions();
    o.set(pfSelectionOnly, m_selection->isChecked());
    o.set(pfCurrentViewOnly, m_view->isChecked());
    o.set(pfMonochrome, !m_colors->isChecked());
    if (m_background->isEnabled()) o.set(pfUseBackgroundColor, m_background->isChecked());
    if (m_bold->isEnabled()) o.set(pfSelectionBold, m_bold->isChecked());
    if (m_ruler->isEnabled()) o.set(pfIncludeRuler, m_ruler->isChecked());
    o.PageHeader = m_header->text();
    o.PageFooter = m_footer->text();
    refreshAll();
}

void TfmPrinting::marginsChanged()
{
    // New margins are tried first. Fields that parse are written into the options and a job is
    // paginated. If that throws, the saved margins come back and are tried again. If even those
    // fail, all four margins become zero and the window is refreshed. In both failure cases the
    // error box follows.
    if (m_refreshing) return;
    THexPrintOptions &o = m_editor->printOptions();
    const THexPrintOptions saved = o;
    // A field that does not parse as an integer keeps its current margin.
    int *fields[4] = {&o.MarginTop, &o.MarginLeft, &o.MarginRight, &o.MarginBottom};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = m_margins[i]->text().toInt(&ok);
        if (ok) *fields[i] = v;
    }
    auto attempt = [this, &o] {
        THexPrintJob job(*m_editor, o, m_printer->pageLayout(), m_printer->resolution());
        // pageCount is called only for the exception it may throw on unusable margins; its result
        // is not used.
        job.pageCount();
        refreshControls();
        buildPreview();
        drawPreview();
    };
    try {
        attempt();
        return;
    } catch (...) {
    }
    o.MarginTop = saved.MarginTop;
    o.MarginLeft = saved.MarginLeft;
    o.MarginRight = saved.MarginRight;
    o.MarginBottom = saved.MarginBottom;
    try {
        attempt();
    } catch (...) {
        o.MarginTop = o.MarginLeft = o.MarginRight = o.MarginBottom = 0;
        refreshAll();
    }
    QMessageBox::critical(this, QStringLiteral("Print"), QStringLiteral("Invalid page margins."));
}

QString TfmPrinting::Button1Click()
{
    // Current page prints only the spin box's page. Every other choice prints pages 1 to the job's
    // count, with Selection and Editor view carried by the options passed to the job. run's
    // outcome is not used. A cancel leaves m_problem empty, so it is not treated as a failure.
    m_problem.clear();
    try {
        THexPrintJob job(*m_editor, m_editor->printOptions(), m_printer->pageLayout(), m_printer->resolution());
        const int pages = job.pageCount();
        const int first = m_current->isChecked() ? m_page->value() : 1;
        const int last = m_current->isChecked() ? m_page->value() : pages;
        TdlgPrintProgress::run(job, m_printer, first, last, this, &m_problem);
    } catch (const std::exception &e) {
        m_problem = QString::fromUtf8(e.what());
    }
    // The command line says it on its error output; here the user is told, and the window stays.
    if (!m_problem.isEmpty() && !m_automatic)
        QMessageBox::critical(this, QStringLiteral("Print"), tr("Printing failed: %1").arg(m_problem));
    return m_problem;
}

} // namespace ktm
