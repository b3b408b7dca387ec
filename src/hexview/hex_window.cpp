// TfmMain: the hex editor window.
#include "hex_window.h"

#include "convert_dialog.h"
#include "custom_translation_dialog.h"
#include "dialog_placement.h"
#include "find_dialog.h"
#include "hex_editor.h"
#include "input_number_dialog.h"
#include "options_dialog.h"
#include "print_window.h"
#include "replace_dialog.h"
#include "core/error.h"
#include "session/document.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstring>

namespace ktm {

namespace {
const QString kTitle = QStringLiteral("Korvel Tile Mapper");
const QString kEditorSection = QStringLiteral("Editor");
const QString kBookmarkSection = QStringLiteral("Bookmarks");
// The order must match the rg region numbers: the box's current index is used as the region
// throughout.
const QStringList kRegionNames = {QStringLiteral("Карта тайлов"),  QStringLiteral("Рабочая область"),
                                  QStringLiteral("Карта блоков"),  QStringLiteral("Тайлы"),
                                  QStringLiteral("Экстра тайлы"), QStringLiteral("Экстра область")};
} // namespace

// Panel 7: the progress of long operations, drawn as a bar while its text is a percentage below 100.
class TProgressPanel : public QWidget
{
public:
    explicit TProgressPanel(QWidget *parent) : QWidget(parent) { setFixedWidth(50); }
    // '-' marks no operation running.
    QString text = QStringLiteral("-");

protected:
    void paintEvent(QPaintEvent *) override
    {
        bool ok = false;
        const int pct = text.toInt(&ok);
        // Only 0 to 99 draw a bar, so 100, '-' and any other text leave the panel empty.
        if (!ok || pct < 0 || pct > 99) return;
        QPainter p(this);
        const QRect r = rect().adjusted(2, 2, -3, -3);
        // A sunken frame: dark top and left edges, light bottom and right.
        p.setPen(palette().color(QPalette::Shadow));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // The bar is scaled to the inner width: the rectangle is 45 pixels wide in the 50-pixel
        // panel, so 40 percent fills 18.
        const int w = int(std::lround(double(r.width()) * pct / 100.0));
        p.fillRect(QRect(r.left() + 1, r.top() + 1, w, r.height() - 1), palette().color(QPalette::Highlight));
    }
};

// Builds the window in an order the code relies on: the editor and region box first, then the
// seven status labels and the progress panel, then the actions, which buildMenus and the pop-up
// menus look up by object name, then the stored editor settings, and only after that the signal
// links and the first idle update.
TfmMain::TfmMain(TSession &session, QWidget *parent) : QMainWindow(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfmMain"));
    setWindowFlag(Qt::Window);
    setWindowTitle(kTitle);
    resize(720, 480);

    m_editor = new THexEditor(this);
    // The editor's ANSI code page follows the session's.
    m_editor->translations().setAnsiCodePage(session.codePage());
    setCentralWidget(m_editor);

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ComboBox1"));
    m_combo->addItems(kRegionNames);
    // The block map's position belongs to the block map window, which has no map yet: its item stays
    // in place (so the items keep their numbers) but cannot be chosen.
    if (auto *model = qobject_cast<QStandardItemModel *>(m_combo->model()))
        model->item(rgBlockMap)->setEnabled(false);
    m_combo->setCurrentIndex(rgTileMap);
    // activated fires only on the user's choice, so the setCurrentIndex call in ComboBox1Change
    // does not run it again.
    connect(m_combo, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(bar);
    // Minimum widths of panels 0 to 6: position, size, selection, change mark, read-only mark,
    // insert mode and character set.
    const int widths[7] = {80, 80, 120, 20, 20, 40, 40};
    for (int i = 0; i < 7; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        if (i >= 3) m_panels[i]->setAlignment(Qt::AlignCenter);
        bar->addWidget(m_panels[i]);
    }
    m_progress = new TProgressPanel(bar);
    m_progress->setObjectName(QStringLiteral("Panel7"));
    bar->addWidget(m_progress);

    buildActions();
    buildMenus();
    loadEditorSettings();

    // Typed bytes are only marked here; copyBack moves them into the document at the next idle
    // moment.
    connect(m_editor, &THexEditor::dataChanged, this, [this] {
        m_hexDataChanged = true;
        scheduleIdle();
    });
    connect(m_editor, &THexEditor::stateChanged, this, &TfmMain::scheduleIdle);
    connect(m_editor, &THexEditor::keyReleased, this, &TfmMain::scheduleIdle);
    // Messages stay for 4 seconds.
    connect(m_editor, &THexEditor::statusMessage, this, [this](const QString &t) { statusBar()->showMessage(t, 4000); });
    // The document changed under the editor (other windows, undo from the main window, a reload):
    // the editor takes the new bytes at the next idle moment.
    auto stale = [this] {
        m_refreshPending = true;
        scheduleIdle();
    };
    connect(&m_session, &TSession::redrawRequested, this, stale);
    // A newly opened or closed document discards a region's edits in documentReplaced; a reload
    // only marks the region stale.
    connect(&m_session.document(), &TDocument::fileOpened, this, &TfmMain::documentReplaced);
    connect(&m_session.document(), &TDocument::fileReloaded, this, stale);
    connect(&m_session.document(), &TDocument::fileClosed, this, &TfmMain::documentReplaced);
    connect(&m_session.document(), &TDocument::fileSaved, this, &TfmMain::scheduleIdle);
    connect(&m_session.document(), &TDocument::titleChanged, this, stale);
    // The session's heartbeat keeps the status and the actions current even when nothing here
    // signals.
    connect(&m_session.heartbeat(), &QTimer::timeout, this, &TfmMain::scheduleIdle);
    // Other windows lend application-wide keys (Ctrl+O, Ctrl+G, Ctrl+Z...) to the main menus; while this
    // window is active its own commands take those keys.
    qApp->installEventFilter(this);
    // One update right away, so the panels and actions have their state before the first event.
    HexIdleUpdate();
}

// Gives this window's own shortcuts precedence over the application-wide ones. Only key events of
// widgets inside this window are looked at, and only while it is active. A key matching an
// action's shortcut is claimed at ShortcutOverride, so Qt delivers it as a plain key press instead
// of firing another shortcut; on that key press the action is triggered here, and the key is eaten
// even when the action is disabled.
bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !isActiveWindow()) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this) return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    const QKeySequence seq(ke->keyCombination());
    // Only actions added through addAction are searched, which is every action buildActions makes.
    for (QAction *a : QWidget::actions()) {
        if (a->shortcut().isEmpty() || a->shortcut() != seq) continue;
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        updateActions(); // the clipboard or the selection may have changed since the last idle moment
        if (a->isEnabled()) a->trigger();
        return true;
    }
    return false;
}

TfmMain::~TfmMain() = default;

// Made on first use and kept, so the choices made in Print Setup hold for later printing, the
// automatic /p printing included.
QPrinter &TfmMain::printer()
{
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// Each action is also added to the window itself, which is what lets eventFilter find it in
// actions(); a shortcut given is limited to this window.
QAction *TfmMain::addAction(const QString &name, const QString &caption, const QKeySequence &key)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    QWidget::addAction(a);
    return a;
}

// Looks an action up by its object name; the names used here and in the menus must match those
// given in buildActions.
QAction *TfmMain::action(const QString &name) const { return findChild<QAction *>(name); }

void TfmMain::buildActions()
{
    connect(addAction(QStringLiteral("acFileOpen"), QStringLiteral("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O)),
            &QAction::triggered, this, &TfmMain::acFileOpenExecute);
    connect(addAction(QStringLiteral("acFileNew"), QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, &TfmMain::acFileNewExecute);
    connect(addAction(QStringLiteral("acFileSave"), QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, [this] { acFileSaveExecute(); });
    connect(addAction(QStringLiteral("acFileExit"), QStringLiteral("Exit"), QKeySequence(Qt::ALT | Qt::Key_F4)),
            &QAction::triggered, this, &QWidget::close);
    connect(addAction(QStringLiteral("acFilePrint"), QStringLiteral("Print..."), QKeySequence(Qt::CTRL | Qt::Key_P)),
            &QAction::triggered, this, &TfmMain::acFilePrintExecute);
    connect(addAction(QStringLiteral("acFilePrintSetup"), QStringLiteral("Print Setup...")), &QAction::triggered, this,
            [this] {
                QPrintDialog dlg(&printer(), this);
                dlg.exec();
            });
    connect(addAction(QStringLiteral("acEditUndo"), QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z)),
            &QAction::triggered, this, [this] {
                // The flag is set here too, so the undone bytes go back to the document at the
                // next idle moment.
                m_editor->Undo();
                m_hexDataChanged = true;
            });
    connect(addAction(QStringLiteral("acEditRedo"), QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
            &QAction::triggered, this, [this] {
                m_editor->Redo();
                m_hexDataChanged = true;
            });
    connect(addAction(QStringLiteral("acEditCut"), QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X)),
            &QAction::triggered, m_editor, &THexEditor::CBCut);
    connect(addAction(QStringLiteral("acEditCopy"), QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C)),
            &QAction::triggered, m_editor, &THexEditor::CBCopy);
    connect(addAction(QStringLiteral("acEditPaste"), QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V)),
            &QAction::triggered, m_editor, &THexEditor::CBPaste);
    connect(addAction(QStringLiteral("acEditSelectAll"), QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A)),
            &QAction::triggered, m_editor, &THexEditor::selectAll);
    connect(addAction(QStringLiteral("acEditInsertNibble"), QStringLiteral("Insert Nibble"),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)),
            &QAction::triggered, m_editor, &THexEditor::InsertNibble);
    connect(addAction(QStringLiteral("acEditDeleteNibble"), QStringLiteral("Delete Nibble"),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)),
            &QAction::triggered, m_editor, &THexEditor::DeleteNibble);
    connect(addAction(QStringLiteral("acEditFind"), QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F)),
            &QAction::triggered, this, &TfmMain::acEditFindExecute);
    connect(addAction(QStringLiteral("acEditFindNext"), QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3)),
            &QAction::triggered, this, &TfmMain::acEditFindNextExecute);
    connect(addAction(QStringLiteral("acEditReplace"), QStringLiteral("Replace..."), QKeySequence(Qt::CTRL | Qt::Key_H)),
            &QAction::triggered, this, &TfmMain::acEditReplaceExecute);
    connect(addAction(QStringLiteral("acEditConvert"), QStringLiteral("Convert Data...")), &QAction::triggered, this,
            &TfmMain::acEditConvertExecute);
    connect(addAction(QStringLiteral("acEditGoto"), QStringLiteral("Goto..."), QKeySequence(Qt::CTRL | Qt::Key_G)),
            &QAction::triggered, this, &TfmMain::acEditGotoExecute);
    connect(addAction(QStringLiteral("acViewTranslationEditCustom"), QStringLiteral("Edit Custom Character Translation...")),
            &QAction::triggered, this, &TfmMain::acViewTranslationEditCustomExecute);
    // The group makes the translation items exclusive; each item's data is its translation number,
    // which updateActions compares to mark the current one.
    auto *group = new QActionGroup(this);
    for (int i = 0; i < kTranslationKinds; ++i) {
        QAction *a = addAction(QStringLiteral("acViewTranslation%1").arg(i), translationName(i));
        a->setCheckable(true);
        a->setData(i);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { m_editor->setTranslation(i); });
        FTranslationActions << a;
    }
    // These format strings must stay the same as those updateActions compares with, or no item
    // shows as checked.
    auto offset = [this](const char *name, const char *caption, const char *format) {
        QAction *a = addAction(QString::fromLatin1(name), QString::fromLatin1(caption));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, format] { setOffsetFormat(QString::fromLatin1(format)); });
    };
    offset("acViewOffsetHex", "Hex", "-!10:0x|");
    offset("acViewOffsetDec", "Decimal", "a:|");
    offset("acViewOffsetOct", "Octal", "0!8:o|");
    connect(addAction(QStringLiteral("acViewOffsetEditFormat"), QStringLiteral("Edit Offset Format...")),
            &QAction::triggered, this, &TfmMain::acViewOffsetEditFormatExecute);
    QAction *uni = addAction(QStringLiteral("acViewUnicode"), QStringLiteral("Unicode mode"));
    uni->setCheckable(true);
    // Toggles from the editor's state, not the item's check mark; updateActions sets the mark
    // afterwards.
    connect(uni, &QAction::triggered, this, [this] { m_editor->setUnicodeChars(!m_editor->UnicodeChars()); });
    QAction *be = addAction(QStringLiteral("acViewUnicodeBE"), QStringLiteral("Big Endian"));
    be->setCheckable(true);
    connect(be, &QAction::triggered, this, [this] { m_editor->setUnicodeBigEndian(!m_editor->UnicodeBigEndian()); });
    connect(addAction(QStringLiteral("acViewBytesPerRow"), QStringLiteral("Bytes Per Row")), &QAction::triggered, this,
            [this] {
                // 0 asks for automatic bytes per row, and is also the value offered while the row
                // width is automatic.
                askNumber(QStringLiteral("Change Bytes per row (0=AUTO)"), 0, 255,
                          m_editor->AutoBytesPerRow() ? 0 : m_editor->BytesPerRow(),
                          [this](int v) { m_editor->setBytesPerRow(v); });
            });
    connect(addAction(QStringLiteral("acViewBytesPerColumn"), QStringLiteral("Bytes Per Column")), &QAction::triggered,
            this, [this] {
                askNumber(QStringLiteral("Change Bytes per column"), 1, 255, m_editor->BytesPerColumn(),
                          [this](int v) { m_editor->setBytesPerColumn(v); });
            });
    connect(addAction(QStringLiteral("acViewBytesPerUnit"), QStringLiteral("Bytes Per Unit")), &QAction::triggered, this,
            [this] {
                askNumber(QStringLiteral("Change Bytes per unit"), 1, 8, m_editor->BytesPerUnit(),
                          [this](int v) { m_editor->setBytesPerUnit(v); });
            });
    connect(addAction(QStringLiteral("acViewBytesPerBlock"), QStringLiteral("Bytes Per Block")), &QAction::triggered,
            this, [this] {
                // The upper bound follows the current bytes per row.
                askNumber(QStringLiteral("Change Bytes per block"), -1, m_editor->BytesPerRow(), m_editor->BytesPerBlock(),
                          [this](int v) { m_editor->setBytesPerBlock(v); });
            });
    QAction *ro = addAction(QStringLiteral("acViewReadOnlyView"), QStringLiteral("No Editing"));
    ro->setCheckable(true);
    connect(ro, &QAction::triggered, this, [this] { m_editor->setReadOnlyView(!m_editor->ReadOnlyView()); });
    connect(addAction(QStringLiteral("acViewOptions"), QStringLiteral("Options..."),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)),
            &QAction::triggered, this, &TfmMain::acViewOptionsExecute);
}

void TfmMain::buildMenus()
{
    QMenu *edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    // Menus reuse the window's actions by name, so a menu item, its toolbar button and its
    // shortcut share one enabled state.
    auto add = [this](QMenu *m, const char *name) { m->addAction(action(QString::fromLatin1(name))); };
    add(edit, "acEditUndo");
    add(edit, "acEditRedo");
    edit->addSeparator();
    add(edit, "acEditCopy");
    add(edit, "acEditCut");
    add(edit, "acEditPaste");
    edit->addSeparator();
    add(edit, "acEditInsertNibble");
    add(edit, "acEditDeleteNibble");
    add(edit, "acEditSelectAll");
    edit->addSeparator();
    add(edit, "acEditFind");
    add(edit, "acEditFindNext");
    add(edit, "acEditReplace");
    edit->addSeparator();
    add(edit, "acEditConvert");
    edit->addSeparator();
    add(edit, "acEditGoto");

    QMenu *view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("View1"));
    m_translationMenu = view->addMenu(QStringLiteral("Character Translation"));
    m_translationMenu->setObjectName(QStringLiteral("CharacterTranslation1"));
    m_translationMenu->addActions(FTranslationActions);
    m_translationMenu->addSeparator();
    add(m_translationMenu, "acViewTranslationEditCustom");
    QMenu *offsets = view->addMenu(QStringLiteral("Offset Format"));
    add(offsets, "acViewOffsetHex");
    add(offsets, "acViewOffsetDec");
    add(offsets, "acViewOffsetOct");
    offsets->addSeparator();
    add(offsets, "acViewOffsetEditFormat");
    QMenu *uni = view->addMenu(QStringLiteral("Unicode"));
    add(uni, "acViewUnicode");
    add(uni, "acViewUnicodeBE");
    view->addSeparator();
    add(view, "acViewBytesPerRow");
    add(view, "acViewBytesPerColumn");
    add(view, "acViewBytesPerUnit");
    add(view, "acViewBytesPerBlock");
    view->addSeparator();
    add(view, "acViewReadOnlyView");
    view->addSeparator();
    add(view, "acViewOptions");

    // The toolbar holds the region box followed by the most used commands.
    QToolBar *tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->addWidget(m_combo);
    for (const char *name : {"acEditUndo", "acEditRedo", "acEditCut", "acEditCopy", "acEditPaste", "acEditFind",
                             "acEditFindNext", "acEditReplace"})
        tools->addAction(action(QString::fromLatin1(name)));
    tools->addSeparator();
    tools->addAction(action(QStringLiteral("acViewOptions")));

    // Pop-up menus: the data area's, and the offset column's.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pt) {
        QMenu menu(this);
        // pt is in viewport coordinates; adding the horizontal scroll gives the content position.
        // With the view scrolled by 100 and a click at x 30, 130 is compared with the gutter
        // width: with a gutter 80 wide the data menu is shown.
        const bool inGutter = pt.x() + m_editor->horizontalScrollBar()->value() < m_editor->gutterWidth();
        const char *const dataItems[] = {"acEditUndo", "acEditRedo", "acEditCut", "acEditCopy", "acEditPaste",
                                         "acEditSelectAll"};
        const char *const gutterItems[] = {"acViewOffsetHex", "acViewOffsetDec", "acViewOffsetOct",
                                           "acViewOffsetEditFormat", "acViewBytesPerRow", "acViewBytesPerColumn",
                                           "acViewReadOnlyView"};
        if (inGutter)
            for (const char *n : gutterItems) menu.addAction(action(QString::fromLatin1(n)));
        else
            for (const char *n : dataItems) menu.addAction(action(QString::fromLatin1(n)));
        // exec blocks until the menu closes, so the menu on the stack lives long enough.
        menu.exec(m_editor->mapToGlobal(pt));
    });
}

// Only a command line of exactly two arguments whose second is /p starts automatic printing of the
// first. The work is put off to the event loop, and printFinished then carries an empty text on
// success or the reason it failed.
void TfmMain::setCommandLine(const QStringList &args)
{
    m_args = args;
    if (args.size() != 2 || args[1] != QLatin1String("/p")) return;
    QTimer::singleShot(0, this, [this, name = args.first()] { emit printFinished(printFile(name)); });
}

// Returns an empty text on success, or a message naming the file.
QString TfmMain::printFile(const QString &name)
{
    if (!QFileInfo(name).isFile()) return tr("Cannot print %1: there is no such file.").arg(name);
    QString problem;
    // With a problem text given, loadFile reports through it instead of a message box.
    if (!loadFile(name, false, &problem)) return problem;
    problem = TfmPrinting::printAutomatically(m_editor, &printer(), action(QStringLiteral("acFilePrintSetup")), this);
    return problem.isEmpty() ? problem : tr("Cannot print %1: %2").arg(name, problem);
}

// --- regions and copy-back ---

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Each time the window appears, the column width follows the map entry size.
    m_editor->setBytesPerColumn(m_session.maps().entrySize());
    // The document's bytes as they are now, at the tile map's position; the box keeps its region. Data
    // of the editor's own (a file, or new data) stays: it is replaced only after asking.
    if (m_target >= 0)
        loadRegion(m_combo->currentIndex() == rgBlockMap ? rgTileMap : m_combo->currentIndex(),
                   m_combo->currentIndex() == rgTileMap ? std::optional<int64_t>(m_session.maps().RomMap().Position())
                                                        : std::nullopt);
    scheduleIdle();
}

// A region chosen by the user replaces the editor's data. If the editor holds changed data of its
// own and the user cancels, the box goes back to the region still shown.
void TfmMain::ComboBox1Change()
{
    const int item = m_combo->currentIndex();
    if (item == rgBlockMap) return;
    if (!confirmOwnDataSaved()) {
        m_combo->setCurrentIndex(m_shownRegion);
        return;
    }
    loadRegion(item, std::nullopt);
}

void TfmMain::documentReplaced()
{
    if (m_target < 0) return; // data of the editor's own has nothing to do with the document
    // Edits typed into a region belong to the document they were typed in, never to the next one.
    m_editor->data().takeDirty();
    m_hexDataChanged = false;
    // A hidden window only marks the region stale; showEvent loads the region again when the
    // window appears.
    if (isVisible() || !m_session.document().FileLoaded()) loadRegion(m_target, std::nullopt);
    else m_refreshPending = true;
}

// Shows one region of the document and makes it the copy-back target. The flags are cleared first,
// so a pending copy or refresh of the previous region is dropped. The workspace shows the work
// map's stream, every other region the document's ROM buffer, and the size is fixed.
void TfmMain::loadRegion(int item, std::optional<int64_t> position)
{
    TDocument &doc = m_session.document();
    m_target = item;
    m_shownRegion = item;
    m_hexDataChanged = false;
    m_refreshPending = false;
    if (!doc.FileLoaded()) {
        // No document: a region holds nothing, so nothing can be typed that could land anywhere.
        m_editor->loadFromBuffer(nullptr, 0);
        m_editor->setFixedFileSize(true);
        m_editor->setFileName(QString());
        scheduleIdle();
        return;
    }
    TBitStream &stream = item == rgWorkspace ? m_session.maps().WorkMap().BitReader() : doc.RomBuffer();
    m_editor->loadFromBuffer(stream.constBytes(), stream.size());
    m_editor->setFixedFileSize(true);
    m_editor->setFileName(doc.CurrentFileName());
    int64_t pos = 0;
    switch (item) {
    case rgTileMap: pos = m_session.maps().RomMap().DataPosition(); break;
    case rgWorkspace: pos = m_session.maps().WorkMap().WorksSpacePosition(); break;
    case rgTiles: pos = m_session.sheet().ROMpos(); break;
    // Without extra tiles the cursor goes to the end of the stream.
    case rgExtraTiles: pos = doc.ExtraTilesSize() > 0 ? doc.ExtraTilesOffset() : stream.size(); break;
    case rgExtraArea: pos = m_session.maps().RomMap().WorksSpacePosition(); break;
    default: break;
    }
    // A position given by the caller wins over the region's usual start.
    m_editor->Seek(position.value_or(pos));
    scheduleIdle();
}

// Gathers every signal of one event-loop turn into a single HexIdleUpdate. The flag is cleared
// before the update runs, so the update itself can schedule another.
void TfmMain::scheduleIdle()
{
    if (m_idleScheduled) return;
    m_idleScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_idleScheduled = false;
        HexIdleUpdate();
    });
}

// Writes the editor's changed bytes into the stream the region came from. The dirty span is taken
// first, so it is used up even when nothing is written (data of the editor's own, the block map).
// Only the stretch from the first to the last byte that really differs is written, after an undo
// buffer for it is made.
void TfmMain::copyBack()
{
    const auto span = m_editor->data().takeDirty();
    if (!span || m_target < 0 || m_target == rgBlockMap) return;
    TBitStream &target = m_target == rgWorkspace ? m_session.maps().WorkMap().BitReader() : m_session.document().RomBuffer();
    // Every changed byte of the span, and nothing outside the target.
    const int64_t lo = std::max<int64_t>(span->first, 0);
    // The span is cut to the bytes both the target and the editor hold.
    const int64_t hi = std::min({span->second, target.size(), m_editor->DataSize()});
    const uint8_t *src = m_editor->data().data();
    const uint8_t *dst = target.constBytes();
    int64_t first = -1, last = -1;
    for (int64_t p = lo; p < hi; ++p)
        if (src[p] != dst[p]) {
            first = p;
            break;
        }
    if (first < 0) return;
    for (int64_t p = hi - 1; p >= first; --p)
        if (src[p] != dst[p]) {
            last = p;
            break;
        }
    // A dirty span 100..200 whose bytes differ only at 120 and 150 writes 31 bytes from 120; the
    // bytes between are equal, so copying them changes nothing.
    const int64_t count = last - first + 1;
    target.CreateUndoBuffer(first, count);
    std::memcpy(target.bytesForWrite(first, count), src + first, size_t(count));
    // The workspace lives in the work map's stream: the map is reread and marked modified, but the
    // document is not marked changed.
    if (m_target == rgWorkspace) {
        TMap &map = m_session.maps().WorkMap();
        map.LoadMapFromPosition(map.Position());
        map.setModified(true);
        return;
    }
    // A region of the ROM buffer: the tile map is reread and marked, the document is marked
    // changed and the tile map is redrawn.
    TMap &map = m_session.maps().RomMap();
    map.LoadMapFromPosition(map.Position());
    map.setModified(true);
    m_session.document().markChanged();
    m_session.sheet().DrawTileMap();
    target.setCanUpdatePixel(true);
}

// Reloads the region after the document changed elsewhere, keeping the cursor, the field it is in
// and the top row. Edits not yet copied back are never overwritten, and equal bytes cause no
// reload.
void TfmMain::refreshFromTarget()
{
    m_refreshPending = false;
    if (m_target < 0 || m_target == rgBlockMap || m_editor->data().hasDirty() || !isVisible()) return;
    TBitStream &source = m_target == rgWorkspace ? m_session.maps().WorkMap().BitReader() : m_session.document().RomBuffer();
    const THexData &data = m_editor->data();
    // The size test comes first, and memcmp is skipped for empty data.
    if (source.size() == data.size() && (data.size() == 0 || std::memcmp(source.constBytes(), data.data(), size_t(data.size())) == 0))
        return;
    const int64_t cursor = m_editor->GetCursorPos();
    const int top = int(m_editor->firstVisibleRow());
    const bool chars = m_editor->InCharField();
    m_editor->loadFromBuffer(source.constBytes(), source.size());
    m_editor->setFixedFileSize(true);
    m_editor->setCursorPos(cursor, chars);
    m_editor->verticalScrollBar()->setValue(top);
}

// Copy-back runs before the refresh: afterwards the editor's bytes equal the target's, so the
// refresh finds nothing to reload and the edits are kept. The title is reset on each pass.
void TfmMain::HexIdleUpdate()
{
    if (m_session.document().FileLoaded()) {
        if (m_hexDataChanged) copyBack();
        m_hexDataChanged = false;
        if (m_refreshPending) refreshFromTarget();
    } else if (m_target >= 0) {
        // Nothing typed into a region while no document is open is kept for a later one.
        m_editor->data().takeDirty();
        m_hexDataChanged = false;
    }
    setWindowTitle(kTitle);
    updateStatus();
    updateActions();
}

// 0 to 6 are the labels, 7 the progress panel; any other number gives an empty text.
QString TfmMain::panelText(int panel) const
{
    if (panel == 7) return m_progress->text;
    return panel >= 0 && panel < 7 ? m_panels[panel]->text() : QString();
}

void TfmMain::setProgress(const QString &text)
{
    m_progress->text = text;
    // repaint rather than update: the callers are inside long operations that do not return to the
    // event loop until they finish.
    m_progress->repaint();
}

void TfmMain::updateStatus()
{
    THexEditor *e = m_editor;
    m_panels[0]->setText(QStringLiteral("Pos: %1").arg(e->offsetText(e->GetCursorPos())));
    // A region of the document shows the file's size (its buffer also holds the scratch area behind
    // the file); the two regions that exist to reach behind the file show the whole buffer.
    const TDocument &doc = m_session.document();
    // Tile map and tiles show the file's size.
    const bool fileRegion = doc.FileLoaded() && (m_target == rgTileMap || m_target == rgTiles);
    m_panels[1]->setText(QStringLiteral("Size: %1").arg(e->offsetText(fileRegion ? doc.RomFileSize() : e->DataSize())));
    m_panels[2]->setText(e->hasSelection()
                             ? QStringLiteral("Sel: %1-%2").arg(e->offsetText(e->selLow()), e->offsetText(e->selHigh()))
                             : QString());
    // A region's change mark is the document's: it clears when the document is saved, from any window.
    const bool modified = documentRegion() ? doc.FileLoaded() && doc.changeMark() : e->Modified();
    m_panels[3]->setText(modified ? QStringLiteral("*") : QStringLiteral(" "));
    m_panels[4]->setText(e->ReadOnlyFile() ? QStringLiteral("R") : QStringLiteral(" "));
    m_panels[5]->setText(e->InsertMode() ? QStringLiteral("INS") : QStringLiteral("OVW"));
    // Panel 6 shows UCBE or UCLE in Unicode mode, else the translation's short name.
    m_panels[6]->setText(e->UnicodeChars() ? (e->UnicodeBigEndian() ? QStringLiteral("UCBE") : QStringLiteral("UCLE"))
                                           : translationShortName(e->Translation()));
}

// Enables each command from the editor's current state; runs on each idle pass and just before a
// shortcut fires.
void TfmMain::updateActions()
{
    THexEditor *e = m_editor;
    const bool hasData = e->DataSize() > 0;
    const bool editing = e->canEdit();
    auto set = [this](const char *name, bool enabled) { action(QString::fromLatin1(name))->setEnabled(enabled); };
    // In a region of the document Ctrl+S saves the document (as F2 does); the workspace's stream
    // is saved under a name; a changed file of the editor's own is saved in place.
    if (documentRegion()) set("acFileSave", m_session.document().FileLoaded());
    else if (m_target == rgWorkspace) set("acFileSave", hasData && m_session.document().FileLoaded());
    else set("acFileSave", e->HasFile() && e->Modified() && !e->ReadOnlyFile() && editing);
    set("acFilePrint", hasData);
    set("acEditUndo", e->CanUndo());
    action(QStringLiteral("acEditUndo"))->setText(QStringLiteral("Undo: %1").arg(e->UndoDescription()));
    set("acEditRedo", e->CanRedo());
    set("acEditCut", e->CanCut());
    set("acEditCopy", e->CanCopy());
    set("acEditPaste", e->CanPaste());
    set("acEditSelectAll", hasData);
    set("acEditInsertNibble", editing && e->canResize());
    set("acEditDeleteNibble", editing && hasData);
    set("acEditFind", hasData);
    set("acEditFindNext", hasData && !FFindRec.StrData.isEmpty());
    set("acEditReplace", hasData && editing);
    set("acEditConvert", hasData && editing);
    action(QStringLiteral("acEditConvert"))
        ->setText(e->hasSelection() ? QStringLiteral("Convert Selection...") : QStringLiteral("Convert Data..."));
    for (QAction *a : FTranslationActions) {
        a->setEnabled(!e->UnicodeChars());
        a->setChecked(a->data().toInt() == e->Translation());
    }
    m_translationMenu->setEnabled(!e->UnicodeChars());
    action(QStringLiteral("acViewOffsetHex"))->setChecked(e->OffsetFormat() == QLatin1String("-!10:0x|"));
    action(QStringLiteral("acViewOffsetDec"))->setChecked(e->OffsetFormat() == QLatin1String("a:|"));
    action(QStringLiteral("acViewOffsetOct"))->setChecked(e->OffsetFormat() == QLatin1String("0!8:o|"));
    set("acViewUnicode", e->UnicodeChars() || (e->BytesPerRow() % 2 == 0 && e->BytesPerColumn() % 2 == 0));
    action(QStringLiteral("acViewUnicode"))->setChecked(e->UnicodeChars());
    set("acViewUnicodeBE", e->UnicodeChars());
    action(QStringLiteral("acViewUnicodeBE"))->setChecked(e->UnicodeBigEndian());
    action(QStringLiteral("acViewBytesPerRow"))
        ->setText(e->AutoBytesPerRow() ? QStringLiteral("Bytes Per Row: AUTO (%1)").arg(e->BytesPerRow())
                                       : QStringLiteral("Bytes Per Row: %1").arg(e->BytesPerRow()));
    action(QStringLiteral("acViewBytesPerColumn"))->setText(QStringLiteral("Bytes Per Column: %1").arg(e->BytesPerColumn()));
    action(QStringLiteral("acViewBytesPerUnit"))->setText(QStringLiteral("Bytes Per Unit: %1").arg(e->BytesPerUnit()));
    set("acViewBytesPerUnit", !e->UnicodeChars());
    action(QStringLiteral("acViewBytesPerBlock"))->setText(QStringLiteral("Bytes Per Block: %1").arg(e->BytesPerBlock()));
    action(QStringLiteral("acViewReadOnlyView"))->setChecked(e->ReadOnlyView());
}

// --- files ---

void TfmMain::showError(const QString &text) { QMessageBox::critical(this, kTitle, text); }

bool TfmMain::CheckEditorModified() { return confirmOwnDataSaved(); }

bool TfmMain::confirmOwnDataSaved()
{
    // Regions never ask: their edits belong to the document.
    if (m_target >= 0 || !m_editor->Modified()) return true;
    // The question the main window asks for the document; the caption names the data it is about.
    const QString name = m_editor->FileName().isEmpty() ? QString() : QFileInfo(m_editor->FileName()).fileName();
    const auto answer = QMessageBox::warning(this, name.isEmpty() ? kTitle : kTitle + QStringLiteral(" - [%1]").arg(name),
                                             tr("Файл изменён! Сохранить?"),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes saves and returns whether that worked, No goes on without saving, Cancel or closing the
    // box stops.
    if (answer == QMessageBox::Yes) return SaveEditorData();
    return answer == QMessageBox::No;
}

// Runs a load or save with the progress panel, plus a window-modal box with Cancel for sizes of
// kProgressBoxMin or more. The callback returns false to stop: when Alt is held or Cancel was
// pressed. The box neither closes nor resets at 100, so it stays until this method returns and
// destroys it.
THexIoResult TfmMain::withProgress(const QString &label, int64_t size,
                                   const std::function<THexIoResult(const std::function<bool(int)> &)> &operation)
{
    std::unique_ptr<QProgressDialog> box;
    if (size >= kProgressBoxMin) {
        box = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 100, this);
        box->setObjectName(QStringLiteral("ProgressBox"));
        box->setWindowTitle(kTitle);
        box->setWindowModality(Qt::WindowModal);
        box->setAutoClose(false);
        box->setAutoReset(false);
        box->setMinimumDuration(0);
        centerOnMainWindow(box.get());
        box->show();
        // Lets the box paint before the operation keeps the thread busy.
        QApplication::processEvents();
    }
    const THexIoResult result = operation([&](int pct) {
        setProgress(QString::number(pct));
        if (box) box->setValue(pct); // a modal box handles the pending input here (its "Cancel" too)
        return !(QApplication::queryKeyboardModifiers() & Qt::AltModifier) && !(box && box->wasCanceled());
    });
    // '-' clears the progress bar.
    setProgress(QStringLiteral("-"));
    return result;
}

bool TfmMain::loadFile(const QString &name, bool readOnly, QString *problem)
{
    // The file's size on disk decides whether the progress box appears.
    const THexIoResult result =
        withProgress(QStringLiteral("Loading %1...").arg(QFileInfo(name).fileName()), QFileInfo(name).size(),
                     [&](const std::function<bool(int)> &progress) { return m_editor->loadFromFile(name, progress); });
    // The status line tells of the cancel even when a problem text is returned as well.
    if (result == THexIoResult::Cancelled) {
        if (problem) *problem = tr("Loading %1 was cancelled.").arg(name);
        statusBar()->showMessage(QStringLiteral("Loading cancelled: the data was left as it was."), 4000);
        return false;
    }
    if (result == THexIoResult::Failed) {
        if (problem) *problem = QStringLiteral("Cannot read %1.").arg(name);
        else showError(QStringLiteral("Cannot read %1.").arg(name));
        return false;
    }
    // Read-only is applied after loading; a failed load leaves the target and flags as they were.
    if (readOnly) m_editor->setReadOnlyFile(true);
    // The editor now holds a file of its own: nothing is copied into the document any more.
    m_target = -1;
    m_editor->setFixedFileSize(false);
    m_hexDataChanged = false;
    loadBookmarks();
    scheduleIdle();
    return true;
}

bool TfmMain::SaveEditorData()
{
    QString name = m_editor->FileName();
    // A name is asked for when there is no file, it is read-only, the data is a region, or nothing
    // changed; only changed writable data of the editor's own is saved in place.
    if (!m_editor->Modified() || !m_editor->HasFile() || m_editor->ReadOnlyFile() || m_target >= 0) {
        name = askFile({QStringLiteral("Save As"), true, nullptr});
        if (name.isEmpty()) return false;
    }
    const THexIoResult result =
        withProgress(QStringLiteral("Saving %1...").arg(QFileInfo(name).fileName()), m_editor->DataSize(),
                     [&](const std::function<bool(int)> &progress) { return m_editor->saveToFile(name, progress); });
    if (result == THexIoResult::Cancelled) {
        statusBar()->showMessage(QStringLiteral("Saving cancelled: the file was left as it was."), 4000);
        return false;
    }
    if (result == THexIoResult::Failed) {
        // The editor's own I/O error text is shown when there is one.
        showError(m_editor->lastIoError().isEmpty() ? tr("Cannot write %1.").arg(name) : m_editor->lastIoError());
        return false;
    }
    if (m_target >= 0) {
        // A region saved under a name becomes that file's data: edits no longer go to the document.
        m_target = -1;
        m_editor->setFixedFileSize(false);
    }
    scheduleIdle();
    return true;
}

bool TfmMain::acFileSaveExecute()
{
    // Outside a region of the document, SaveEditorData does the saving.
    if (!documentRegion()) {
        if (!SaveEditorData()) return false;
        statusBar()->showMessage(tr("Saved %1.").arg(QFileInfo(m_editor->FileName()).fileName()), 4000);
        return true;
    }
    TDocument &doc = m_session.document();
    if (!doc.FileLoaded()) return false;
    // What was typed last goes into the document first.
    if (m_hexDataChanged) copyBack();
    m_hexDataChanged = false;
    // SaveFile returning false means the user cancelled; a KtmError is shown as an error.
    try {
        if (!doc.SaveFile()) {
            statusBar()->showMessage(tr("Saving cancelled: the file was left as it was."), 4000);
            return false;
        }
    } catch (const KtmError &e) {
        showError(e.message());
        return false;
    }
    statusBar()->showMessage(tr("Saved %1.").arg(QFileInfo(doc.CurrentFileName()).fileName()), 4000);
    scheduleIdle();
    return true;
}

void TfmMain::loadBookmarks()
{
    if (!m_editor->HasFile()) return;
    // Bookmarks are stored per file, keyed by the file name in the Bookmarks section.
    m_editor->setBookMarksAsString(m_session.Config().readString(kBookmarkSection, m_editor->FileName()));
}

void TfmMain::storeBookmarks()
{
    // Only files of the editor's own keep bookmarks; an empty list removes the key.
    if (!m_editor->HasFile() || m_target >= 0) return;
    const QString text = m_editor->BookMarksAsString();
    if (text.isEmpty()) m_session.Config().deleteKey(kBookmarkSection, m_editor->FileName());
    else m_session.Config().writeString(kBookmarkSection, m_editor->FileName(), text);
}

void TfmMain::acFileOpenExecute()
{
    if (!CheckEditorModified()) return;
    // The current file's bookmarks are stored before another file can replace it.
    storeBookmarks();
    bool readOnly = false;
    const QString name = askFile({QStringLiteral("Open"), false, &readOnly});
    if (name.isEmpty()) return;
    loadFile(name, readOnly);
}

QString TfmMain::askFile(const THexFileQuestion &question)
{
    // readOnly starts false; the built-in dialog never sets it, only a replacement asker can.
    if (question.readOnly) *question.readOnly = false;
    // m_fileAsker, when set, answers in place of the dialog.
    if (m_fileAsker) return m_fileAsker(this, question);
    QFileDialog dlg(this, question.title, QString(), QStringLiteral("All Files (*)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (question.save)
        dlg.setAcceptMode(QFileDialog::AcceptSave);
    else
        dlg.setFileMode(QFileDialog::ExistingFile);
    // Cancel or no selection gives an empty name, which callers treat as stop.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

void TfmMain::acFileNewExecute()
{
    if (!CheckEditorModified()) return;
    storeBookmarks();
    // New data is the editor's own and may change size.
    m_editor->createEmptyFile(QStringLiteral("Untitled"));
    m_target = -1;
    m_editor->setFixedFileSize(false);
    m_hexDataChanged = false;
}

void TfmMain::acFilePrintExecute()
{
    TfmPrinting dlg(m_editor, &printer(), action(QStringLiteral("acFilePrintSetup")), false, this);
    dlg.exec();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    // Settings and bookmarks are written before the base class closes the window.
    m_editor->releaseClipboard();
    storeBookmarks();
    storeEditorSettings();
    QMainWindow::closeEvent(event);
}

void TfmMain::loadEditorSettings()
{
    IniFile &ini = m_session.Config();
    QStringList lines;
    // Rebuilds the key=value text from the Editor section.
    for (const QString &key : ini.keys(kEditorSection)) lines << key + u'=' + ini.readString(kEditorSection, key);
    // More than one key is needed before the settings are applied; otherwise the editor keeps its
    // current properties.
    if (lines.size() > 1) m_editor->setPropertiesAsString(lines.join(u'\n'));
    if (m_target >= 0) m_editor->setFixedFileSize(true);
}

void TfmMain::storeEditorSettings()
{
    IniFile &ini = m_session.Config();
    // The section is erased first, so keys no longer produced do not linger.
    ini.eraseSection(kEditorSection);
    // The size of a region is the document's, not a setting.
    THexProperties p = m_editor->properties();
    p.FixedFileSize = false;
    for (const QString &line : p.toLines()) {
        // Each line is split at its first =, so a value may contain = itself.
        const qsizetype eq = line.indexOf(u'=');
        ini.setValue(kEditorSection, line.left(eq), line.mid(eq + 1));
    }
    ini.save();
}

// --- find, replace, convert, go to ---

void TfmMain::acEditFindExecute()
{
    if (!TdlgFind::run(this, FFindRec)) return;
    // Hex text that does not parse gives empty data, and then nothing is searched. Text is kept as
    // UTF-8 here, but acEditFindNextExecute makes the searched bytes from the text again.
    if (!FFindRec.BoolFindText) {
        FFindRec.StrData = m_editor->hexToBytes(FFindRec.StrText).value_or(QByteArray());
    } else {
        FFindRec.StrData = FFindRec.StrText.toUtf8();
    }
    if (!FFindRec.StrData.isEmpty()) {
        action(QStringLiteral("acEditFindNext"))->setEnabled(true);
        acEditFindNextExecute();
    }
}

void TfmMain::acEditFindNextExecute()
{
    if (FFindRec.StrData.isEmpty()) return;
    // Text is converted by prepareFindData at each search; hex keeps the bytes parsed in
    // acEditFindExecute.
    const QByteArray data = FFindRec.BoolFindText ? m_editor->prepareFindData(FFindRec.StrText, true) : FFindRec.StrData;
    // From the far end of a found block (its last byte), so the next search does not find it again.
    int64_t start = std::max<int64_t>(m_editor->hasSelection() ? m_editor->selHigh() : m_editor->GetCursorPos(), 0);
    // A one-byte match selects one byte whose high end is the match itself, so the start moves
    // past it: a hit at 10 gives start 10, moved to 11. A 3-byte match at 10 leaves the start at
    // 12.
    if (data.size() == 1 && m_editor->SelCount() == 1) start += 1;
    if (start < m_editor->DataSize()) {
        // Matches are whole units, so the pattern must be too: with 2 bytes per unit a 3-byte
        // pattern is refused.
        if (data.size() % m_editor->BytesPerUnit() != 0) {
            showError(QStringLiteral("Size of data to search for must be a multiple of Bytes per unit"));
            return;
        }
        const int64_t hit = m_editor->find(data, start, FFindRec.BoolIgnoreCase, [this](int pct) {
            setProgress(QString::number(pct));
            // Holding Alt stops the search.
            return !(QApplication::queryKeyboardModifiers() & Qt::AltModifier);
        });
        setProgress(QStringLiteral("-"));
        if (hit >= 0) {
            // Selects the match from its last byte back to its first.
            m_editor->setSelection(hit + data.size() - 1, hit);
            return;
        }
    }
    QMessageBox::information(this, kTitle, QStringLiteral("No match found."));
}

// Replaces the next match at or after the cursor, or every match from offset 0 with Replace All,
// as one undoable edit named Replace. Both texts are turned into bytes first and kept in the
// record. Returns the number of replacements, 0 also for every refused case.
int TfmMain::runReplace()
{
    TReplaceRec &r = FReplaceRec;
    QByteArray find = r.BoolFindText ? m_editor->prepareFindData(r.StrTextToFind, true)
                                     : m_editor->hexToBytes(r.StrTextToFind).value_or(QByteArray());
    QByteArray repl = r.BoolReplaceText ? m_editor->prepareFindData(r.StrTextToReplace, true)
                                        : m_editor->hexToBytes(r.StrTextToReplace).value_or(QByteArray());
    r.StrDataToFind = find;
    r.StrDataToReplace = repl;
    const int unit = m_editor->BytesPerUnit();
    if (find.size() % unit != 0) {
        showError(QStringLiteral("Size of data to search for must be a multiple of Bytes per unit"));
        return 0;
    }
    if (repl.size() % unit != 0) {
        showError(QStringLiteral("Size of replacement data must be a multiple of Bytes per unit"));
        return 0;
    }
    // An empty pattern returns 0 without a message.
    if (find.isEmpty()) return 0;
    if (repl.size() != find.size() && !m_editor->canResize()) {
        showError(QStringLiteral("The replacement must be as long as the data searched for: the size of this data "
                                 "cannot change."));
        return 0;
    }
    const std::array<uint8_t, 256> fold = m_editor->translations().foldTable(m_editor->Translation());
    // The fold table maps each byte for ignore-case matching in the current translation; without
    // Ignore Case none is passed.
    const std::array<uint8_t, 256> *foldPtr = r.BoolIgnoreCase ? &fold : nullptr;
    const int64_t start = r.BoolReplaceAll ? 0 : std::max<int64_t>(m_editor->GetCursorPos(), 0);
    // The last argument caps the hits: -1 for all, 1 for one.
    std::vector<int64_t> hits = m_editor->data().findAll(find, start, foldPtr, r.BoolReplaceAll ? -1 : 1);
    int count = int(hits.size());
    if (count > 0) {
        std::vector<THexEdit> edits;
        edits.reserve(hits.size());
        // Each edit keeps the bytes it replaces, which undo needs.
        for (int64_t h : hits) edits.push_back({h, m_editor->data().bytes(h, find.size()), repl});
        // The hits are offsets before replacing, and each earlier replacement moves later bytes by
        // the size difference. Three hits with a 2-byte pattern and a 4-byte replacement, the last
        // at 50, put the cursor at 50 + 4 + 4 = 58, just past the last replacement.
        const int64_t shift = int64_t(hits.size() - 1) * (repl.size() - find.size());
        m_editor->applyEdits(std::move(edits), QStringLiteral("Replace"), hits.back() + shift + repl.size());
    }
    if (count == 0) showError(QStringLiteral("No match found."));
    else if (r.BoolReplaceAll) QMessageBox::information(this, kTitle, QStringLiteral("%1 replacemets.").arg(count));
    setProgress(QStringLiteral("-"));
    return count;
}

void TfmMain::acEditReplaceExecute()
{
    if (!TdlgReplace::run(this, FReplaceRec)) return;
    runReplace();
}

void TfmMain::acEditConvertExecute()
{
    // Both start at the current translation; choosing the same one does nothing.
    int from = m_editor->Translation(), to = m_editor->Translation();
    if (!TdlgConvert::run(this, from, to) || from == to) return;
    if (m_editor->hasSelection()) {
        m_editor->convertRange(m_editor->selLow(), m_editor->SelCount(), from, to);
    } else {
        // Converting all the data also switches the view to the target translation.
        m_editor->convertRange(0, m_editor->DataSize(), from, to);
        m_editor->setTranslation(to);
    }
}

// Reads a go-to text: a plain number is an offset, '!' counts back from the end, '+' and '-' move
// from the cursor. With 1000 bytes '!10' gives 990; with the cursor at 500 '+20' gives 520.
// Returns false on empty or unreadable text; the cursor stays in its field.
bool TfmMain::gotoText(const QString &input)
{
    QString text = input.trimmed();
    if (text.isEmpty()) return false;
    QChar mode;
    if (text.startsWith(u'!') || text.startsWith(u'+') || text.startsWith(u'-')) {
        mode = text.at(0);
        text = text.mid(1);
    }
    const auto amount = parseRadixNumber(text);
    if (!amount) return false;
    int64_t pos = *amount;
    if (mode == u'!') pos = m_editor->DataSize() - *amount;
    else if (mode == u'+') pos = m_editor->GetCursorPos() + *amount;
    else if (mode == u'-') pos = m_editor->GetCursorPos() - *amount;
    m_editor->setCursorPos(pos, m_editor->InCharField());
    return true;
}

void TfmMain::acEditGotoExecute()
{
    bool ok = false;
    QInputDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Goto"));
    dlg.setLabelText(QStringLiteral("[-|+|!]<Amount>"));
    dlg.setTextValue(FGoto);
    centerOnMainWindow(&dlg);
    ok = dlg.exec() == QDialog::Accepted;
    if (!ok) return;
    // The text is kept even when invalid, so the next dialog offers it for correction.
    FGoto = dlg.textValue();
    if (!gotoText(FGoto)) showError(QStringLiteral("'%1' is not a valid position.").arg(FGoto));
}

// --- view ---

void TfmMain::setOffsetFormat(const QString &format)
{
    m_editor->setOffsetFormat(format);
    scheduleIdle();
}

void TfmMain::acViewOffsetEditFormatExecute()
{
    QInputDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Change Offset Format"));
    dlg.setLabelText(QStringLiteral("[r|c|Units%][-|Width!]<Base>:[Prefix]|[Suffix]"));
    dlg.setTextValue(m_editor->OffsetFormat());
    centerOnMainWindow(&dlg);
    if (dlg.exec() != QDialog::Accepted) return;
    // setOffsetFormat returns false for a format it cannot read.
    if (!m_editor->setOffsetFormat(dlg.textValue()))
        showError(QStringLiteral("'%1' is not a valid offset format.").arg(dlg.textValue()));
}

void TfmMain::askNumber(const QString &caption, int min, int max, int value, const std::function<void(int)> &apply)
{
    // apply runs only when the dialog is accepted; the idle update runs either way to refresh the
    // item texts.
    if (TdlgInputNumber::run(this, caption, value, min, max)) apply(value);
    scheduleIdle();
}

void TfmMain::acViewOptionsExecute()
{
    QString text = m_editor->PropertiesAsString();
    if (!TdlgOptions::run(this, text)) return;
    m_editor->setPropertiesAsString(text);
    // The size of a region of the document stays the document's.
    if (m_target >= 0) m_editor->setFixedFileSize(true);
}

void TfmMain::acViewTranslationEditCustomExecute()
{
    TCustomTranslation table = m_editor->translations().custom();
    // The edited table is a copy; it replaces the editor's only on OK.
    if (TdlgEditCustomTranslation::run(this, table)) m_editor->translations().setCustom(table);
    // The view is repainted when the custom table is the one in use.
    if (m_editor->Translation() == int(TTranslationKind::Custom)) m_editor->viewport()->update();
}

} // namespace ktm
